#pragma once
// Double-click detection for window systems that report only single button presses (X11).

#include <cstdint>

namespace Vexa::gui {

class ClickTracker
{
public:
  static constexpr std::uint32_t kMaxIntervalMs = 400;
  static constexpr std::int32_t kMaxDistance = 4;  // pixels, in x and in y

  /// A press of `button` at (x, y) at `timeMs` (a wrapping 32-bit millisecond clock, as X11
  /// event times are). True when it completes a double click: the previous press was of
  /// the same button, at most kMaxIntervalMs earlier and at most kMaxDistance pixels away
  /// in each direction. A press that completes a double click does not start another one,
  /// so a third quick press is a single press again.
  bool Press(std::int32_t button, std::int32_t x, std::int32_t y, std::uint32_t timeMs);
  /// Forgets the previous press.
  void Reset() { armed = false; }

private:
  bool armed = false;
  std::int32_t lastButton = 0;
  std::int32_t lastX = 0;
  std::int32_t lastY = 0;
  std::uint32_t lastTime = 0;
};

}  // namespace Vexa::gui
