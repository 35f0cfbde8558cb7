#pragma once
// The module's linked classes: "VexaTintrel Stereo" (one or two channels, linked) and
// "VexaTintrel Sidechain" (mono), both keyed from a side-chain while the host supplies one.

#include "dsp/core/in_pointer_filter.h"
#include "dsp/dynamic/attack_release_filter.h"
#include "dsp/dynamic/channel_link_filter.h"
#include "dsp/dynamic/gain_max_tintrel_filter.h"
#include "dsp/dynamic/power_filter.h"
#include "dsp/tools/apply_shared_gain_filter.h"
#include "dsp/tools/dry_wet_filter.h"
#include "dsp/tools/volume_filter.h"
#include "framework/iplug_vst3.h"
#include "plugin/expander_settings.h"
#include "plugin/vexa_tintrel.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Vexa {

/// The mono class's expander over `channels` linked channels (1 or 2), per sample frame:
/// each key channel k_c (the side-chain while it is live, else the main input) gets its
/// running power; the detector level is the attack/release-smoothed largest of them; the
/// one gain g the curve gives for it drives every channel:
///   y_c = w * (v * g * x_c) + (1 - w) * x_c
/// Equal channels, or a key equal to the input, give the mono class's output bit for bit.
///
/// The chain always runs `channels` channels. A layout narrower than that (the stereo class
/// set to mono) feeds its last channel into the rest and writes only its own channels; a
/// side-chain narrower than the chain keys the remaining channels from its last one.
/// Parameters, presets, state and editor are the mono class's.
class VexaTintrelLinked final : public IPlugVST3
{
public:
  static constexpr std::int32_t kMaxChannels = 2;

  /// `config`: the class's record (names, codes, buses); `channels`: 1 or 2, the largest
  /// main channel count of its layouts.
  VexaTintrelLinked(const PluginConfig& config, std::int32_t channels);
  /// The same without the editor panel (see VexaTintrel::WithoutEditor).
  using WithoutEditor = VexaTintrel::WithoutEditor;
  VexaTintrelLinked(const PluginConfig& config, std::int32_t channels, WithoutEditor);
  ~VexaTintrelLinked() override;

  /// As the mono class: the rate into every filter when it changed, the followers restart
  /// from silence, every buffer sized for the announced block size.
  void PrepareForPlayback() override;
  void ParameterChanged(std::int32_t index) override;
  /// Attaches the main channels and the key (side-chain or main), pulls the block through
  /// the chain and copies each channel of the layout into the host's output. The gain
  /// table takes over after a curve change as in the mono class: offline at once (the
  /// block waits for a table being rebuilt), in real time and prefetch at the fixed
  /// hand-over kExpanderHandOverSeconds after the last change.
  void ProcessBuses(const BlockBuses& block) override;
  /// The one-channel hook, should a caller use it: channel 0 only, keyed from itself.
  void ProcessBlock(double** inputs, double** outputs, std::int32_t frames) override;
  void FinishBackgroundWork() override;

  std::int32_t ChainChannels() const { return channels; }
  const GainMaxTintrelFilter<double>& GetGainExpanderFilter() const { return gainExpanderFilter; }
  /// The real-time and prefetch hand-over at the current rate, in frames (as the mono class).
  std::int64_t GetHandOverFrames() const { return handOverFrames; }

private:
  using EditorMaker = std::unique_ptr<gui::EditorAttachment> (*)(gui::EditorHost& host);
  /// Both public constructors: `makeEditor` builds the panel, or is null for none.
  VexaTintrelLinked(const PluginConfig& config, std::int32_t channels, EditorMaker makeEditor);

  ExpanderFilters Settings();
  void MakeConnections();

  std::int32_t channels;
  std::int64_t handOverFrames = 0;  // kExpanderHandOverSeconds at the whole rate
  // Constructed in this order, destroyed in reverse: the gain computer waits for a table
  // rebuild still running before the filters it reads go.
  std::array<InPointerFilter<double>, kMaxChannels> inFilters;   // main input, per channel
  std::array<InPointerFilter<double>, kMaxChannels> keyFilters;  // detector input, per channel
  PowerFilter<double> powerFilter;
  ChannelLinkFilter<double> linkFilter;
  AttackReleaseFilter<double> attackReleaseFilter;
  GainMaxTintrelFilter<double> gainExpanderFilter;
  ApplySharedGainFilter<double> applyGainFilter;
  VolumeFilter<double> volumeFilter;
  DryWetFilter<double> dryWetFilter;
};

}  // namespace Vexa
