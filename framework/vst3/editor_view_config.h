#pragma once
// The window system type an editor embeds into on this platform. Whether a plug-in has an
// editor is its own configuration (PluginConfig::hasEditor); the editor's size and timer
// come from the editor itself (gui::EditorAttachment).

#include "vst3/view.h"

namespace Vexa {

/// The parent window type the editor accepts on this platform.
#if VEXA_VST3_WINDOWS
inline constexpr vst3::FIDString kEditorPlatformType = vst3::kPlatformTypeHWND;
#else
inline constexpr vst3::FIDString kEditorPlatformType = vst3::kPlatformTypeX11EmbedWindowID;
#endif

}  // namespace Vexa
