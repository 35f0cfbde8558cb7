// vexa-render: renders audio files through a VST3 effect. See --help.

#include "cli/render/plots.h"
#include "cli/render/render_command.h"

int main(int argc, char** argv)
{
  const int status = Vexa::render::run_render_command(argc, argv);
  Vexa::render::release_font_caches();
  return status;
}
