// The bundle's editor view in a real window: our host opens it in an X11 parent window,
// pumps the run loop of its PlugFrame, and a user (xdotool) works the panel. What the host
// receives through its component handler is checked, and what the window shows is
// compared with the plug-in's surface drawn directly.

#include "hosting/embedded_editor.h"
#include "hosting/native_view.h"
#include "hosting/plug_frame.h"
#include "hosting/x11_parent_window.h"
#include "tests/editor/bundle_editor.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Vexa::test {
namespace {

using namespace std::chrono_literals;
using hosting::HandlerCall;
using Kind = hosting::HandlerCall::Kind;

constexpr vst3::ParamID kPower = 0;
constexpr int kWidth = 1158;
constexpr int kHeight = 155;

class FrameWithoutRunLoop final : public hosting::RefCounted<vst3::IPlugFrame>
{
public:
  vst3::tresult ABI_CALL resizeView(vst3::IPlugView*, vst3::ViewRect*) override { return vst3::kResultFalse; }
};

class EditorViewTest : public XServerTest
{
protected:
  void SetUp() override
  {
    XServerTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    plugin = std::make_unique<hosting::Plugin>(Bundle());
  }

  void Open(double scale = 1.0)
  {
    editor = std::make_unique<hosting::EmbeddedEditor>(*plugin, std::string(), scale);
    editor->run_for(150ms);
    plugin->handler().clear();
  }

  /// Runs xdotool, then pumps the host's run loop so the editor handles what it caused.
  void User(const std::string& args)
  {
    ASSERT_TRUE(Xdotool(args)) << "xdotool " << args;
    editor->run_for(150ms);
  }

  /// Screen position of the editor's pixel (x, y).
  std::string At(int x, int y) const
  {
    const auto [rx, ry] = editor->parent().to_root(x, y);
    return std::to_string(rx) + " " + std::to_string(ry);
  }

  std::vector<HandlerCall> Calls(Kind kind) const { return plugin->handler().calls(kind); }

  /// A bare view with the host's parent window, for the attach and remove rules.
  struct BareView
  {
    hosting::Ptr<vst3::IPlugView> view;
    std::unique_ptr<hosting::X11ParentWindow> parent;
  };
  BareView MakeBareView() const
  {
    BareView b;
    b.view = hosting::Ptr<vst3::IPlugView>::adopt(plugin->controller()->createView("editor"));
    b.parent = std::make_unique<hosting::X11ParentWindow>(kWidth, kHeight);
    return b;
  }

