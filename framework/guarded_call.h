#pragma once
// Nothing throws through a plug-in ABI: the adapters of every format run each entry
// point's body through one of these, which turn an escaping exception into the entry
// point's failure answer.

namespace Vexa {

/// Runs `body` (returning a T); `fallback` when it throws.
template <typename T, typename Body>
T GuardedValue(T fallback, Body&& body) noexcept
{
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

/// Runs `body` (returning nothing); an exception ends it and is dropped.
template <typename Body>
void GuardedVoid(Body&& body) noexcept
{
  try {
    body();
  } catch (...) {}
}

}  // namespace Vexa
