#pragma once
// The plug-in object: one mono downward expander per insert.

#include "dsp/core/in_pointer_filter.h"
#include "dsp/core/out_pointer_filter.h"
#include "dsp/dynamic/attack_release_filter.h"
#include "dsp/dynamic/gain_max_tintrel_filter.h"
#include "dsp/dynamic/power_filter.h"
#include "dsp/tools/apply_gain_filter.h"
#include "dsp/tools/dry_wet_filter.h"
#include "dsp/tools/volume_filter.h"
#include "framework/iplug_vst3.h"
#include "plugin/expander_settings.h"

#include <cstdint>
#include <memory>

namespace Vexa {

/// Per sample frame, with x the input, g the gain the curve gives for the detector level
/// (the attack/release-smoothed running power of x), v the make-up volume and w Dry/Wet:
///   y = w * (v * g * x) + (1 - w) * x
///
/// The framework drives it through four hooks, each run under the plug-in's lock:
/// ProcessBlock for every host block, PrepareForPlayback when processing is set up,
/// ParameterChanged after a parameter's plain value has changed, and FinishBackgroundWork
/// before processing starts.
class VexaTintrel final : public IPlugVST3
{
public:
  /// Builds the parameters, the editor, the factory presets and the filter chain, then
  /// prepares playback at the framework's initial 44100 Hz.
  VexaTintrel();
  /// The same without the editor panel, for a format whose processing object links no
  /// graphics library (the editor then lives in a module of its own).
  struct WithoutEditor
  {};
  explicit VexaTintrel(WithoutEditor);
  ~VexaTintrel() override;

  /// Pushes the sampling rate (truncated to whole frames per second) into every filter
  /// when it changed, with the three time constants for it; in every case restarts the
  /// power and attack/release followers from silence and sizes every filter's buffers for
  /// the framework's block size, so that ProcessBlock allocates nothing.
  void PrepareForPlayback() override;
  /// Applies parameter `index`'s plain value to the filter it controls; any index outside
  /// the parameters does nothing. A curve setting the gain computer already holds is not
  /// set again, so an unchanged value starts no table rebuild.
  void ParameterChanged(std::int32_t index) override;
  /// Processes `frames` frames of channel 0 from inputs[0] into outputs[0]; the two may be
  /// the same memory. Copies nothing itself: the chain reads and writes the host's memory.
  /// After a curve change the gain computer's table takes over by the process mode:
  /// offline at once (each block waits for a table being rebuilt), in real time and
  /// prefetch with the first block that starts at least one second of frames after the last
  /// curve change (until then the curve is computed directly; that block waits if the table
  /// is still unfinished, which normal operation never sees). The output thus depends only
  /// on the input, the parameter changes and the block boundaries.
  void ProcessBlock(double** inputs, double** outputs, std::int32_t frames) override;
  /// Waits for a gain table still being rebuilt (under 10 ms), so the first block after a
  /// processing set-up or an activation reads a finished table in every process mode.
  void FinishBackgroundWork() override;

  /// The real-time and prefetch hand-over at the current rate, in frames: one second of them.
  std::int64_t GetHandOverFrames() const { return handOverFrames; }

  // The chain, for inspection.
  const InPointerFilter<double>& GetInFilter() const { return inFilter; }
  const PowerFilter<double>& GetPowerFilter() const { return powerFilter; }
  const AttackReleaseFilter<double>& GetAttackReleaseFilter() const { return attackReleaseFilter; }
  const GainMaxTintrelFilter<double>& GetGainExpanderFilter() const { return gainExpanderFilter; }
  GainMaxTintrelFilter<double>& GetGainExpanderFilter() { return gainExpanderFilter; }
  const ApplyGainFilter<double>& GetApplyGainFilter() const { return applyGainFilter; }
  const VolumeFilter<double>& GetVolumeFilter() const { return volumeFilter; }
  const DryWetFilter<double>& GetDryWetFilter() const { return dryWetFilter; }
  const OutPointerFilter<double>& GetOutFilter() const { return outFilter; }

private:
  using EditorMaker = std::unique_ptr<gui::EditorAttachment> (*)(gui::EditorHost& host);
  /// Both public constructors: `makeEditor` builds the panel, or is null for none.
  explicit VexaTintrel(EditorMaker makeEditor);

  /// The filters the parameters reach, for the mapping every class shares.
  ExpanderFilters Filters();
  void MakeConnections();

  // Constructed in this order, destroyed in reverse: the sink goes first, and the gain
  // computer waits for a table rebuild still running before the filters it reads go.
  InPointerFilter<double> inFilter;
  PowerFilter<double> powerFilter;
  AttackReleaseFilter<double> attackReleaseFilter;
  GainMaxTintrelFilter<double> gainExpanderFilter;
  ApplyGainFilter<double> applyGainFilter;
  VolumeFilter<double> volumeFilter;
  DryWetFilter<double> dryWetFilter;
  OutPointerFilter<double> outFilter;
  // The real-time hand-over at the current rate, in frames (PrepareForPlayback).
  std::int64_t handOverFrames = 0;
};

}  // namespace Vexa
