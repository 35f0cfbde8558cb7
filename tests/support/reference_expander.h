#pragma once
// A plain per-sample model of the expander, written from the formulas alone: no filters,
// no buffers, its own gain curve and its own gain table.

#include "tests/support/expander_chain.h"
#include "tests/support/one_pole.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vexa::test {

class ReferenceExpander
{
public:
  enum class Gain { table, direct };

  ReferenceExpander(const ExpanderSettings& s, double rate, Gain mode) : settings(s), mode(mode)
  {
    power_memory = s.power_ms == 0 ? 0 : one_pole_factor(s.power_ms, rate);
    attack = one_pole_factor(s.attack_ms, rate);
    release = one_pole_factor(s.release_ms, rate);
    inverse_threshold = 1 / std::pow(10.0, s.threshold_db / 10);
    reduction = std::pow(10.0, s.max_reduction_db / 10);
    knee = std::pow(10.0, s.softness);
    volume = std::pow(10.0, s.makeup_db / 20);
    if (mode == Gain::table) {
      table.resize(kSize);
      for (std::size_t j = 0; j < kSize; ++j) {
        table[j] = curve(static_cast<double>(j) / kResolution);
      }
    }
  }

  /// Gain for the threshold-normalised power x.
  double curve(double x) const
  {
    const double r1 = settings.slope - 1;
    if (x == 0) {
      return std::pow(reduction, 1 / r1);
    }
    const double below_db = -5 * std::log10(std::pow(reduction, 2 / r1) + x * x);
    const double below_sq = below_db * below_db;
    const double bend = (std::sqrt(below_sq + knee) + below_db) / -40;
    return std::pow(10.0, bend * r1) + settings.color * std::exp(-(below_sq * settings.quality));
  }

  /// The table entry at the truncated position of x; past either end, the last entry.
  double lookup(double x) const
  {
    const double position = x * kResolution;
    if (position > -1 && position < static_cast<double>(kSize)) {
      return table[static_cast<std::size_t>(static_cast<std::int64_t>(position))];
    }
    return table[kSize - 1];
  }

  /// Both detectors start from silence, as after a reset.
  std::vector<double> run(const std::vector<double>& input) const
  {
    std::vector<double> out;
    out.reserve(input.size());
    double power = 0;
    double level = 0;
    const double w = settings.dry_wet;
    for (const double x : input) {
      power = (1 - power_memory) * x * x + power_memory * power;
      const double k = level > power ? release : attack;
      level = (1 - k) * power + k * level;
      const double g = mode == Gain::table ? lookup(inverse_threshold * level) : curve(inverse_threshold * level);
      out.push_back(w * (volume * (g * x)) + (1 - w) * x);
    }
    return out;
  }

private:
  static constexpr std::size_t kSize = ExpanderChain::kTableSize;
  static constexpr double kResolution = ExpanderChain::kTableResolution;

  ExpanderSettings settings;
  Gain mode;
  double power_memory, attack, release;
  double inverse_threshold, reduction, knee, volume;
  std::vector<double> table;
};

}  // namespace Vexa::test
