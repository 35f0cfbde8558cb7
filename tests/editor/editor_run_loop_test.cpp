// The editor window on the host's run loop, against a run loop that records everything
// and keeps the handlers it was given, so late callbacks can be delivered.

#include "framework/vst3/editor_run_loop.h"

#include "hosting/ref_counted.h"

#include <gtest/gtest.h>

#include <vector>

namespace Vexa {
namespace {

using hosting::Ptr;
using hosting::RefCounted;

// Stands in for the editor window and only counts the calls that reach it, so no display is
// needed.
class CountingWindow final : public gui::PlatformWindow
{
public:
  bool Open(void*) override { return true; }
  void Close() override {}
  bool IsOpen() const override { return true; }
  int EventFd() const override { return fd; }
  void HandleEvents() override { ++handled; }
  void Tick() override { ++ticks; }
  std::uintptr_t NativeWindow() const override { return 1; }

  // Any non-negative number will do, since nothing here reads from it; -1 stands for a window
  // without a descriptor.
  int fd = 17;
  int handled = 0;
  int ticks = 0;
};

// Frame and run loop in one object: Connect is handed only the frame and has to obtain the run
// loop from it.
class RecordingLoop final : public RefCounted<vst3::IPlugFrame, vst3::Linux::IRunLoop>
{
public:
  vst3::tresult ABI_CALL resizeView(vst3::IPlugView*, vst3::ViewRect*) override { return vst3::kResultFalse; }
  vst3::tresult ABI_CALL registerEventHandler(vst3::Linux::IEventHandler* h, vst3::Linux::FileDescriptor fd) override
  {
    // A refusal returns before anything is recorded, so the lists and counters cover accepted
    // registrations only.
    if (refuseFd) {
      return vst3::kResultFalse;
    }
    fdHandlers.push_back(Ptr<vst3::Linux::IEventHandler>::share(h));
    lastFd = fd;
    ++liveFd;
    return vst3::kResultOk;
  }
  // Lowers the count but leaves the handler in its list, where a test can still call it.
  vst3::tresult ABI_CALL unregisterEventHandler(vst3::Linux::IEventHandler*) override
  {
    --liveFd;
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL registerTimer(vst3::Linux::ITimerHandler* h, vst3::Linux::TimerInterval ms) override
  {
    if (refuseTimer) {
      return vst3::kResultFalse;
    }
    timers.push_back(Ptr<vst3::Linux::ITimerHandler>::share(h));
    lastInterval = ms;
    ++liveTimers;
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL unregisterTimer(vst3::Linux::ITimerHandler*) override
  {
    --liveTimers;
    return vst3::kResultOk;
  }

  bool refuseTimer = false;
  bool refuseFd = false;
  // Registrations minus removals. An unregister call without a matching registration would push a
  // counter below zero.
  int liveTimers = 0;
  int liveFd = 0;
  vst3::uint64 lastInterval = 0;
  int lastFd = -1;
  // Kept even after unregistering, as a host delivering a late callback would.
  std::vector<Ptr<vst3::Linux::ITimerHandler>> timers;
  std::vector<Ptr<vst3::Linux::IEventHandler>> fdHandlers;
};

// A frame that does not offer the run loop interface, as from a host without one.
class FrameWithoutRunLoop final : public RefCounted<vst3::IPlugFrame>
{
public:
  vst3::tresult ABI_CALL resizeView(vst3::IPlugView*, vst3::ViewRect*) override { return vst3::kResultFalse; }
};

TEST(EditorRunLoop, TicksOnTheTimerAndHandlesEventsOnTheDescriptor)
{
  CountingWindow window;
  auto loop = hosting::make_ref<RecordingLoop>();
  EditorRunLoop link;
  ASSERT_TRUE(link.Connect(loop.get(), window, 40));
  EXPECT_TRUE(link.Connected());
  EXPECT_EQ(loop->liveTimers, 1);
  EXPECT_EQ(loop->liveFd, 1);
  EXPECT_EQ(loop->lastInterval, 40u);
  EXPECT_EQ(loop->lastFd, 17);
  // The test plays the host here: it calls the handlers itself, so no real time passes and the
  // counts are exact.
  loop->timers[0]->onTimer();
  loop->fdHandlers[0]->onFDIsSet(17);
  EXPECT_EQ(window.ticks, 1);
  EXPECT_EQ(window.handled, 1);
  EXPECT_FALSE(link.Connect(loop.get(), window, 40)) << "already connected";
}

TEST(EditorRunLoop, DisconnectUnregistersAndLateCallbacksDoNothing)
{
  CountingWindow window;
  auto loop = hosting::make_ref<RecordingLoop>();
  // Baseline for the check that Disconnect gives back every reference the link took on the loop.
  const vst3::uint32 refsBefore = loop->ref_count();
  {
    EditorRunLoop link;
    ASSERT_TRUE(link.Connect(loop.get(), window, 40));
    EXPECT_GT(loop->ref_count(), refsBefore);
    link.Disconnect();
    EXPECT_FALSE(link.Connected());
    EXPECT_EQ(loop->liveTimers, 0);
    EXPECT_EQ(loop->liveFd, 0);
    EXPECT_EQ(loop->ref_count(), refsBefore);
    link.Disconnect();  // twice is harmless
  }
  // The link is already destroyed at this point, and the handlers live on only through the loop's
  // lists. They must therefore neither touch the link nor forward to the window.
  loop->timers[0]->onTimer();
  loop->fdHandlers[0]->onFDIsSet(17);
  EXPECT_EQ(window.ticks, 0);
  EXPECT_EQ(window.handled, 0);
}

TEST(EditorRunLoop, RefusesWithoutARunLoopAndKeepsNothing)
{
  CountingWindow window;
  EditorRunLoop link;
  EXPECT_FALSE(link.Connect(nullptr, window, 40));
  auto plain = hosting::make_ref<FrameWithoutRunLoop>();
  EXPECT_FALSE(link.Connect(plain.get(), window, 40));
  // Only the test's own pointer is left, so the failed attempt kept no reference to the frame.
  EXPECT_EQ(plain->ref_count(), 1u);

  auto refusing = hosting::make_ref<RecordingLoop>();
  refusing->refuseTimer = true;
  EXPECT_FALSE(link.Connect(refusing.get(), window, 40));
  // The timer is required: when it is refused, Connect fails as a whole and no descriptor handler
  // may stay registered.
  EXPECT_EQ(refusing->liveFd, 0);
  EXPECT_EQ(refusing->ref_count(), 1u);
  EXPECT_FALSE(link.Connected());
}

// The descriptor, unlike the timer, is optional: Connect still succeeds when the loop refuses it.
TEST(EditorRunLoop, ARefusedDescriptorLeavesTheTimerPolling)
{
  CountingWindow window;
  auto loop = hosting::make_ref<RecordingLoop>();
  loop->refuseFd = true;
  EditorRunLoop link;
  ASSERT_TRUE(link.Connect(loop.get(), window, 40));
  EXPECT_EQ(loop->liveTimers, 1);
  link.Disconnect();
  EXPECT_EQ(loop->liveTimers, 0);
  // Had Disconnect unregistered the refused handler anyway, the count would be -1.
  EXPECT_EQ(loop->liveFd, 0) << "nothing to unregister";
}

TEST(EditorRunLoop, AWindowWithoutDescriptorGetsOnlyTheTimer)
{
  CountingWindow window;
  window.fd = -1;
  auto loop = hosting::make_ref<RecordingLoop>();
  EditorRunLoop link;
  ASSERT_TRUE(link.Connect(loop.get(), window, 40));
  EXPECT_EQ(loop->liveFd, 0);
  // The empty list shows that no registration was attempted; the zero count alone would also fit
  // one that was made and then removed.
  EXPECT_TRUE(loop->fdHandlers.empty());
}

}  // namespace
}  // namespace Vexa
