// Host threads meeting in the module: instances created on several threads at once, and
// state calls on the main thread while the audio thread processes. Run under
// ThreadSanitizer as well.

#include "bundle_fixture.h"
#include "hosting/memory_stream.h"
#include "hosting/parameter_changes.h"
#include "plugin/parameter_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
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

TEST(ModuleThreads, ControllerValueCallsWhileTheAudioThreadAppliesChangesAndPrograms)
{
  // The controller's value calls take no lock; the audio thread writes the same values
  // under the plug-in lock, from its queues and from program changes. Two blocks take
  // turns: one with changes of every plug-in parameter, one with a program change.
  auto plugin = NewInstance();
  plugin->setup(48000, 64, hosting::Precision::Float64);
  const auto signal = hosting::make_test_signal(64, 48000);
  std::copy(signal.begin(), signal.end(), plugin->input64(0, 0).begin());
  const vst3::ProcessData& prepared = plugin->prepare(64);
  auto changes = hosting::make_ref<hosting::ParameterChanges>();
  auto program = hosting::make_ref<hosting::ParameterChanges>();
  for (vst3::ParamID id = 0; id < 11; ++id) {
    changes->add(id, 0.1 * id);
  }
  changes->add(kBypassParamId, 0.0);
  program->add(kPresetParamId, 0.7);  // preset 1
  std::array<vst3::ProcessData, 2> blocks{prepared, prepared};
  blocks[0].inputParameterChanges = changes.get();
  blocks[1].inputParameterChanges = program.get();
  vst3::IAudioProcessor* proc = plugin->processor();
  vst3::IEditController* ctrl = plugin->controller();

  std::atomic<bool> stop{false};
  std::atomic<int> processed{0};
  std::thread audio([&] {
    for (int i = 0; !stop.load(); ++i) {
      proc->process(&blocks[static_cast<std::size_t>(i % 2)]);
      ++processed;
    }
  });
  int outside = 0;
  for (int i = 0; i < 20000; ++i) {
    const auto id = static_cast<vst3::ParamID>(i % 11);
    EXPECT_EQ(ctrl->setParamNormalized(id, (i % 7) / 6.0), vst3::kResultOk);
    const double v = ctrl->getParamNormalized((id + 5) % 11);
    outside += !(v >= 0.0 && v <= 1.0);
    if (i % 100 == 0) {
      std::this_thread::yield();
    }
  }
  while (processed.load() < 10) {
    std::this_thread::yield();
  }
  stop = true;
  audio.join();
  EXPECT_EQ(outside, 0);

  // Once the audio thread has stopped, a stored value reads back.
  ASSERT_EQ(ctrl->setParamNormalized(3, 0.375), vst3::kResultOk);
  EXPECT_NEAR(ctrl->getParamNormalized(3), 0.375, 1e-12);
}

TEST(ModuleThreads, InstancesMadeAndDestroyedOnSeveralThreadsWhileTheirTablesRebuild)
{
  // Each thread makes instances through the module's factory while the others do, changes
  // the curve in a block (the gain table starts rebuilding in the background) and
  // releases the instance at once, with the rebuild still running.
  auto get = reinterpret_cast<vst3::GetFactoryProc>(Bundle()->symbol(vst3::kGetFactoryName));
  ASSERT_NE(get, nullptr);
  const vst3::TUID cid = Bundle()->classes().at(0).cid;
  vst3::FUnknown* context = Bundle()->host_context();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::vector<double> in(64, 0.25), out(64, 0.0);
      double* inPtr = in.data();
      double* outPtr = out.data();
      auto changes = hosting::make_ref<hosting::ParameterChanges>();
      for (int i = 0; i < 8; ++i) {
        vst3::IPluginFactory* factory = get();
        void* obj = nullptr;
        if (factory == nullptr || factory->createInstance(cid, vst3::IAudioProcessor::iid, &obj) != vst3::kResultOk) {
          ++failures;
          continue;
        }
        auto* proc = static_cast<vst3::IAudioProcessor*>(obj);
        vst3::IComponent* comp = nullptr;
        proc->queryInterface(vst3::IComponent::iid, reinterpret_cast<void**>(&comp));
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample64, 64, 44100.0 + 100 * t};
        if (comp == nullptr || comp->initialize(context) != vst3::kResultOk ||
            proc->setupProcessing(&setup) != vst3::kResultOk) {
          ++failures;
        } else {
          changes->clear();
          changes->add(static_cast<vst3::ParamID>(kSlope), (i + 1) / 9.0);
          vst3::AudioBusBuffers inBus{1, 0, {}};
          inBus.channelBuffers64 = &inPtr;
          vst3::AudioBusBuffers outBus{1, 0, {}};
          outBus.channelBuffers64 = &outPtr;
          vst3::ProcessData data{};
          data.symbolicSampleSize = vst3::kSample64;
          data.numSamples = 64;
          data.numInputs = 1;
          data.numOutputs = 1;
          data.inputs = &inBus;
          data.outputs = &outBus;
          data.inputParameterChanges = changes.get();
          proc->process(&data);
          failures += !std::isfinite(out[63]);
          comp->terminate();
        }
        if (comp != nullptr) {
          comp->release();
        }
        proc->release();
        factory->release();
      }
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  EXPECT_EQ(failures.load(), 0);
}

TEST(ModuleThreads, PlugInObjectDestroyedWhileItsTableRebuilds)
{
  // The destructor stops the rebuild thread in the middle of a job: no hang, and (under
  // AddressSanitizer) no access to the table or the settings after they are gone.
  for (int i = 0; i < 20; ++i) {
    auto plug = std::make_unique<VexaTintrel>();
    plug->Initialize(true);
    plug->GetParam(kSlope)->SetFromNormalized((i + 1) / 21.0);
    plug->ParameterChanged(kSlope);
    ASSERT_TRUE(plug->GetGainExpanderFilter().is_rebuilding()) << i;
    plug.reset();
  }
}

}  // namespace
}  // namespace Vexa::test
