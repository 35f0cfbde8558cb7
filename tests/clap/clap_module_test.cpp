// VexaTintrel.clap through our strict CLAP host: what a host scans, the call order, the
// parameters, state and presets, and renders that equal the VST3 module's bit for bit.

#include "clap/audio_ports.h"
#include "clap/latency.h"
#include "clap/params.h"
#include "clap/state.h"
#include "cli/render/demo_signal.h"
#include "framework/host_types.h"
#include "tests/clap/clap_fixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace Vexa::test {
namespace {

using hosting::ClapParamChange;
using hosting::ClapPlugin;
using namespace clap;

// The same numbers address the parameters in both formats: the tests pass them to the CLAP host
// and to the VST3 host alike.
constexpr clap_id kThreshold = 3;
constexpr clap_id kDryWet = 10;

// Hosts find a plug-in again by its id, so a changed id would cut saved sessions off from it. The
// test therefore pins the exact strings.
TEST_F(ClapTest, DescribesTheMonoClassUnderTheVendorsDomain)
{
  const auto& plugins = ClapFile()->plugins();
  // Only a lower bound, because front() needs one entry; the exact number of classes is checked in
  // EveryClassIsDescribedWithItsWidth.
  ASSERT_GE(plugins.size(), 1u);
  const hosting::ClapDescriptor& d = plugins.front();
  EXPECT_EQ(d.id, "example.quorlane.vexatintrel");
  EXPECT_EQ(d.name, "VexaTintrel");
  EXPECT_EQ(d.vendor, "Quorlane");
  EXPECT_EQ(d.url, "https://www.quorlane.example");
  EXPECT_EQ(d.version, VEXA_VERSION);
  EXPECT_THAT(d.features, ::testing::ElementsAre("audio-effect", "expander", "mono"));
  EXPECT_EQ(ClapFile()->entry().get_factory("clap.no-such-factory"), nullptr);
}

// Loading the file has already initialised the entry once. Two more inits followed by two deinits
// must bring the plug-in back to that state, not tear it down, or creating an instance afterwards
// would fail.
TEST_F(ClapTest, InitAndDeinitMayRepeatAndNest)
{
  const clap_plugin_entry& entry = ClapFile()->entry();
  ASSERT_TRUE(entry.init(VEXA_CLAP_PATH));
  ASSERT_TRUE(entry.init(VEXA_CLAP_PATH));
  entry.deinit();
  entry.deinit();
  ClapPlugin plugin(ClapFile());  // still usable: the module's own init stands
  EXPECT_EQ(plugin.params().size(), 12u);
}

TEST_F(ClapTest, PortsAreOneMonoMainPairInPlace)
{
  ClapPlugin plugin(ClapFile());
  for (const bool input : {true, false}) {
    ASSERT_EQ(plugin.ports(input).size(), 1u);
    const hosting::ClapPort& p = plugin.ports(input).front();
    EXPECT_EQ(p.channels, 1u);
    EXPECT_EQ(p.type, "mono");
    // Masking before comparing checks that this flag is set and lets the port carry other flags as
    // well.
    EXPECT_EQ(p.flags & CLAP_AUDIO_PORT_IS_MAIN, CLAP_AUDIO_PORT_IS_MAIN);
    EXPECT_EQ(p.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS, CLAP_AUDIO_PORT_SUPPORTS_64BITS);
    // Each port names port 0 on the opposite side as its partner, which lets a host pass one
    // buffer as both input and output.
    EXPECT_EQ(p.in_place_pair, 0u);
  }
  EXPECT_EQ(plugin.extension<clap_plugin_latency>(CLAP_EXT_LATENCY)->get(plugin.raw()), 0u);
  // An extension the plug-in does not offer must come back as null, since that is how a host
  // learns it is absent.
  EXPECT_EQ(plugin.extension<void>("clap.note-ports"), nullptr);
}

// CLAP parameters carry plain values, so ranges and defaults are compared in the parameter's own
// unit, not on the 0 to 1 scale VST3 uses.
TEST_F(ClapTest, ParametersArePlainWithTheTablesRangesAndABypass)
{
  ClapPlugin plugin(ClapFile());
  const auto& params = plugin.params();
  ASSERT_EQ(params.size(), 12u);
  EXPECT_EQ(params[0].name, "Power");
  EXPECT_EQ(params[0].min, 0.0);
  EXPECT_EQ(params[0].max, 100.0);
  EXPECT_EQ(params[0].default_value, 10.0);
  EXPECT_EQ(params[5].name, "Softness");
  EXPECT_EQ(params[5].default_value, -2.0);
  // For the first eleven parameters the id equals the position in the list, which lets other tests
  // use params[i] and id i interchangeably. The flags are compared whole, so an extra one fails
  // too.
  for (std::size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(params[i].id, i);
    EXPECT_EQ(params[i].flags, CLAP_PARAM_IS_AUTOMATABLE);
  }
  // The bypass comes last and is matched against its own constant rather than its position.
  EXPECT_EQ(params[11].id, kBypassParamId);
  EXPECT_EQ(params[11].flags, CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_AUTOMATABLE);
  // Preset 0 is in force after init: Softness clamped to 0, Quality 0.01.
  EXPECT_EQ(plugin.value(5), 0.0);
  EXPECT_EQ(plugin.value(7), 0.01);
}

// One row serves both directions: the value must print as the text, and the text must parse to
// exactly the value. A row therefore needs a value that its printed decimals hold in full, such as
// -12.5 for "-12.5 dB".
struct TextCase
{
  clap_id id;
  double value;
  const char* text;
};

TEST_F(ClapTest, TextsGoBothWays)
{
  ClapPlugin plugin(ClapFile());
  const TextCase cases[] = {
      {0, 10.0, "10.0 ms"},   {kThreshold, -12.5, "-12.5 dB"}, {6, 0.25, "0.25"},
      {kDryWet, 1.0, "1.00"}, {kBypassParamId, 1.0, "on"},     {kBypassParamId, 0.0, "off"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(plugin.value_text(c.id, c.value), c.text) << c.id;
    EXPECT_EQ(plugin.text_value(c.id, c.text), c.value) << c.id;
  }
  EXPECT_EQ(plugin.text_value(kThreshold, "-99 dB"), -40.0);  // clamped into the range
  EXPECT_EQ(plugin.text_value(kThreshold, "loud"), std::nullopt);
  EXPECT_EQ(plugin.text_value(kBypassParamId, "maybe"), std::nullopt);
  // No parameter has the id 77, so there is no text to give, whatever the value.
  EXPECT_EQ(plugin.value_text(77, 0.0), std::nullopt);
  // Every parameter's text of every value in a sweep reads back to the same text.
  for (const auto& p : plugin.params()) {
    // Nine evenly spaced points including both ends: Power, from 0 to 100, is tried at 0, 12.5, 25
    // and so on up to 100.
    for (int k = 0; k <= 8; ++k) {
      const double v = p.min + (p.max - p.min) * k / 8.0;
      const auto text = plugin.value_text(p.id, v);
      ASSERT_TRUE(text) << p.name;
      const auto back = plugin.text_value(p.id, *text);
      ASSERT_TRUE(back) << *text;
      // Texts are compared rather than values because printing rounds: the number read back may
      // differ from v, but printing it again must not drift.
      EXPECT_EQ(plugin.value_text(p.id, *back), text) << p.name;
    }
  }
}

// Goes through the calls a host may make in the wrong state. Each must be refused or ignored, and
// the activations in between show that the plug-in still works afterwards.
TEST_F(ClapTest, WrongStateCallsAnswerFalseAndChangeNothing)
{
  ClapPlugin plugin(ClapFile());
  const clap_plugin* p = plugin.raw();
  EXPECT_FALSE(p->init(p));                                               // a second init
  plugin.on_audio_thread([&] { EXPECT_FALSE(p->start_processing(p)); });  // not active
  // Everything but the frame count is zero, so there are no buffers or events behind this call;
  // the error has to come from the plug-in not being active.
  clap_process process{};
  process.frames_count = 16;
  plugin.on_audio_thread([&] { EXPECT_EQ(p->process(p, &process), CLAP_PROCESS_ERROR); });
  plugin.on_audio_thread([&] { p->stop_processing(p); });  // ignored
  p->deactivate(p);                                        // ignored
  EXPECT_FALSE(p->activate(p, 48000, 0, 512));             // min frames below 1
  EXPECT_FALSE(p->activate(p, 0, 1, 512));                 // no rate
  plugin.activate(48000, 512);
  EXPECT_FALSE(p->activate(p, 48000, 1, 512));                            // already active
  // The refusal also shows that the host's activate helper starts processing by itself, so tests
  // that use it can go straight to process.
  plugin.on_audio_thread([&] { EXPECT_FALSE(p->start_processing(p)); });  // already processing
  // A host that deactivates without stopping (as one does) may activate again.
  p->deactivate(p);
  // activate is refused while the plug-in is active, so this success shows that deactivate alone
  // ended both the active and the processing state. The new rate and block size must be accepted
  // as well.
  EXPECT_TRUE(p->activate(p, 44100, 1, 256));
  p->deactivate(p);
  plugin.activate(48000, 512);
}

// ---- renders against the VST3 module

std::vector<double> RenderVst3(bool wide, const std::vector<double>& in, std::int32_t block,
                               const std::vector<std::pair<std::size_t, std::pair<vst3::ParamID, double>>>& changes,
                               double threshold)
{
  // Changes carry normalized values and must be sorted by frame, each on a block boundary, because
  // the loop below matches them with ==. With blocks of 256 a change at 768 applies before the
  // fourth block; one at 800 would never match and would hold back those behind it.
  hosting::Plugin plugin(Vst3Bundle());
  hosting::ProcessConfig config;
  config.sample_rate = 48000;
  config.max_block = block;
  config.precision = wide ? hosting::Precision::Float64 : hosting::Precision::Float32;
  // Offline, a block waits for a gain table still being rebuilt, so the moment a new curve takes
  // over does not depend on thread timing. RenderClap sets the same mode.
  config.process_mode = vst3::kOffline;
  plugin.setup(config);
  plugin.set_parameter(kThreshold, plugin.to_normalized(kThreshold, threshold));
  std::vector<double> out(in.size());
  std::vector<float> in32(in.begin(), in.end()), out32(in.size());
  std::size_t next = 0;
  for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block)) {
    while (next < changes.size() && changes[next].first == at) {
      plugin.set_parameter(changes[next].second.first, changes[next].second.second);
      ++next;
    }
    // The last block may be short: 1000 samples in blocks of 512 are processed as 512 and then
    // 488.
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - at));
    if (wide) {
      plugin.process(in.data() + at, out.data() + at, n);
    } else {
      plugin.process(in32.data() + at, out32.data() + at, n);
    }
  }
  if (!wide) {
    // Widening float to double is exact, so the later comparison in double still decides whether
    // the 32-bit outputs were equal.
    std::copy(out32.begin(), out32.end(), out.begin());
  }
  return out;
}

