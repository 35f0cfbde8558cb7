#pragma once
// The priority of the threads that rebuild gain tables in the background. They must never
// compete with an audio thread, not even one at normal priority (a host without real-time
// rights), so they run below normal priority. One implementation per platform:
//   POSIX (Linux):  SCHED_IDLE, which a thread may always choose for itself; where that
//                   policy does not exist, the lowest SCHED_OTHER priority.
//   Windows:        THREAD_PRIORITY_LOWEST (two steps below normal): strictly below a
//                   normal-priority audio thread, yet not starved by every normal-priority
//                   thread of the system the way THREAD_PRIORITY_IDLE would be, so a
//                   render that waits for a table still gets it in milliseconds.

namespace Vexa {

/// Moves the calling thread below normal priority as described above. False when the
/// platform refused; the thread then keeps running at its priority.
bool lower_this_thread_for_background_work() noexcept;

/// Whether the calling thread runs below normal priority.
bool this_thread_runs_below_normal() noexcept;

}  // namespace Vexa
