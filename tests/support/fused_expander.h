#pragma once
// The expander's per-sample math (power, attack/release, table lookup, gain, volume,
// dry/wet) as one loop over a copy of a chain's table, with nothing between the steps:
// the floor the wired chain and the plug-in are measured against.

#include "tests/support/expander_chain.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vexa::test {

class FusedExpander
{
public:
  /// Copies the table of a chain with settings `s` at `rate` (rebuilt first).
  FusedExpander(std::int32_t rate, const ExpanderSettings& s)
  {
    ExpanderChain chain(rate, s);
    chain.wait();
    table.resize(ExpanderChain::kTableSize);
    for (std::size_t j = 0; j < table.size(); ++j) {
      table[j] = chain.gain.get_table_entry(j);
    }
    m = ExpanderChain::time_factor(s.power_ms, rate);
    attack = ExpanderChain::time_factor(s.attack_ms, rate);
    release = ExpanderChain::time_factor(s.release_ms, rate);
    scale = 1 / std::pow(10.0, s.threshold_db / 10) * ExpanderChain::kTableResolution;
    volume = std::pow(10.0, s.makeup_db / 20);
    w = s.dry_wet;
  }

  /// n samples from in to out; the detector state carries over to the next call.
  void process(const double* in, double* out, std::size_t n)
  {
    const double* t = table.data();
    const double last = table.back();
    const auto size = static_cast<double>(table.size());
    const double m = this->m, attack = this->attack, release = this->release, scale = this->scale;
    const double volume = this->volume, w = this->w;
    double power = this->power, level = this->level;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = in[i];
      power = (1 - m) * x * x + m * power;
      const double k = level > power ? release : attack;
      level = (1 - k) * power + k * level;
      const double v = level * scale;
      const double g = v > -1 && v < size ? t[static_cast<std::int64_t>(v)] : last;
      out[i] = w * (volume * (g * x)) + (1 - w) * x;
    }
    this->power = power;
    this->level = level;
  }

private:
  std::vector<double> table;
  double m = 0, attack = 0, release = 0, scale = 0, volume = 1, w = 1;
  double power = 0, level = 0;
};

}  // namespace Vexa::test
