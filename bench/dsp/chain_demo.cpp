// vexa-chain-demo: the expander's filter chain, wired as the plug-in wires it, on a
// generated signal; prints the levels that go in and come out.
//
// The signal is deterministic: tone bursts at peak levels above and below the threshold,
// separated by gaps of white noise near -55 dBFS. Each burst is shown with its RMS and
// peak in and out; the gaps are summarised as the noise floor.

#include "tests/dsp/support/expander_chain.h"
#include "tests/dsp/support/signals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr std::int32_t kRate = 44100;
constexpr std::int64_t kBlock = 512;

double dbfs(double amplitude) { return amplitude > 0 ? 20 * std::log10(amplitude) : -999; }

struct Levels
{
  double rms_dbfs;
  double peak_dbfs;
};

Levels levels(const std::vector<double>& s, std::int64_t begin, std::int64_t end)
{
  double sum = 0, peak = 0;
  for (std::int64_t i = begin; i < end; ++i) {
    const double x = s[static_cast<std::size_t>(i)];
    sum += x * x;
    peak = std::max(peak, std::abs(x));
  }
  return Levels{dbfs(std::sqrt(sum / static_cast<double>(std::max<std::int64_t>(1, end - begin)))), dbfs(peak)};
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc > 1) {
    std::fprintf(stderr, "%s: takes no arguments (got \"%s\")\n", argv[0], argv[1]);
    return 2;
  }
  Vexa::test::ExpanderSettings settings;  // the first factory preset: slope 2, knee factor 1, -60 dB floor
  settings.threshold_db = -30;
  Vexa::test::ExpanderChain chain(kRate, settings);
  chain.wait();

  const std::vector<double> peaks{-6, -18, -24, -28, -32, -36, -42, -48};
  const auto signal = Vexa::test::tone_bursts(kRate, 8 * 0.7 + 0.3, peaks, 0.4, 0.3, -55);
  const std::vector<double>& in = signal.samples;
  std::vector<double> out(in.size());
  for (std::size_t at = 0; at < in.size(); at += kBlock) {
    const auto n = std::min<std::size_t>(kBlock, in.size() - at);
    chain.process(in.data() + at, out.data() + at, static_cast<std::int64_t>(n));
  }

  std::printf("Expander chain at %d Hz in %lld-frame blocks: threshold %.0f dB, slope %.0f, knee factor %g,\n"
              "max reduction %.0f dB, power/attack/release %.0f/%.0f/%.0f ms, make-up %.0f dB, dry/wet %.0f.\n\n",
              kRate, static_cast<long long>(kBlock), settings.threshold_db, settings.slope, std::pow(10.0, settings.softness),
              settings.max_reduction_db, settings.power_ms, settings.attack_ms, settings.release_ms, settings.makeup_db,
              settings.dry_wet);
  std::printf("%-14s %11s   %8s %8s   %8s %8s   %7s\n", "segment", "time (s)", "in RMS", "in peak", "out RMS", "out peak",
              "change");
  double floor_in = 0, floor_out = 0;
  std::int64_t floor_frames = 0;
  for (const auto& seg : signal.segments) {
    if (!seg.burst) {
      // The second half of each gap: the release of the burst before it has settled.
      const std::int64_t from = seg.begin + (seg.end - seg.begin) / 2;
      for (std::int64_t i = from; i < seg.end; ++i) {
        floor_in += in[static_cast<std::size_t>(i)] * in[static_cast<std::size_t>(i)];
        floor_out += out[static_cast<std::size_t>(i)] * out[static_cast<std::size_t>(i)];
      }
      floor_frames += seg.end - from;
      continue;
    }
    const Levels a = levels(in, seg.begin, seg.end);
    const Levels b = levels(out, seg.begin, seg.end);
    char name[32];
    std::snprintf(name, sizeof name, "burst %+.0f dBFS", seg.peak_dbfs);
    std::printf("%-14s %5.2f-%5.2f   %8.1f %8.1f   %8.1f %8.1f   %+7.1f dB\n", name, static_cast<double>(seg.begin) / kRate,
                static_cast<double>(seg.end) / kRate, a.rms_dbfs, a.peak_dbfs, b.rms_dbfs, b.peak_dbfs,
                b.rms_dbfs - a.rms_dbfs);
  }
  const double floor_in_db = dbfs(std::sqrt(floor_in / static_cast<double>(floor_frames)));
  const double floor_out_db = dbfs(std::sqrt(floor_out / static_cast<double>(floor_frames)));
  std::printf("\nnoise floor (settled gaps): in %.1f dBFS RMS, out %.1f dBFS RMS (%+.1f dB)\n", floor_in_db, floor_out_db,
              floor_out_db - floor_in_db);
  return 0;
}
