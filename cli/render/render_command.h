#pragma once

// The vexa-render command line. Errors print one line "vexa-render: ..." on stderr and
// return 1 (2 for bad usage); nothing is written then.

namespace Vexa::render {

/// Runs vexa-render with `argv` (argv[0] is the program). Returns the exit status.
int run_render_command(int argc, char** argv);

}  // namespace Vexa::render
