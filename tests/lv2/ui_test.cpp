// The bundle's X11 UI as an LV2 host shows it: the UI object loaded by itself (it talks
// to the DSP through ports only), its window a child of the host's parent window, the
// host's idle calls as its only event loop. What the window shows is compared with the
// VST3 editor's surface drawn directly; a user (xdotool) drags a knob, which must reach
// the host as port writes between ui:touch grab and release.

#include "hosting/x11_parent_window.h"
#include "tests/editor/bundle_editor.h"

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Vexa::test {
namespace {

using namespace std::chrono_literals;

// Loads the UI library, embeds its window in a parent window and plays the host's part around it.
// Open passes the features and instantiates the UI; from then on the UI gets time only through
// RunFor, which User and SettledCapture call for themselves. What the UI sends back arrives
// through callbacks that find the fixture by its `this` pointer and record port writes, touches
// and the requested size. The tests compare these records, and the captured picture, with expected
// values.
constexpr int kWidth = 1158;
constexpr int kHeight = 155;
// Parameter ports start at 2, after one audio input and one output, so parameter 0 is port 2 and
// parameter 3 is port 5.
constexpr std::uint32_t kPowerPort = 2;
constexpr std::uint32_t kThresholdPort = 5;

struct PortWrite
{
  std::uint32_t port;
  float value;
};

struct Touch
{
  std::uint32_t port;
  bool grabbed;
};

class Lv2UiTest : public XServerTest
{
protected:
  void SetUp() override
  {
    XServerTest::SetUp();
    // A skip in the base class returns from that function alone, so it has to be checked again
    // here before anything is loaded.
    if (IsSkipped()) {
      return;
    }
    // RTLD_NOW resolves the functions at load time, so an undefined one fails here with a message
    // rather than in the middle of a test. RTLD_LOCAL keeps the library's symbols from serving
    // libraries loaded later.
    library = ::dlopen(VEXA_LV2_PATH "/VexaTintrel.lv2/VexaTintrel_ui.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(::dlsym(library, "lv2ui_descriptor"));
    ASSERT_NE(entry, nullptr);
    descriptor = entry(0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_STREQ(descriptor->URI, "https://www.quorlane.example/plugins/vexatintrel/ui");
    parent = std::make_unique<hosting::X11ParentWindow>(kWidth, kHeight);
  }

  // Runs after a skipped or failed SetUp too, hence the null checks. The order is fixed: the UI
  // goes first, while its parent window exists and the library holding its cleanup code is still
  // loaded.
  void TearDown() override
  {
    if (ui != nullptr) {
      descriptor->cleanup(ui);
    }
    parent.reset();
    if (library != nullptr) {
      ::dlclose(library);
    }
    XServerTest::TearDown();
  }

  /// Instantiates the UI; `scale` > 0 passes the ui:scaleFactor option.
  void Open(float scale = 0)
  {
    parentFeature = {LV2_UI__parent, parent->handle()};
    touchFeature = {LV2_UI__touch, &touch};
    resizeFeature = {LV2_UI__resize, &resize};
    mapFeature = {LV2_URID__map, &map};
    // The option stores a pointer to this value, so it lives in the fixture and not on this
    // function's stack. The same goes for the feature structs and the options array.
    scaleValue = scale;
    options[0] = {LV2_OPTIONS_INSTANCE, 0, Map(LV2_UI__scaleFactor), sizeof(float), Map(LV2_ATOM__Float), &scaleValue};
    options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    optionsFeature = {LV2_OPTIONS__options, options};
    // Without a scale the fifth entry is null and ends the list early, so the UI sees no options
    // feature at all.
    const LV2_Feature* features[] = {
        &parentFeature, &touchFeature, &resizeFeature, &mapFeature, scale > 0 ? &optionsFeature : nullptr, nullptr};
    ui = descriptor->instantiate(
        descriptor, "https://www.quorlane.example/plugins/vexatintrel", VEXA_LV2_PATH "/VexaTintrel.lv2",
        [](LV2UI_Controller c, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
          // Format 0 means a plain float in LV2 UI port writes. A failed check leaves the
          // callback, so a malformed write is not recorded.
          ASSERT_EQ(size, sizeof(float));
          ASSERT_EQ(format, 0u);
          float v;
          std::memcpy(&v, buffer, sizeof v);
          static_cast<Lv2UiTest*>(const_cast<void*>(c))->writes.push_back({port, v});
        },
        this, &widget, features);
    ASSERT_NE(ui, nullptr);
    idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
    ASSERT_NE(idle, nullptr);
    // Gives the new window time to appear and draw before a test looks at it or clicks on it.
    RunFor(150ms);
  }

  /// The host's idle calls, every 10 ms.
  void RunFor(std::chrono::milliseconds time)
  {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
      // A non-zero result from idle would mean that the UI has closed.
      ASSERT_EQ(idle->idle(ui), 0);
      std::this_thread::sleep_for(10ms);
    }
  }

  // Takes the picture as settled once two captures 100 ms apart are equal, and gives up after 30
  // tries, about 3 seconds. It throws because the fatal gtest assertions work only in functions
  // returning void.
  std::vector<std::uint32_t> SettledCapture()
  {
    std::vector<std::uint32_t> last = parent->capture();
    for (int i = 0; i < 30; ++i) {
      RunFor(100ms);
      std::vector<std::uint32_t> now = parent->capture();
      if (now == last) {
        return now;
      }
      last = std::move(now);
    }
    throw std::runtime_error("the UI's picture did not settle");
  }

  void PortEvent(std::uint32_t port, float value) { descriptor->port_event(ui, port, sizeof value, 0, &value); }

  // The idle time after the command is what lets the UI handle the input events; without it they
  // would stay queued.
  void User(const std::string& args)
  {
    ASSERT_TRUE(Xdotool(args)) << "xdotool " << args;
    RunFor(150ms);
  }

  // Turns window coordinates into root window ones, which xdotool's mousemove expects, so tests do
  // not depend on where the parent window sits.
  std::string At(int x, int y) const
  {
    const auto [rx, ry] = parent->to_root(x, y);
    return std::to_string(rx) + " " + std::to_string(ry);
  }

  void* library = nullptr;
  const LV2UI_Descriptor* descriptor = nullptr;
  std::unique_ptr<hosting::X11ParentWindow> parent;
  LV2UI_Handle ui = nullptr;
  LV2UI_Widget widget = nullptr;
  const LV2UI_Idle_Interface* idle = nullptr;
  std::vector<PortWrite> writes;
  std::vector<Touch> touches;
  // Starts at 0 x 0, so a test that finds the right size knows that the UI asked for it through
  // ui:resize.
  std::pair<int, int> size{0, 0};
  LV2UI_Touch touch{this, [](LV2UI_Feature_Handle h, std::uint32_t port, bool grabbed) {
                      static_cast<Lv2UiTest*>(h)->touches.push_back({port, grabbed});
                    }};
  LV2UI_Resize resize{this, [](LV2UI_Feature_Handle h, int w, int hgt) {
                        static_cast<Lv2UiTest*>(h)->size = {w, hgt};
                        return 0;
                      }};
  // Hands out ids from 1 in the order asked for, and the same id again for a known URI.
  LV2_URID Map(const char* uri)
  {
    auto [it, added] = urids.emplace(uri, static_cast<LV2_URID>(urids.size() + 1));
    return it->second;
  }
  std::map<std::string, LV2_URID> urids;
  LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<Lv2UiTest*>(h)->Map(uri); }};
  float scaleValue = 0;
  LV2_Options_Option options[2]{};
  LV2_Feature parentFeature{}, touchFeature{}, resizeFeature{}, mapFeature{}, optionsFeature{};
};

TEST_F(Lv2UiTest, ShowsTheVst3EditorsPanelInTheHostsWindow)
{
  Open();
  EXPECT_EQ(size, std::make_pair(kWidth, kHeight));
  const std::vector<unsigned long> children = parent->children();
  ASSERT_EQ(children.size(), 1u);
  // On X11 the widget is the window's id carried in a pointer, not an address to follow.
  EXPECT_EQ(children[0], reinterpret_cast<std::uintptr_t>(widget));
  EXPECT_EQ(CountDifferent(SettledCapture(), HeadlessEditor()), 0u);
  // Opening the UI must not send its starting values to the host, which would count as an edit.
  EXPECT_TRUE(writes.empty());
}

// The host's ui:scaleFactor sizes the window (1158 x 155 at 1.5: 1737 x 233).
TEST_F(Lv2UiTest, FollowsTheHostsScaleFactor)
{
  Open(1.5f);
  // 155 * 1.5 is 232.5, so the height is rounded up to 233.
  EXPECT_EQ(size, std::make_pair(1737, 233));
  ASSERT_EQ(parent->children().size(), 1u);
}

TEST_F(Lv2UiTest, PortEventsMoveTheKnobs)
{
  Open();
  // Power runs to 100 with a squared curve: 100 * 0.5 * 0.5 = 25.
  PortEvent(kPowerPort, 25.0f);       // normalised 0.5
  PortEvent(kThresholdPort, -20.0f);  // normalised 0.5
  // The reference editor gets the same two values as normalised parameters, then a sync so that
  // its controls show them when it is drawn.
  const auto expected = HeadlessEditor([](VexaTintrel& plug, gui::IGraphics&) {
    plug.GetParam(0)->SetFromNormalized(0.5);
    plug.GetParam(3)->SetFromNormalized(0.5);
    plug.SyncEditorFromAllParameters();
  });
  EXPECT_EQ(CountDifferent(SettledCapture(), expected), 0u);
  EXPECT_TRUE(writes.empty()) << "a port event is not echoed";
}

TEST_F(Lv2UiTest, DraggingAKnobWritesItsPortBetweenTouches)
{
  REQUIRE_XDOTOOL();
  Open();
  User("mousemove " + At(66, 80) + " mousedown 1");
  // Eight steps of 5 pixels, from 80 up to 40. User idles after each, so the UI follows the drag
  // gradually instead of seeing one jump.
  for (int y = 75; y >= 40; y -= 5) {
    User("mousemove " + At(66, y));
  }
  User("mouseup 1");
  ASSERT_FALSE(writes.empty());
  for (const PortWrite& w : writes) {
    EXPECT_EQ(w.port, kPowerPort);
  }
  // 40 pixels up a 99-pixel knob with gearing 4, from Power's 10 ms (shape 2).
  const double n = std::sqrt(0.1) + 40.0 / 99.0 / 4.0;
  // The start is sqrt(0.1), about 0.3162, as 10 is a tenth of 100; the drag adds about 0.1010. The
  // sum 0.4172 squared and times 100 gives about 17.409.
  EXPECT_NEAR(writes.back().value, 100.0 * n * n, 1e-3);
  // One grab and one release for the whole drag, however many port writes it caused.
  ASSERT_EQ(touches.size(), 2u);
  EXPECT_EQ(touches[0].port, kPowerPort);
  EXPECT_TRUE(touches[0].grabbed);
  EXPECT_EQ(touches[1].port, kPowerPort);
  EXPECT_FALSE(touches[1].grabbed);
}

}  // namespace
}  // namespace Vexa::test
