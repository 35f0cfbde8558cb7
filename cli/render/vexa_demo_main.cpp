// vexa-demo: what `./run demo` shows. See --help.

#include "cli/render/demo_command.h"

int main(int argc, char** argv)
{
  return Vexa::render::run_demo_command(argc, argv);
}
