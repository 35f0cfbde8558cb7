// The content scale a Linux desktop asks for through the X resources (Xft.dpi), for hosts
// that give none.

#include "gui/platform/x11_window.h"

#include <gtest/gtest.h>

namespace Vexa::gui {
namespace {

TEST(XftDpiScale, IsXftDpiOverNinetySixLimitedToTheEditorsRange)
{
  struct Case
  {
    const char* resources;
    double scale;
  };
  for (const Case c : {Case{"Xft.dpi:\t192\n", 2.0}, Case{"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5},
                       Case{"Xft.dpi: 96", 1.0}, Case{"Xft.dpi:\t120\n", 1.25}, Case{"Xft.dpi:\t480\n", 3.0},
                       Case{"Xft.dpi:\t72\n", 1.0}, Case{"Xft.dpi:\tlarge\n", 1.0}, Case{"Xft.dpi:\t0\n", 1.0},
                       Case{"Xft.hinting:\t1\n", 1.0}, Case{"", 1.0}, Case{nullptr, 1.0}}) {
    EXPECT_DOUBLE_EQ(XftDpiScale(c.resources), c.scale) << (c.resources ? c.resources : "(null)");
  }
}

}  // namespace
}  // namespace Vexa::gui
