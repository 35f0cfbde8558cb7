#include "plugin/vexa_tintrel.h"

#include "plugin/expander_settings.h"
#include "plugin/parameter_table.h"
#include "plugin/tintrel_config.h"

#include <cmath>
#include <limits>

namespace Vexa {

VexaTintrel::VexaTintrel(WithoutEditor) : VexaTintrel(EditorMaker{nullptr}) {}

VexaTintrel::VexaTintrel(EditorMaker makeEditor)
  : IPlugVST3(kVexaTintrelConfig),
    inFilter(nullptr, 1, 0, false),
    powerFilter(1),
    attackReleaseFilter(1),
    gainExpanderFilter(1, kExpanderTableSize, kExpanderTableResolution),
    applyGainFilter(1),
    volumeFilter(1),
    dryWetFilter(1),
    outFilter(nullptr, 1, 0, false)
{
  DefineParameters(*this);
  // The controls start from the parameters' defaults, which double-clicks return to.
  if (makeEditor != nullptr) {
    AttachEditor(makeEditor(*this));
  }
  MakeFactoryPresets(*this);
  MakeConnections();
  PrepareForPlayback();
}

VexaTintrel::~VexaTintrel() = default;

void VexaTintrel::MakeConnections()
{
  powerFilter.connect_input(0, inFilter, 0);                    // input
  attackReleaseFilter.connect_input(0, powerFilter, 0);         // power
  gainExpanderFilter.connect_input(0, attackReleaseFilter, 0);  // detector level
  applyGainFilter.connect_input(0, gainExpanderFilter, 0);      // gain
  applyGainFilter.connect_input(1, inFilter, 0);                // input
  volumeFilter.connect_input(0, applyGainFilter, 0);            // gained signal
  dryWetFilter.connect_input(0, volumeFilter, 0);               // processed (wet)
  dryWetFilter.connect_input(1, inFilter, 0);                   // unprocessed (dry)
  outFilter.connect_input(0, dryWetFilter, 0);                  // output
}

ExpanderFilters VexaTintrel::Filters()
{
  return {powerFilter, attackReleaseFilter, gainExpanderFilter, volumeFilter, dryWetFilter};
}

void VexaTintrel::PrepareForPlayback()
{
  PluginLockGuard guard(Lock());
  const std::int32_t r = WholeRate(GetSampleRate());
  if (r != outFilter.output_rate()) {
    BaseFilter* const chain[] = {&inFilter,        &powerFilter,  &attackReleaseFilter, &gainExpanderFilter,
                                 &applyGainFilter, &volumeFilter, &dryWetFilter,        &outFilter};
    for (BaseFilter* filter : chain) {
      filter->set_input_rate(r);
      filter->set_output_rate(r);
    }
    ApplyTimeConstants(*this, r, Filters());
  }
  // Both followers restart from silence.
  powerFilter.reinitialize();
  attackReleaseFilter.reinitialize();
  // Every buffer is sized now for the longest block the host announced, so no block
  // allocates (the processing call never hands ProcessBlock more).
  TypedBaseFilter<double>* const sized[] = {&inFilter,        &powerFilter,  &attackReleaseFilter, &gainExpanderFilter,
                                            &applyGainFilter, &volumeFilter, &dryWetFilter,        &outFilter};
  for (TypedBaseFilter<double>* filter : sized) {
    filter->reserve(GetBlockSize());
  }
  handOverFrames = HandOverFrames(r);
}

void VexaTintrel::ParameterChanged(std::int32_t index)
{
  PluginLockGuard guard(Lock());
  // The host's rate as it came, not truncated as PrepareForPlayback truncates it: at a
  // fractional rate (44100.5) a time constant set here gets a slightly different factor
  // than the same value pushed by PrepareForPlayback. Kept on purpose: sessions and
  // renders made so far sound exactly as they did, and a change would move every render
  // at such a rate by a few ulps.
  const double rate = GetSampleRate();
  // A curve setting the gain computer already holds is not set again: that would rebuild
  // its table for nothing and send blocks to the direct path meanwhile, so a host that
  // re-sends unchanged values (flat automation, every value with the first block) would
  // hear the exact curve for a while, or for good when the values come faster than a
  // rebuild, and a real-time render would depend on thread timing.
  ApplyExpanderParameter(*this, index, rate, Filters());
}

void VexaTintrel::ProcessBlock(double** inputs, double** outputs, std::int32_t frames)
{
  // Offline the table at once, else at a fixed hand-over after a curve change.
  FollowProcessMode(*this, handOverFrames, gainExpanderFilter);
  inFilter.set_buffer(inputs[0], frames);
  outFilter.set_buffer(outputs[0], frames);
  outFilter.process(frames);
}

void VexaTintrel::FinishBackgroundWork()
{
  PluginLockGuard guard(Lock());
  gainExpanderFilter.wait_for_rebuild(true);
}

}  // namespace Vexa
