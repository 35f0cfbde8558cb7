// Host threads meeting in the module: instances created on several threads at once, and
// state calls on the main thread while the audio thread processes. Run under
// ThreadSanitizer as well.

#include "bundle_fixture.h"
#include "hosting/memory_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace Vexa::test {
namespace {

TEST(ModuleThreads, FactoriesAndInstancesOnSeveralThreadsAtOnce)
{
  auto get = reinterpret_cast<vst3::GetFactoryProc>(Bundle()->symbol(vst3::kGetFactoryName));
  ASSERT_NE(get, nullptr);
  const vst3::TUID cid = Bundle()->classes().at(0).cid;
  vst3::FUnknown* context = static_cast<vst3::IHostApplication*>(Bundle()->host_application());
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 3; ++i) {
        vst3::IPluginFactory* factory = get();
        void* obj = nullptr;
        if (factory == nullptr || factory->createInstance(cid, vst3::IComponent::iid, &obj) != vst3::kResultOk) {
          ++failures;
          continue;
        }
        auto* comp = static_cast<vst3::IComponent*>(obj);
        if (comp->initialize(context) != vst3::kResultOk || comp->getBusCount(vst3::kAudio, vst3::kInput) != 1) {
          ++failures;
        }
        comp->terminate();
        comp->release();
        factory->release();
      }
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  EXPECT_EQ(failures.load(), 0);
}

TEST(ModuleThreads, StateCallsWhileTheAudioThreadProcesses)
{
  auto plugin = NewInstance();
  plugin->setup(48000, 256, hosting::Precision::Float64);
  const auto signal = hosting::make_test_signal(256, 48000);
  std::copy(signal.begin(), signal.end(), plugin->input64(0, 0).begin());
  plugin->queue_change(3, 0.5);
  plugin->queue_change(10, 0.7);
  vst3::ProcessData& data = plugin->prepare(256);  // read-only for the audio thread from here on
  vst3::IAudioProcessor* proc = plugin->processor();
  vst3::IComponent* comp = plugin->component();
  vst3::IEditController* ctrl = plugin->controller();

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    while (!stop.load()) {
      proc->process(&data);
      ++blocks;
    }
  });
  for (int i = 0; i < 200; ++i) {
    auto out = hosting::make_ref<hosting::MemoryStream>();
    ASSERT_EQ(comp->getState(out.get()), vst3::kResultOk);
    ASSERT_EQ(out->bytes().size(), 92u);
    auto in = hosting::make_ref<hosting::MemoryStream>(out->bytes());
    ASSERT_EQ(i % 2 ? comp->setState(in.get()) : ctrl->setState(in.get()), vst3::kResultOk);
  }
  // Every block applies the queued changes again; one that starts after the last state
  // load brings Dry/Wet back to 0.7 (a block still running then counts only once more).
  const int seen = blocks.load();
  while (blocks.load() < std::max(seen + 2, 10)) {
    std::this_thread::yield();
  }
  stop = true;
  audio.join();
  EXPECT_NEAR(plugin->normalized(10), 0.7, 1e-12);
}

}  // namespace
}  // namespace Vexa::test
