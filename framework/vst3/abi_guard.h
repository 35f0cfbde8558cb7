#pragma once
// Nothing throws through the ABI: every adapter method runs its body through one of these,
// which turn any escaping exception into the method's failure answer.

#include "framework/guarded_call.h"
#include "vst3/base.h"

namespace Vexa {

/// Runs `body` (returning a tresult); kResultFalse when it throws.
template <typename Body>
vst3::tresult Guarded(Body&& body) noexcept
{
  try {
    return body();
  } catch (...) {
    return vst3::kResultFalse;
  }
}

}  // namespace Vexa