  std::unique_ptr<hosting::Plugin> plugin;
  std::unique_ptr<hosting::EmbeddedEditor> editor;
};

TEST_F(EditorViewTest, OffersX11EmbeddingAtThePanelSize)
{
  auto b = MakeBareView();
  EXPECT_EQ(b.view->isPlatformTypeSupported(vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultTrue);
  EXPECT_EQ(b.view->isPlatformTypeSupported(vst3::kPlatformTypeHWND), vst3::kResultFalse);
  EXPECT_EQ(b.view->isPlatformTypeSupported(vst3::kPlatformTypeNSView), vst3::kResultFalse);
  EXPECT_EQ(b.view->isPlatformTypeSupported(nullptr), vst3::kResultFalse);
  vst3::ViewRect size{7, 7, 7, 7};
  ASSERT_EQ(b.view->getSize(&size), vst3::kResultOk);
  EXPECT_EQ(size.left, 0);
  EXPECT_EQ(size.top, 0);
  EXPECT_EQ(size.right, kWidth);
  EXPECT_EQ(size.bottom, kHeight);
  EXPECT_EQ(b.view->canResize(), vst3::kResultFalse);
}

TEST_F(EditorViewTest, ShowsTheSurfaceAndFollowsTheHostsChanges)
{
  Open();
  EXPECT_EQ(CountDifferent(editor->settled_capture(), HeadlessEditor()), 0u);

  // A host change arrives with a processing call and moves the knob in the open window.
  plugin->setup(44100, 64, hosting::Precision::Float64);
  plugin->set_parameter(kPower, 0.5);
  std::vector<double> silence(64), out(64);
  plugin->process(silence.data(), out.data(), 64);
  const auto expected = HeadlessEditor([](VexaTintrel& plug, gui::IGraphics&) {
    plug.GetParam(kPower)->SetFromNormalized(0.5);
    plug.SyncEditorFromParameter(kPower);
  });
  EXPECT_EQ(CountDifferent(editor->settled_capture(), expected), 0u);
}

TEST_F(EditorViewTest, DraggingThePowerKnobEditsThroughTheHostAndShowsTheNewState)
{
  REQUIRE_XDOTOOL();
  Open();
  const double start = plugin->normalized(kPower);
  User("mousemove " + At(66, 80) + " mousedown 1");
  for (int y = 75; y >= 40; y -= 5) {
    User("mousemove " + At(66, y));
  }
  User("mouseup 1");

  const auto all = plugin->handler().calls();
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all.front().kind, Kind::BeginEdit);
  EXPECT_EQ(all.front().id, kPower);
  EXPECT_EQ(all.back().kind, Kind::EndEdit);
  EXPECT_EQ(all.back().id, kPower);
  const auto edits = Calls(Kind::PerformEdit);
  ASSERT_FALSE(edits.empty());
  for (const HandlerCall& c : edits) {
    EXPECT_EQ(c.id, kPower);
  }
  const double v = edits.back().value;
  EXPECT_GT(v, start);
  EXPECT_NEAR(v, start + 40.0 / 99.0 / 4.0, 1e-9);  // 40 pixels, 99-pixel knob, gearing 4
  EXPECT_NEAR(plugin->normalized(kPower), v, 1e-12);

  const auto expected = HeadlessEditor([v](VexaTintrel& plug, gui::IGraphics& surface) {
    plug.GetParam(kPower)->SetFromNormalized(v);
    surface.SetParameterFromPlug(kPower, v);  // the knob keeps the value it passed on
  });
  EXPECT_EQ(CountDifferent(editor->settled_capture(), expected), 0u);
}

// The top-left `w` x `h` of a picture `width` pixels wide.
std::vector<std::uint32_t> TopLeft(const std::vector<std::uint32_t>& picture, int width, int w, int h)
{
  std::vector<std::uint32_t> out;
  for (int y = 0; y < h; ++y) {
    out.insert(out.end(), picture.begin() + static_cast<std::ptrdiff_t>(y) * width,
               picture.begin() + static_cast<std::ptrdiff_t>(y) * width + w);
  }
  return out;
}

// A factor set while the window is open: the window redraws at the new size and the host
// is asked to resize; a drag then works in panel pixels (80 window pixels are 40).
TEST_F(EditorViewTest, AContentScaleWhileOpenResizesRedrawsAndKeepsTheDragRule)
{
  REQUIRE_XDOTOOL();
  Open();
  const auto scaling = hosting::query<vst3::IPlugViewContentScaleSupport>(editor->view());
  ASSERT_TRUE(scaling);
  ASSERT_EQ(scaling->setContentScaleFactor(2.0f), vst3::kResultOk);
  ASSERT_EQ(editor->frame().resizes().size(), 1u);
  EXPECT_EQ(editor->frame().resizes()[0].view, editor->view());
  EXPECT_EQ(editor->frame().resizes()[0].rect.right, 2 * kWidth);
  EXPECT_EQ(editor->frame().resizes()[0].rect.bottom, 2 * kHeight);
  vst3::ViewRect size{};
  ASSERT_EQ(editor->view()->getSize(&size), vst3::kResultOk);
  EXPECT_EQ(size.right, 2 * kWidth);
  // The host's parent window keeps its size: it shows the top-left quarter.
  const auto twice = HeadlessEditor([](VexaTintrel&, gui::IGraphics& surface) { surface.SetContentScale(2.0); });
  EXPECT_EQ(CountDifferent(editor->settled_capture(), TopLeft(twice, 2 * kWidth, kWidth, kHeight)), 0u);

  plugin->handler().clear();
  const double start = plugin->normalized(kPower);
  User("mousemove " + At(132, 150) + " mousedown 1");
  for (int y = 140; y >= 70; y -= 10) {
    User("mousemove " + At(132, y));
  }
  User("mouseup 1");
  const auto edits = Calls(Kind::PerformEdit);
  ASSERT_FALSE(edits.empty());
  EXPECT_NEAR(edits.back().value, start + 40.0 / 99.0 / 4.0, 1e-9);
}

// A host that gives no factor: the view takes Xft.dpi from the X resources when it is
// attached (144 dpi: 1.5), resizes its window and asks the host to follow.
TEST_F(EditorViewTest, WithoutAHostFactorXftDpiSetsTheScale)
{
  {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const char resources[] = "Xft.antialias:\t1\nXft.dpi:\t144\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources), static_cast<int>(sizeof resources - 1));
    XCloseDisplay(display);
  }
  Open(0);
  ASSERT_EQ(editor->frame().resizes().size(), 1u);
  EXPECT_EQ(editor->frame().resizes()[0].rect.right, 1737);
  EXPECT_EQ(editor->frame().resizes()[0].rect.bottom, 233);

  // A factor from the host wins over it, and the view asks for that size.
  editor.reset();
  Open(1.0);
  EXPECT_TRUE(editor->frame().resizes().empty());
  EXPECT_EQ(CountDifferent(editor->settled_capture(), HeadlessEditor()), 0u);
}

TEST_F(EditorViewTest, RightClickOpensTheHostsContextMenuAndChangesNothing)
{
  REQUIRE_XDOTOOL();
  Open();
  const double start = plugin->normalized(kPower);
  User("mousemove " + At(66, 80) + " click 3");
  const auto menus = Calls(Kind::CreateContextMenu);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].id, kPower);
  auto menu = plugin->handler().last_menu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->popups(), 1);
  EXPECT_EQ(menu->popup_x(), 66);
  EXPECT_EQ(menu->popup_y(), 80);
  EXPECT_TRUE(Calls(Kind::BeginEdit).empty());
  EXPECT_TRUE(Calls(Kind::PerformEdit).empty());
  EXPECT_EQ(plugin->normalized(kPower), start);
  EXPECT_EQ(CountDifferent(editor->settled_capture(), HeadlessEditor()), 0u);
}

