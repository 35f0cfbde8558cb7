// The CLAP plug-in's editor through our strict CLAP host under a private Xvfb: x11
// embedding driven by the host's timer and descriptor, the content scale, the same picture as the VST3
// editor's, and a user's drag reaching the host as gesture begin, values, gesture end.

#include "clap/gui.h"
#include "hosting/embedded_editor.h"
#include "hosting/png_file.h"
#include "hosting/x11_parent_window.h"
#include "tests/clap/clap_fixture.h"
#include "tests/editor/xserver_fixture.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

namespace Vexa::test {
namespace {

using namespace std::chrono_literals;
using hosting::ClapOutEvent;
using hosting::ClapPlugin;
using namespace clap;

constexpr clap_id kPower = 0;

class ClapEditorTest : public XServerTest
{
protected:
  // Wide enough for the panel at twice its size.
  std::string Screen() const override { return "2560x400x24"; }

  void SetUp() override
  {
    XServerTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    ClapFile()->violations().clear();
    plugin = std::make_unique<ClapPlugin>(ClapFile());
  }
  void TearDown() override
  {
    if (plugin != nullptr) {
      plugin->close_editor();
      plugin.reset();
    }
    parent.reset();
    for (const std::string& v : ClapFile()->violations().list()) {
      ADD_FAILURE() << "strict host: " << v;
    }
    XServerTest::TearDown();
  }

  void Open()
  {
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(plugin->create_editor(w, h));
    EXPECT_EQ(w, 1158u);
    EXPECT_EQ(h, 155u);
    parent = std::make_unique<hosting::X11ParentWindow>(static_cast<int>(w), static_cast<int>(h));
    ASSERT_TRUE(plugin->attach_editor(parent->id(), nullptr));
    Pump(200ms);
  }

  // Pumps the host's timers and descriptors; flushes when the plug-in asked for it.
  void Pump(std::chrono::milliseconds d)
  {
    const int asked = plugin->flush_requests();
    plugin->run_for(d);
    if (plugin->flush_requests() != asked) {
      plugin->flush({});
    }
    for (const ClapOutEvent& e : plugin->take_output_events()) {
      events.push_back(e);
    }
  }

  std::vector<std::uint32_t> Settled()
  {
    std::vector<std::uint32_t> last = parent->capture();
    for (int i = 0; i < 100; ++i) {
      Pump(100ms);
      std::vector<std::uint32_t> now = parent->capture();
      if (now == last) {
        return now;
      }
      last = std::move(now);
    }
    ADD_FAILURE() << "the picture did not settle";
    return last;
  }

  std::string At(int x, int y) const
  {
    const auto [rx, ry] = parent->to_root(x, y);
    return std::to_string(rx) + " " + std::to_string(ry);
  }

  void User(const std::string& args)
  {
    ASSERT_TRUE(Xdotool(args)) << "xdotool " << args;
    Pump(150ms);
  }

  std::unique_ptr<ClapPlugin> plugin;
  std::unique_ptr<hosting::X11ParentWindow> parent;
  std::vector<ClapOutEvent> events;
};

TEST_F(ClapEditorTest, OffersEmbeddedX11OnlyAtAFixedSize)
{
  const auto* gui = plugin->extension<clap_plugin_gui>(CLAP_EXT_GUI);
  ASSERT_NE(gui, nullptr);
  const clap_plugin* p = plugin->raw();
  EXPECT_TRUE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, false));
  EXPECT_FALSE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, true));
  EXPECT_FALSE(gui->is_api_supported(p, CLAP_WINDOW_API_WAYLAND, false));
  EXPECT_FALSE(gui->is_api_supported(p, CLAP_WINDOW_API_WIN32, false));
  EXPECT_FALSE(gui->create(p, CLAP_WINDOW_API_WAYLAND, false));
  std::uint32_t w = 0, h = 0;
  EXPECT_FALSE(gui->get_size(p, &w, &h));  // before create
  ASSERT_TRUE(plugin->create_editor(w, h));
  EXPECT_FALSE(gui->create(p, CLAP_WINDOW_API_X11, false));  // once
  EXPECT_FALSE(gui->can_resize(p));
  EXPECT_FALSE(gui->set_size(p, 800, 100));
  EXPECT_TRUE(gui->set_size(p, 1158, 155));
  // The content scale: the panel twice as large, get_size and set_size follow.
  EXPECT_FALSE(gui->set_scale(p, 0.0));
  EXPECT_FALSE(gui->set_scale(p, std::nan("")));
  EXPECT_TRUE(gui->set_scale(p, 2.0));
  ASSERT_TRUE(gui->get_size(p, &w, &h));
  EXPECT_EQ(w, 2316u);
  EXPECT_EQ(h, 310u);
  EXPECT_FALSE(gui->set_size(p, 1158, 155));
  EXPECT_TRUE(gui->set_size(p, 2316, 310));
  EXPECT_TRUE(gui->set_scale(p, 1.0));
  const clap_window floating{CLAP_WINDOW_API_X11, {nullptr}};
  EXPECT_FALSE(gui->set_transient(p, &floating));
  plugin->close_editor();
  EXPECT_EQ(plugin->timer_count(), 0u);
}

