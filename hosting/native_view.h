#pragma once

// The editor view's platform type of the window system this host runs on, and the other
// one it does not offer.

#include "hosting/ref_counted.h"
#include "vst3/view.h"

#include <stdexcept>

namespace Vexa::hosting {

/// "HWND" on Windows, "X11EmbedWindowID" elsewhere.
inline constexpr vst3::FIDString kNativeViewType =
    VEXA_VST3_WINDOWS ? vst3::kPlatformTypeHWND : vst3::kPlatformTypeX11EmbedWindowID;
/// The other of the two.
inline constexpr vst3::FIDString kForeignViewType =
    VEXA_VST3_WINDOWS ? vst3::kPlatformTypeX11EmbedWindowID : vst3::kPlatformTypeHWND;

/// Hands the view the content scale `factor` (IPlugViewContentScaleSupport), as a host
/// does before it asks getSize. A view without that interface is left alone at 1.0; for
/// another factor, or when the view refuses, std::runtime_error (one line).
inline void set_content_scale(vst3::IPlugView& view, double factor)
{
  const Ptr<vst3::IPlugViewContentScaleSupport> scaling = query<vst3::IPlugViewContentScaleSupport>(&view);
  if (!scaling) {
    if (factor != 1.0) {
      throw std::runtime_error("the plug-in's editor has no content scale support");
    }
    return;
  }
  if (scaling->setContentScaleFactor(static_cast<float>(factor)) != vst3::kResultOk) {
    throw std::runtime_error("the plug-in's editor refused the content scale factor");
  }
}

}  // namespace Vexa::hosting
