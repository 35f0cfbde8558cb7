#pragma once
// The built VexaTintrel.clap loaded through our strict CLAP host, beside the VST3 bundle
// loaded through our VST3 host, for tests that compare the two formats.

#include "hosting/clap_plugin.h"
#include "hosting/module.h"
#include "hosting/plugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Vexa::test {

inline std::shared_ptr<hosting::ClapModule> ClapFile()
{
  static std::shared_ptr<hosting::ClapModule> module = hosting::ClapModule::load(VEXA_CLAP_PATH);
  return module;
}

inline std::shared_ptr<hosting::Module> Vst3Bundle()
{
  static std::shared_ptr<hosting::Module> module = hosting::Module::load(VEXA_BUNDLE_PATH);
  return module;
}

/// Every test ends with no breach found by the strict host.
class ClapTest : public ::testing::Test
{
protected:
  void SetUp() override { ClapFile()->violations().clear(); }
  void TearDown() override
  {
    for (const std::string& v : ClapFile()->violations().list()) {
      ADD_FAILURE() << "strict host: " << v;
    }
  }
};

}  // namespace Vexa::test
