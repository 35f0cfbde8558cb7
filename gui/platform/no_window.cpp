#include "gui/platform/platform_window.h"

namespace Vexa::gui {

// A window system without an implementation yet: the view's attached() then fails.
std::unique_ptr<PlatformWindow> MakePlatformWindow(IGraphics&) { return nullptr; }

double NativeContentScale(void*) { return 1.0; }

}  // namespace Vexa::gui
