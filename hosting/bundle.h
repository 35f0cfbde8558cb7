#pragma once

// Where the binary of a VST3 module lives.

#include <filesystem>

namespace Vexa::hosting {

/// The binary to load for `path`: for a bundle directory NAME.vst3 it is
/// NAME.vst3/Contents/x86_64-linux/NAME.so (Windows: Contents/x86_64-win/NAME.vst3); a
/// regular file is taken as the binary itself.
/// Throws std::runtime_error "no such module: PATH" or "no module binary in BUNDLE
/// (expected BINARY)".
std::filesystem::path resolve_module_binary(const std::filesystem::path& path);

}  // namespace Vexa::hosting
