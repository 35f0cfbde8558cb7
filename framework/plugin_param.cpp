#include "framework/plugin_param.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Vexa {
namespace {

void CopyField(char* field, std::size_t fieldSize, const char* text)
{
  std::snprintf(field, fieldSize, "%s", text ? text : "");
}

// The integer part of x as an int32, or nothing when it does not fit (NaN, huge values),
// so the truncation never has undefined behaviour.
bool TruncateToInt(double x, std::int32_t* out)
{
  const double t = std::trunc(x);
  if (!(t >= std::numeric_limits<std::int32_t>::min() && t <= std::numeric_limits<std::int32_t>::max())) {
    return false;
  }
  *out = static_cast<std::int32_t>(t);
  return true;
}

}  // namespace

void PluginParam::InitContinuous(const char* paramName, double defaultPlain, double minPlain, double maxPlain,
                                 double stepPlain, const char* unitLabel, double shapeExponent)
{
  CopyField(name, sizeof name, paramName);
  CopyField(label, sizeof label, unitLabel);
  group[0] = '\0';
  min = minPlain;
  value = defaultPlain;
  defaultValue = defaultPlain;
  step = stepPlain;
  max = std::fmax(minPlain + stepPlain, maxPlain);

  // Decimals shown: how many times the step is multiplied by 10 to become whole, at most 6.
  displayPrecision = 0;
  double s = stepPlain;
  while (displayPrecision < 6 && std::isfinite(s) && s != std::floor(s)) {
    ++displayPrecision;
    s *= 10.0;
  }

  if (shapeExponent != 0.0) {
    shape = shapeExponent;
  }
}

void PluginParam::SetShape(double shapeExponent)
{
  if (std::isfinite(shapeExponent) && shapeExponent > 0.0) {
    shape = shapeExponent;
  }
}

void PluginParam::SetDisplayText(std::int32_t intValue, const char* text)
{
  DisplayText entry;
  entry.value = intValue;
  CopyField(entry.text, sizeof entry.text, text);
  displayTexts.push_back(entry);
}

void PluginParam::SetFromNormalized(double normalized)
{
  if (!std::isfinite(normalized)) {
    return;
  }
  double v = min + (max - min) * std::pow(normalized, shape);
  if (v > max) {
    v = max;
  }
  // A negative normalised value under a fractional shape gives NaN: keep the old value.
  if (std::isfinite(v)) {
    value = v;
  }
}

double PluginParam::PlainToNormalized(double plain) const
{
  double x = plain;
  if (x < min) {
    x = min;
  }
  if (x > max) {
    x = max;
  }
  if (!(max > min)) {
    return 0.0;
  }
  return std::pow((x - min) / (max - min), 1.0 / shape);
}

double PluginParam::NormalizedToPlain(double normalized) const
{
  return min + (max - min) * std::pow(normalized, shape);
}

const char* PluginParam::FindDisplayText(double x) const
{
  std::int32_t whole = 0;
  if (displayTexts.empty() || !TruncateToInt(x, &whole)) {
    return nullptr;
  }
  for (const DisplayText& entry : displayTexts) {
    if (entry.value == whole && entry.text[0] != '\0') {
      return entry.text;
    }
  }
  return nullptr;
}

std::string PluginParam::DisplayTextForHost(double x, bool isNormalized, bool useDisplayTexts) const
{
  if (isNormalized) {
    x = NormalizedToPlain(x);
  }
  if (useDisplayTexts) {
    if (const char* text = FindDisplayText(x)) {
      return text;
    }
  }
  if (negateDisplay) {
    x = -x;
  }

  // "%.*f" / "%d" as in the C locale; to_chars never uses the process locale's decimal
  // comma. The buffer holds the longest fixed form of a double.
  char buffer[400];
  std::to_chars_result r;
  std::int32_t whole = 0;
  if (displayPrecision > 0) {
    r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, displayPrecision);
  } else if (TruncateToInt(x, &whole)) {
    r = std::to_chars(buffer, buffer + sizeof buffer, whole);
  } else {
    r = std::to_chars(buffer, buffer + sizeof buffer, std::trunc(x), std::chars_format::fixed, 0);
  }
  if (r.ec != std::errc()) {
    return std::string();
  }
  std::string text(buffer, r.ptr);
  if (text.size() > 31) {
    text.resize(31);
  }
  return text;
}

const char* PluginParam::UnitsForHost() const { return FindDisplayText(value) ? "" : label; }

}  // namespace Vexa