// The VST3 editor's picture with Power at `power` (its window opens at the same place as
// ours, so it is opened only after ours was captured, and closed again).
std::vector<std::uint32_t> Vst3Picture(double power)
{
  hosting::Plugin vst3(Vst3Bundle());
  vst3.setup(44100, 64, hosting::Precision::Float64);
  vst3.set_parameter(kPower, vst3.to_normalized(kPower, power));
  std::vector<double> silence(64), out(64);
  vst3.process(silence.data(), out.data(), 64);
  hosting::EmbeddedEditor editor(vst3);
  return editor.settled_capture();
}

TEST_F(ClapEditorTest, ShowsTheSameImageAsTheVst3EditorAndUsesTheHostsTimerAndDescriptor)
{
  Open();
  EXPECT_EQ(plugin->timer_count(), 1u);
  EXPECT_EQ(plugin->fd_count(), 1u);
  const auto first = Settled();
  ASSERT_EQ(first.size(), 1158u * 155u);
  EXPECT_EQ(CountDifferent(first, Vst3Picture(10.0)), 0u);

  // A host change through flush moves the knob, as a processed change does in the VST3 editor.
  plugin->flush({{0, kPower, 25.0}});
  const auto moved = Settled();
  EXPECT_GT(CountDifferent(moved, first), 0u);
  EXPECT_EQ(CountDifferent(moved, Vst3Picture(25.0)), 0u);
  plugin->close_editor();
  EXPECT_EQ(plugin->timer_count(), 0u);
  EXPECT_EQ(plugin->fd_count(), 0u);
}

TEST_F(ClapEditorTest, AtTwiceTheScaleShowsTheVst3EditorsPictureAtThatScale)
{
  std::uint32_t w = 0, h = 0;
  ASSERT_TRUE(plugin->create_editor(w, h, 2.0));
  ASSERT_EQ(w, 2316u);
  parent = std::make_unique<hosting::X11ParentWindow>(static_cast<int>(w), static_cast<int>(h));
  ASSERT_TRUE(plugin->attach_editor(parent->id(), nullptr));
  const auto picture = Settled();
  hosting::Plugin vst3(Vst3Bundle());
  hosting::EmbeddedEditor editor(vst3, {}, 2.0);
  EXPECT_EQ(CountDifferent(picture, editor.settled_capture()), 0u);
}

TEST_F(ClapEditorTest, ADragReachesTheHostAsGestureBeginValuesAndGestureEnd)
{
  REQUIRE_XDOTOOL();
  Open();
  const double start = plugin->value(kPower);
  User("mousemove " + At(66, 80) + " mousedown 1");
  for (int y = 75; y >= 40; y -= 5) {
    User("mousemove " + At(66, y));
  }
  User("mouseup 1");
  Pump(100ms);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(events.front().param_id, kPower);
  EXPECT_EQ(events.back().type, CLAP_EVENT_PARAM_GESTURE_END);
  EXPECT_EQ(events.back().param_id, kPower);
  std::size_t values = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(events[i].param_id, kPower);
    ++values;
  }
  EXPECT_GT(values, 0u);
  EXPECT_GT(events[events.size() - 2].value, start);
  EXPECT_EQ(plugin->value(kPower), events[events.size() - 2].value);  // plain, as the host was told
}

}  // namespace
}  // namespace Vexa::test
