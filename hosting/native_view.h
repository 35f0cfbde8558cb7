#pragma once

// The editor view's platform type of the window system this host runs on, and the other
// one it does not offer.

#include "vst3/view.h"

namespace Vexa::hosting {

/// "HWND" on Windows, "X11EmbedWindowID" elsewhere.
inline constexpr vst3::FIDString kNativeViewType =
    VEXA_VST3_WINDOWS ? vst3::kPlatformTypeHWND : vst3::kPlatformTypeX11EmbedWindowID;
/// The other of the two.
inline constexpr vst3::FIDString kForeignViewType =
    VEXA_VST3_WINDOWS ? vst3::kPlatformTypeX11EmbedWindowID : vst3::kPlatformTypeHWND;

}  // namespace Vexa::hosting
