// vexa-lv2-ttl DIRECTORY DSP_BINARY UI_BINARY: writes the LV2 bundle's description of the
// module's classes into DIRECTORY (a build step; see ttl_writer.h).

#include "framework/lv2/ttl_writer.h"
#include "framework/module_class.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
  if (argc != 4) {
    std::fprintf(stderr, "usage: vexa-lv2-ttl DIRECTORY DSP_BINARY UI_BINARY\n");
    return 2;
  }
  try {
    Vexa::lv2::WriteBundleDescription(Vexa::HeadlessModuleClasses(), {argv[2], argv[3]}, argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexa-lv2-ttl: %s\n", e.what());
    return 1;
  }
  return 0;
}
