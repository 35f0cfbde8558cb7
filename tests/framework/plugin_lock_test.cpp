// PluginLock against a second thread: a block and an editor edit never interleave.
#include "framework/plugin_lock.h"
#include "framework/iplug_vst3.h"

#include "tests/framework/fake_plug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace Vexa;

// Reads Dry/Wet at the start and at the end of each block; an edit landing inside a block
// would make them differ or would see `inBlock` set.
class BlockingPlug : public IPlugVST3
{
public:
  BlockingPlug() : IPlugVST3(kVexaTintrelConfig)
  {
    DefineParameters(*this);
    MakeFactoryPresets(*this);
  }

  void ProcessBlock(double**, double**, std::int32_t frames) override
  {
    inBlock.store(true);
    const double before = GetParam(kDryWet)->value;
    for (std::int32_t i = 0; i < frames; ++i) {
      std::this_thread::yield();  // widens the window an unlocked edit could hit
    }
    if (GetParam(kDryWet)->value != before) {
      tornBlocks.fetch_add(1);
    }
    inBlock.store(false);
  }

  void ParameterChanged(std::int32_t) override
  {
    PluginLockGuard guard(Lock());  // as the real hook does: re-entrant
    if (inBlock.load()) {
      editsInsideBlocks.fetch_add(1);
    }
    edits.fetch_add(1);
  }

  std::atomic<bool> inBlock{false};
  std::atomic<int> tornBlocks{0};
  std::atomic<int> editsInsideBlocks{0};
  std::atomic<int> edits{0};
};

TEST(PluginLock, IsReentrant)
{
  PluginLock lock;
  PluginLockGuard outer(lock);
  PluginLockGuard inner(lock);
  SUCCEED();
}

TEST(PluginLock, SerialisesABlockAgainstAnEditorEditFromAnotherThread)
{
  BlockingPlug plug;
  constexpr int kBlocks = 200;
  constexpr int kEdits = 200;

  std::thread audio([&] {
    for (int b = 0; b < kBlocks; ++b) {
      PluginLockGuard guard(plug.Lock());  // what the processing call does around a block
      plug.ProcessBlock(nullptr, nullptr, 64);
    }
  });
  std::thread editor([&] {
    for (int e = 0; e < kEdits; ++e) {
      plug.SetParameterFromEditor(kDryWet, (e % 10) / 10.0);
    }
  });
  audio.join();
  editor.join();

  EXPECT_EQ(plug.edits.load(), kEdits);
  EXPECT_EQ(plug.editsInsideBlocks.load(), 0);
  EXPECT_EQ(plug.tornBlocks.load(), 0);
}

// performEdit and ParameterChanged run while the editor edit holds the lock: another
// thread cannot take it at those moments.
class LockProbeSink : public HostEditSink
{
public:
  explicit LockProbeSink(PluginLock& watched) : lock(watched) {}
  void beginEdit(std::uint32_t) override {}
  void performEdit(std::uint32_t, double) override { heldDuringPerform = HeldByAnotherThread(); }
  void endEdit(std::uint32_t) override {}
  bool popupContextMenu(std::uint32_t, std::int32_t, std::int32_t) override { return false; }

  bool HeldByAnotherThread()
  {
    bool held = false;
    std::thread probe([&] {
      held = !lock.try_lock();
      if (!held) {
        lock.unlock();
      }
    });
    probe.join();
    return held;
  }

  PluginLock& lock;
  bool heldDuringPerform = false;
};

TEST(PluginLock, EditorEditHoldsTheLockAroundHostNotificationAndHook)
{
  class ProbePlug : public test::FakePlug
  {
  public:
    void ParameterChanged(std::int32_t i) override
    {
      test::FakePlug::ParameterChanged(i);
      heldDuringHook = probe->HeldByAnotherThread();
    }
    LockProbeSink* probe = nullptr;
    bool heldDuringHook = false;
  };

  ProbePlug plug;
  LockProbeSink sink(plug.Lock());
  plug.probe = &sink;
  plug.SetHostEditSink(&sink);
  plug.SetParameterFromEditor(kColor, 0.75);
  EXPECT_TRUE(sink.heldDuringPerform);
  EXPECT_TRUE(plug.heldDuringHook);
  EXPECT_FALSE(sink.HeldByAnotherThread());  // released afterwards
}

}  // namespace