// The CLAP counterpart of RenderVst3. The times in `absolute` count from the start of the signal,
// must ascend and may fall anywhere; the values are plain. The threshold travels as an event at
// frame 0 instead of being set before the first block.
std::vector<double> RenderClap(bool wide, const std::vector<double>& in, std::uint32_t block,
                               const std::vector<ClapParamChange>& absolute, double threshold)
{
  ClapPlugin plugin(ClapFile());
  EXPECT_TRUE(plugin.set_render_mode(CLAP_RENDER_OFFLINE));
  plugin.activate(48000, block);
  std::vector<double> out(in.size());
  std::vector<float> in32(in.begin(), in.end()), out32(in.size());
  std::size_t next = 0;
  for (std::size_t at = 0; at < in.size(); at += block) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, in.size() - at));
    std::vector<ClapParamChange> events;
    // Pushed before any automation, so the list stays in time order and a change at frame 0 would
    // still win over the starting threshold.
    if (at == 0) {
      events.push_back({0, kThreshold, threshold});
    }
    // Takes the changes that fall inside this block and makes their times relative to it. With
    // blocks of 1024, a change at 2560 goes into the block starting at 2048 with time 512; one at
    // 3072 waits for the next block.
    while (next < absolute.size() && absolute[next].time < at + n) {
      events.push_back({static_cast<std::uint32_t>(absolute[next].time - at), absolute[next].id, absolute[next].value});
      ++next;
    }
    if (wide) {
      EXPECT_EQ(plugin.process_mono(in.data() + at, out.data() + at, n, events), CLAP_PROCESS_CONTINUE);
    } else {
      EXPECT_EQ(plugin.process_mono(in32.data() + at, out32.data() + at, n, events), CLAP_PROCESS_CONTINUE);
    }
  }
  if (!wide) {
    std::copy(out32.begin(), out32.end(), out.begin());
  }
  return out;
}

