// Redraw costs of the editor panel: the whole surface, and one knob whose value changed
// (what the 40 ms timer does while a knob moves).

#include "gui/graphics.h"
#include "plugin/editor_panel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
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
  Panel() : surface(Vexa::MakeEditorPanel(host))
  {
    for (std::int32_t i = 0; i < 11; ++i) {
      surface->SetParameterFromPlug(i, host.ParamPlainToNormalized(i, host.value[i]));
    }
    surface->FullRedraw();
  }
  BenchHost host;
  std::unique_ptr<Vexa::gui::IGraphics> surface;
};

void BM_FullRedraw(benchmark::State& state)
{
  Panel p;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.surface->FullRedraw());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond);

// One knob changes between every timer tick; argument: the parameter (0 Power has a value
// text, 5 Softness is a plain knob).
void BM_OneKnobRedraw(benchmark::State& state)
{
  Panel p;
  const auto param = static_cast<std::int32_t>(state.range(0));
  double n = 0;
  for (auto _ : state) {
    n = n > 0.9 ? 0.05 : n + 0.05;
    p.host.value[param] = p.host.toPlain(param, n);
    p.surface->SetParameterFromPlug(param, n);
    benchmark::DoNotOptimize(p.surface->OnTimer());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OneKnobRedraw)->Arg(0)->Arg(5)->Unit(benchmark::kMicrosecond);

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
