// The CLAP plug-in through our strict CLAP host: each input is a program of calls on one
// instance kept for the run — state streams whole and in pieces, parameter texts both
// ways, activation and deactivation at chosen rates and block sizes, process calls with
// random event lists at random offsets (unknown ids, values of any double, times past the
// block), flushes, render modes, resets, port queries and calls in the wrong state.
//
// Properties: no crash or memory error; no breach the strict host sees; every output
// sample finite; every parameter value finite and inside its range after every call; a
// state saved and loaded again saves the same bytes.

#include "clap/audio_ports.h"
#include "clap/latency.h"
#include "fuzz_input.h"
#include "hosting/clap_plugin.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Vexa;
using Vexa::fuzz::FuzzInput;

struct Instance
{
  std::shared_ptr<hosting::ClapModule> module = hosting::ClapModule::load(VEXA_CLAP_PATH);
  hosting::ClapPlugin plugin{module};
  std::vector<std::uint8_t> initial = *plugin.save_state();
};

Instance& Get()
{
  static Instance instance;
  return instance;
}

void CheckNoBreach(Instance& i)
{
  for (const std::string& v : i.module->violations().list()) {
    std::fprintf(stderr, "strict host: %s\n", v.c_str());
  }
  VEXA_FUZZ_CHECK(i.module->violations().empty());
}

void CheckValues(Instance& i)
{
  for (const hosting::ClapParam& p : i.plugin.params()) {
    const double v = i.plugin.value(p.id);
    if (!(std::isfinite(v) && v >= p.min && v <= p.max)) {
      std::fprintf(stderr, "parameter %s is %.17g\n", p.name.c_str(), v);
    }
    VEXA_FUZZ_CHECK(std::isfinite(v) && v >= p.min && v <= p.max);
  }
}

clap::clap_id AnyId(FuzzInput& in, const Instance& i)
{
  const auto& params = i.plugin.params();
  const std::uint8_t b = in.Byte();
  if (b < 200) {
    return params[b % params.size()].id;
  }
  return in.U32();  // anything, known or not
}