// Compares bit patterns, which is stricter than ==: 0.0 and -0.0 count as different, and a NaN
// equals itself when its bits match. Unequal lengths add the longer length, so sizes 5 and 3 with
// a matching start give 5, never 0.
std::size_t CountDifferent(const std::vector<double>& a, const std::vector<double>& b)
{
  std::size_t n = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    n += std::memcmp(&a[i], &b[i], sizeof(double)) != 0 ? 1 : 0;
  }
  return n;
}

// The parameter is true for 64-bit samples and false for 32-bit ones.
class ClapRender : public ClapTest, public ::testing::WithParamInterface<bool>
{};

// Both renders start from the same -30 dB threshold, although one gets it as a setting and the
// other as an event. A difference in the very first samples would point at that hand-over.
TEST_P(ClapRender, TheDemoEqualsTheVst3ModulesBitForBit)
{
  const std::vector<double> in = render::make_demo_signal(48000, 2.0);
  const auto vst3 = RenderVst3(GetParam(), in, 512, {}, -30.0);
  const auto clap = RenderClap(GetParam(), in, 512, {}, -30.0);
  EXPECT_EQ(CountDifferent(vst3, clap), 0u);
  // The same in longer CLAP blocks: the plug-in sees the same samples whatever the split.
  EXPECT_EQ(CountDifferent(vst3, RenderClap(GetParam(), in, 4096, {}, -30.0)), 0u);
}

