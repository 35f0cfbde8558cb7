/*
 * Implements the fake host: a parameter table with the conversions between plain and normalised
 * values, and a log of what the editor sent. An edit arrives normalised, is converted by ToPlain()
 * and stored in plain units, and is logged as it was received. One mutex guards the stored values
 * and the log, so a test may use them from several threads. Ranges and shapes are read without it,
 * because no method here changes them.
 */
#include "tests/gui/fake_editor_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Vexa::test {

// The columns follow the fields of FakeParam, and the last one, the current value, starts equal to
// the default.
FakeEditorHost::FakeEditorHost()
  : params{{"Power", 10, 0, 100, 1, 2, 10},
           {"Attack", 10, 1, 100, 1, 2, 10},
           {"Release", 10, 1, 100, 1, 2, 10},
           {"Threshold", 0, -40, 0, 1, 1, 0},
           {"Slope", 2, 1.5, 100, 1, 2, 2},
           {"Softness", -2, -4, 0, 1, 2, -2},
           {"Color", 0, -0.5, 0.5, 2, 1, 0},
           {"Quality", 0.1, 0.01, 0.2, 2, 1, 0.1},
           {"Max reduction", -60, -60, 0, 1, 1, -60},
           {"Makeup Gain", 0, 0, 40, 1, 1, 0},
           {"Dry/Wet", 1, 0, 1, 2, 1, 1}}
{}

double FakeEditorHost::ToPlain(std::int32_t index, double normalized) const
{
  const FakeParam& p = params.at(static_cast<std::size_t>(index));
  // The upper limit catches rounding that would land just above max. There is no lower limit, so
  // the caller must pass a value in 0 to 1.
  return std::min(p.max, p.min + (p.max - p.min) * std::pow(normalized, p.shape));
}

// Changes a value as the host itself would, so nothing is written to the log.
void FakeEditorHost::SetPlain(std::int32_t index, double plain)
{
  std::lock_guard<std::mutex> hold(mutex);
  params.at(static_cast<std::size_t>(index)).value = plain;
}

void FakeEditorHost::SetParameterFromEditor(std::int32_t index, double normalized)
{
  const double plain = ToPlain(index, normalized);
  std::lock_guard<std::mutex> hold(mutex);
  // at() throws on an unknown index, so such a call never gets into the log.
  params.at(static_cast<std::size_t>(index)).value = plain;
  calls.push_back({EditorCall::Set, index, normalized});
}

void FakeEditorHost::BeginInformHostOfParamChange(std::int32_t index)
{
  std::lock_guard<std::mutex> hold(mutex);
  calls.push_back({EditorCall::Begin, index});
}

void FakeEditorHost::EndInformHostOfParamChange(std::int32_t index)
{
  std::lock_guard<std::mutex> hold(mutex);
  calls.push_back({EditorCall::End, index});
}

bool FakeEditorHost::PopupHostContextMenuForParam(std::int32_t index, std::int32_t, std::int32_t)
{
  std::lock_guard<std::mutex> hold(mutex);
  calls.push_back({EditorCall::Popup, index});
  return false;
}

std::string FakeEditorHost::ParamDisplayText(std::int32_t index, double plain) const
{
  char text[64];
  // The precision comes from the table: Power at 50 reads "50.0", Quality at 0.1 reads "0.10".
  std::snprintf(text, sizeof text, "%.*f", params.at(static_cast<std::size_t>(index)).decimals, plain);
  return text;
}

double FakeEditorHost::ParamValue(std::int32_t index) const
{
  // The mutex is not recursive, so this must not be called by a method that already holds it.
  std::lock_guard<std::mutex> hold(mutex);
  return params.at(static_cast<std::size_t>(index)).value;
}

double FakeEditorHost::ParamMin(std::int32_t index) const { return params.at(static_cast<std::size_t>(index)).min; }

double FakeEditorHost::ParamMax(std::int32_t index) const { return params.at(static_cast<std::size_t>(index)).max; }

double FakeEditorHost::ParamPlainToNormalized(std::int32_t index, double plain) const
{
  const FakeParam& p = params.at(static_cast<std::size_t>(index));
  // Clamping first keeps the base of pow() in 0 to 1; a negative base with an exponent of 1/2
  // would give NaN. The range must not be empty, as it is the divisor.
  const double x = std::clamp(plain, p.min, p.max);
  return std::pow((x - p.min) / (p.max - p.min), 1.0 / p.shape);
}

std::vector<EditorCall> FakeEditorHost::Calls() const
{
  // Returns a copy made under the lock, so the caller can walk through it while other threads go
  // on recording.
  std::lock_guard<std::mutex> hold(mutex);
  return calls;
}

void FakeEditorHost::ClearCalls()
{
  std::lock_guard<std::mutex> hold(mutex);
  calls.clear();
}

}  // namespace Vexa::test
