#pragma once
// One LV2 plug-in instance: the plug-in object (made without its editor), the processing
// call's BlockRunner over the ports' float arrays, the parameter ports with their float
// shadows, and the state interface. The C entry points (plugin_entry.cpp) cast the handle
// and forward here.
//
// Threads, as LV2 classes them: the constructor, Activate, SaveState, RestoreState and
// the destructor on the host's main thread; ConnectPort and Run on the audio thread.
// Run allocates nothing, takes only the plug-in's own lock and never waits, except for
// the gain table while the host renders offline (freeWheeling).

#include "framework/block_runner.h"
#include "framework/float_port_values.h"
#include "framework/iplug_vst3.h"
#include "framework/lv2/bundle_layout.h"
#include "framework/module_class.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Vexa::lv2 {

class PluginInstance
{
public:
  /// The internal largest block when the host announces none (options/buf-size).
  static constexpr std::int32_t kDefaultBlock = 8192;

  /// Makes the class's plug-in object, initialises it (preset 0 recalled), sets the rate
  /// and prepares playback for the host's maximum block (buf-size:maxBlockLength through
  /// options, else kDefaultBlock; longer runs go in chunks). Every feature is optional:
  /// without urid:map there is no state. Throws when the rate is not a whole positive
  /// int32 range number or the object cannot be made.
  PluginInstance(const ModuleClass& cls, double rate, const LV2_Feature* const* features);
  ~PluginInstance();

  void ConnectPort(std::uint32_t port, void* data);
  /// Restarts the detectors from silence, applies the control ports already connected,
  /// then lets background work finish, so the first run does not depend on thread timing.
  void Activate();
  /// Applies the freewheel, parameter and enabled ports, then runs `frames` frames (any
  /// number, 0 included) in chunks; missing audio ports read silence or are dropped, and an
  /// input may be the output's array. The side-chain keys the expander while all of its
  /// ports are connected.
  void Run(std::uint32_t frames);

  /// Stores the saved-state bytes as an atom:Chunk: the values in force, which the ports
  /// reach at the next run (a port set after the last run is not in them yet; hosts save
  /// the ports beside the state).
  LV2_State_Status SaveState(LV2_State_Store_Function store, LV2_State_Handle handle);
  /// Reads the saved-state bytes (a missing property or another type than atom:Chunk
  /// changes nothing), then takes the restored values as the ports' shadows.
  LV2_State_Status RestoreState(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

  IPlugVST3& Plug() { return *plug; }

private:
  double rate;
  std::unique_ptr<IPlugVST3> plug;
  PortLayout layout;
  BlockRunner runner;
  FloatPortValues ports;
  std::vector<float*> audioIn, audioOut;      // as connected
  std::vector<float*> audioInAt, audioOutAt;  // the current piece of a run
  std::vector<float*> auxIn, auxInAt;         // the side-chain, likewise
  std::vector<const float*> paramPorts;
  const float* enabledPort = nullptr;
  const float* freewheelPort = nullptr;
  LV2_URID stateKey = 0;
  LV2_URID chunkType = 0;
};

}  // namespace Vexa::lv2
