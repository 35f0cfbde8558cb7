/*
 * Backs the DynamicLibrary interface with LoadLibraryW, GetProcAddress and FreeLibrary. A
 * successful load becomes an object that owns the module handle; a failed one becomes an exception
 * whose reason is the system's own message text.
 */
#include "hosting/dynamic_library.h"

#include <windows.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace Vexa::hosting {

namespace {

// The system's message text for `code`, on one line.
std::string ErrorText(DWORD code)
{
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address here,
  // hence the cast of a char** to char*. LocalFree has to release it, and accepts the null that a
  // failed call leaves.
  char* buffer = nullptr;
  const DWORD n =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = n > 0 && buffer != nullptr ? std::string(buffer, n) : "error " + std::to_string(code);
  LocalFree(buffer);
  // System messages usually end in a period and a line break: "Access is denied.\r\n" becomes
  // "Access is denied".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

class Win32Library final : public DynamicLibrary
{
public:
  explicit Win32Library(HMODULE h) : handle(h) {}
  ~Win32Library() override { FreeLibrary(handle); }

  void* symbol(const char* name) const override { return reinterpret_cast<void*>(GetProcAddress(handle, name)); }
  void* native_handle() const override { return handle; }

private:
  HMODULE handle;
};

}  // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::filesystem::path& path)
{
  // The wide path (any characters), made absolute so that the system's search order plays
  // no part.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  HMODULE h = LoadLibraryW((ec ? path : absolute).wstring().c_str());
  if (h == nullptr) {
    throw std::runtime_error("cannot load " + path.string() + ": " + ErrorText(GetLastError()));
  }
  return std::make_unique<Win32Library>(h);
}

}  // namespace Vexa::hosting
