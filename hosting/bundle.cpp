#include "hosting/bundle.h"

#include <stdexcept>
#include <system_error>

namespace Vexa::hosting {

namespace fs = std::filesystem;

namespace {

// The architecture folder of a bundle for the machine this host was built for, and the
// binary's extension inside it.
#if defined(_WIN32)
const char* architecture_folder() { return "x86_64-win"; }
const char* binary_extension() { return ".vst3"; }
#else
const char* architecture_folder()
{
#if defined(__x86_64__)
  return "x86_64-linux";
#elif defined(__aarch64__)
  return "aarch64-linux";
#else
  return "unknown-linux";
#endif
}
const char* binary_extension() { return ".so"; }
#endif

}  // namespace

fs::path resolve_module_binary(const fs::path& path)
{
  std::error_code ec;
  fs::path p = path;
  // "X.vst3/" has an empty filename; drop the trailing separator so the stem is X.
  if (!p.has_filename() && p.has_parent_path()) {
    p = p.parent_path();
  }
  const auto status = fs::status(p, ec);
  if (ec || !fs::exists(status)) {
    throw std::runtime_error("no such module: " + path.string());
  }
  if (fs::is_directory(status)) {
    const fs::path binary = p / "Contents" / architecture_folder() / (p.stem().string() + binary_extension());
    if (!fs::is_regular_file(binary, ec)) {
      throw std::runtime_error("no module binary in " + p.string() + " (expected " + binary.string() + ")");
    }
    return binary;
  }
  return p;
}

}  // namespace Vexa::hosting
