// vexa-render: renders audio files through a VST3 effect. See --help.

#include "cli/render/render_command.h"

int main(int argc, char** argv)
{
  return Vexa::render::run_render_command(argc, argv);
}
