#pragma once

// A loaded VST3 module: the binary, its entry points, its factory and the classes it
// offers. Loading and unloading follow the order hosts use.

#include "hosting/dynamic_library.h"
#include "hosting/host_application.h"
#include "hosting/ref_counted.h"
#include "vst3/factory.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Vexa::hosting {

struct FactoryInfo
{
  std::string vendor;
  std::string url;
  std::string email;
  vst3::int32 flags = 0;  // PFactoryInfo::FactoryFlags bits
};

/// One class as the factory describes it. The second-form fields are empty / 0 when the
/// factory does not offer IPluginFactory2.
struct ClassInfo
{
  vst3::int32 index = 0;  // for getClassInfo*(index)
  vst3::TUID cid{};
  vst3::int32 cardinality = 0;
  std::string category;
  std::string name;
  bool has_info2 = false;
  vst3::uint32 class_flags = 0;
  std::string sub_categories;
  std::string vendor;
  std::string version;
  std::string sdk_version;

  /// 32 uppercase hex digits of the class id.
  std::string cid_text() const;
};

/// Load: resolve the binary (bundle, .so or DLL), dlopen / LoadLibraryW, the platform's
/// entry point (ModuleEntry(handle) / InitDll), GetPluginFactory,
/// read the factory and class information, and hand IPluginFactory3 (when offered) our
/// host context. Unload (destructor): release the factory, ModuleExit / ExitDll, then
/// dlclose / FreeLibrary.
/// Plugins keep their Module alive through the shared_ptr.
class Module
{
public:
  /// Throws std::runtime_error with a one-line message when any step fails.
  static std::shared_ptr<Module> load(const std::filesystem::path& path);

  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module();

  const std::filesystem::path& binary_path() const noexcept { return binary; }
  const FactoryInfo& factory_info() const noexcept { return info; }
  const std::vector<ClassInfo>& classes() const noexcept { return class_list; }

  /// The class to instantiate: the one named `name` (any category) or, with an empty name,
  /// the first of category "Audio Module Class". Throws std::runtime_error when none.
  const ClassInfo& audio_class(std::string_view name = {}) const;

  /// Raw factory interfaces (owned by the module; no reference added). 2 and 3 may be null.
  vst3::IPluginFactory* factory() const noexcept { return factory1.get(); }
  vst3::IPluginFactory2* factory2() const noexcept { return factory_2.get(); }
  vst3::IPluginFactory3* factory3() const noexcept { return factory_3.get(); }
  /// Our host context, handed to setHostContext and to every initialize.
  HostApplication* host_application() const noexcept { return host.get(); }
  /// The same, as the FUnknown* that initialize and setHostContext take.
  vst3::FUnknown* host_context() const noexcept { return static_cast<vst3::IHostApplication*>(host.get()); }

  /// Raw createInstance of class `cid` (16 bytes) as interface `I`, nothing else (no
  /// initialize). Null when refused; `*result` (if given) receives the factory's answer.
  template <typename I>
  Ptr<I> create(const char* cid, vst3::tresult* result = nullptr) const
  {
    void* obj = nullptr;
    const vst3::tresult r = factory1->createInstance(cid, I::iid, &obj);
    if (result) {
      *result = r;
    }
    if (r != vst3::kResultOk) {
      return {};  // never trust *obj after a refusal
    }
    return Ptr<I>::adopt(static_cast<I*>(obj));
  }
  /// Result of IPluginFactory3::setHostContext (kNotImplemented when not offered).
  vst3::tresult set_host_context_result() const noexcept { return host_context_result; }
  /// Address of an exported symbol of the binary, or null.
  void* symbol(const char* name) const { return library->symbol(name); }

private:
  Module() = default;

  std::filesystem::path binary;
  std::unique_ptr<DynamicLibrary> library;
  vst3::ModuleExitProc module_exit = nullptr;
  Ptr<HostApplication> host;
  Ptr<vst3::IPluginFactory> factory1;
  Ptr<vst3::IPluginFactory2> factory_2;
  Ptr<vst3::IPluginFactory3> factory_3;
  vst3::tresult host_context_result = vst3::kNotImplemented;
  FactoryInfo info;
  std::vector<ClassInfo> class_list;
};

}  // namespace Vexa::hosting
