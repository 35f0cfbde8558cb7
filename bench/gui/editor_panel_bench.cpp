// Redraw costs of the editor panel: the whole surface, and one knob whose value changed
// (what the 40 ms timer does while a knob moves), at content scales 1, 1.5, 2 and 3 (the
// last argument, in percent), plus the ratio of 2 to 1 measured in the same run.

#include "gui/graphics.h"
#include "plugin/editor_panel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// The eleven parameters' ranges and shapes; edits are stored and nothing else.
class BenchHost : public Vexa::gui::EditorHost
{
public:
  void SetParameterFromEditor(std::int32_t i, double n) override { value[i] = toPlain(i, n); }
  void BeginInformHostOfParamChange(std::int32_t) override {}
  void EndInformHostOfParamChange(std::int32_t) override {}
  bool PopupHostContextMenuForParam(std::int32_t, std::int32_t, std::int32_t) override { return false; }
  std::string ParamDisplayText(std::int32_t i, double plain) const override
  {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals[i], plain);
    return text;
  }
  double ParamValue(std::int32_t i) const override { return value[i]; }
  double ParamMin(std::int32_t i) const override { return lo[i]; }
  double ParamMax(std::int32_t i) const override { return hi[i]; }
  double ParamPlainToNormalized(std::int32_t i, double plain) const override
  {
    const double x = std::fmin(hi[i], std::fmax(lo[i], plain));
    return std::pow((x - lo[i]) / (hi[i] - lo[i]), 1.0 / shape[i]);
  }
  double toPlain(std::int32_t i, double n) const { return lo[i] + (hi[i] - lo[i]) * std::pow(n, shape[i]); }

  double value[11] = {10, 10, 10, 0, 2, -2, 0, 0.1, -60, 0, 1};
  const double lo[11] = {0, 1, 1, -40, 1.5, -4, -0.5, 0.01, -60, 0, 0};
  const double hi[11] = {100, 100, 100, 0, 100, 0, 0.5, 0.2, 0, 40, 1};
  const double shape[11] = {2, 2, 2, 1, 2, 2, 1, 1, 1, 1, 1};
  const int decimals[11] = {1, 1, 1, 1, 1, 1, 2, 2, 1, 1, 2};
};

struct Panel
{
  explicit Panel(std::int64_t percent = 100) : surface(Vexa::MakeEditorPanel(host))
  {
    for (std::int32_t i = 0; i < 11; ++i) {
      surface->SetParameterFromPlug(i, host.ParamPlainToNormalized(i, host.value[i]));
    }
    surface->SetContentScale(static_cast<double>(percent) / 100.0);
    surface->FullRedraw();  // also makes the scaled images, which are cached from then on
  }
  BenchHost host;
  std::unique_ptr<Vexa::gui::IGraphics> surface;
};

// Argument: the content scale in percent.
void BM_FullRedraw(benchmark::State& state)
{
  Panel p(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.surface->FullRedraw());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FullRedraw)->Arg(100)->Arg(150)->Arg(200)->Arg(300)->Unit(benchmark::kMicrosecond);

// The timer tick while knob `param` moves: it changes between every two ticks.
double knobTicks(Panel& p, std::int32_t param, std::int64_t ticks, double n)
{
  for (std::int64_t t = 0; t < ticks; ++t) {
    n = n > 0.9 ? 0.05 : n + 0.05;
    p.host.value[param] = p.host.toPlain(param, n);
    p.surface->SetParameterFromPlug(param, n);
    benchmark::DoNotOptimize(p.surface->OnTimer());
    benchmark::ClobberMemory();
  }
  return n;
}

// One knob changes between every timer tick; arguments: the parameter (0 Power has a value
// text, 5 Softness is a plain knob) and the content scale in percent.
void BM_OneKnobRedraw(benchmark::State& state)
{
  Panel p(state.range(1));
  const auto param = static_cast<std::int32_t>(state.range(0));
  double n = 0;
  for (auto _ : state) {
    n = knobTicks(p, param, 1, n);
  }
}
BENCHMARK(BM_OneKnobRedraw)->ArgsProduct({{0, 5}, {100, 150, 200, 300}})->Unit(benchmark::kMicrosecond);

// The cost of a frame at 2x over the cost at 1x, both measured in this one run by turns
// (full redraw and a moving Power knob), so a busy machine moves both alike.
void BM_RedrawRatio2xTo1x(benchmark::State& state)
{
  using Clock = std::chrono::steady_clock;
  Panel one(100), two(200);
  double full[2] = {0, 0}, knob[2] = {0, 0}, n[2] = {0, 0};
  Panel* panels[2] = {&one, &two};
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      const auto t0 = Clock::now();
      for (int k = 0; k < 8; ++k) {
        benchmark::DoNotOptimize(panels[i]->surface->FullRedraw());
      }
      const auto t1 = Clock::now();
      n[i] = knobTicks(*panels[i], 0, 8, n[i]);
      const auto t2 = Clock::now();
      full[i] += std::chrono::duration<double>(t1 - t0).count();
      knob[i] += std::chrono::duration<double>(t2 - t1).count();
    }
  }
  state.counters["full_2x_over_1x"] = full[1] / full[0];
  state.counters["knob_2x_over_1x"] = knob[1] / knob[0];
  state.counters["full_2x_us"] = full[1] / (8.0 * static_cast<double>(state.iterations())) * 1e6;
  state.counters["knob_2x_us"] = knob[1] / (8.0 * static_cast<double>(state.iterations())) * 1e6;
}
BENCHMARK(BM_RedrawRatio2xTo1x)->Unit(benchmark::kMillisecond);

// A timer tick with nothing to redraw.
void BM_IdleTimer(benchmark::State& state)
{
  Panel p;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.surface->OnTimer());
  }
}
BENCHMARK(BM_IdleTimer);

}  // namespace

BENCHMARK_MAIN();
