/*
 * Streams decoded audio through a plug-in rack into an encoder, and puts a named output file in
 * place only after the whole render has succeeded. render_file drives the sequence: path checks,
 * reader, output format, temporary files, optional key file, rack, writer, then BlockLoop::run for
 * the samples. Failures travel as exceptions, so the StagedOutput objects on the stack remove
 * their temporary files on the way out. RenderResult is the shared record: setup fills in its
 * descriptive fields, the loop feeds its level traces, and summarize adds totals once the writer
 * is closed. Commits come last.
 */
#include "cli/render/renderer.h"

#include "cli/command_line.h"
#include "cli/render/staged_output.h"
#include "cli/render/vstpreset.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vexa::render {

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
  // steady_clock never goes backwards, so a change to the system time during a render cannot yield
  // a negative or inflated duration.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// --save-state FILE may be neither the input nor OUTPUT (through any link or spelling).
void check_save_state(const std::filesystem::path& state, const std::filesystem::path& input,
                      const std::filesystem::path& output)
{
  if (state == kStandardStream) {
    return;
  }
  if (same_file(state, input)) {
    throw std::runtime_error("--save-state " + state.string() + " is the input file; refusing to overwrite it");
  }
  // same_file needs both files to exist, so two spellings of a file yet to be created have to be
  // compared as paths. With /a/b an ordinary directory, /a/b/../x.wav and /a/x.wav both become
  // /a/x.wav and are refused. An empty `a` means the path could not be resolved, and two failures
  // must not count as a match.
  std::error_code ec;
  const auto a = std::filesystem::weakly_canonical(through_links(state), ec);
  const auto b = std::filesystem::weakly_canonical(through_links(output), ec);
  if (output != kStandardStream && (same_file(state, output) || (!a.empty() && a == b))) {
    throw std::runtime_error("--save-state " + state.string() + " is OUTPUT; give the preset a name of its own");
  }
}

/// Refuses the paths that would lose data before anything is opened for writing.
void check_paths(const std::filesystem::path& input, const std::filesystem::path& output, const RenderOptions& options)
{
  // BlockLoop divides by the block size and steps through each chunk by it, so zero would be a
  // division by zero and a negative value has no meaning as a buffer size.
  if (options.block < 1) {
    throw std::runtime_error("the block size must be at least 1 frame");
  }
  std::error_code ec;
  if (same_file(input, output)) {
    throw std::runtime_error("OUTPUT " + output.string() + " is the input file; refusing to overwrite it");
  }
  // The error_code overload returns false for a path that does not exist, so a new OUTPUT passes
  // here without an exception.
  if (std::filesystem::is_directory(output, ec)) {
    throw std::runtime_error("cannot write " + output.string() + ": it is a directory");
  }
  if (options.save_state) {
    check_save_state(*options.save_state, input, output);
  }
}

/// True when standard output is a pipe or a socket: libsndfile cannot seek back in it.
bool stdout_is_pipe()
{
  struct stat out
  {};
  // Decided by exclusion: anything that is not a regular file, a block device or a terminal
  // counts, so a character device such as /dev/null gives true as well. If fstat fails the answer
  // is false and render_file does not spool.
  return ::fstat(STDOUT_FILENO, &out) == 0 && !S_ISREG(out.st_mode) && !S_ISBLK(out.st_mode) &&
         !::isatty(STDOUT_FILENO);
}

/// Copies a finished file to standard output.
void copy_to_stdout(const std::filesystem::path& file)
{
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) {
    throw std::runtime_error(std::string("cannot write standard output: ") + std::strerror(errno));
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) {
      break;
    }
    // A signal arriving before any data was read is no failure; the same read is simply tried
    // again.
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      ::close(fd);
      throw std::runtime_error(std::string("cannot write standard output: ") + std::strerror(errno));
    }
    // A pipe may accept less than it is offered, so the rest is sent from where the last write
    // stopped: of 65536 bytes with 4096 taken, the next call starts at offset 4096 and offers
    // 61440.
    for (ssize_t at = 0; at < n;) {
      const ssize_t w = ::write(STDOUT_FILENO, buffer + at, static_cast<std::size_t>(n - at));
      if (w < 0 && errno == EINTR) {
        continue;
      }
      if (w <= 0) {
        // Saved before the close, which may itself change errno and so replace the reason given in
        // the message.
        const int e = errno;
        ::close(fd);
        throw std::runtime_error(std::string("cannot write standard output: ") + std::strerror(e));
      }
      at += w;
    }
  }
  ::close(fd);
}

