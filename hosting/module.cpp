/*
 * Loads a VST3 module, runs its entry point, gets its factory and copies the factory's details and
 * class list into plain members, which audio_class then searches. A shared_ptr holds the module
 * from the first step of load, so when a later step throws, the destructor takes down what was set
 * up.
 */
#include "hosting/module.h"

#include "hosting/bundle.h"
#include "hosting/entry_points.h"
#include "hosting/text.h"

#include <cstring>
#include <stdexcept>

namespace Vexa::hosting {

std::string ClassInfo::cid_text() const { return id_text(cid); }

std::shared_ptr<Module> Module::load(const std::filesystem::path& path)
{
  std::shared_ptr<Module> m(new Module);
  m->binary = resolve_module_binary(path);
  m->library = DynamicLibrary::open(m->binary);
  const std::string where = m->binary.string();

  // Looked up before enter_module, so a library without a factory function is rejected before its
  // entry point runs.
  auto get_factory = reinterpret_cast<vst3::GetFactoryProc>(m->library->symbol(vst3::kGetFactoryName));
  if (get_factory == nullptr) {
    throw std::runtime_error("not a VST3 module (no GetPluginFactory): " + where);
  }
  const vst3::ModuleExitProc module_exit = enter_module(*m->library, where);
  m->module_exit = module_exit;  // from here on the destructor calls ModuleExit

  m->factory1 = Ptr<vst3::IPluginFactory>::adopt(get_factory());
  if (!m->factory1) {
    throw std::runtime_error("GetPluginFactory returned null: " + where);
  }
  // The newer factory interfaces are optional, so each later use tests its pointer first.
  m->factory_2 = query<vst3::IPluginFactory2>(m->factory1.get());
  m->factory_3 = query<vst3::IPluginFactory3>(m->factory1.get());
  m->host = make_ref<HostApplication>();
  if (m->factory_3) {
    // The result is only recorded: a factory that refuses the context still loads.
    m->host_context_result = m->factory_3->setHostContext(static_cast<vst3::IHostApplication*>(m->host.get()));
  }

  vst3::PFactoryInfo fi{};
  if (m->factory1->getFactoryInfo(&fi) == vst3::kResultOk) {
    m->info.vendor = from_fixed(fi.vendor, sizeof fi.vendor);
    m->info.url = from_fixed(fi.url, sizeof fi.url);
    m->info.email = from_fixed(fi.email, sizeof fi.email);
    m->info.flags = fi.flags;
  }

  const vst3::int32 count = m->factory1->countClasses();
  for (vst3::int32 i = 0; i < count; ++i) {
    vst3::PClassInfo ci{};
    // A class that cannot be read is skipped, while index keeps the factory's own numbering. If
    // class 0 fails, class 1 becomes the first entry of class_list with index 1.
    if (m->factory1->getClassInfo(i, &ci) != vst3::kResultOk) {
      continue;
    }
    ClassInfo c;
    c.index = i;
    c.cid = ci.cid;
    c.cardinality = ci.cardinality;
    c.category = from_fixed(ci.category, sizeof ci.category);
    c.name = from_fixed(ci.name, sizeof ci.name);
    vst3::PClassInfo2 c2{};
    // has_info2 tells a class whose extended fields are empty from one that gave no extended
    // information.
    if (m->factory_2 && m->factory_2->getClassInfo2(i, &c2) == vst3::kResultOk) {
      c.has_info2 = true;
      c.class_flags = c2.classFlags;
      c.sub_categories = from_fixed(c2.subCategories, sizeof c2.subCategories);
      c.vendor = from_fixed(c2.vendor, sizeof c2.vendor);
      c.version = from_fixed(c2.version, sizeof c2.version);
      c.sdk_version = from_fixed(c2.sdkVersion, sizeof c2.sdkVersion);
    }
    m->class_list.push_back(std::move(c));
  }
  return m;
}

Module::~Module()
{
  // Hosts release the factory before ModuleExit and unload the binary last.
  factory_3.reset();
  factory_2.reset();
  factory1.reset();
  if (module_exit) {
    module_exit();
  }
  // module_exit points into the library, so unloading has to wait until it has been called. The
  // host context is released last, after the code that was given a pointer to it.
  library.reset();
  host.reset();
}

const ClassInfo& Module::audio_class(std::string_view name) const
{
  for (const ClassInfo& c : class_list) {
    // An empty name picks the first class of the audio effect category. A given name is compared
    // exactly and in any category, and the first of several equal names wins.
    if (name.empty() ? c.category == vst3::kVstAudioEffectClass : c.name == name) {
      return c;
    }
  }
  if (name.empty()) {
    throw std::runtime_error("no \"Audio Module Class\" class in " + binary.string());
  }
  throw std::runtime_error("no class named \"" + std::string(name) + "\" in " + binary.string());
}

}  // namespace Vexa::hosting
