/*
 * Turns plug-in state into preset bytes and back, and moves those bytes between files, standard
 * output and a live plug-in. Saving runs from capture_preset through encode_preset to
 * write_preset, which stages a file and commits it after a complete write. Loading runs from
 * read_preset, which bounds the size, through decode_preset to apply_preset. A PresetFile is what
 * these steps hand to each other. Integers are written and read byte by byte, so the layout does
 * not depend on the machine's byte order.
 */
#include "cli/render/vstpreset.h"

#include "cli/render/staged_output.h"
#include "hosting/memory_stream.h"
#include "hosting/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

namespace Vexa::render {

namespace {

constexpr std::size_t kHeaderSize = 48;
constexpr std::size_t kEntrySize = 20;
constexpr std::uint32_t kMaxEntries = 128;

void put_tag(std::vector<std::uint8_t>& out, const char* tag)
{
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<std::uint8_t>(tag[i]));
  }
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
}

void put64(std::vector<std::uint8_t>& out, std::uint64_t v)
{
  for (int i = 0; i < 8; ++i) {
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
}

// Overwrites eight bytes that must already exist in `out`; encode_preset uses it to fill in an
// offset it could not know earlier.
void set64(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t v)
{
  for (int i = 0; i < 8; ++i) {
    out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

// Reads a little-endian number by starting at its highest byte: 01 02 with size 2 gives 0x0201. It
// does not check bounds, so decode_preset checks the range before it calls this.
std::uint64_t get(std::span<const std::uint8_t> bytes, std::size_t at, int size)
{
  std::uint64_t v = 0;
  for (int i = size - 1; i >= 0; --i) {
    v = (v << 8) | bytes[at + static_cast<std::size_t>(i)];
  }
  return v;
}

// The caller must have made sure that four bytes exist at `at`.
bool tag_is(std::span<const std::uint8_t> bytes, std::size_t at, const char* tag)
{
  return std::memcmp(bytes.data() + at, tag, 4) == 0;
}

}  // namespace

std::vector<std::uint8_t> encode_preset(const PresetFile& preset)
{
  if (preset.class_id.size() != 32) {
    throw std::invalid_argument("a preset class ID has 32 hex digits");
  }
  std::vector<std::uint8_t> out;
  put_tag(out, "VST3");
  put32(out, 1);
  for (char c : preset.class_id) {
    out.push_back(static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(c))));
  }
  // This field sits at byte 40, after 4 bytes of tag, 4 of version and 32 of class ID; the set64
  // call below relies on that position.
  put64(out, 0);  // list offset, known once the chunks are in

  struct Entry
  {
    const char* id;
    std::uint64_t offset;
    std::uint64_t size;
  };
  std::vector<Entry> entries;
  // The offset is the size of `out` before the chunk is appended, so the entry must be recorded
  // before the insert. The first chunk starts at 48; ten component bytes and no controller put the
  // list at 58.
  entries.push_back({"Comp", out.size(), preset.component.size()});
  out.insert(out.end(), preset.component.begin(), preset.component.end());
  if (preset.controller) {
    entries.push_back({"Cont", out.size(), preset.controller->size()});
    out.insert(out.end(), preset.controller->begin(), preset.controller->end());
  }

  set64(out, 40, out.size());
  put_tag(out, "List");
  put32(out, static_cast<std::uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    put_tag(out, e.id);
    put64(out, e.offset);
    put64(out, e.size);
  }
  return out;
}