/// The output format for this input and OUTPUT name (see choose_output_format), checked
/// against the input's rate and channels; says when the input's encoding is not kept.
int resolve_format(const AudioInfo& input, const std::filesystem::path& output, const RenderOptions& options)
{
  FormatChoice choice;
  // render_file promises its callers std::runtime_error for a refusal, so the
  // std::invalid_argument for an unusable name or --format is rethrown as that type with its text
  // unchanged.
  try {
    choice = choose_output_format(output, options.format, input.format);
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(e.what());
  }
  if (!can_write(choice.format, input.sample_rate, input.channels)) {
    // The rate is a double; without the cast to long std::to_string would print 44100.000000
    // instead of 44100.
    throw std::runtime_error(
        "cannot write " + describe_format(choice.format) + " with " + std::to_string(input.channels) + " channels at " +
        std::to_string(static_cast<long>(input.sample_rate)) + " Hz; choose another container (e.g. a .wav name)");
  }
  if (!choice.note.empty() && options.warn) {
    options.warn((output == kStandardStream ? std::string("standard output") : output.filename().string()) + ": " +
                 choice.note);
  }
  return choice.format;
}

/// The render loop's buffers: files are read and written in chunks of whole blocks
/// (about 32768 frames, which keeps libsndfile's per-call cost small), the plug-in sees
/// blocks of `block` frames. Input and output each have their own planar buffers and
/// their own pointer arrays.
class BlockLoop
{
public:
  // The chunk is the smallest multiple of the block size that holds 32768 frames. A block of 512
  // gives 64 blocks, exactly 32768 frames; 1000 gives 33 blocks, 33000 frames; 100000 gives a
  // single block of 100000. Without a key reader key_channels is 0, so the key buffers stay empty.
  BlockLoop(int channel_count, int block_frames, AudioReader* key_reader = nullptr)
    : channels(static_cast<std::size_t>(channel_count)),
      block(static_cast<std::size_t>(block_frames)),
      chunk(block * std::max<std::size_t>(1, (32768 + block - 1) / block)),
      interleaved(chunk * channels),
      in(channels, std::vector<double>(chunk)),
      out(channels, std::vector<double>(chunk)),
      in_at(channels),
      out_at(channels),
      kept(channels),
      key_reader(key_reader),
      key_channels(key_reader ? static_cast<std::size_t>(key_reader->info().channels) : 0),
      key_interleaved(chunk * key_channels),
      key(key_channels, std::vector<double>(chunk)),
      key_at(key_channels)
  {}

  /// Key frames the side-chain file had (while the input lasted).
  std::int64_t key_frames_read() const noexcept { return key_read; }

  /// Renders everything `reader` gives into `writer`, with the latency compensation
  /// described in renderer.h. Returns the input frames read.
  std::int64_t run(AudioReader& reader, PluginRack& rack, AudioWriter& writer, RenderResult& result,
                   const RenderOptions& options)
  {
    // Both counters start at the latency, which is what keeps output and input equally long. With
    // a latency of 1000, 50000 input frames and full reads, the passes write 31768, 17232 and
    // finally 1000 frames, 50000 in all. An empty input still feeds 1000 zero frames, but all of
    // them are dropped and nothing is written.
    std::int64_t skip = rack.latency();     // output frames still to drop
    std::int64_t padding = rack.latency();  // zero frames still to feed after the input
    std::int64_t done = 0;
    bool input_done = false;
    for (;;) {
      std::int64_t frames = 0;
      if (!input_done) {
        frames = read_chunk(reader);
        // Only a read of zero frames ends the input; a short read is processed as it is and
        // followed by another.
        input_done = frames == 0;
        done += frames;
        read_key(frames);
        // input_view(0) also points in_at at the start of the chunk, and the per-channel traces
        // below rely on that, so it has to run before them. The padding fed later is not part of
        // the input levels.
        if (!input_done && result.input_levels) {
          result.input_levels->add(input_view(0), static_cast<int>(channels), frames);
          for (std::size_t c = 0; c < result.channel_input_levels.size(); ++c) {
            result.channel_input_levels[c].add(&in_at[c], 1, frames);
          }
        }
      }
      if (input_done) {
        if (padding == 0) {
          break;
        }
        // A latency longer than one chunk is fed over several passes, each at most a chunk long.
        frames = std::min<std::int64_t>(padding, static_cast<std::int64_t>(chunk));
        padding -= frames;
        // The buffers still hold the last audio read. Input and key are both cleared, so the
        // plug-in gets silence on both while its delayed output is pushed out.
        for (auto* list : {&in, &key}) {
          for (auto& ch : *list) {
            std::fill(ch.begin(), ch.end(), 0.0);
          }
        }
      }
      process_chunk(rack, frames);

      // The latency can exceed a chunk, in which case the whole chunk is dropped and the remainder
      // is carried into the next pass through `skip`.
      const std::int64_t drop = std::min(skip, frames);
      skip -= drop;
      if (frames - drop > 0) {
        write_chunk(writer, result, drop, frames - drop);
      }
      // Runs once per chunk read, not per plug-in block, and stays quiet while padding is fed
      // because `done` no longer changes.
      if (options.progress && !input_done) {
        options.progress(done, result.input.seekable && result.input.length_known ? result.input.frames : 0,
                         result.input.sample_rate);
      }
    }
    return done;
  }

private:
  std::int64_t read_chunk(AudioReader& reader)
  {
    const std::int64_t frames = reader.read(interleaved.data(), static_cast<std::int64_t>(chunk));
    for (std::size_t c = 0; c < channels; ++c) {
      for (std::int64_t i = 0; i < frames; ++i) {
        // Frame i of channel c sits at i * channels + c: in stereo, frame 3 of the second channel
        // is sample 7.
        in[c][static_cast<std::size_t>(i)] = interleaved[static_cast<std::size_t>(i) * channels + c];
      }
    }
    return frames;
  }

