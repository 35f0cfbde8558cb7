/*
 * Sets and reads the calling thread's own Windows priority, through the pseudo-handle that
 * GetCurrentThread returns, which needs no closing.
 */
#include "dsp/dynamic/rebuild_thread_priority.h"

#include <windows.h>

namespace Vexa {

bool lower_this_thread_for_background_work() noexcept
{
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST) != 0;
}

bool this_thread_runs_below_normal() noexcept
{
  const int priority = GetThreadPriority(GetCurrentThread());
  return priority != THREAD_PRIORITY_ERROR_RETURN && priority < THREAD_PRIORITY_NORMAL;
}

}  // namespace Vexa
