#pragma once

// Temporary files removed when a signal ends the program. A render writes into hidden
// temporary files beside its targets (see StagedOutput); no signal that ends the
// process (Ctrl-C's SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE from a closed pipe, SIGUSR1/2,
// SIGXFSZ from a file size limit, real-time signals, a fault) may leave them behind,
// whether the render is in its loop or blocked in a system call (e.g. opening a --state
// FIFO nobody writes to). Only SIGKILL (and SIGSTOP, which does not end it) cannot be
// caught.
//
// The paths are copied into fixed slots when the files are created, so the signal handler
// only calls unlink on prepared strings (async-signal-safe), then restores the action that
// was there before (the default) and raises the signal again: the program ends as killed
// by it (a shell reports 130, 143, 129, ...), and the targets are untouched.

#include <filesystem>

#include <signal.h>

namespace Vexa::render {

/// Installs the handlers for every signal that ends the process (a signal that was
/// ignored when the program started stays ignored, as `nohup` expects). Call once, early
/// in main.
void remove_temporaries_on_interrupt();

/// Holds the asynchronous ones of those signals back from the calling thread for its lifetime (one that
/// comes meanwhile arrives when it goes), so that a file can be created and registered
/// with no interrupt in between.
class InterruptsHeld
{
public:
  InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
  ~InterruptsHeld();

private:
  sigset_t old;
};

/// A registered temporary file: removed by the handler until this object goes. Paths
/// that do not fit a slot (more than a few at once, or very long) are not registered;
/// the object's owner still removes its file normally.
class InterruptCleanup
{
public:
  explicit InterruptCleanup(const std::filesystem::path& temporary);
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;
  ~InterruptCleanup();

private:
  int slot = -1;
};

}  // namespace Vexa::render
