#pragma once
// The one switch between a plug-in view without an editor and one with an editor, and the
// window system type the editor embeds into.

#include "vst3/view.h"

namespace Vexa {

/// Whether the view opens an editor. Without one it answers as a plug-in without an
/// editor does: no platform type supported, attached and getSize refused.
inline constexpr bool kHasEditor = true;

/// The parent window type the editor accepts on this platform.
#if VEXA_VST3_WINDOWS
inline constexpr vst3::FIDString kEditorPlatformType = vst3::kPlatformTypeHWND;
#else
inline constexpr vst3::FIDString kEditorPlatformType = vst3::kPlatformTypeX11EmbedWindowID;
#endif

/// The editor's fixed size in pixels.
inline constexpr vst3::int32 kEditorWidth = 1158;
inline constexpr vst3::int32 kEditorHeight = 155;

}  // namespace Vexa
