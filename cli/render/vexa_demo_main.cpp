// vexa-demo: what `./run demo` shows. See --help.

#include "cli/render/demo_command.h"
#include "cli/render/plots.h"

int main(int argc, char** argv)
{
  const int status = Vexa::render::run_demo_command(argc, argv);
  Vexa::render::release_font_caches();
  return status;
}