  /// The key's next `frames` frames; silence for those past its end.
  void read_key(std::int64_t frames)
  {
    if (key_reader == nullptr || frames <= 0) {
      return;
    }
    // Asks for exactly as many frames as the input just gave, which keeps the two files aligned
    // frame by frame. Fewer frames than asked for are taken as the key's end, and the key file is
    // not read again: 10000 out of 32768 leaves 22768 frames of silence here and full silence from
    // then on.
    const std::int64_t got = key_ended ? 0 : key_reader->read(key_interleaved.data(), frames);
    key_ended = key_ended || got < frames;
    key_read += got;
    for (std::size_t c = 0; c < key_channels; ++c) {
      for (std::int64_t i = 0; i < frames; ++i) {
        key[c][static_cast<std::size_t>(i)] =
            i < got ? key_interleaved[static_cast<std::size_t>(i) * key_channels + c] : 0.0;
      }
    }
  }

  const double* const* key_view(std::size_t offset)
  {
    for (std::size_t c = 0; c < key_channels; ++c) {
      key_at[c] = key[c].data() + offset;
    }
    return key_at.data();
  }

  // The pointers live in in_at, so each call overwrites the view returned by the one before; use a
  // view before asking for the next.
  const double* const* input_view(std::size_t offset)
  {
    for (std::size_t c = 0; c < channels; ++c) {
      in_at[c] = in[c].data() + offset;
    }
    return in_at.data();
  }

  void process_chunk(PluginRack& rack, std::int64_t frames)
  {
    for (std::int64_t at = 0; at < frames; at += static_cast<std::int64_t>(block)) {
      // A full chunk divides evenly into blocks, so only a partly filled one ends in a shorter
      // call: 1300 frames at a block of 512 go through as 512, 512 and 276.
      const auto n = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(block), frames - at));
      const auto offset = static_cast<std::size_t>(at);
      for (std::size_t c = 0; c < channels; ++c) {
        out_at[c] = out[c].data() + offset;
      }
      rack.process(input_view(offset), out_at.data(), n, key_reader ? key_view(offset) : nullptr);
    }
  }

  void write_chunk(AudioWriter& writer, RenderResult& result, std::int64_t drop, std::int64_t keep)
  {
    // `interleaved` is reused for the output; its input samples were already copied into `in` by
    // read_chunk. Reading starts `drop` frames into the chunk, past the latency frames.
    for (std::size_t c = 0; c < channels; ++c) {
      const double* o = out[c].data() + drop;
      for (std::int64_t i = 0; i < keep; ++i) {
        interleaved[static_cast<std::size_t>(i) * channels + c] = o[i];
      }
      kept[c] = o;
    }
    // The traces read the plug-in's planar output, before the writer turns it into the file's
    // sample format.
    if (result.output_levels) {
      result.output_levels->add(kept.data(), static_cast<int>(channels), keep);
      for (std::size_t c = 0; c < result.channel_output_levels.size(); ++c) {
        result.channel_output_levels[c].add(&kept[c], 1, keep);
      }
    }
    writer.write(interleaved.data(), keep);
  }

  // Members are initialized in declaration order, and `chunk` is computed from `block` while the
  // buffers are sized from `chunk` and `channels`; keep these three first and in this order.
  std::size_t channels;
  std::size_t block;
  std::size_t chunk;
  std::vector<double> interleaved;
  std::vector<std::vector<double>> in;
  std::vector<std::vector<double>> out;
  std::vector<const double*> in_at;  // the plug-in's input blocks
  std::vector<double*> out_at;       // the plug-in's output blocks
  std::vector<const double*> kept;   // the output frames written, for the level trace
  AudioReader* key_reader;           // the side-chain file, or null
  std::size_t key_channels;
  std::vector<double> key_interleaved;
  std::vector<std::vector<double>> key;
  std::vector<const double*> key_at;
  // Counts frames that really came from the file, not the silence filled in, so render_file can
  // compare it with the input's count and warn about a short key.
  std::int64_t key_read = 0;
  bool key_ended = false;
};

