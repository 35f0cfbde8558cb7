/*
 * The core of the interface, from loading the module to processing a block. The host finds the
 * exported entry, calls its init, asks get_factory for the factory, and creates a plug-in from an
 * id listed in a descriptor. It then runs the plug-in's init, activate and start_processing before
 * process, and undoes these steps in reverse order. Further features are reached from either side
 * through get_extension, which returns an untyped table.
 */
#pragma once

// The CLAP entry, plug-in factory, descriptor, host and plug-in objects, and the process
// call's records. Every object is a struct of data and function pointers whose first
// argument is the object itself.

#include "clap/base.h"
#include "clap/events.h"

#include <cstddef>
#include <cstdint>

namespace Vexa::clap {

// ---- processing

using clap_process_status = std::int32_t;
// Tells the host whether to keep calling: TAIL defers to the tail extension's length, and SLEEP
// allows it to stop until new events or input arrive.
enum : clap_process_status {
  CLAP_PROCESS_ERROR = 0,
  CLAP_PROCESS_CONTINUE = 1,
  CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
  CLAP_PROCESS_TAIL = 3,
  CLAP_PROCESS_SLEEP = 4,
};

/// One port's channels: exactly one of data32 / data64 is set.
struct clap_audio_buffer
{
  // An array of channel pointers, not interleaved samples: data32[1][0] is the first sample of the
  // second channel.
  float** data32;
  double** data64;
  std::uint32_t channel_count;
  std::uint32_t latency;
  // With 64 bits the mask can describe channels 0 to 63; a value of 2 marks only channel 1.
  std::uint64_t constant_mask;  // bit k: channel k holds one value for the whole block
};
static_assert(sizeof(clap_audio_buffer) == 32 && offsetof(clap_audio_buffer, channel_count) == 16 &&
              offsetof(clap_audio_buffer, latency) == 20 && offsetof(clap_audio_buffer, constant_mask) == 24);

// One block's worth of work. The pointers belong to the host and are good only during the call, so
// the plug-in must not keep them.
struct clap_process
{
  std::int64_t steady_time;  // -1: not available
  // Samples per channel in this block; event times are offsets below this number.
  std::uint32_t frames_count;
  const clap_event_transport* transport;  // null: free-running
  // Inputs are const and outputs are not, yet their channel pointers may refer to the same memory
  // when ports are paired for in-place processing.
  const clap_audio_buffer* audio_inputs;
  clap_audio_buffer* audio_outputs;
  std::uint32_t audio_inputs_count;
  std::uint32_t audio_outputs_count;
  const clap_input_events* in_events;
  const clap_output_events* out_events;
};
static_assert(sizeof(clap_process) == 64 && offsetof(clap_process, frames_count) == 8 &&
              offsetof(clap_process, transport) == 16 && offsetof(clap_process, audio_inputs) == 24 &&
              offsetof(clap_process, audio_outputs) == 32 && offsetof(clap_process, audio_inputs_count) == 40 &&
              offsetof(clap_process, audio_outputs_count) == 44 && offsetof(clap_process, in_events) == 48 &&
              offsetof(clap_process, out_events) == 56);

// ---- host

struct clap_host
{
  // Twelve bytes, so four bytes of padding follow before the first pointer at 16. The descriptor
  // and the entry begin the same way.
  clap_version_t clap_version;
  void* host_data;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  // The caller casts the result to the table type that belongs to the id, so a wrong pairing is
  // not caught by the compiler. Null means the extension is not offered.
  const void*(CLAP_ABI* get_extension)(const clap_host* host, const char* extension_id);
  // The three requests only ask: the host acts later, and request_callback is answered by a call
  // to the plug-in's on_main_thread.
  void(CLAP_ABI* request_restart)(const clap_host* host);
  void(CLAP_ABI* request_process)(const clap_host* host);
  void(CLAP_ABI* request_callback)(const clap_host* host);
};
static_assert(sizeof(clap_host) == 88 && offsetof(clap_host, host_data) == 16 && offsetof(clap_host, name) == 24 &&
              offsetof(clap_host, get_extension) == 56 && offsetof(clap_host, request_callback) == 80);

// ---- plug-in

struct clap_plugin_descriptor
{
  clap_version_t clap_version;
  const char* id;
  const char* name;
  const char* vendor;
  const char* url;
  const char* manual_url;
  const char* support_url;
  const char* version;
  const char* description;
  const char* const* features;  // terminated by a null pointer
};
static_assert(sizeof(clap_plugin_descriptor) == 88 && offsetof(clap_plugin_descriptor, id) == 16 &&
              offsetof(clap_plugin_descriptor, version) == 64 && offsetof(clap_plugin_descriptor, features) == 80);

// The object the host holds for one instance. The plug-in fills the pointers, and the host passes
// the same address back as the first argument of every call.
struct clap_plugin
{
  const clap_plugin_descriptor* desc;
  // The plug-in's own state, typically cast back to its class inside each function; the host does
  // not interpret it.
  void* plugin_data;
  // Runs once after creation, before other calls. If it returns false the host still calls
  // destroy.
  bool(CLAP_ABI* init)(const clap_plugin* plugin);
  void(CLAP_ABI* destroy)(const clap_plugin* plugin);
  // Sets the sample rate and the range of frames_count for later process calls, so buffers can be
  // allocated here for max_frames_count.
  bool(CLAP_ABI* activate)(const clap_plugin* plugin, double sample_rate, std::uint32_t min_frames_count,
                           std::uint32_t max_frames_count);
  void(CLAP_ABI* deactivate)(const clap_plugin* plugin);
  bool(CLAP_ABI* start_processing)(const clap_plugin* plugin);
  void(CLAP_ABI* stop_processing)(const clap_plugin* plugin);
  // Clears running audio state such as filter memory and envelopes, while parameter values stay as
  // they are.
  void(CLAP_ABI* reset)(const clap_plugin* plugin);
  clap_process_status(CLAP_ABI* process)(const clap_plugin* plugin, const clap_process* process);
  const void*(CLAP_ABI* get_extension)(const clap_plugin* plugin, const char* id);
  void(CLAP_ABI* on_main_thread)(const clap_plugin* plugin);
};
// Slots of 8 bytes: process is the tenth member, hence 9 * 8 = 72.
static_assert(sizeof(clap_plugin) == 96 && offsetof(clap_plugin, init) == 16 && offsetof(clap_plugin, activate) == 32 &&
              offsetof(clap_plugin, process) == 72 && offsetof(clap_plugin, on_main_thread) == 88);

// ---- factory and entry

inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

struct clap_plugin_factory
{
  std::uint32_t(CLAP_ABI* get_plugin_count)(const clap_plugin_factory* factory);
  const clap_plugin_descriptor*(CLAP_ABI* get_plugin_descriptor)(const clap_plugin_factory* factory,
                                                                 std::uint32_t index);
  // plugin_id is matched against the id of a descriptor. The result is null on failure; otherwise
  // the host owns the instance until it calls the plug-in's destroy.
  const clap_plugin*(CLAP_ABI* create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                              const char* plugin_id);
};
static_assert(sizeof(clap_plugin_factory) == 24);

/// The type of the one exported data symbol `clap_entry`.
struct clap_plugin_entry
{
  clap_version_t clap_version;
  // Unlike the other tables, these functions take no object argument, so what they set up belongs
  // to the whole module. init comes before get_factory, and deinit ends the use of what it
  // returned.
  bool(CLAP_ABI* init)(const char* plugin_path);
  void(CLAP_ABI* deinit)();
  const void*(CLAP_ABI* get_factory)(const char* factory_id);
};
static_assert(sizeof(clap_plugin_entry) == 40 && offsetof(clap_plugin_entry, init) == 16 &&
              offsetof(clap_plugin_entry, deinit) == 24 && offsetof(clap_plugin_entry, get_factory) == 32);

// The name to look up in the loaded library; the address found is that of the struct itself, not
// of a function.
inline constexpr char CLAP_ENTRY_SYMBOL[] = "clap_entry";

// Feature strings of a descriptor.
inline constexpr char CLAP_PLUGIN_FEATURE_AUDIO_EFFECT[] = "audio-effect";
// A descriptor lists such strings in its features array and closes it with a null pointer, for
// instance audio-effect, expander, mono, null.
inline constexpr char CLAP_PLUGIN_FEATURE_EXPANDER[] = "expander";
inline constexpr char CLAP_PLUGIN_FEATURE_MONO[] = "mono";
inline constexpr char CLAP_PLUGIN_FEATURE_STEREO[] = "stereo";

}  // namespace Vexa::clap
