#pragma once
// The bundle's description, written from the plug-in's own tables at build time:
// manifest.ttl, one <class name>.ttl per class (blanks as '_') (ports with names, symbols, plain ranges,
// defaults, units; features; the UI) and presets.ttl (every factory preset, with its
// exact state and its port values).
//
// Defaults are preset 0's values, because a fresh instance recalls it. Every number is
// written as the exact decimal value of a float, so a host gets exactly that float whether
// it reads a float or a double, and compares a default with its range as the plug-in
// does; a default that would not lie inside [minimum, maximum] as floats is refused.

#include "framework/module_class.h"

#include <span>
#include <string>

namespace Vexa::lv2 {

struct BundleFiles
{
  std::string dspBinary;  // file name of the DSP object inside the bundle
  std::string uiBinary;   // file name of the UI object
};

/// Writes the three kinds of file into `directory` (which must exist). Throws
/// std::runtime_error, with the reason, when a file cannot be written or a table breaks
/// a rule above.
void WriteBundleDescription(std::span<const ModuleClass> classes, const BundleFiles& files,
                            const std::string& directory);

/// The exact decimal value of `value`, always with a decimal point or an exponent
/// ("10.0", "-60.0", "0.00999999977648258209228515625" for the float nearest 0.01).
std::string FloatLiteral(float value);

}  // namespace Vexa::lv2