TEST_P(ClapRender, AutomationAtTheVst3BlockBoundariesEqualsItBitForBit)
{
  const std::vector<double> in = render::make_demo_signal(48000, 2.0);
  // VST3 applies a change before its block; CLAP gets the same plain values at the same
  // frames inside blocks four times as long, and splits there.
  hosting::Plugin probe(Vst3Bundle());
  std::vector<std::pair<std::size_t, std::pair<vst3::ParamID, double>>> vst3Changes;
  std::vector<ClapParamChange> clapChanges;
  // The rows must ascend and sit on multiples of 256, as RenderVst3 requires. Several fall inside
  // one CLAP block: 256 * 17 = 4352 and 256 * 18 = 4608 both land in the block starting at 4096,
  // at offsets 256 and 512, so that block is split twice.
  const struct
  {
    std::size_t at;
    vst3::ParamID id;
    double normalized;
  } points[] = {{256 * 3, kThreshold, 0.4},
                {256 * 10, 4, 0.3},
                {256 * 17, kDryWet, 0.5},
                {256 * 18, kThreshold, 0.9},
                {256 * 40, 1, 0.7},
                {256 * 41, 2, 0.2},
                {256 * 60, 6, 0.8},
                {256 * 61, kBypassParamId, 1.0},
                {256 * 70, kBypassParamId, 0.0},
                {256 * 90, 9, 0.25}};
  for (const auto& p : points) {
    vst3Changes.push_back({p.at, {p.id, p.normalized}});
    // The plain value comes from the VST3 module's own conversion, so both formats work from the
    // same number. The bypass needs no conversion, since 0 and 1 mean the same on both scales.
    const double plain = p.id == kBypassParamId ? p.normalized : probe.to_plain(p.id, p.normalized);
    clapChanges.push_back({static_cast<std::uint32_t>(p.at), p.id, plain});
  }
  const auto vst3 = RenderVst3(GetParam(), in, 256, vst3Changes, -30.0);
  const auto clap = RenderClap(GetParam(), in, 1024, clapChanges, -30.0);
  EXPECT_EQ(CountDifferent(vst3, clap), 0u);
  // The changes did change the sound (so the equality says something).
  EXPECT_GT(CountDifferent(clap, RenderClap(GetParam(), in, 1024, {}, -30.0)), in.size() / 2);
}

// The lambda gives each run a readable suffix, so a failure or a test filter shows Float64 or
// Float32 instead of an index.
INSTANTIATE_TEST_SUITE_P(Precision, ClapRender, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Float64" : "Float32"; });

// ---- state

TEST_F(ClapTest, StateSavedThroughClapLoadsThroughVst3AndBackUnchanged)
{
  // A CLAP stream may move fewer bytes per call than asked, so the round trip is repeated with
  // another piece size; the saved bytes must come out the same length either way.
  for (const std::size_t piece : {std::size_t(0), std::size_t(1)}) {
    ClapPlugin clap(ClapFile());
    // -21.5 and 0.125 are exact in binary, so the equality checks after the round trip cannot fail
    // through rounding.
    clap.flush({{0, kThreshold, -21.5}, {0, 6, 0.125}, {0, kBypassParamId, 1.0}});
    const auto saved = clap.save_state(piece);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 92u);

    hosting::Plugin vst3(Vst3Bundle());
    vst3.set_component_state(*saved);
    // The VST3 module must hand back the very bytes CLAP wrote, which is what lets a session move
    // between the two formats.
    EXPECT_EQ(vst3.component_state(), *saved);
    EXPECT_EQ(vst3.normalized(kBypassParamId), 1.0);

    ClapPlugin back(ClapFile());
    ASSERT_TRUE(back.load_state(vst3.component_state(), piece));
    EXPECT_EQ(back.save_state(piece), saved);
    EXPECT_EQ(back.value(kThreshold), -21.5);
    EXPECT_EQ(back.value(kBypassParamId), 1.0);
    // After a load the host still holds the old values; without this request it would go on
    // showing them.
    EXPECT_THAT(back.rescans(), ::testing::Contains(CLAP_PARAM_RESCAN_VALUES));
  }
}