/// What the result says beyond the samples: timings, clipping, a short input.
void summarize(RenderResult& result, const PluginRack& rack, const AudioWriter& writer, std::int64_t done, bool broken,
               const std::filesystem::path& input, const RenderOptions& options)
{
  result.clipped = writer.clipped_samples();
  result.plugin_seconds = static_cast<double>(rack.process_nanoseconds()) * 1e-9;
  result.audio_seconds = static_cast<double>(done) / result.input.sample_rate;
  result.frames_read = done;
  // Both overall traces are created together in render_file, so testing one is enough.
  if (result.input_levels) {
    result.input_levels->finish();
    result.output_levels->finish();
  }
  // (A pipe cannot be checked: streamed headers often promise "as long as it takes".)
  const std::int64_t promised = std::max(result.input.frames, result.input.promised_frames);
  if (!options.warn) {
    return;
  }
  // At most one warning is given, the most specific first. A header promising 48000 frames with
  // 30000 read lands here; the last branch is left for decoding failures that neither length test
  // explains, including those on a pipe.
  if (result.input.seekable && result.input.length_known && done < promised) {
    options.warn(input.filename().string() + ": premature end of file: the header promises " +
                 std::to_string(promised) + " frames, only " + std::to_string(done) + " are there; rendered those");
  } else if (result.input.seekable && !result.input.length_known) {
    options.warn(input.filename().string() +
                 ": the file gives no length (its end is missing: cut short?); rendered "
                 "the " +
                 std::to_string(done) + " frames there");
  } else if (broken) {
    options.warn(input.filename().string() + ": premature end of file: the data stops decoding after " +
                 std::to_string(done) + " frames; rendered those");
  }
}

}  // namespace

