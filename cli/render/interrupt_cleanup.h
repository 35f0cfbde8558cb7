#pragma once

// Temporary files removed when the program is interrupted. A render writes into hidden
// temporary files beside its targets (see StagedOutput); a Ctrl-C (SIGINT), SIGTERM or
// SIGHUP must not leave them behind, whether the render is in its loop or blocked in a
// system call (e.g. opening a --state FIFO nobody writes to).
//
// The paths are copied into fixed slots when the files are created, so the signal handler
// only calls unlink on prepared strings (async-signal-safe), then restores the default
// action and raises the signal again: the program ends as killed by it (a shell reports
// 130, 143 or 129), and the targets are untouched.

#include <filesystem>

#include <signal.h>

namespace Vexa::render {

/// Installs the handlers for SIGINT, SIGTERM and SIGHUP (a signal that was ignored when
/// the program started stays ignored, as `nohup` expects). Call once, early in main.
void remove_temporaries_on_interrupt();

/// Holds SIGINT, SIGTERM and SIGHUP back from the calling thread for its lifetime (one that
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
