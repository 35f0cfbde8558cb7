/*
 * Waits with poll and reports by position: ready[i] belongs to fds[i]. With no descriptors it
 * sleeps for the timeout instead.
 */
#include "hosting/event_wait.h"

#include <poll.h>

#include <chrono>
#include <thread>

namespace Vexa::hosting {

std::vector<bool> wait_for_events(const std::vector<int>& fds, int timeout_ms)
{
  std::vector<bool> ready(fds.size(), false);
  if (fds.empty()) {
    if (timeout_ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    }
    return ready;
  }
  std::vector<pollfd> polled;
  polled.reserve(fds.size());
  for (int fd : fds) {
    polled.push_back({fd, POLLIN, 0});
  }
  // A timeout gives 0 and a failure, such as an interrupting signal, gives -1; both leave every
  // flag false.
  if (::poll(polled.data(), polled.size(), timeout_ms) > 0) {
    for (std::size_t i = 0; i < polled.size(); ++i) {
      ready[i] = (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
  }
  return ready;
}

}  // namespace Vexa::hosting
