#pragma once

// The wait of the host's run loop, one file per platform: on Linux a poll on the
// descriptors the editor registered; on Windows the thread's window messages are
// dispatched meanwhile (the editor's window lives on them), and no descriptor is ever
// registered.

#include <vector>

namespace Vexa::hosting {

/// Waits at most `timeout_ms` (0: only looks) for one of `fds` to turn readable (or
/// hang up, or fail). Returns one flag per entry of `fds`, true for those that did.
std::vector<bool> wait_for_events(const std::vector<int>& fds, int timeout_ms);

}  // namespace Vexa::hosting