PresetFile decode_preset(std::span<const std::uint8_t> bytes)
{
  if (bytes.size() < kHeaderSize || !tag_is(bytes, 0, "VST3")) {
    throw std::runtime_error("not a VST3 preset file");
  }
  if (get(bytes, 4, 4) != 1) {
    throw std::runtime_error("unsupported VST3 preset version " + std::to_string(get(bytes, 4, 4)));
  }
  PresetFile preset;
  for (std::size_t i = 8; i < 40; ++i) {
    const unsigned char c = bytes[i];
    if (!std::isxdigit(c)) {
      throw std::runtime_error("malformed class ID in the preset header");
    }
    preset.class_id.push_back(static_cast<char>(std::toupper(c)));
  }
  const std::uint64_t list = get(bytes, 40, 8);
  // The order matters: once `list` is known to be within the file, the unsigned subtraction cannot
  // wrap, and the 8 bytes it then asks for cover the tag and the count read below.
  if (list < kHeaderSize || list > bytes.size() || bytes.size() - list < 8 || !tag_is(bytes, list, "List")) {
    throw std::runtime_error("missing or misplaced chunk list");
  }
  const std::uint64_t count = get(bytes, list + 4, 4);
  // Dividing the remaining bytes avoids multiplying an unchecked count. With 50 bytes left after
  // the list head, two entries of 20 fit and a count of 3 is refused.
  if (count > kMaxEntries || (bytes.size() - list - 8) / kEntrySize < count) {
    throw std::runtime_error("truncated chunk list");
  }
  bool have_component = false;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t at = list + 8 + i * kEntrySize;
    const std::uint64_t offset = get(bytes, at + 4, 8);
    const std::uint64_t size = get(bytes, at + 12, 8);
    // Comparing the size with what is left after the offset avoids the sum of the two, which could
    // wrap around for huge values.
    if (offset > bytes.size() || size > bytes.size() - offset) {
      throw std::runtime_error("a chunk lies outside the file");
    }
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto last = first + static_cast<std::ptrdiff_t>(size);
    // The first chunk of a kind wins and later duplicates are skipped. A flag is needed because a
    // Comp chunk of size 0 is present but leaves the vector empty.
    if (tag_is(bytes, at, "Comp") && !have_component) {
      preset.component.assign(first, last);
      have_component = true;
    } else if (tag_is(bytes, at, "Cont") && !preset.controller) {
      preset.controller.emplace(first, last);
    }
  }
  if (!have_component && !preset.controller) {
    throw std::runtime_error("the preset holds no plug-in state");
  }
  return preset;
}

PresetFile read_preset(const std::filesystem::path& path)
{
  const auto refuse = [&](const std::string& why) {
    return std::runtime_error("cannot read " + path.string() + ": " + why);
  };
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    throw refuse("it is a directory");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw refuse(std::filesystem::exists(path, ec) ? "not a readable file" : "no such file");
  }
  // A file of more than kMaxPresetBytes is refused before it is read (a regular file by
  // its size; a device or pipe such as /dev/zero after the header, or after that many
  // bytes): no preset is that large, and reading it whole could take all the memory.
  const auto too_large = [&]() {
    return refuse("more than " + std::to_string(kMaxPresetBytes >> 20) + " MiB, larger than any preset");
  };
  // The error code is tested last because file_size reports a failure as the largest possible
  // value, which would otherwise look like a huge file.
  if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > kMaxPresetBytes && !ec) {
    throw too_large();
  }
  // Adds the path to whatever reason decode_preset gives.
  const auto decoded = [&](std::span<const std::uint8_t> b) {
    try {
      return decode_preset(b);
    } catch (const std::runtime_error& e) {
      throw refuse(e.what());
    }
  };
  std::vector<std::uint8_t> bytes(kHeaderSize);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(kHeaderSize));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() < kHeaderSize || !tag_is(bytes, 0, "VST3")) {
    // The condition above is the first one decode_preset tests, so this call throws and the
    // reading below is not reached.
    decoded(bytes);  // refuses with the reason
  }
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  // Each round grows the buffer by 64 KiB and trims it to what was read. A short read at the end
  // of the file puts the stream in a failed state, which ends the loop.
  while (in) {
    const std::size_t at = bytes.size();
    if (at > kMaxPresetBytes) {
      throw too_large();
    }
    bytes.resize(at + kPiece);
    in.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(kPiece));
    bytes.resize(at + static_cast<std::size_t>(in.gcount()));
  }
  // The last piece can cross the limit and also end the loop, so the check inside the loop would
  // miss it.
  if (bytes.size() > kMaxPresetBytes) {
    throw too_large();
  }
  if (in.bad()) {
    throw refuse("read error");
  }
  return decoded(bytes);
}

void write_preset_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                        const std::filesystem::path& shown)
{
  const std::string name = shown.empty() ? path.string() : shown.string();
  if (path == "-") {
    if (::isatty(STDOUT_FILENO)) {
      throw std::runtime_error(
          "cannot write a preset to standard output: it is a terminal (redirect it or name a file)");
    }
    // The flush belongs to the test, because buffered bytes may fail to be written only at that
    // point.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
      throw std::runtime_error("cannot write the preset to standard output: write failed");
    }
    return;
  }
  // A failed open is not tested here: it leaves the stream failed, the write then does nothing,
  // and the one check after the flush reports it.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) {
    throw std::runtime_error("cannot write " + name + ": write failed");
  }
}

