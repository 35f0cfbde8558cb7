#pragma once
// Marks the module's entry points as exported C symbols. Everything else in the module is
// hidden (compiled with hidden visibility; on Linux also a linker version script,
// module_exports.map), so the module's copies of our code and of inline library code never
// mix with a host's. On Windows the export table is module_exports.def alone (names and
// ordinals), so the entry points are only given C names here.

#include "vst3/base.h"

#if VEXA_VST3_WINDOWS
#define VEXA_MODULE_EXPORT extern "C"
#else
#define VEXA_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif
