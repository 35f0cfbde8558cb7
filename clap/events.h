#pragma once

// CLAP events: the common header, the core event records and the host's input and output
// event lists. Events are plain blobs of `header.size` bytes, copyable with memcpy.

#include "clap/base.h"

#include <cstddef>
#include <cstdint>

namespace Vexa::clap {

inline constexpr std::uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

struct clap_event_header
{
  std::uint32_t size;  // bytes of the whole event
  std::uint32_t time;  // sample offset within the block
  std::uint16_t space_id;
  std::uint16_t type;  // meaningful only in the core space
  std::uint32_t flags;
};
static_assert(sizeof(clap_event_header) == 16 && alignof(clap_event_header) == 4);

inline constexpr std::uint32_t CLAP_EVENT_IS_LIVE = 1;
inline constexpr std::uint32_t CLAP_EVENT_DONT_RECORD = 2;

enum : std::uint16_t {
  CLAP_EVENT_NOTE_ON = 0,
  CLAP_EVENT_NOTE_OFF = 1,
  CLAP_EVENT_NOTE_CHOKE = 2,
  CLAP_EVENT_NOTE_END = 3,
  CLAP_EVENT_NOTE_EXPRESSION = 4,
  CLAP_EVENT_PARAM_VALUE = 5,
  CLAP_EVENT_PARAM_MOD = 6,
  CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
  CLAP_EVENT_PARAM_GESTURE_END = 8,
  CLAP_EVENT_TRANSPORT = 9,
  CLAP_EVENT_MIDI = 10,
  CLAP_EVENT_MIDI_SYSEX = 11,
  CLAP_EVENT_MIDI2 = 12,
};

/// A parameter's new plain value. The address fields are -1 for "any".
struct clap_event_param_value
{
  clap_event_header header;
  clap_id param_id;
  void* cookie;
  std::int32_t note_id;
  std::int16_t port_index;
  std::int16_t channel;
  std::int16_t key;
  double value;
};
static_assert(sizeof(clap_event_param_value) == 56 && alignof(clap_event_param_value) == 8);
static_assert(offsetof(clap_event_param_value, param_id) == 16 && offsetof(clap_event_param_value, cookie) == 24 &&
              offsetof(clap_event_param_value, note_id) == 32 && offsetof(clap_event_param_value, port_index) == 36 &&
              offsetof(clap_event_param_value, channel) == 38 && offsetof(clap_event_param_value, key) == 40 &&
              offsetof(clap_event_param_value, value) == 48);

/// A modulation offset added to a parameter's value (same address fields).
struct clap_event_param_mod
{
  clap_event_header header;
  clap_id param_id;
  void* cookie;
  std::int32_t note_id;
  std::int16_t port_index;
  std::int16_t channel;
  std::int16_t key;
  double amount;
};
static_assert(sizeof(clap_event_param_mod) == 56);

struct clap_event_param_gesture
{
  clap_event_header header;
  clap_id param_id;
};
static_assert(sizeof(clap_event_param_gesture) == 20 && alignof(clap_event_param_gesture) == 4);

struct clap_event_transport
{
  clap_event_header header;
  std::uint32_t flags;
  std::int64_t song_pos_beats;
  std::int64_t song_pos_seconds;
  double tempo;
  double tempo_inc;
  std::int64_t loop_start_beats;
  std::int64_t loop_end_beats;
  std::int64_t loop_start_seconds;
  std::int64_t loop_end_seconds;
  std::int64_t bar_start;
  std::int32_t bar_number;
  std::uint16_t tsig_num;
  std::uint16_t tsig_denom;
};
static_assert(sizeof(clap_event_transport) == 104 && offsetof(clap_event_transport, flags) == 16 &&
              offsetof(clap_event_transport, song_pos_beats) == 24 && offsetof(clap_event_transport, bar_start) == 88 &&
              offsetof(clap_event_transport, tsig_denom) == 102);

struct clap_event_note
{
  clap_event_header header;
  std::int32_t note_id;
  std::int16_t port_index;
  std::int16_t channel;
  std::int16_t key;
  double velocity;
};
static_assert(sizeof(clap_event_note) == 40 && offsetof(clap_event_note, velocity) == 32);

struct clap_event_midi
{
  clap_event_header header;
  std::uint16_t port_index;
  std::uint8_t data[3];
};
static_assert(sizeof(clap_event_midi) == 24);

/// Host to plug-in, sorted by time; owned by the host.
struct clap_input_events
{
  void* ctx;
  std::uint32_t(CLAP_ABI* size)(const clap_input_events* list);
  const clap_event_header*(CLAP_ABI* get)(const clap_input_events* list, std::uint32_t index);
};
static_assert(sizeof(clap_input_events) == 24);

/// Plug-in to host; the host copies each pushed event. False: it could not be queued.
struct clap_output_events
{
  void* ctx;
  bool(CLAP_ABI* try_push)(const clap_output_events* list, const clap_event_header* event);
};
static_assert(sizeof(clap_output_events) == 16);

}  // namespace Vexa::clap
