#pragma once

// The standard VST3 preset file (.vstpreset), little-endian:
//   0  "VST3"   4  int32 version 1   8  class ID, 32 ASCII hex digits (no NUL)
//   40 int64 offset of the chunk list   48  chunk data back to back
//   list: "List", int32 count, then per entry a 4-byte id, int64 offset, int64 size.
// Chunks written: "Comp" (IComponent::getState) and "Cont" (IEditController::getState).

#include "hosting/plugin.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Vexa::render {

struct PresetFile
{
  std::string class_id;                                 // 32 uppercase hex digits
  std::vector<std::uint8_t> component;                  // "Comp"; empty when absent
  std::optional<std::vector<std::uint8_t>> controller;  // "Cont", when present
};

/// The bytes of a preset file (a "Cont" chunk only when `controller` is set).
std::vector<std::uint8_t> encode_preset(const PresetFile& preset);

/// Parses a preset file. Throws std::runtime_error with the reason ("not a VST3 preset
/// file", "truncated chunk list", ...) for anything malformed: wrong magic or version,
/// a class ID that is not 32 hex digits, a list or a chunk outside the file. The class ID
/// comes back uppercased. Chunks other than Comp and Cont are skipped.
PresetFile decode_preset(std::span<const std::uint8_t> bytes);

/// The largest preset file read_preset reads (8 MiB, far above what effects store).
inline constexpr std::size_t kMaxPresetBytes = std::size_t{8} << 20;

/// File versions; reading throws "cannot read PATH: REASON", also for a file larger than
/// kMaxPresetBytes, refused before it is read whole. Writing goes through a
/// temporary file renamed into place, and throws "cannot write PATH: REASON"; "-" writes
/// standard output (not a terminal).
PresetFile read_preset(const std::filesystem::path& path);
void write_preset(const std::filesystem::path& path, const PresetFile& preset);
/// Writes `bytes` to `path` directly (for a file that is already a temporary one, or "-"
/// for standard output); messages name `shown` when given.
void write_preset_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                        const std::filesystem::path& shown = {});

/// The plug-in's current settings: component getState and, with a controller, controller
/// getState. A getState answered kNotImplemented leaves that chunk empty / absent; when
/// both fail, throws std::runtime_error.
PresetFile capture_preset(hosting::Plugin& plugin);

/// Loads a preset as hosts do: component setState(Comp), controller setComponentState(Comp),
/// then controller setState(Cont) when present. Throws std::runtime_error "FILE is a preset
/// for another plug-in (class ID ...)" when the class differs (the classes of our own
/// module share one state, so a preset of any of them loads into the others), and when
/// the plug-in accepts none of the chunks. `file` only names the preset in messages.
void apply_preset(hosting::Plugin& plugin, const PresetFile& preset, const std::string& file);

/// True for the classes of our own module (VexaTintrel and its variants).
bool is_our_class(const hosting::Module& module, const hosting::ClassInfo& c);

}  // namespace Vexa::render
