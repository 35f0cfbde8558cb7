#include "cli/render/interrupt_cleanup.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

namespace Vexa::render {

namespace {

constexpr std::size_t kSlots = 8;
constexpr std::size_t kPathBytes = 4096;

struct Slot
{
  std::atomic<bool> used{false};   // claimed by an InterruptCleanup
  std::atomic<bool> armed{false};  // path complete: the handler may remove it
  char path[kPathBytes];
};

std::array<Slot, kSlots> slots;

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads these flags");

constexpr int kInterrupting[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t interrupting_signals()
{
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kInterrupting) {
    sigaddset(&set, signal_number);
  }
  return set;
}

extern "C" void on_interrupt(int signal_number)
{
  for (Slot& s : slots) {
    if (s.armed.load(std::memory_order_acquire)) {
      ::unlink(s.path);
    }
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void remove_temporaries_on_interrupt()
{
  for (const int signal_number : kInterrupting) {
    struct sigaction old
    {};
    if (::sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action
    {};
    action.sa_handler = on_interrupt;
    // The other interrupting signals wait while one handler removes the files.
    action.sa_mask = interrupting_signals();
    ::sigaction(signal_number, &action, nullptr);
  }
}

InterruptsHeld::InterruptsHeld()
{
  const sigset_t set = interrupting_signals();
  ::pthread_sigmask(SIG_BLOCK, &set, &old);
}

InterruptsHeld::~InterruptsHeld() { ::pthread_sigmask(SIG_SETMASK, &old, nullptr); }

InterruptCleanup::InterruptCleanup(const std::filesystem::path& temporary)
{
  const std::string& text = temporary.native();
  if (text.size() >= kPathBytes) {
    return;
  }
  for (std::size_t i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (slots[i].used.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
      std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
      slots[i].armed.store(true, std::memory_order_release);
      slot = static_cast<int>(i);
      return;
    }
  }
}

InterruptCleanup::~InterruptCleanup()
{
  if (slot >= 0) {
    Slot& s = slots[static_cast<std::size_t>(slot)];
    s.armed.store(false, std::memory_order_release);
    s.used.store(false, std::memory_order_release);
  }
}

}  // namespace Vexa::render