std::vector<hosting::ClapParamChange> Events(FuzzInput& in, const Instance& i)
{
  std::vector<hosting::ClapParamChange> events(in.Byte() % 17);
  for (auto& e : events) {
    e.time = in.Bool() ? in.U16() : in.Byte();
    e.id = AnyId(in, i);
    e.value = in.Bool() ? in.RawDouble() : static_cast<double>(static_cast<std::int16_t>(in.U16())) / 100.0;
  }
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzInput in(data, size);
  Instance& i = Get();
  hosting::ClapPlugin& plugin = i.plugin;
  // Each input starts inactive with the first state.
  plugin.deactivate();
  plugin.load_state(i.initial);
  plugin.take_output_events();
  i.module->violations().clear();

  const double rates[] = {1000, 22050, 44100, 48000, 96000, 192000, 768000};
  const std::uint32_t blocks[] = {1, 7, 64, 512, 4096, 16384};
  std::vector<double> in64, out64;
  std::vector<float> in32, out32;
  int blocksSinceBad = 2;
  for (int step = 0; step < 24 && !in.Empty(); ++step) {
    switch (in.Byte() % 10) {
      case 0: {  // state bytes, whole or in pieces
        const std::size_t n = in.Byte() % 120;
        const std::size_t piece = in.Byte() % 5;
        std::vector<std::uint8_t> bytes;
        for (std::size_t k = 0; k < n; ++k) {
          bytes.push_back(in.Byte());
        }
        if (plugin.load_state(bytes, piece)) {
          VEXA_FUZZ_CHECK(bytes.size() >= 92);
        }
        break;
      }
      case 1: {  // save, load, save: the same bytes
        const std::size_t piece = in.Byte() % 4;
        const auto saved = plugin.save_state(piece);
        VEXA_FUZZ_CHECK(saved && saved->size() == 92);
        VEXA_FUZZ_CHECK(plugin.load_state(*saved, in.Byte() % 4));
        VEXA_FUZZ_CHECK(plugin.save_state() == saved);
        break;
      }
      case 2: {  // texts both ways
        const clap::clap_id id = AnyId(in, i);
        const double v = in.RawDouble();
        if (const auto text = plugin.value_text(id, v)) {
          if (const auto back = plugin.text_value(id, *text)) {
            VEXA_FUZZ_CHECK(std::isfinite(*back));
          }
        }
        std::string typed;
        for (std::size_t k = in.Byte() % 24; k > 0; --k) {
          typed.push_back(static_cast<char>(in.Byte() | 1));  // no NUL inside
        }
        if (const auto value = plugin.text_value(id, typed)) {
          VEXA_FUZZ_CHECK(std::isfinite(*value));
        }
        break;
      }
      case 3: {  // activation
        if (plugin.active() && in.Bool()) {
          plugin.deactivate();
        } else {
          plugin.activate(in.Pick(rates), in.Pick(blocks));
        }
        break;
      }
      case 4: {  // a block with events
        if (!plugin.active()) {
          break;
        }
        const std::uint32_t frames = 1 + in.U16() % plugin.max_block();
        const auto events = Events(in, i);
        const bool wide = in.Bool();
        const double level = static_cast<double>(in.Byte()) / 64.0;
        in64.assign(frames, 0.0);
        for (std::uint32_t k = 0; k < frames; ++k) {
          in64[k] = level * std::sin(0.05 * k);
        }
        const bool badInput = in.Byte() == 255;
        if (badInput) {
          in64[frames / 2] = std::nan("");  // one bad sample
        }
        in32.assign(in64.begin(), in64.end());
        out64.assign(frames, 0.0);
        out32.assign(frames, 0.0f);
        const auto status = wide ? plugin.process_mono(in64.data(), out64.data(), frames, events)
                                 : plugin.process_mono(in32.data(), out32.data(), frames, events);
        VEXA_FUZZ_CHECK(status == clap::CLAP_PROCESS_CONTINUE);
        // One bad input sample may spoil its own block and the next, never a later one.
        if (!badInput && blocksSinceBad >= 2) {
          for (std::uint32_t k = 0; k < frames; ++k) {
            VEXA_FUZZ_CHECK(std::isfinite(wide ? out64[k] : static_cast<double>(out32[k])));
          }
        }
        blocksSinceBad = badInput ? 0 : blocksSinceBad + 1;
        break;
      }
      case 5: plugin.flush(Events(in, i)); break;
      case 6: plugin.set_render_mode(static_cast<std::int32_t>(in.U32()) % 3); break;
      case 7: {  // reset, and calls in the wrong state
        const clap::clap_plugin* p = plugin.raw();
        plugin.on_audio_thread([&] {
          p->reset(p);
          if (!plugin.active()) {
            VEXA_FUZZ_CHECK(!p->start_processing(p));
          }
          p->stop_processing(p);  // ignored when not processing
          VEXA_FUZZ_CHECK(p->start_processing(p) == plugin.active());
        });
        break;
      }
      case 8: {  // port queries at any index
        const auto* ports = plugin.extension<clap::clap_plugin_audio_ports>(clap::CLAP_EXT_AUDIO_PORTS);
        const bool input = in.Bool();
        clap::clap_audio_port_info info{};
        const std::uint32_t index = in.Byte();
        if (!plugin.active()) {
          VEXA_FUZZ_CHECK(ports->get(plugin.raw(), index, input, &info) == (index < ports->count(plugin.raw(), input)));
        }
        break;
      }
      default: {  // a second activate while active, deactivate while not, a stray init
        const clap::clap_plugin* p = plugin.raw();
        VEXA_FUZZ_CHECK(!p->init(p));
        if (plugin.active()) {
          VEXA_FUZZ_CHECK(!p->activate(p, 48000, 1, 64));
        } else {
          p->deactivate(p);
        }
        break;
      }
    }
    CheckValues(i);
    CheckNoBreach(i);
  }
  return 0;
}
