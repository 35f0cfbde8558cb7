/*
 * Dispatches the calling thread's window messages until the timeout has passed, then reports every
 * descriptor as not ready. A timeout of 0 still dispatches what is already waiting.
 */
#include "hosting/event_wait.h"

#include <windows.h>

#include <chrono>

namespace Vexa::hosting {

namespace {

void DispatchWaitingMessages()
{
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

std::vector<bool> wait_for_events(const std::vector<int>& fds, int timeout_ms)
{
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  DispatchWaitingMessages();
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) {
      break;
    }
    // MWMO_INPUTAVAILABLE also wakes the wait for input that was already in the queue. A message
    // does not end the call: the loop waits again for the time left.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    DispatchWaitingMessages();
  }
  return std::vector<bool>(fds.size(), false);
}

}  // namespace Vexa::hosting
