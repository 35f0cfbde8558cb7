/*
 * Backs the DynamicLibrary interface with dlopen, dlsym and dlclose. The object that open returns
 * owns the handle, so destroying it gives up the reference dlopen took.
 */
#include "hosting/dynamic_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace Vexa::hosting {

namespace {

class PosixLibrary final : public DynamicLibrary
{
public:
  explicit PosixLibrary(void* h) : handle(h) {}
  ~PosixLibrary() override { dlclose(handle); }

  void* symbol(const char* name) const override { return dlsym(handle, name); }
  void* native_handle() const override { return handle; }

private:
  void* handle;
};

}  // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::filesystem::path& path)
{
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    // dlerror clears the pending message as it returns it, so it is called once and the result
    // kept.
    const char* why = dlerror();
    throw std::runtime_error("cannot load " + path.string() + ": " + (why ? why : "unknown error"));
  }
  return std::make_unique<PosixLibrary>(h);
}

}  // namespace Vexa::hosting