RenderResult render_file(const std::filesystem::path& input, const std::filesystem::path& output,
                         const RenderOptions& options)
{
  check_paths(input, output, options);
  RenderResult result;
  AudioReader reader(input);
  result.input = reader.info();
  result.output_format = resolve_format(result.input, output, options);

  // A file goes through a temporary one beside it. Standard output is written as it
  // comes when it is a file, or a pipe taking Ogg; into a pipe every other container
  // (their headers give the length, FLAC's STREAMINFO its MD5) is spooled into a
  // temporary file first and copied out complete, so a reader gets a valid file.
  std::optional<StagedOutput> staged;
  bool spooled = false;
  if (output != kStandardStream) {
    // Created before the plug-in is loaded, so an unwritable target is refused before any costly
    // work.
    staged.emplace(output);
  } else if (stdout_is_pipe() && !can_stream(result.output_format)) {
    staged.emplace(StagedOutput::Spool{std::filesystem::temp_directory_path(), output});
    spooled = true;
  }
  std::optional<StagedOutput> staged_state;
  if (options.save_state && *options.save_state != kStandardStream) {
    staged_state.emplace(*options.save_state);
  }

  std::optional<AudioReader> key;
  RackConfig rc = rack_config(options, result.input.sample_rate, result.input.channels);
  if (options.sidechain) {
    key.emplace(*options.sidechain);
    if (key->info().sample_rate != result.input.sample_rate) {
      throw cli::UsageError("--sidechain " + options.sidechain->string() + " runs at " +
                            std::to_string(static_cast<long>(key->info().sample_rate)) + " Hz, the input at " +
                            std::to_string(static_cast<long>(result.input.sample_rate)) +
                            " Hz: the side-chain needs the input's rate");
    }
    // Must be set before the rack is constructed from `rc` below, since the loop will hand the
    // rack this many key channels.
    rc.key_channels = key->info().channels;
    result.key_channels = rc.key_channels;
  }

  const auto setup_start = std::chrono::steady_clock::now();
  PluginRack rack(rc, options.settings, options.warn);
  result.linked = rack.linked();
  result.plugin_name = rack.plugin_name();
  result.settings = rack.settings_text();
  result.values = rack.values_text();
  result.threshold_db = rack.plain("Threshold");
  result.precision = rack.precision();
  result.latency = rack.latency();
  if (options.warn) {
    if (const auto notice = rack.threshold_notice(options.settings)) {
      options.warn(*notice);
    }
    if (options.settings.bypass && is_lossy_format(result.output_format)) {
      options.warn("--bypass into " + describe_format(result.output_format) +
                   " re-encodes: the output is not the input's samples");
    }
  }
  // Captured after the settings were applied and before any audio is processed, from the first
  // instance, which stands for the whole rack.
  const std::vector<std::uint8_t> state_bytes =
      options.save_state ? encode_preset(capture_preset(rack.instance(0))) : std::vector<std::uint8_t>();
  // Only the temporary file is written here; the preset gets its real name at the end, so a render
  // that fails midway leaves an existing preset untouched.
  if (staged_state) {
    write_preset_bytes(staged_state->temporary(), state_bytes, staged_state->target());
  }
  result.setup_seconds = seconds_since(setup_start);

  if (options.trace_levels) {
    // 10 ms windows, shorter for a file of less than a second, so that even a few
    // milliseconds give a hundred windows to draw.
    double window = 0.010;
    if (result.input.length_known && result.input.frames > 0) {
      window = std::min(window, static_cast<double>(result.input.frames) / result.input.sample_rate / 100);
    }
    result.input_levels.emplace(result.input.sample_rate, window);
    result.output_levels.emplace(result.input.sample_rate, window);
    // Otherwise the per-channel vectors stay empty, and the loops over them in BlockLoop do
    // nothing.
    if (result.input.channels >= 2 && result.input.channels <= kMaxChannelTraces) {
      const auto n = static_cast<std::size_t>(result.input.channels);
      result.channel_input_levels.assign(n, LevelTrace(result.input.sample_rate, window));
      result.channel_output_levels.assign(n, LevelTrace(result.input.sample_rate, window));
    }
  }
  const auto loop_start = std::chrono::steady_clock::now();
  WriteOptions how;
  how.name = output == kStandardStream ? "standard output" : output.string();
  result.dither_bits = options.no_dither ? 0 : dither_bits_for(result.input.format, result.output_format);
  how.dither_bits = result.dither_bits;
  AudioWriter writer(staged ? staged->temporary() : kStandardStream, result.output_format, result.input.sample_rate,
                     result.input.channels, how);
  if (const auto lost = writer.keep_metadata(reader.metadata()); !lost.empty() && options.warn) {
    std::string list;
    for (const auto& item : lost) {
      list += (list.empty() ? "" : ", ") + item;
    }
    options.warn((output == kStandardStream ? std::string("standard output") : output.filename().string()) +
                 ": not kept from the input: " + list + " (" + describe_format(result.output_format) +
                 ", as libsndfile writes it, has no place for them)");
  }
  BlockLoop loop(result.input.channels, options.block, key ? &*key : nullptr);
  const std::int64_t done = loop.run(reader, rack, writer, result, options);
  // The file has to be complete before it is renamed or copied out below, so the writer is closed
  // first; the time this takes counts towards loop_seconds.
  writer.close();
  result.loop_seconds = seconds_since(loop_start);
  summarize(result, rack, writer, done, reader.decoding_failed(), input, options);
  for (auto* traces : {&result.channel_input_levels, &result.channel_output_levels}) {
    for (LevelTrace& trace : *traces) {
      trace.finish();
    }
  }
  if (key && loop.key_frames_read() < done && options.warn) {
    options.warn("--sidechain " + options.sidechain->filename().string() + " is shorter than the input (" +
                 std::to_string(loop.key_frames_read()) + " of " + std::to_string(done) +
                 " frames): the rest is keyed from silence");
  }

  // A spool has no target and commit() would throw, so its contents are copied out instead and its
  // destructor removes the file.
  if (spooled) {
    copy_to_stdout(staged->temporary());
  } else if (staged) {
    staged->commit();
  }
  if (staged_state) {
    staged_state->commit();
  } else if (options.save_state) {
    // Held back until the render has succeeded, so a failed one prints no preset.
    write_preset_bytes(kStandardStream, state_bytes);
  }
  return result;
}

RackConfig rack_config(const RenderOptions& options, double sample_rate, int channels)
{
  RackConfig rc;
  rc.bundle = options.bundle;
  rc.sample_rate = sample_rate;
  rc.channels = channels;
  rc.block = options.block;
  rc.precision = options.precision;
  rc.precision_given = options.precision_given;
  rc.class_name = options.class_name;
  rc.dual_mono = options.dual_mono;
  return rc;
}

}  // namespace Vexa::render
