#pragma once

// The vexa-demo command: renders the built-in demo signal through the plug-in with both
// factory presets and writes the files and pictures a newcomer looks at first.
//   vexa-demo [--out DIR] [--plugin BUNDLE] [--threshold DB]
// Writes DIR/input.wav, serial.wav, parallel.wav (WAV float32), transfer-curve.png and
// levels.png (DIR defaults to ./demo-out), and prints a short report on stdout.

namespace Vexa::render {

/// Returns the exit status: 0 done, 1 error (one line on stderr), 2 bad usage.
int run_demo_command(int argc, char** argv);

}  // namespace Vexa::render
