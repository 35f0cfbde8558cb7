// The transfer curve measured through the plug-in, the report pictures, the demo, and
// the --format syntax.

#include "render_test_support.h"

#include "cli/render/audio_file.h"
#include "cli/render/demo_signal.h"
#include "cli/render/level_trace.h"
#include "cli/render/plugin_rack.h"
#include "cli/render/transfer_curve.h"
#include "hosting/test_signal.h"

#include <sndfile.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace Vexa::render::test {
namespace {

// Searching backwards from position 0 can match only at the very start, so this is a prefix test
// on the eight-byte PNG signature. A missing file reads as empty and gives false.
bool is_png(const std::filesystem::path& p) { return file_bytes(p).rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

TEST(TransferCurve, MeasuredThroughThePluginFollowsTheExpansion)
{
  if (!have_our_bundle()) {
    GTEST_SKIP() << "VexaTintrel bundle not built";
  }
  RackConfig rc;
  rc.bundle = our_bundle();
  Settings s;
  s.preset = "Serial Expansion";
  s.sets = {{"Threshold", "-30"}};
  // The rack is driven inside the test process here, without the command-line tool, so the curve
  // can be checked as numbers and not just as a picture.
  PluginRack rack(rc, s, {});
  CurveSweep sweep;
  sweep.from_db = -60;
  sweep.to_db = 0;
  sweep.step_db = 5;
  const auto curve = measure_transfer_curve(rack, 48000, 512, sweep);
  // From -60 to 0 in steps of 5 with both ends included makes 60 / 5 + 1 = 13 points.
  ASSERT_EQ(curve.size(), 13u);
  EXPECT_EQ(curve.front().input_db, -60);
  EXPECT_EQ(curve.back().input_db, 0);
  for (const auto& p : curve) {
    // Levels from -40 to -25 dB get no value check, because the knee bends the curve there; the
    // check for a rising curve below still covers them.
    if (p.input_db >= -20) {
      EXPECT_NEAR(p.output_db, p.input_db, 0.5) << "above the threshold the level passes";
    } else if (p.input_db <= -45) {
      // Slope 2 below the threshold: every dB under it becomes two; the knee (softness 1)
      // adds a little more.
      const double expanded = -30 + 2 * (p.input_db + 30);
      // At -60 dB the line gives -30 + 2 * (-30) = -90 dB, and at -45 dB it gives -60. The 3 dB of
      // tolerance is for the knee.
      EXPECT_NEAR(p.output_db, expanded, 3.0) << "at " << p.input_db << " dB";
      EXPECT_LT(p.output_db, p.input_db - 10);
    }
  }
  // The comparison is strict, so a flat stretch fails too, for instance one where low levels all
  // end at the same floor.
  for (std::size_t i = 1; i < curve.size(); ++i) {
    EXPECT_GT(curve[i].output_db, curve[i - 1].output_db) << "the curve rises";
  }
}

TEST(Pictures, CurveAndReportAreWritten)
{
  if (!have_our_bundle()) {
    GTEST_SKIP() << "VexaTintrel bundle not built";
  }
  TempDir dir;
  // The preset is chosen by its index here, and no audio files are given: drawing the curve has to
  // work without an input.
  ToolRun run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--preset", "0", "--set", "Threshold=-30",
                                         "--curve", (dir / "curve.png").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(is_png(dir / "curve.png"));

  write_audio(dir / "in.wav", mono(hosting::make_test_signal(48000, 48000)), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  // (A Threshold is given: without one, a line says which Threshold is in force.)
  run = run_tool("vexa-render", {"--plugin", our_bundle().string(), "--set", "Threshold=-30", "--report",
                                 (dir / "report").string(), (dir / "in.wav").string(), (dir / "out.wav").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(is_png(dir / "report" / "levels.png"));
  EXPECT_EQ(run.err, "") << "silent when stderr is not a terminal";
}

TEST(Pictures, ReportsForAVeryShortAndALongFile)
{
  if (!have_our_bundle()) {
    GTEST_SKIP() << "VexaTintrel bundle not built";
  }
  TempDir dir;
  // 0.14 s: time ticks need two decimals; 30 s: more 10 ms windows than pixel columns,
  // drawn as an envelope.
  for (const auto& [name, frames] : {std::pair<const char*, std::size_t>{"short", 6720}, {"long", 1'440'000}}) {
    write_audio(dir / (std::string(name) + ".wav"), mono(hosting::make_test_signal(frames, 48000)),
                SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // At 48 kHz, 6720 frames are 0.14 s or 14 windows of 10 ms, and 1440000 frames are 30 s or
    // 3000 windows. The report directory does not exist beforehand, so the tool has to create it.
    const ToolRun run =
        run_tool("vexa-render",
                 {"--plugin", our_bundle().string(), "--set", "Threshold=-30", "--report", (dir / name).string(),
                  (dir / (std::string(name) + ".wav")).string(), (dir / (std::string(name) + "-out.wav")).string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(is_png(dir / name / "levels.png")) << name;
  }
}

TEST(Demo, WritesItsFilesAndReport)
{
  if (!have_our_bundle()) {
    GTEST_SKIP() << "VexaTintrel bundle not built";
  }
  TempDir dir;
  const ToolRun run = run_tool("vexa-demo", {"--plugin", our_bundle().string(), "--out", (dir / "d").string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const char* f : {"input.wav", "serial.wav", "parallel.wav"}) {
    const Audio a = read_audio(dir / "d" / f);
    EXPECT_EQ(a.sample_rate, 48000) << f;
    // At 48 kHz, 480000 frames are ten seconds, the full length of the demo signal.
    EXPECT_EQ(a.frames(), 480000u) << f;
  }
  EXPECT_TRUE(is_png(dir / "d" / "transfer-curve.png"));
  EXPECT_TRUE(is_png(dir / "d" / "levels.png"));
  EXPECT_THAT(run.out, ::testing::HasSubstr("Serial Expansion"));
  EXPECT_THAT(run.out, ::testing::HasSubstr("Parallel Expansion"));
  EXPECT_THAT(run.out, ::testing::HasSubstr("x realtime"));
  // The pattern accepts a printed input level from -54.0 to -55.9 dBFS, so a floor near -55 passes
  // whichever way it is rounded.
  EXPECT_THAT(run.out, ::testing::ContainsRegex("input +-5[45]\\.[0-9] dBFS"));

  // The expander pushes the noise floor down: far in the serial render, less in the
  // parallel one, where half the dry signal stays.
  LevelTrace in(48000), serial(48000), parallel(48000);
  // Only the first channel is traced. Each trace is finished here, before summarize reads it.
  const auto add = [](LevelTrace& t, const Audio& a) {
    const double* ch[1] = {a.channels[0].data()};
    t.add(ch, 1, static_cast<std::int64_t>(a.frames()));
    t.finish();
  };
  add(in, read_audio(dir / "d" / "input.wav"));
  add(serial, read_audio(dir / "d" / "serial.wav"));
  add(parallel, read_audio(dir / "d" / "parallel.wav"));
  const double floor_in = summarize(in).floor_db;
  EXPECT_NEAR(floor_in, -55, 0.5);
  EXPECT_LT(summarize(serial).floor_db, floor_in - 20);
  // Half the dry signal is 20 * log10(2), about 6 dB, lower, which puts the expected floor near
  // -61 dB. The wet half adds little: if it is 20 dB further down, the sum is 0.5 + 0.05 = 0.55,
  // or -5.2 dB, still within the tolerance.
  EXPECT_NEAR(summarize(parallel).floor_db, floor_in - 20 * std::log10(2.0), 1.0);
}

TEST(DemoSignal, IsTheSameOnEveryRunAndHasItsNoiseFloor)
{
  const auto a = make_demo_signal();
  // The comparison is exact, so any noise in the signal must come from a fixed seed and not from a
  // random one.
  EXPECT_EQ(a, make_demo_signal());
  ASSERT_EQ(a.size(), 480000u);
  // The last two seconds hold the noise floor alone.
  LevelTrace t(48000);
  // The trace starts at frame 384000, eight seconds in, and the 96000 frames added next reach
  // exactly to the end of the signal.
  const double* ch[1] = {a.data() + 8 * 48000};
  t.add(ch, 1, 2 * 48000);
  EXPECT_NEAR(power_db(t.mean_power()), kDemoNoiseFloorDb, 0.2);
  double peak = 0;
  for (double x : a) {
    peak = std::max(peak, std::fabs(x));
  }
  // The peak must stay below full scale, so that nothing clips, and above 0.5, about -6 dBFS, so
  // that the signal has loud passages as well as the floor.
  EXPECT_LT(peak, 1.0);
  EXPECT_GT(peak, 0.5);
}

struct FormatCase
{
  // The text is what follows --format; input and expected are libsndfile format words with
  // container and encoding combined.
  const char* format_text;
  int input;
  int expected;  // 0: refused
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
  *os << "--format " << c.format_text << " from 0x" << std::hex << c.input << " -> 0x" << c.expected << std::dec;
}

class OutputFormat : public ::testing::TestWithParam<FormatCase>
{};

TEST_P(OutputFormat, Syntax)
{
  const auto [format_text, input, expected] = GetParam();
  // Zero is free to mean a refusal because no valid format word is zero: the container bits are
  // always set.
  if (expected == 0) {
    EXPECT_THROW(parse_output_format(format_text, input), std::invalid_argument);
  } else {
    // The readable description after the comparison is evaluated only when it fails.
    EXPECT_EQ(parse_output_format(format_text, input), expected)
        << describe_format(parse_output_format(format_text, input));
  }
}

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int kWavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// A missing half is filled in from the input: "pcm24" alone keeps the WAV container, and "flac"
// alone keeps pcm16. Where the container cannot hold the input's encoding, a substitute is
// expected: float becomes pcm24 in FLAC, and Vorbis becomes float32 in WAV. An impossible pair
// that is asked for outright, such as "flac:float32", is refused instead of replaced, as are
// unknown names, empty text and the two halves in the wrong order.
INSTANTIATE_TEST_SUITE_P(
    Specs, OutputFormat,
    ::testing::Values(FormatCase{"wav:float32", kWav16, kWavFloat},
                      FormatCase{"WAV:Float64", kWav16, SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
                      FormatCase{"flac:pcm24", kWav16, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
                      FormatCase{"flac", kWav16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},     // keeps pcm16
                      FormatCase{"flac", kWavFloat, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},  // flac holds no float
                      FormatCase{"aiff", kWavFloat, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
                      FormatCase{"ogg", kWav16, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                      FormatCase{"wav", SF_FORMAT_OGG | SF_FORMAT_VORBIS, kWavFloat},
                      FormatCase{"pcm24", kWavFloat, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                      FormatCase{"float32", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
                      FormatCase{"flac:float32", kWav16, 0}, FormatCase{"ogg:pcm16", kWav16, 0},
                      FormatCase{"mp4", kWav16, 0}, FormatCase{"wav:pcm12", kWav16, 0}, FormatCase{"", kWav16, 0},
                      FormatCase{"float32:wav", kWav16, 0}));

}  // namespace
}  // namespace Vexa::render::test