TEST_F(ClapTest, AShortOrFailingStateStreamIsAnErrorAndAppliesNothing)
{
  // `plugin` receives the damaged streams while `source` provides a good state. Its values differ
  // from the starting 0.0 of both checked parameters, so even a partly applied load would be
  // noticed.
  ClapPlugin plugin(ClapFile());
  ClapPlugin source(ClapFile());
  source.flush({{0, kThreshold, -33.0}, {0, kBypassParamId, 1.0}});
  const auto good = source.save_state();
  ASSERT_TRUE(good);
  // The cuts run from an empty stream to one that lacks only its last byte, 91 of 92. The values
  // are checked after each cut, because a loader that applied fields as it read them would fail
  // only on the longer ones.
  for (const std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(40), std::size_t(88), std::size_t(91)}) {
    const std::vector<std::uint8_t> shorter(good->begin(), good->begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(plugin.load_state(shorter, 1)) << cut;
    EXPECT_EQ(plugin.value(kThreshold), 0.0) << cut;
    EXPECT_EQ(plugin.value(kBypassParamId), 0.0) << cut;
  }
  // A stream that fails half-way.
  const auto* state = plugin.extension<clap_plugin_state>(CLAP_EXT_STATE);
  struct Failing
  {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at;
  } f{&*good, 0};
  const clap_istream failing{&f, [](const clap_istream* s, void* out, std::uint64_t size) -> std::int64_t {
                               auto* st = static_cast<Failing*>(s->ctx);
                               // Hands out at most ten bytes per call and reports an error once 50
                               // or more are gone. The position is below 50 before any copy, so a
                               // copy ends at byte 59 at the latest, within the 92 available.
                               if (st->at >= 50) {
                                 return -1;
                               }
                               const std::size_t n = std::min<std::size_t>(size, 10);
                               std::memcpy(out, st->bytes->data() + st->at, n);
                               st->at += n;
                               return static_cast<std::int64_t>(n);
                             }};
  EXPECT_FALSE(state->load(plugin.raw(), &failing));
  EXPECT_EQ(plugin.value(kThreshold), 0.0);
  // A write that answers failure fails the save, whatever it took before.
  const clap_ostream refusing{nullptr,
                              [](const clap_ostream*, const void*, std::uint64_t) -> std::int64_t { return -1; }};
  EXPECT_FALSE(state->save(plugin.raw(), &refusing));
  // Accepts half of what is offered twice and then fails. If all 92 bytes are offered at once, it
  // takes 46, then 23 of the rest, then answers -1; the save must retry after short writes and
  // still report the late failure.
  int calls = 0;
  const clap_ostream halfway{&calls, [](const clap_ostream* s, const void*, std::uint64_t size) -> std::int64_t {
                               return ++*static_cast<int*>(s->ctx) > 2 ? -1 : static_cast<std::int64_t>(size / 2);
                             }};
  EXPECT_FALSE(state->save(plugin.raw(), &halfway));
  // The failed loads and saves must leave nothing behind that keeps a complete state from loading.
  EXPECT_TRUE(plugin.load_state(*good, 1));
  EXPECT_EQ(plugin.value(kThreshold), -33.0);
}

// ---- flush, presets

TEST_F(ClapTest, FlushWhileNotProcessingSetsValuesAndRendersNothing)
{
  ClapPlugin plugin(ClapFile());
  // flush has no frames, so the time 5 delays nothing and the times need not ascend here. No
  // parameter has the id 99, and its event must not disturb the other two.
  plugin.flush({{5, kThreshold, -18.0}, {0, kDryWet, 0.75}, {0, 99, 1.0}});
  EXPECT_EQ(plugin.value(kThreshold), -18.0);
  EXPECT_EQ(plugin.value(kDryWet), 0.75);
  plugin.flush({{0, kThreshold, 1000.0}});  // clamped into the range
  EXPECT_EQ(plugin.value(kThreshold), 0.0);
  // And while active, on the audio thread, between blocks.
  plugin.activate(48000, 64);
  plugin.flush({{0, kThreshold, -7.5}});
  EXPECT_EQ(plugin.value(kThreshold), -7.5);
  // Values that came from the host must not be sent back to it as if the plug-in had changed them.
  EXPECT_TRUE(plugin.take_output_events().empty());
}

