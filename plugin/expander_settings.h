#pragma once
// How the eleven parameters become filter settings, shared by every class of the module so
// that the same values give the same sound in each.

#include "dsp/dynamic/attack_release_filter.h"
#include "dsp/dynamic/gain_max_tintrel_filter.h"
#include "dsp/dynamic/power_filter.h"
#include "dsp/tools/dry_wet_filter.h"
#include "dsp/tools/volume_filter.h"

#include <cstdint>

namespace Vexa {

class IPlugBase;

/// The gain table of every class: 262144 gains, 1024 per unit of threshold-normalised
/// power, so it covers normalised powers 0 to 256 (about 24 dB above the threshold).
inline constexpr std::uint64_t kExpanderTableSize = 0x40000;
inline constexpr std::uint64_t kExpanderTableResolution = 1024;

/// The filters the parameters reach, whatever the channel count of a class's chain.
struct ExpanderFilters
{
  PowerFilter<double>& power;
  AttackReleaseFilter<double>& attackRelease;
  GainMaxTintrelFilter<double>& curve;
  VolumeFilter<double>& volume;
  DryWetFilter<double>& dryWet;
};

/// One-pole factor exp(-1000 / (t * rate)) of a time constant t in milliseconds.
double TimeFactor(double milliseconds, double rate);

/// Frames per second as a whole number, truncated toward zero (0 for what does not fit).
std::int32_t WholeRate(double rate);

/// Applies parameter `index`'s plain value of `plug` at the host rate `rate` (as it came,
/// not truncated); nothing for an index outside the parameters. A curve setting the gain
/// computer already holds is not set again, so an unchanged value starts no rebuild.
void ApplyExpanderParameter(const IPlugBase& plug, std::int32_t index, double rate, const ExpanderFilters& filters);

/// The three time constants (Power, Release, Attack, in this order) at the whole rate `r`.
void ApplyTimeConstants(const IPlugBase& plug, std::int32_t r, const ExpanderFilters& filters);

/// After a curve change, real-time and prefetch processing take the gain from the exact
/// curve for this long, then from the table. Where the table takes over then depends only
/// on the frames processed; the time is long enough that playback does not wait for a table
/// in normal operation: 64 instances changing their curves at once take up to about 0.4 s
/// for the last table on two busy cores (0.2 s on fifteen, 10 ms for one instance;
/// bench_handover). Until then each sample costs a curve evaluation, about 3.5 times the
/// table's cost. Every class uses it, so all hand over at the same frame.
inline constexpr double kExpanderHandOverSeconds = 1.0;

/// kExpanderHandOverSeconds in frames at the whole rate `r`.
std::int64_t HandOverFrames(std::int32_t r);

/// The process-mode rule, for every class before every block: offline, `curve` reads its
/// table at once (each block waits for one still being rebuilt), so an offline render is
/// what it always was; in real time and prefetch, from the first block that starts
/// `handOverFrames` or more after the last curve change (the blocks before compute the curve
/// directly; that block waits if the table is unfinished). Either way the output depends only
/// on the input, the parameter changes and the block boundaries.
void FollowProcessMode(const IPlugBase& plug, std::int64_t handOverFrames, GainMaxTintrelFilter<double>& curve);

}  // namespace Vexa