void write_preset(const std::filesystem::path& path, const PresetFile& preset)
{
  if (path == "-") {
    write_preset_bytes(path, encode_preset(preset));
    return;
  }
  StagedOutput staged(path);
  // Passing the target as the shown name keeps the temporary path out of error messages. An
  // exception here skips the commit below.
  write_preset_bytes(staged.temporary(), encode_preset(preset), staged.target());
  staged.commit();
}

PresetFile capture_preset(hosting::Plugin& plugin)
{
  PresetFile preset;
  preset.class_id = plugin.class_info().cid_text();
  bool any = false;
  {
    auto stream = hosting::make_ref<hosting::MemoryStream>();
    if (plugin.component()->getState(stream.get()) == vst3::kResultOk) {
      preset.component = stream->bytes();
      any = true;
    }
  }
  if (plugin.controller()) {
    // The controller gets a stream of its own, so its state does not run on from the component's.
    auto stream = hosting::make_ref<hosting::MemoryStream>();
    if (plugin.controller()->getState(stream.get()) == vst3::kResultOk) {
      preset.controller = stream->bytes();
      any = true;
    }
  }
  if (!any) {
    throw std::runtime_error("the plug-in gives no state (getState failed)");
  }
  return preset;
}

bool is_our_class(const hosting::Module& module, const hosting::ClassInfo& c)
{
  // A class without a vendor of its own takes the factory's.
  const std::string& vendor = c.vendor.empty() ? module.factory_info().vendor : c.vendor;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // longer names that begin this way count too.
  return vendor == "Quorlane" && c.name.rfind("VexaTintrel", 0) == 0;
}

namespace {

/// Whether `class_id` is a class of our own module beside the plug-in's: all of them
/// ("VexaTintrel", its stereo and side-chain classes) save the same state.
bool shares_our_state(hosting::Plugin& plugin, const std::string& class_id)
{
  const hosting::Module& module = plugin.module();
  // For plug-ins outside our own module, this leaves the exact class ID as the only match.
  if (!is_our_class(module, plugin.class_info())) {
    return false;
  }
  return std::any_of(module.classes().begin(), module.classes().end(),
                     [&](const hosting::ClassInfo& c) { return c.cid_text() == class_id && is_our_class(module, c); });
}

}  // namespace

// Checks the class before it touches the plug-in, then offers the chunks in turn. One accepted
// chunk is enough for success, so a controller that declines the component state does not fail the
// load.
void apply_preset(hosting::Plugin& plugin, const PresetFile& preset, const std::string& file)
{
  const std::string own = plugin.class_info().cid_text();
  if (preset.class_id != own && !shares_our_state(plugin, preset.class_id)) {
    throw std::runtime_error(file + " is a preset for another plug-in (class ID " + preset.class_id + ", not " + own +
                             " of \"" + plugin.class_info().name + "\")");
  }
  bool accepted = false;
  if (!preset.component.empty()) {
    auto s1 = hosting::make_ref<hosting::MemoryStream>(preset.component);
    // The compound assignment evaluates its right side even when `accepted` is already true, so
    // later chunks are still delivered; a short-circuiting || would skip them.
    accepted |= plugin.component()->setState(s1.get()) == vst3::kResultOk;
    if (plugin.controller()) {
      // A second stream over the same bytes is needed because the component has already read from
      // the first one and may have left its position at the end.
      auto s2 = hosting::make_ref<hosting::MemoryStream>(preset.component);
      accepted |= plugin.controller()->setComponentState(s2.get()) == vst3::kResultOk;
    }
  }
  if (preset.controller && plugin.controller()) {
    auto s3 = hosting::make_ref<hosting::MemoryStream>(*preset.controller);
    accepted |= plugin.controller()->setState(s3.get()) == vst3::kResultOk;
  }
  if (!accepted) {
    throw std::runtime_error("the plug-in refused the state in " + file);
  }
}

}  // namespace Vexa::render
