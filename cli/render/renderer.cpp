#include "cli/render/renderer.h"

#include "cli/render/staged_output.h"
#include "cli/render/vstpreset.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace Vexa::render {

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

RenderResult render_file(const std::filesystem::path& input, const std::filesystem::path& output,
                         const RenderOptions& options)
{
  if (options.block < 1) {
    throw std::runtime_error("the block size must be at least 1 frame");
  }
  std::error_code ec;
  if (same_file(input, output)) {
    throw std::runtime_error("OUTPUT " + output.string() + " is the input file; refusing to overwrite it");
  }
  if (std::filesystem::is_directory(output, ec)) {
    throw std::runtime_error("cannot write " + output.string() + ": it is a directory");
  }

  RenderResult result;
  AudioReader reader(input);
  result.input = reader.info();
  const int channels = result.input.channels;
  const double rate = result.input.sample_rate;
  try {
    result.output_format =
        options.format.empty() ? result.input.format : parse_output_format(options.format, result.input.format);
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(e.what());
  }
  if (!can_write(result.output_format, rate, channels)) {
    throw std::runtime_error("cannot write " + describe_format(result.output_format) + " with " +
                             std::to_string(channels) + " channels at " + std::to_string(static_cast<long>(rate)) +
                             " Hz; choose another with --format (e.g. --format wav:float32)");
  }

  StagedOutput staged(output);
  std::optional<StagedOutput> staged_state;
  if (options.save_state) {
    if (same_file(*options.save_state, input)) {
      throw std::runtime_error("--save-state " + options.save_state->string() + " is the input file");
    }
    staged_state.emplace(*options.save_state);
  }

  const auto setup_start = std::chrono::steady_clock::now();
  RackConfig rc;
  rc.bundle = options.bundle;
  rc.sample_rate = rate;
  rc.channels = channels;
  rc.block = options.block;
  rc.precision = options.precision;
  rc.precision_given = options.precision_given;
  PluginRack rack(rc, options.settings, options.warn);
  result.plugin_name = rack.plugin_name();
  result.settings = rack.settings_text();
  result.precision = rack.precision();
  result.latency = rack.latency();
  if (staged_state) {
    write_preset_bytes(staged_state->temporary(), encode_preset(capture_preset(rack.instance(0))));
  }
  result.setup_seconds = seconds_since(setup_start);

  if (options.trace_levels) {
    result.input_levels.emplace(rate);
    result.output_levels.emplace(rate);
  }

  const auto loop_start = std::chrono::steady_clock::now();
  AudioWriter writer(staged.temporary(), result.output_format, rate, channels);
  // Files are read and written in chunks of whole blocks (about 32768 frames), which
  // keeps libsndfile's per-call cost small; the plug-in sees blocks of `block` frames.
  const auto block = static_cast<std::size_t>(options.block);
  const std::size_t chunk = block * std::max<std::size_t>(1, (32768 + block - 1) / block);
  const auto nch = static_cast<std::size_t>(channels);
  std::vector<double> interleaved(chunk * nch);
  std::vector<std::vector<double>> in(nch, std::vector<double>(chunk));
  std::vector<std::vector<double>> out(nch, std::vector<double>(chunk));
  std::vector<const double*> in_ptr(nch);
  std::vector<double*> out_ptr(nch);

  std::int64_t skip = rack.latency();     // output frames still to drop
  std::int64_t padding = rack.latency();  // zero frames still to feed after the input
  std::int64_t done = 0;
  bool input_done = false;
  for (;;) {
    std::int64_t frames = 0;
    if (!input_done) {
      frames = reader.read(interleaved.data(), static_cast<std::int64_t>(chunk));
      if (frames == 0) {
        input_done = true;
      }
      for (std::size_t c = 0; c < nch; ++c) {
        for (std::int64_t i = 0; i < frames; ++i) {
          in[c][static_cast<std::size_t>(i)] = interleaved[static_cast<std::size_t>(i) * nch + c];
        }
      }
      done += frames;
    }
    if (input_done) {
      if (padding == 0) {
        break;
      }
      frames = std::min<std::int64_t>(padding, static_cast<std::int64_t>(chunk));
      padding -= frames;
      for (auto& ch : in) {
        std::fill(ch.begin(), ch.end(), 0.0);
      }
    } else if (result.input_levels) {
      for (std::size_t c = 0; c < nch; ++c) {
        in_ptr[c] = in[c].data();
      }
      result.input_levels->add(in_ptr.data(), channels, frames);
    }

    for (std::int64_t at = 0; at < frames; at += static_cast<std::int64_t>(block)) {
      const auto n = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(block), frames - at));
      for (std::size_t c = 0; c < nch; ++c) {
        in_ptr[c] = in[c].data() + at;
        out_ptr[c] = out[c].data() + at;
      }
      rack.process(in_ptr.data(), out_ptr.data(), n);
    }

    const std::int64_t drop = std::min(skip, frames);
    skip -= drop;
    const std::int64_t keep = frames - drop;
    if (keep > 0) {
      for (std::size_t c = 0; c < nch; ++c) {
        const double* o = out[c].data() + drop;
        for (std::int64_t i = 0; i < keep; ++i) {
          interleaved[static_cast<std::size_t>(i) * nch + c] = o[i];
        }
        in_ptr[c] = o;
      }
      if (result.output_levels) {
        result.output_levels->add(in_ptr.data(), channels, keep);
      }
      writer.write(interleaved.data(), keep);
    }
    if (options.progress && !input_done) {
      options.progress(done, result.input.frames, rate);
    }
  }
  writer.close();
  result.clipped = writer.clipped_samples();
  result.loop_seconds = seconds_since(loop_start);
  result.plugin_seconds = static_cast<double>(rack.process_nanoseconds()) * 1e-9;
  result.audio_seconds = static_cast<double>(done) / rate;
  if (result.input_levels) {
    result.input_levels->finish();
    result.output_levels->finish();
  }

  staged.commit();
  if (staged_state) {
    staged_state->commit();
  }
  return result;
}

}  // namespace Vexa::render