TEST_F(ClapTest, TheTwoFactoryPresetsAreListedAndLoad)
{
  // Each class lists its own two; the mono class's come first.
  const auto all = ClapFile()->presets();
  // Stops the test before begin() + 2 could run past a shorter list.
  ASSERT_EQ(all.size(), 2 * ClapFile()->plugins().size());
  const std::vector<hosting::ClapPresetEntry> presets(all.begin(), all.begin() + 2);
  EXPECT_EQ(presets[0].name, "Serial Expansion");
  EXPECT_EQ(presets[1].name, "Parallel Expansion");
  for (std::size_t i = 0; i < 2; ++i) {
    // The load key is the preset's index as text, the same string load_preset takes further down.
    EXPECT_EQ(presets[i].load_key, std::to_string(i));
    EXPECT_THAT(presets[i].plugin_ids, ::testing::ElementsAre("example.quorlane.vexatintrel"));
    EXPECT_EQ(presets[i].flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
  }
  ClapPlugin plugin(ClapFile());
  // Preset 1 goes first because preset 0 is already in force after init; loading 0 first could
  // succeed without showing any effect. The location is null because the presets live in the
  // plug-in and not in a file.
  ASSERT_TRUE(plugin.load_preset(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "1"));
  EXPECT_EQ(plugin.value(kDryWet), 0.5);
  ASSERT_TRUE(plugin.load_preset(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "0"));
  EXPECT_EQ(plugin.value(kDryWet), 1.0);
  EXPECT_FALSE(plugin.load_preset(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "2"));
  // The key is a valid one, so the refusal can come only from the location kind.
  EXPECT_FALSE(plugin.load_preset(CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/tmp/x", "0"));
  // Every attempt is reported once and in order, failures included. The last entry reads "error 0"
  // because that call passed key 0 with the wrong location.
  EXPECT_THAT(plugin.preset_reports(), ::testing::ElementsAre("loaded 1", "loaded 0", "error 2", "error 0"));
  // A preset changes values and nothing else, so a request to rescan names or ranges would be
  // wrong.
  EXPECT_THAT(plugin.rescans(), ::testing::Each(CLAP_PARAM_RESCAN_VALUES));
}

TEST_F(ClapTest, EventsOutsideTheCoreSpaceAndPastTheBlockAreHandled)
{
  ClapPlugin plugin(ClapFile());
  plugin.activate(48000, 64);
  std::vector<double> in(64, 0.1), out(64);
  // A value past the block applies at its last frame; the block still runs whole.
  EXPECT_EQ(plugin.process_mono(in.data(), out.data(), 64, {{500, kThreshold, -12.0}}), CLAP_PROCESS_CONTINUE);
  EXPECT_EQ(plugin.value(kThreshold), -12.0);
  // Nonsense values are ignored.
  EXPECT_EQ(plugin.process_mono(in.data(), out.data(), 64, {{0, kThreshold, std::nan("")}}), CLAP_PROCESS_CONTINUE);
  // An out-of-range number has a nearest legal value and is clamped, but NaN has none, so the
  // previous -12.0 must stay.
  EXPECT_EQ(plugin.value(kThreshold), -12.0);
}

// A host whose event list claims far more events than it holds: the plug-in reads at most
// kEventsPerParameterFrame per host parameter and frame (one frame's worth in flush),
// and every real event still applies.
struct LyingEvents
{
  std::vector<clap_event_param_value> real;
  std::uint32_t claimed = 0;
  std::uint64_t reads = 0;
  clap_input_events abi{};

  LyingEvents(std::uint32_t count, std::vector<clap_event_param_value> events) : real(std::move(events)), claimed(count)
  {
    // The list points back at this object, so an instance must stay where it was built; a copy
    // would still read and count through the original.
    abi.ctx = this;
    // The CLAP list holds plain C function pointers, so these lambdas cannot capture anything and
    // reach the object through ctx.
    abi.size = [](const clap_input_events* l) { return static_cast<const LyingEvents*>(l->ctx)->claimed; };
    abi.get = [](const clap_input_events* l, std::uint32_t i) -> const clap_event_header* {
      auto* self = static_cast<LyingEvents*>(l->ctx);
      ++self->reads;
      // Past the real events the answer is null, which the plug-in has to tolerate for an index it
      // was told exists. The read is counted all the same.
      return i < self->real.size() ? &self->real[i].header : nullptr;
    };
  }
};

clap_event_param_value ParamValue(std::uint32_t time, clap_id id, double value)
{
  clap_event_param_value e{};
  // The size is that of the whole event, not of the header, since a reader sees only the header
  // until it knows the type.
  e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  e.param_id = id;
  // -1 in the note fields matches any note, port, channel and key, so the value applies to the
  // parameter as a whole.
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.value = value;
  return e;
}

TEST_F(ClapTest, AnEventListThatLiesAboutItsSizeIsReadUpToABound)
{
  ClapPlugin plugin(ClapFile());
  plugin.activate(48000, 64);
  const clap_plugin* p = plugin.raw();
  const auto* params = plugin.extension<clap_plugin_params>(CLAP_EXT_PARAMS);
  const std::uint64_t hostParams = plugin.params().size();  // the eleven and the bypass
  ASSERT_EQ(hostParams, 12u);
  // Mirrors the plug-in's kEventsPerParameterFrame; if that bound changes, this number has to
  // follow.
  constexpr std::uint64_t kPerFrame = 4;

  std::vector<float> in(64, 0.1f), out(64);
  float* ins[] = {in.data()};
  float* outs[] = {out.data()};
  // 2 is the true count. The others exceed the bound of 4 * 12 * 65 = 3120 reads for a 64-frame
  // block, so they show the reading stops by itself; the largest would otherwise mean over four
  // billion calls.
  for (const std::uint32_t claimed : {2u, 4096u, 10'000'000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(claimed);
    // The second event sits at frame 10 to split the block, which makes the plug-in look at an
    // event twice. The read limit below therefore allows for the real events on top.
    LyingEvents events(claimed, {ParamValue(0, kThreshold, -20.0), ParamValue(10, kDryWet, 0.5)});
    // Only the 32-bit pointer is filled in and the 64-bit one is null, so the plug-in must pick
    // its sample format from the buffer.
    clap_audio_buffer inBuffer{ins, nullptr, 1, 0, 0};
    clap_audio_buffer outBuffer{outs, nullptr, 1, 0, 0};
    clap_process process{};
    process.steady_time = -1;
    process.frames_count = 64;
    process.audio_inputs = &inBuffer;
    process.audio_outputs = &outBuffer;
    process.audio_inputs_count = 1;
    process.audio_outputs_count = 1;
    process.in_events = &events.abi;
    plugin.on_audio_thread([&] { EXPECT_EQ(p->process(p, &process), CLAP_PROCESS_CONTINUE); });
    // An event that splits the block is looked at again when its segment starts.
    EXPECT_LE(events.reads, std::min<std::uint64_t>(claimed, kPerFrame * hostParams * 65) + events.real.size());
    EXPECT_EQ(plugin.value(kThreshold), -20.0);
    EXPECT_EQ(plugin.value(kDryWet), 0.5);

    plugin.deactivate();
    // Without frames the bound shrinks to one frame's worth, 4 * 12 = 48 reads. The value differs
    // from the -20.0 set by the block, so the check can pass only if the flushed event was
    // applied.
    LyingEvents flushed(claimed, {ParamValue(0, kThreshold, -25.0)});
    params->flush(p, &flushed.abi, nullptr);
    EXPECT_LE(flushed.reads, std::min<std::uint64_t>(claimed, kPerFrame * hostParams));
    EXPECT_EQ(plugin.value(kThreshold), -25.0);
    // The next pass begins with process, which needs an active plug-in.
    plugin.activate(48000, 64);
  }
}

// ---- every class of the module

using Channels = std::vector<std::vector<double>>;

Channels Vst3Buses(const std::string& name, bool wide, const Channels& main, const Channels& key)
{
  // Renders one class with all its buses in blocks of 512. main[0] sets the length, and `key` may
  // be empty for a class without a side-chain, because it is read only for input buses after the
  // first.
  hosting::Plugin plugin(Vst3Bundle(), name);
  hosting::ProcessConfig config;
  config.sample_rate = 48000;
  config.max_block = 512;
  config.precision = wide ? hosting::Precision::Float64 : hosting::Precision::Float32;
  config.process_mode = vst3::kOffline;
  // Switches the side-chain bus on, so that the key signal takes part in the render.
  config.activate_aux_buses = true;
  plugin.set_parameter(kThreshold, plugin.to_normalized(kThreshold, -30.0));
  plugin.setup(config);
  // The width comes from the class itself, so the caller must supply at least as many main and key
  // channels as its buses have.
  Channels out(static_cast<std::size_t>(plugin.output_channels(0)), std::vector<double>(main[0].size()));
  for (std::size_t at = 0; at < main[0].size(); at += 512) {
    const auto n = static_cast<vst3::int32>(std::min<std::size_t>(512, main[0].size() - at));
    for (vst3::int32 bus = 0; bus < plugin.input_bus_count(); ++bus) {
      const Channels& from = bus == 0 ? main : key;
      for (vst3::int32 c = 0; c < plugin.input_channels(bus); ++c) {
        for (vst3::int32 i = 0; i < n; ++i) {
          const double x = from[static_cast<std::size_t>(c)][at + static_cast<std::size_t>(i)];
          if (wide) {
            plugin.input64(bus, c)[i] = x;
          } else {
            plugin.input32(bus, c)[i] = static_cast<float>(x);
          }
        }
      }
    }
    plugin.process_block(n);
    for (std::size_t c = 0; c < out.size(); ++c) {
      for (vst3::int32 i = 0; i < n; ++i) {
        out[c][at + static_cast<std::size_t>(i)] = wide ? plugin.output64(0, static_cast<vst3::int32>(c))[i]
                                                        : plugin.output32(0, static_cast<vst3::int32>(c))[i];
      }
    }
  }
  return out;
}

// The counterpart of Vst3Buses. Sample selects the 32-bit or 64-bit buffers handed to the plug-in,
// and the caller supplies an instance that is already active with a block size of at least
// `block`.
template <typename Sample>
Channels ClapBuses(ClapPlugin& plugin, const Channels& main, const Channels& key, std::uint32_t block)
{
  const std::size_t frames = main[0].size();
  auto convert = [](const Channels& c) {
    std::vector<std::vector<Sample>> out;
    for (const auto& ch : c) {
      out.emplace_back(ch.begin(), ch.end());
    }
    return out;
  };
  // The whole signal is converted once before the loop, so the channel pointers gathered for each
  // block stay valid while it runs.
  const auto in = convert(main), aux = convert(key);
  std::vector<std::vector<Sample>> out(plugin.ports(false)[0].channels, std::vector<Sample>(frames));
  for (std::size_t at = 0; at < frames; at += block) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, frames - at));
    std::vector<const Sample*> ins, auxes;
    std::vector<Sample*> outs;
    for (const auto& ch : in) {
      ins.push_back(ch.data() + at);
    }
    for (const auto& ch : aux) {
      auxes.push_back(ch.data() + at);
    }
    for (auto& ch : out) {
      outs.push_back(ch.data() + at);
    }
    std::vector<ClapParamChange> events;
    if (at == 0) {
      events.push_back({0, kThreshold, -30.0});
    }
    // For a class without a side-chain, `auxes` is empty.
    EXPECT_EQ(plugin.process(ins, outs, n, events, auxes), CLAP_PROCESS_CONTINUE);
  }
  Channels result;
  for (const auto& ch : out) {
    result.emplace_back(ch.begin(), ch.end());
  }
  return result;
}

TEST_P(ClapRender, EveryClassWithItsBusesEqualsTheVst3ModulesBitForBit)
{
  const std::vector<double> a = render::make_demo_signal(48000, 1.0);
  std::vector<double> b(a.size()), k(a.size());
  // The second channel and the key are the first signal rotated, and the second is also scaled, so
  // a swapped or dropped channel shows up as a difference. The modulo wraps the end: with 48000
  // samples, b[47999] comes from a[3000].
  for (std::size_t i = 0; i < a.size(); ++i) {
    b[i] = a[(i + 3001) % a.size()] * 0.7;
    k[i] = a[(i + 12007) % a.size()];
  }
  for (const hosting::ClapDescriptor& d : ClapFile()->plugins()) {
    // The CLAP instance is chosen by id and its VST3 partner below by d.name, so a class must bear
    // the same name in both formats.
    ClapPlugin clap(ClapFile(), d.id);
    const std::uint32_t width = clap.ports(false)[0].channels;
    ASSERT_EQ(clap.ports(true)[0].channels, width) << d.name;
    const Channels main = width == 2 ? Channels{a, b} : Channels{a};
    // A second input port is the side-chain; without one the width is 0 and `key` stays empty.
    const std::uint32_t keyWidth = clap.ports(true).size() > 1 ? clap.ports(true)[1].channels : 0;
    Channels key;
    if (keyWidth > 0) {
      EXPECT_EQ(clap.ports(true)[1].name, "Sidechain");
      EXPECT_EQ(clap.ports(true)[1].flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
      key = keyWidth == 2 ? Channels{k, b} : Channels{k};
    }
    ASSERT_TRUE(clap.set_render_mode(CLAP_RENDER_OFFLINE));
    clap.activate(48000, 2048);
    // Blocks of 2048 here stand against 512 in Vst3Buses, so equality also shows that the result
    // does not depend on the block size.
    const Channels viaClap =
        GetParam() ? ClapBuses<double>(clap, main, key, 2048) : ClapBuses<float>(clap, main, key, 2048);
    const Channels viaVst3 = Vst3Buses(d.name, GetParam(), main, key);
    // The loop indexes both results by channel, so a different channel count has to stop the test
    // here.
    ASSERT_EQ(viaClap.size(), viaVst3.size()) << d.name;
    for (std::size_t c = 0; c < viaClap.size(); ++c) {
      EXPECT_EQ(CountDifferent(viaClap[c], viaVst3[c]), 0u) << d.name << " channel " << c;
    }
  }
}

TEST_F(ClapTest, EveryClassIsDescribedWithItsWidth)
{
  const auto& plugins = ClapFile()->plugins();
  ASSERT_EQ(plugins.size(), 3u);
  EXPECT_EQ(plugins[1].id, "example.quorlane.vexatintrel.stereo");
  EXPECT_THAT(plugins[1].features, ::testing::ElementsAre("audio-effect", "expander", "stereo"));
  EXPECT_EQ(plugins[2].id, "example.quorlane.vexatintrel.sidechain");
  // The side-chain class is listed as mono because the feature describes its main signal; the key
  // input does not count.
  EXPECT_THAT(plugins[2].features, ::testing::ElementsAre("audio-effect", "expander", "mono"));
}

}  // namespace
}  // namespace Vexa::test
