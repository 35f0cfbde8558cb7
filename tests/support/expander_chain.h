#pragma once
// The expander's eight filters, wired and configured the way the plug-in does it, for the
// tests and benchmarks that exercise the toolkit without the plug-in.

#include "dsp/core/in_pointer_filter.h"
#include "dsp/core/out_pointer_filter.h"
#include "dsp/dynamic/attack_release_filter.h"
#include "dsp/dynamic/gain_max_tintrel_filter.h"
#include "dsp/dynamic/power_filter.h"
#include "dsp/tools/apply_gain_filter.h"
#include "dsp/tools/dry_wet_filter.h"
#include "dsp/tools/volume_filter.h"
#include "tests/support/one_pole.h"

#include <cmath>
#include <cstdint>

namespace Vexa::test {

/// The eleven parameters as plain values, in the plug-in's units. The defaults are the
/// "Serial Expansion" preset after clamping (Softness 0, i.e. a knee factor of 1).
struct ExpanderSettings
{
  double power_ms = 10;  // 0 disables the power smoothing
  double attack_ms = 10;
  double release_ms = 10;
  double threshold_db = 0;  // power ratio 10^(dB/10)
  double slope = 2;         // expansion ratio
  double softness = 0;      // base-10 exponent of the knee factor
  double color = 0;
  double quality = 0.01;
  double max_reduction_db = -60;
  double makeup_db = 0;  // amplitude 10^(dB/20)
  double dry_wet = 1;
};

/// y = w * (v * g * x) + (1 - w) * x, g the gain for the smoothed power of x.
/// Sampling rate, time constants and detector restart follow the plug-in's preparation;
/// `apply` follows its parameter changes (curve settings then rebuild the table in the
/// background: call `wait` before relying on the table path).
class ExpanderChain
{
public:
  static constexpr std::uint64_t kTableSize = 0x40000;
  static constexpr std::uint64_t kTableResolution = 1024;

  /// One-pole factor of a time constant t in milliseconds (one_pole_factor).
  static double time_factor(double milliseconds, double rate) { return one_pole_factor(milliseconds, rate); }

  explicit ExpanderChain(std::int32_t rate = 44100, const ExpanderSettings& initial = {}) : settings(initial)
  {
    power.connect_input(0, in, 0);
    attack_release.connect_input(0, power, 0);
    gain.connect_input(0, attack_release, 0);
    apply_gain.connect_input(0, gain, 0);
    apply_gain.connect_input(1, in, 0);
    volume.connect_input(0, apply_gain, 0);
    dry_wet.connect_input(0, volume, 0);
    dry_wet.connect_input(1, in, 0);
    out.connect_input(0, dry_wet, 0);
    prepare(rate);
    apply(initial);
  }

  /// Sets every filter to `rate` (input rate first, in member order) when it differs from
  /// the sink's, with the three time constants for it; always restarts both detectors.
  void prepare(std::int32_t rate)
  {
    if (rate != out.output_rate()) {
      BaseFilter* const chain[] = {&in, &power, &attack_release, &gain, &apply_gain, &volume, &dry_wet, &out};
      for (BaseFilter* filter : chain) {
        filter->set_input_rate(rate);
        filter->set_output_rate(rate);
      }
      power.set_memory(settings.power_ms == 0 ? 0 : time_factor(settings.power_ms, rate));
      attack_release.set_release(time_factor(settings.release_ms, rate));
      attack_release.set_attack(time_factor(settings.attack_ms, rate));
    }
    power.reinitialize();
    attack_release.reinitialize();
  }

  /// Hands all eleven values to their filters, in parameter order.
  void apply(const ExpanderSettings& s)
  {
    settings = s;
    const double rate = out.output_rate();
    power.set_memory(s.power_ms == 0 ? 0 : time_factor(s.power_ms, rate));
    attack_release.set_attack(time_factor(s.attack_ms, rate));
    attack_release.set_release(time_factor(s.release_ms, rate));
    gain.set_threshold(std::pow(10.0, s.threshold_db / 10));
    gain.set_ratio(s.slope);
    gain.set_softness(std::pow(10.0, s.softness));
    gain.set_color(s.color);
    gain.set_quality(s.quality);
    gain.set_max_reduction(s.max_reduction_db);
    volume.set_volume_db(s.makeup_db);
    dry_wet.set_dry_wet(s.dry_wet);
  }

  void wait() { gain.wait_for_rebuild(); }

  /// One host block: attaches both memories (which may be the same) and pulls n frames.
  void process(const double* input, double* output, std::int64_t n)
  {
    in.set_buffer(input, n);
    out.set_buffer(output, n);
    out.process(n);
  }

  ExpanderSettings settings;
  InPointerFilter<double> in{nullptr, 1, 0, false};
  PowerFilter<double> power{1};
  AttackReleaseFilter<double> attack_release{1};
  GainMaxTintrelFilter<double> gain{1, kTableSize, kTableResolution};
  ApplyGainFilter<double> apply_gain{1};
  VolumeFilter<double> volume{1};
  DryWetFilter<double> dry_wet{1};
  OutPointerFilter<double> out{nullptr, 1, 0, false};
};

}  // namespace Vexa::test
