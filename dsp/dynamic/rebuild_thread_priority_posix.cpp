/*
 * Lowers the calling thread through its pthread scheduling policy and reads that policy back, so
 * both functions act on and judge only the thread that calls them.
 */
#include "dsp/dynamic/rebuild_thread_priority.h"

#include <pthread.h>
#include <sched.h>

namespace Vexa {

bool lower_this_thread_for_background_work() noexcept
{
  sched_param param{};
#if defined(SCHED_IDLE)
  param.sched_priority = 0;
  if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0) {
    return true;
  }
#endif
  param.sched_priority = sched_get_priority_min(SCHED_OTHER);
  // Linux gives SCHED_OTHER the range 0 to 0, so this fallback reports false there: its minimum is
  // also the normal priority.
  return pthread_setschedparam(pthread_self(), SCHED_OTHER, &param) == 0 &&
         sched_get_priority_min(SCHED_OTHER) < sched_get_priority_max(SCHED_OTHER);
}

bool this_thread_runs_below_normal() noexcept
{
  int policy = 0;
  sched_param param{};
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) {
    return false;
  }
#if defined(SCHED_IDLE)
  if (policy == SCHED_IDLE) {
    return true;
  }
#endif
  return policy == SCHED_OTHER && sched_get_priority_min(SCHED_OTHER) < sched_get_priority_max(SCHED_OTHER) &&
         param.sched_priority == sched_get_priority_min(SCHED_OTHER);
}

}  // namespace Vexa
