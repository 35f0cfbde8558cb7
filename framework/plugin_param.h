#pragma once
// One plug-in parameter: a plain value in the parameter's own units (ms, dB, plain numbers)
// with its range, step, shape exponent and texts. Hosts and knobs see it as a normalised
// value n in [0, 1]: plain = min + (max - min) * n^shape.
//
// Threads: the host's controller calls read and write `value` without the plug-in lock
// while the processing call writes it under the lock, so the value itself is atomic
// (relaxed); everything else is set once while the plug-in is built and only read after.

#include "framework/relaxed_atomic.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Vexa {

/// A text shown instead of the number when the value, truncated toward zero, equals `value`.
struct DisplayText
{
  std::int32_t value = 0;
  char text[32] = {};  // at most 31 characters
};

struct PluginParam
{
  RelaxedAtomic<double> value = 0;    // current plain value; shared across threads
  double min = 0;                     // lower end of the plain range
  double max = 1;                     // upper end of the plain range; at least min + step
  double step = 1;                    // sets only the decimals shown; values are not snapped to it
  double shape = 1;                   // exponent of the normalised mapping, > 0
  double defaultValue = 0;            // plain default; also what the host is told as default
  std::int32_t displayPrecision = 0;  // decimals in the display text, 0 to 6
  char name[32] = {};                 // display name, at most 31 characters
  char label[32] = {};                // units label, at most 31 characters ("ms", "dB", "-")
  char group[32] = {};                // group name; empty
  bool negateDisplay = false;         // show the negated value
  bool canAutomate = true;            // the host may automate the parameter
  std::vector<DisplayText> displayTexts;

  /// Defines a continuous parameter: copies `paramName` and `unitLabel` (cut to 31
  /// characters), empties the group, sets value and defaultValue to `defaultPlain` (not
  /// clamped), min = `minPlain`, max = the larger of `maxPlain` and min + step, the
  /// decimals from the step (0.1 -> 1, 0.01 -> 2, 1 -> 0, at most 6) and the shape unless
  /// `shapeExponent` is 0 (then it is 1).
  void InitContinuous(const char* paramName, double defaultPlain, double minPlain, double maxPlain, double stepPlain,
                      const char* unitLabel = "", double shapeExponent = 1.0);

  /// Sets the shape exponent after InitContinuous. Accepts a finite exponent > 0; any other
  /// value is ignored and the shape stays as it was.
  void SetShape(double shapeExponent);

  /// Adds a text shown for plain values whose integer part is `intValue` (cut to 31 characters).
  void SetDisplayText(std::int32_t intValue, const char* text);

  /// value = min(min + (max - min) * normalized^shape, max): capped at max, no lower clamp,
  /// no snapping. A non-finite argument or result is ignored and the value stays as it was,
  /// so a NaN or an infinity never becomes the parameter's value.
  void SetFromNormalized(double normalized);

  /// The plain value clamped into [min, max], mapped to ((x - min) / (max - min))^(1 / shape).
  double PlainToNormalized(double plain) const;
  /// min + (max - min) * normalized^shape, neither clamped nor stepped.
  double NormalizedToPlain(double normalized) const;
  /// PlainToNormalized(value): in [0, 1] whatever the stored value.
  double GetNormalized() const { return PlainToNormalized(value); }

  /// Text of at most 31 characters, without units: the plain value x (first converted with
  /// NormalizedToPlain when `isNormalized`), a matching display text when `useDisplayTexts`,
  /// negated when negateDisplay, printed as "%.*f" with displayPrecision decimals, or as the
  /// integer part ("%d") when displayPrecision is 0. The decimal point is always '.'.
  std::string DisplayTextForHost(double x, bool isNormalized, bool useDisplayTexts) const;

  /// The unit text for the host: empty when a display text applies to the current value,
  /// else label.
  const char* UnitsForHost() const;

  /// The display text matching the plain value x, or null when none applies.
  const char* FindDisplayText(double x) const;
};

}  // namespace Vexa
