#include "dsp/dynamic/gain_max_tintrel_filter.h"

#include "dsp/dynamic/shared_gain_tables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace Vexa {

namespace {

// The curve for one pass of the table or one block of the direct path: the settings read
// once, the terms that do not depend on x formed once, points computed a few at a time.
template <typename DataType, typename Curve>
struct CurvePass
{
  static constexpr std::size_t kBatch = 8;

  Curve curve;
  DataType a;        // the curve's floor term
  DataType silence;  // its gain at x == 0

  DataType operator()(DataType x) const { return x == 0 ? silence : curve.gain(x, a); }
  std::array<DataType, kBatch> batch(const std::array<DataType, kBatch>& x) const
  {
    std::array<DataType, kBatch> g = curve.template gains<kBatch>(x, a);
    for (std::size_t k = 0; k < kBatch; ++k) {
      if (x[k] == 0) {
        g[k] = silence;
      }
    }
    return g;
  }
};

// A pass of the table: the curve, and the filled tables kept under its settings.
template <typename DataType, typename Curve>
struct TablePass : CurvePass<DataType, Curve>
{
  using Tables = SharedGainTables<DataType, 5>;
  typename Tables::Key key;

  std::shared_ptr<const DataType[]> kept() const { return Tables::find(key); }
  void keep(const DataType* table) const { Tables::keep(key, table); }
};

}  // namespace

// One snapshot of the settings, with the terms that do not depend on x formed once.
// compute_gain and the table both evaluate `gain`, so the table holds exactly what
// compute_gain returns.
template <typename DataType>
struct GainMaxTintrelFilter<DataType>::Curve
{
  DataType ratio;
  DataType max_reduction;
  DataType softness;
  DataType color;
  DataType quality;

  DataType exponent() const noexcept { return ratio - 1; }
  /// Gain at x == 0: M^(1 / (r - 1)); no colour term.
  DataType silence_gain() const noexcept { return std::pow(max_reduction, 1 / exponent()); }
  /// M^(2 / (r - 1)), which limits the level below the threshold as x -> 0.
  DataType floor_term() const noexcept { return std::pow(max_reduction, 2 / exponent()); }

  /// The curve at N points x != 0, given floor_term() as a. Each standard function runs for
  /// every point before the next one does, so the independent calls overlap in the
  /// processor; each result is the same as for its point alone.
  ///
  /// A point whose square is not finite (NaN, an infinity, or a magnitude above about
  /// 1.3e154) has no level in decibels; it gets 1, the curve's limit far above the
  /// threshold, as a level too loud to measure would.
  template <std::size_t N>
  std::array<DataType, N> gains(const std::array<DataType, N>& x, DataType a) const noexcept
  {
    std::array<DataType, N> d, dd, g;
    if (flat() && std::all_of(x.begin(), x.end(), [](DataType v) {
          const DataType square = v * v;
          return square > 0 && square - square == 0;
        })) {
      g.fill(DataType(1));
      return g;
    }
    for (std::size_t k = 0; k < N; ++k) {
      d[k] = -5 * std::log10(a + x[k] * x[k]);
      dd[k] = d[k] * d[k];
    }
    for (std::size_t k = 0; k < N; ++k) {
      g[k] = std::pow(DataType(10), ((std::sqrt(dd[k] + softness) + d[k]) / -40) * exponent());
    }
    // With no colour the bump term is an exact zero (or NaN only where the main term is NaN
    // too), so skipping its exponential leaves every result unchanged.
    if (color == 0) {
      for (std::size_t k = 0; k < N; ++k) {
        g[k] = g[k] + color;
      }
    } else {
      for (std::size_t k = 0; k < N; ++k) {
        g[k] = g[k] + color * std::exp(-(dd[k] * quality));
      }
    }
    for (std::size_t k = 0; k < N; ++k) {
      const DataType square = x[k] * x[k];
      g[k] = square - square == 0 ? g[k] : DataType(1);  // false for NaN and infinity
    }
    return g;
  }

  DataType gain(DataType x, DataType a) const noexcept { return gains<1>({x}, a)[0]; }

