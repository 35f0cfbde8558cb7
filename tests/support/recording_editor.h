#pragma once
// An editor attachment that records every value the plug-in hands it, for tests of the
// framework's editor hand-off.

#include "gui/editor_host.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Vexa::test {

/// Records every SetParameterFromPlug call into a list owned by the test (the editor itself
/// is owned by the plug-in once attached). It has nothing to show.
class RecordingEditor final : public gui::EditorAttachment
{
public:
  using Calls = std::vector<std::pair<std::int32_t, double>>;
  explicit RecordingEditor(Calls* out) : calls(out) {}
  void SetParameterFromPlug(std::int32_t index, double normalized) override { calls->emplace_back(index, normalized); }
  std::int32_t Width() const override { return 0; }
  std::int32_t Height() const override { return 0; }
  std::int32_t TimerPeriodMs() const override { return 40; }
  gui::IGraphics* Surface() override { return nullptr; }

private:
  Calls* calls;
};

}  // namespace Vexa::test
