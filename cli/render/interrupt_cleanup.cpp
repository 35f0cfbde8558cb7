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

// Every signal whose default action ends the process and that can be caught. The ones a
// fault raises (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS) end it too:
// their handler removes the files and hands the signal on to the action that was there
// before (the default, or a sanitizer's report).
constexpr int kAsynchronous[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM, SIGTERM, SIGUSR1,  SIGUSR2,
                                 SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPWR,  SIGSTKFLT};
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

/// The actions in place before ours, per signal number, to hand a signal on to.
struct sigaction previous[NSIG];

/// The asynchronous signals, real-time ones included: held back while a file is
/// created, and waiting while a handler removes the files. (Fault signals cannot wait.)
sigset_t interrupting_signals()
{
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kAsynchronous) {
    sigaddset(&set, signal_number);
  }
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) {
    sigaddset(&set, n);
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
  ::sigaction(signal_number, &previous[signal_number], nullptr);
  // A fault comes back when the faulting instruction runs again, now to the previous
  // action; any other signal is raised again, and ends the program as killed by it.
  bool fault = false;
  for (const int f : kFaults) {
    fault |= f == signal_number;
  }
  if (!fault) {
    ::raise(signal_number);
  }
}

void catch_signal(int signal_number, const sigset_t& mask)
{
  struct sigaction old
  {};
  if (::sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
    return;  // an ignored signal stays ignored, as `nohup` expects
  }
  previous[signal_number] = old;
  struct sigaction action
  {};
  action.sa_handler = on_interrupt;
  action.sa_mask = mask;
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

void remove_temporaries_on_interrupt()
{
  const sigset_t mask = interrupting_signals();
  for (const int signal_number : kAsynchronous) {
    catch_signal(signal_number, mask);
  }
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) {
    catch_signal(n, mask);
  }
  for (const int signal_number : kFaults) {
    catch_signal(signal_number, mask);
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
