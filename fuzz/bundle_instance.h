#pragma once
// The module under test, loaded from its bundle the way a foreign host loads it, and one
// instance of it kept for the whole fuzzing run (a fresh instance per input would cost more
// than the calls under test). Each input starts from the same settings: Reset() restores
// the state captured right after creation, activates both buses and sets processing up at
// 44100 Hz, 512 frames of 64-bit samples again; a side-chain bus goes back to inactive and
// the bus arrangements to the announced ones. What the filters remember of earlier inputs
// stays, so a saved input may need the inputs before it to fail again.

#include "hosting/memory_stream.h"
#include "hosting/module.h"
#include "hosting/plugin.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Vexa::fuzz {

class BundleInstance
{
public:
  /// The instance of this fuzzing process, created on first use: of the class named
  /// VEXA_FUZZ_CLASS when the target defines it, else of the module's first class.
  static BundleInstance& Get()
  {
#ifdef VEXA_FUZZ_CLASS
    static BundleInstance instance(VEXA_FUZZ_CLASS);
#else
    static BundleInstance instance({});
#endif
    return instance;
  }

  hosting::Plugin& Plugin() { return *plugin; }
  vst3::IComponent* Component() { return plugin->component(); }
  vst3::IAudioProcessor* Processor() { return plugin->processor(); }
  vst3::IEditController* Controller() { return plugin->controller(); }
  const std::vector<std::uint8_t>& InitialState() const { return initial; }

  /// Back to the state and processing set-up of a fresh instance. Each is restored only
  /// when it changed: a state load or a set-up waits for the gain table to be rebuilt,
  /// which would cost more than most inputs.
  void Reset()
  {
    if (State(false) != initial) {
      auto stream = hosting::make_ref<hosting::MemoryStream>(initial);
      Component()->setState(stream.get());
    }
    Component()->activateBus(vst3::kAudio, vst3::kInput, 0, 1);
    Component()->activateBus(vst3::kAudio, vst3::kOutput, 0, 1);
    Component()->activateBus(vst3::kAudio, vst3::kInput, 1, 0);  // a side-chain, if any
    if (setUpElsewhere || arrangedElsewhere) {
      Component()->setActive(0);
      if (arrangedElsewhere) {
        Processor()->setBusArrangements(announcedIns.data(), static_cast<vst3::int32>(announcedIns.size()),
                                        announcedOuts.data(), static_cast<vst3::int32>(announcedOuts.size()));
        arrangedElsewhere = false;
      }
      vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample64, 512, 44100.0};
      Processor()->setupProcessing(&setup);
      Component()->setActive(1);
      Processor()->setProcessing(1);
      setUpElsewhere = false;
    }
  }

  /// setupProcessing, setActive and setProcessing through these instead of the
  /// processor, so Reset knows to undo them.
  vst3::tresult SetupProcessing(vst3::ProcessSetup& setup)
  {
    setUpElsewhere = true;
    return Processor()->setupProcessing(&setup);
  }
  /// setBusArrangements through this, so Reset knows to restore the announced ones.
  vst3::tresult SetBusArrangements(vst3::SpeakerArrangement* ins, vst3::int32 numIns, vst3::SpeakerArrangement* outs,
                                   vst3::int32 numOuts)
  {
    arrangedElsewhere = true;
    return Processor()->setBusArrangements(ins, numIns, outs, numOuts);
  }
  void SetActive(bool on, bool processing)
  {
    setUpElsewhere = true;
    Component()->setActive(on);
    Processor()->setProcessing(processing);
  }

  /// getState of the component (or the controller) into a fresh memory stream.
  std::vector<std::uint8_t> State(bool fromController)
  {
    auto stream = hosting::make_ref<hosting::MemoryStream>();
    const vst3::tresult r = fromController ? Controller()->getState(stream.get()) : Component()->getState(stream.get());
    return r == vst3::kResultOk ? stream->bytes() : std::vector<std::uint8_t>();
  }

  /// One block of a fixed test tone through the mono helper; true when every output
  /// sample is finite.
  bool ProcessTone(std::int32_t frames)
  {
    std::vector<double> in(static_cast<std::size_t>(frames)), out(static_cast<std::size_t>(frames), 0.0);
    for (std::int32_t i = 0; i < frames; ++i) {
      in[static_cast<std::size_t>(i)] = 0.3 * std::sin(0.05 * i) * (i % 64 < 32 ? 1.0 : 0.01);
    }
    plugin->process(in.data(), out.data(), frames);
    for (double v : out) {
      if (!std::isfinite(v)) {
        return false;
      }
    }
    return true;
  }

private:
  explicit BundleInstance(std::string_view className)
    : module(hosting::Module::load(VEXA_BUNDLE_PATH)),
      plugin(std::make_unique<hosting::Plugin>(module, className))
  {
    for (const auto& bus : plugin->buses(vst3::kAudio, vst3::kInput)) {
      announcedIns.push_back(bus.arrangement);
    }
    for (const auto& bus : plugin->buses(vst3::kAudio, vst3::kOutput)) {
      announcedOuts.push_back(bus.arrangement);
    }
    plugin->setup(44100, 512, hosting::Precision::Float64);
    initial = State(false);
  }

  std::shared_ptr<hosting::Module> module;
  std::unique_ptr<hosting::Plugin> plugin;
  std::vector<std::uint8_t> initial;
  std::vector<vst3::SpeakerArrangement> announcedIns, announcedOuts;
  bool setUpElsewhere = false;
  bool arrangedElsewhere = false;
};

}  // namespace Vexa::fuzz
