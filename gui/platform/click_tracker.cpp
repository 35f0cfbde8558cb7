#include "gui/platform/click_tracker.h"

#include <cstdlib>

namespace Vexa::gui {

bool ClickTracker::Press(std::int32_t button, std::int32_t x, std::int32_t y, std::uint32_t timeMs)
{
  // Unsigned subtraction measures the interval across a wrap of the clock.
  const bool isDouble = armed && button == lastButton && timeMs - lastTime <= kMaxIntervalMs &&
                        std::abs(x - lastX) <= kMaxDistance && std::abs(y - lastY) <= kMaxDistance;
  armed = !isDouble;
  lastButton = button;
  lastX = x;
  lastY = y;
  lastTime = timeMs;
  return isDouble;
}

}  // namespace Vexa::gui