  /// Ratio 1 without colour, as a gain computer is constructed: the exponent (r - 1) is 0,
  /// so for every x whose square is positive and finite the main term is 10^(t * 0) with t
  /// finite (the floor term a = M^(2 / 0) is 0 for 0 < M < 1, so d is finite), which is 1
  /// exactly, and the colour adds 0. Those points are 1 without the standard functions;
  /// the bits are the same.
  bool flat() const noexcept
  {
    return exponent() == 0 && color == 0 && max_reduction > 0 && max_reduction < 1 && softness - softness == 0;
  }
};

template <typename DataType>
GainMaxTintrelFilter<DataType>::GainMaxTintrelFilter(std::int32_t channels, std::uint64_t table_size,
                                                     std::uint64_t table_resolution)
  : GainFilter<DataType>(channels, table_size, table_resolution)
{
  // Every table is computed once per process for its settings and read from the store
  // afterwards (a kept table has the bits a fill writes): the default one here, and every
  // one a rebuild job fills (recompute_gain_table). No job runs yet: no hand-off needed.
  recompute_gain_table();
}

template <typename DataType>
GainMaxTintrelFilter<DataType>::~GainMaxTintrelFilter()
{
  this->stop_rebuild_thread();
}

template <typename DataType>
typename GainMaxTintrelFilter<DataType>::Curve GainMaxTintrelFilter<DataType>::read_curve() const noexcept
{
  return Curve{this->ratio.load(std::memory_order_relaxed), max_reduction.load(std::memory_order_relaxed),
               softness.load(std::memory_order_relaxed), color.load(std::memory_order_relaxed),
               quality.load(std::memory_order_relaxed)};
}

template <typename DataType>
void GainMaxTintrelFilter<DataType>::set_softness(DataType s)
{
  if (!(s > 0)) {
    throw std::out_of_range("Softness factor must be strictly positive value");
  }
  softness.store(s, std::memory_order_relaxed);
  this->start_table_rebuild();
}

template <typename DataType>
void GainMaxTintrelFilter<DataType>::set_color(DataType c)
{
  color.store(c, std::memory_order_relaxed);
  this->start_table_rebuild();
}

template <typename DataType>
void GainMaxTintrelFilter<DataType>::set_quality(DataType q)
{
  if (!(q > 0)) {
    throw std::out_of_range("Quality factor must be a strictly positive value");
  }
  quality.store(q, std::memory_order_relaxed);
  this->start_table_rebuild();
}

template <typename DataType>
void GainMaxTintrelFilter<DataType>::set_max_reduction(DataType db)
{
  max_reduction.store(std::pow(DataType(10), db / 10), std::memory_order_relaxed);
  this->start_table_rebuild();
}

template <typename DataType>
DataType GainMaxTintrelFilter<DataType>::compute_gain(DataType x) const
{
  const Curve curve = read_curve();
  if (x == 0) {
    return curve.silence_gain();
  }
  return curve.gain(x, curve.floor_term());
}

template <typename DataType>
void GainMaxTintrelFilter<DataType>::recompute_gain_table()
{
  this->fill_table([this] {
    const Curve curve = read_curve();
    return TablePass<DataType, Curve>{{curve, curve.floor_term(), curve.silence_gain()},
                                      {this->table_size,
                                       this->table_resolution,
                                       {curve.ratio, curve.max_reduction, curve.softness, curve.color, curve.quality}}};
  });
}

template <typename DataType>
void GainMaxTintrelFilter<DataType>::compute_gains(const DataType* levels, DataType inverse, DataType* gains,
                                                   std::int64_t n) const
{
  // The settings cannot change during a block (setters and blocks share the plug-in's
  // lock), so one snapshot serves the whole block.
  using Pass = CurvePass<DataType, Curve>;
  constexpr auto kBatch = static_cast<std::int64_t>(Pass::kBatch);
  const Curve curve = read_curve();
  const Pass pass{curve, curve.floor_term(), curve.silence_gain()};
  std::int64_t i = 0;
  for (; i + kBatch <= n; i += kBatch) {
    std::array<DataType, Pass::kBatch> x;
    for (std::size_t k = 0; k < Pass::kBatch; ++k) {
      x[k] = inverse * levels[i + static_cast<std::int64_t>(k)];
    }
    const auto g = pass.batch(x);
    std::copy(g.begin(), g.end(), gains + i);
  }
  for (; i < n; ++i) {
    gains[i] = pass(inverse * levels[i]);
  }
}

template class GainMaxTintrelFilter<double>;

}  // namespace Vexa
