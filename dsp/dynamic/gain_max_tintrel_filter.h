#pragma once
// The expander's gain curve: downward expansion with a soft knee, a floor set by a
// maximum reduction, and a colour bump of gain centred on the threshold.

#include "dsp/dynamic/gain_filter.h"

namespace Vexa {

/// compute_gain(x), x the threshold-normalised power, r the ratio, M the maximum
/// reduction (a power ratio), s the softness, C the colour, Q the quality:
///   x == 0:  M^(1 / (r - 1))
///   else:    d = -5 log10(M^(2 / (r - 1)) + x^2)        (dB below the threshold)
///            10^(((sqrt(d^2 + s) + d) / -40) (r - 1)) + C e^(-d^2 Q)
/// Well above the threshold the gain tends to 1; well below it the signal is reduced by
/// (r - 1) dB per dB, down to the floor sqrt(M) as an amplitude factor.
///
/// Every curve setter stores its value, then rebuilds the table in the background.
template <typename DataType>
class GainMaxTintrelFilter final : public GainFilter<DataType>
{
public:
  /// Fills the table for the defaults on the calling thread: the table is valid and no
  /// rebuild is pending when the constructor returns. The first construction of a table
  /// size and resolution in a process computes it; later ones read the kept table
  /// (shared_gain_tables.h), as every fill for a curve the process has filled before does.
  GainMaxTintrelFilter(std::int32_t channels, std::uint64_t table_size, std::uint64_t table_resolution);
  /// Waits for a running rebuild first (it calls this class's compute_gain).
  ~GainMaxTintrelFilter() override;

  /// Knee width s (> 0, else std::out_of_range "Softness factor must be strictly positive value").
  void set_softness(DataType s);
  /// Height of the gain bump at the threshold; any value.
  void set_color(DataType c);
  /// Narrowness of the bump (> 0, else std::out_of_range "Quality factor must be a
  /// strictly positive value").
  void set_quality(DataType q);
  /// Deepest reduction in decibels of power: stores 10^(db / 10). Any value.
  void set_max_reduction(DataType db);

  DataType get_softness() const noexcept { return softness.load(std::memory_order_relaxed); }
  DataType get_color() const noexcept { return color.load(std::memory_order_relaxed); }
  DataType get_quality() const noexcept { return quality.load(std::memory_order_relaxed); }
  /// The maximum reduction as a linear power ratio.
  DataType get_max_reduction() const noexcept { return max_reduction.load(std::memory_order_relaxed); }

  void recompute_gain_table() override;
  DataType compute_gain(DataType x) const override;
  /// In batches, with the settings read once and the terms that do not depend on x formed
  /// once: the same standard functions in the same order per point as compute_gain.
  void compute_gains(const DataType* levels, DataType inverse, DataType* gains, std::int64_t n) const override;

private:
  struct Curve;
  Curve read_curve() const noexcept;

  // Read by the rebuild thread while setters write them.
  std::atomic<DataType> softness{DataType(0.0001)};
  std::atomic<DataType> max_reduction{DataType(0.01)};
  std::atomic<DataType> color{0};
  std::atomic<DataType> quality{0};
};

}  // namespace Vexa
