#pragma once
// The editor surfaces that some format's window shows now. A surface has one set of press
// and hover state, so it goes into one window at a time, whichever format opened it.

namespace Vexa {

/// Marks `surface` shown; false when a window shows it already. [any thread]
bool ClaimSurface(const void* surface);
/// Marks it no longer shown. [any thread]
void ReleaseSurface(const void* surface);

}  // namespace Vexa