TEST_F(EditorViewTest, ValueTypedIntoTheEntryReachesTheHost)
{
  REQUIRE_XDOTOOL();
  Open();
  User("mousemove " + At(60, 130) + " click 1");  // the Power value text
  User("type 25");
  User("key Return");
  const auto edits = Calls(Kind::PerformEdit);
  ASSERT_FALSE(edits.empty());
  EXPECT_EQ(edits.back().id, kPower);
  EXPECT_DOUBLE_EQ(edits.back().value, 0.5);  // 25 ms of 0 ... 100 with shape 2
  EXPECT_EQ(plugin->value_text(kPower, plugin->normalized(kPower)), "25.0");
}

TEST_F(EditorViewTest, AttachedWithoutARunLoopFailsAndCreatesNothing)
{
  auto b = MakeBareView();
  EXPECT_EQ(b.view->attached(b.parent->handle(), vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultFalse)
      << "no frame at all";
  auto plain = hosting::make_ref<FrameWithoutRunLoop>();
  ASSERT_EQ(b.view->setFrame(plain.get()), vst3::kResultOk);
  EXPECT_EQ(b.view->attached(b.parent->handle(), vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultFalse);
  EXPECT_TRUE(b.parent->children().empty());
  EXPECT_EQ(b.view->removed(), vst3::kResultOk);
  b.view.reset();
  EXPECT_EQ(plain->ref_count(), 1u);
}

TEST_F(EditorViewTest, AttachAndRemoveTwiceLeavesNothingBehind)
{
  auto b = MakeBareView();
  auto frame = hosting::make_ref<hosting::PlugFrame>();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(b.view->setFrame(frame.get()), vst3::kResultOk);
    ASSERT_EQ(b.view->attached(b.parent->handle(), vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultOk);
    EXPECT_EQ(frame->timer_count(), 1u);
    EXPECT_EQ(frame->event_handler_count(), 1u);
    EXPECT_EQ(b.parent->children().size(), 1u);
    frame->run_for(150ms);
    EXPECT_EQ(CountDifferent(b.parent->capture(), HeadlessEditor()), 0u);

    EXPECT_EQ(b.view->removed(), vst3::kResultOk);
    EXPECT_EQ(frame->timer_count(), 0u);
    EXPECT_EQ(frame->event_handler_count(), 0u);
    EXPECT_TRUE(b.parent->children().empty());
    EXPECT_EQ(frame->ref_count(), 2u) << "removed keeps the frame for the next attached";
  }
  EXPECT_EQ(b.view->removed(), vst3::kResultOk) << "removed without attached";
  b.view.reset();
  EXPECT_EQ(frame->ref_count(), 1u) << "the view's release lets the frame go";
}

// A host that moves an open editor to another window (docking, undocking, a new tab)
// calls removed and then attached on the same view, often without a new setFrame: the
// frame set before stays the view's until it is released or replaced.
struct ReattachCase
{
  const char* name;
  int removals;   // removed() calls between the two attached()
  bool newFrame;  // a setFrame with another frame before the second attached()
};

void PrintTo(const ReattachCase& c, std::ostream* os) { *os << c.name; }

class EditorViewReattach : public EditorViewTest, public ::testing::WithParamInterface<ReattachCase>
{};

TEST_P(EditorViewReattach, AttachedAgainOpensThePanelInTheNewParent)
{
  const ReattachCase& c = GetParam();
  auto b = MakeBareView();
  hosting::X11ParentWindow second(kWidth, kHeight);
  auto first = hosting::make_ref<hosting::PlugFrame>();
  auto other = hosting::make_ref<hosting::PlugFrame>();
  ASSERT_EQ(b.view->setFrame(first.get()), vst3::kResultOk);
  ASSERT_EQ(b.view->attached(b.parent->handle(), vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultOk);
  for (int i = 0; i < c.removals; ++i) {
    EXPECT_EQ(b.view->removed(), vst3::kResultOk);
  }
  EXPECT_TRUE(b.parent->children().empty());
  EXPECT_EQ(first->timer_count() + first->event_handler_count(), 0u);
  if (c.newFrame) {
    ASSERT_EQ(b.view->setFrame(other.get()), vst3::kResultOk);
    EXPECT_EQ(first->ref_count(), 1u) << "the replaced frame is released";
  }
  hosting::PlugFrame& live = c.newFrame ? *other : *first;

  ASSERT_EQ(b.view->attached(second.handle(), vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultOk);
  EXPECT_EQ(second.children().size(), 1u);
  EXPECT_TRUE(b.parent->children().empty());
  EXPECT_EQ(live.timer_count(), 1u);
  EXPECT_EQ(live.event_handler_count(), 1u);
  live.run_for(150ms);
  EXPECT_EQ(CountDifferent(second.capture(), HeadlessEditor()), 0u);

  EXPECT_EQ(b.view->removed(), vst3::kResultOk);
  EXPECT_TRUE(second.children().empty());
  EXPECT_EQ(live.timer_count() + live.event_handler_count(), 0u);
  b.view.reset();
  EXPECT_EQ(first->ref_count(), 1u);
  EXPECT_EQ(other->ref_count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Hosts, EditorViewReattach,
                         ::testing::Values(ReattachCase{"SameFrame", 1, false}, ReattachCase{"NewFrame", 1, true},
                                           ReattachCase{"RemovedTwiceSameFrame", 2, false},
                                           ReattachCase{"RemovedTwiceNewFrame", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorViewTest, AFrameSetWhileAttachedTakesOverTheRunLoop)
{
  auto b = MakeBareView();
  auto first = hosting::make_ref<hosting::PlugFrame>();
  auto second = hosting::make_ref<hosting::PlugFrame>();
  b.view->setFrame(first.get());
  ASSERT_EQ(b.view->attached(b.parent->handle(), vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultOk);
  b.view->setFrame(second.get());
  EXPECT_EQ(first->timer_count() + first->event_handler_count(), 0u);
  EXPECT_EQ(second->timer_count(), 1u);
  EXPECT_EQ(second->event_handler_count(), 1u);
  EXPECT_EQ(first->ref_count(), 1u);
  second->run_for(150ms);
  EXPECT_EQ(CountDifferent(b.parent->capture(), HeadlessEditor()), 0u);

  b.view->setFrame(nullptr);  // no run loop for a while: the window stays, unpumped
  EXPECT_EQ(second->timer_count() + second->event_handler_count(), 0u);
  EXPECT_EQ(b.parent->children().size(), 1u);
  b.view->setFrame(first.get());
  EXPECT_EQ(first->timer_count(), 1u);
  EXPECT_EQ(b.view->removed(), vst3::kResultOk);
  EXPECT_EQ(first->timer_count() + first->event_handler_count(), 0u);
  EXPECT_TRUE(b.parent->children().empty());
}

TEST_F(EditorViewTest, AViewReleasedWhileAttachedClosesItsWindow)
{
  auto b = MakeBareView();
  auto frame = hosting::make_ref<hosting::PlugFrame>();
  b.view->setFrame(frame.get());
  ASSERT_EQ(b.view->attached(b.parent->handle(), vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultOk);
  b.view.reset();
  EXPECT_TRUE(b.parent->children().empty());
  EXPECT_EQ(frame->timer_count() + frame->event_handler_count(), 0u);
  EXPECT_EQ(frame->ref_count(), 1u);
}

TEST_F(EditorViewTest, OneViewAtATimeShowsTheEditor)
{
  auto a = MakeBareView();
  auto b = MakeBareView();
  auto frame = hosting::make_ref<hosting::PlugFrame>();
  a.view->setFrame(frame.get());
  b.view->setFrame(frame.get());
  ASSERT_EQ(a.view->attached(a.parent->handle(), vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultOk);
  EXPECT_EQ(b.view->attached(b.parent->handle(), vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultFalse);
  EXPECT_TRUE(b.parent->children().empty());
  EXPECT_EQ(a.view->attached(a.parent->handle(), vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultFalse)
      << "already attached";
  EXPECT_EQ(a.view->removed(), vst3::kResultOk);
  EXPECT_EQ(b.view->attached(b.parent->handle(), vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultOk);
  EXPECT_EQ(b.parent->children().size(), 1u);
  EXPECT_EQ(b.view->removed(), vst3::kResultOk);
}

TEST_F(EditorViewTest, AParentThatIsNoWindowIsRefused)
{
  auto b = MakeBareView();
  auto frame = hosting::make_ref<hosting::PlugFrame>();
  b.view->setFrame(frame.get());
  EXPECT_EQ(b.view->attached(reinterpret_cast<void*>(std::uintptr_t{0x7FFFFF0}), vst3::kPlatformTypeX11EmbedWindowID),
            vst3::kResultFalse);
  EXPECT_EQ(b.view->attached(nullptr, vst3::kPlatformTypeX11EmbedWindowID), vst3::kResultFalse);
  EXPECT_EQ(frame->timer_count() + frame->event_handler_count(), 0u);
  // Another platform type is accepted without opening anything.
  EXPECT_EQ(b.view->attached(b.parent->handle(), vst3::kPlatformTypeHWND), vst3::kResultOk);
  EXPECT_TRUE(b.parent->children().empty());
  EXPECT_EQ(frame->timer_count(), 0u);
  EXPECT_EQ(b.view->removed(), vst3::kResultOk);
}

}  // namespace
}  // namespace Vexa::test
