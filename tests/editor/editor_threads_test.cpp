// The open editor on the host's UI thread while the host's audio thread changes a
// parameter block after block: the window keeps drawing and ends up showing the last value.

#include "hosting/embedded_editor.h"
#include "tests/editor/bundle_editor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace Vexa::test {
namespace {

using namespace std::chrono_literals;

constexpr vst3::ParamID kPower = 0;
constexpr vst3::int32 kBlock = 64;

class EditorThreadsTest : public XServerTest
{};

TEST_F(EditorThreadsTest, TheWindowDrawsWhileTheAudioThreadChangesParameters)
{
  auto plugin = std::make_unique<hosting::Plugin>(Bundle());
  plugin->setup(44100, kBlock, hosting::Precision::Float64);
  auto editor = std::make_unique<hosting::EmbeddedEditor>(*plugin);

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    std::vector<double> in(kBlock, 0.0), out(kBlock);
    for (int i = 0; !stop.load(); ++i) {
      plugin->queue_change(kPower, (i % 101) / 100.0);
      plugin->process(in.data(), out.data(), kBlock);
      blocks.fetch_add(1);
    }
  });
  editor->run_for(1000ms);  // the UI thread: events, redraws
  stop.store(true);
  audio.join();
  EXPECT_GT(blocks.load(), 100);

  plugin->queue_change(kPower, 0.5);
  std::vector<double> in(kBlock, 0.0), out(kBlock);
  plugin->process(in.data(), out.data(), kBlock);
  const auto expected = HeadlessEditor([](VexaTintrel& plug, gui::IGraphics&) {
    plug.GetParam(kPower)->SetFromNormalized(0.5);
    plug.SyncEditorFromParameter(kPower);
  });
  EXPECT_EQ(CountDifferent(editor->settled_capture(), expected), 0u);
}

}  // namespace
}  // namespace Vexa::test
