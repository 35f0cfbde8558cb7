/*
 * Drives one plug-in object through the LV2 life cycle. ConnectPort only stores pointers; Run
 * reads them afresh each time, applies the control values, then hands the audio pointers to the
 * block runner, which must have been sized by the constructor. The plug-in's lock covers both the
 * resizing and the processing. Saving and restoring pass the state through an in-memory byte
 * stream under the URIDs mapped at construction.
 */
#include "framework/lv2/plugin_instance.h"

#include "dsp/core/flush_denormals.h"
#include "framework/byte_stream.h"
#include "framework/lv2/features.h"
#include "framework/plugin_lock.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace Vexa::lv2 {
namespace {

// The host's largest block from its options (buf-size:maxBlockLength, an atom:Int), or
// `fallback` when it announces none.
std::int64_t MaxBlockLength(const LV2_Options_Option* options, LV2_URID_Map* map, std::int64_t fallback)
{
  if (options == nullptr || map == nullptr) {
    return fallback;
  }
  // Option keys and types are integers assigned by the host, so both URIs are mapped before
  // anything can be compared.
  const LV2_URID key = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
  const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
  for (const LV2_Options_Option* o = options; o->key != 0; ++o) {
    // Type and size are checked before the copy, so exactly four bytes of a known kind are read;
    // memcpy asks nothing of the value's alignment.
    if (o->key == key && o->type == intType && o->size == sizeof(std::int32_t) && o->value != nullptr) {
      std::int32_t frames = 0;
      std::memcpy(&frames, o->value, sizeof frames);
      return frames > 0 ? frames : fallback;
    }
  }
  return fallback;
}

// Plug-in objects are made one at a time, as the VST3 factory makes them.
std::mutex creationLock;

// The filters run at whole frames per second above 0, and the rate must fit an int32.
double CheckedRate(double rate)
{
  // Written as a negated range so that NaN, which fails each comparison, is rejected too: 44100
  // passes, 0.5 and 2147483648 throw.
  if (!(rate >= 1.0 && rate < 2147483648.0)) {
    throw std::invalid_argument("sample rate");
  }
  return rate;
}

std::unique_ptr<IPlugVST3> Create(const ModuleClass& cls)
{
  // Held until the return, so the recall inside Initialize is covered as well as the creation.
  std::lock_guard<std::mutex> guard(creationLock);
  std::unique_ptr<IPlugVST3> plug = cls.create();
  if (!plug) {
    throw std::runtime_error("no plug-in object");
  }
  plug->Initialize(false);  // preset 0 recalled
  return plug;
}

}  // namespace

// Members are initialised in the order the class declares them: the rate is checked before an
// object is made, and plug must exist before layout, runner and ports read it, and layout before
// the vectors take their sizes from it.
PluginInstance::PluginInstance(const ModuleClass& cls, double sampleRate, const LV2_Feature* const* features)
  : rate(CheckedRate(sampleRate)),
    plug(Create(cls)),
    layout(*plug),
    runner(*plug),
    ports(*plug),
    audioIn(layout.nIn, nullptr),
    audioOut(layout.nOut, nullptr),
    audioInAt(layout.nIn, nullptr),
    audioOutAt(layout.nOut, nullptr),
    auxIn(layout.nAux, nullptr),
    auxInAt(layout.nAux, nullptr),
    paramPorts(layout.nParams, nullptr)
{
  auto* map = static_cast<LV2_URID_Map*>(FindFeature(features, LV2_URID__map));
  // Without a map both URIDs stay 0, which SaveState and RestoreState take as the sign that state
  // is unavailable.
  if (map != nullptr) {
    stateKey = map->map(map->handle, StateKeyUri(plug->Config()).c_str());
    chunkType = map->map(map->handle, LV2_ATOM__Chunk);
  }
  const auto* options = static_cast<const LV2_Options_Option*>(FindFeature(features, LV2_OPTIONS__options));
  const std::int32_t block = BlockRunner::BlockFor(MaxBlockLength(options, map, kDefaultBlock));
  {
    PluginLockGuard guard(plug->Lock());
    runner.Resize(block);
    plug->SetSampleRate(rate);
    plug->SetBlockSize(block);
  }
  plug->PrepareForPlayback();
}

PluginInstance::~PluginInstance() { plug->Terminate(); }

void PluginInstance::ConnectPort(std::uint32_t port, void* data)
{
  auto* floats = static_cast<float*>(data);
  // The tests follow the port order, so each branch needs only its upper bound. With 2 inputs, 2
  // side-chain ports and 2 outputs, port 3 becomes auxIn[1] and port 5 audioOut[1]. An index past
  // the freewheel port is ignored.
  if (port < layout.FirstAux()) {
    audioIn[port] = floats;
  } else if (port < layout.FirstOutput()) {
    auxIn[port - layout.FirstAux()] = floats;
  } else if (port < layout.FirstParam()) {
    audioOut[port - layout.FirstOutput()] = floats;
  } else if (layout.IsParam(port)) {
    paramPorts[port - layout.FirstParam()] = floats;
  } else if (port == layout.Enabled()) {
    enabledPort = floats;
  } else if (port == layout.Freewheel()) {
    freewheelPort = floats;
  }
}

void PluginInstance::Activate()
{
  plug->PrepareForPlayback();  // takes the lock itself
  PluginLockGuard guard(plug->Lock());
  ports.Apply(paramPorts.data(), enabledPort);
  plug->FinishBackgroundWork();
}

void PluginInstance::Run(std::uint32_t frames)
{
  ScopedFlushDenormals flushDenormals;
  PluginLockGuard guard(plug->Lock());
  // lv2:freeWheeling on: the host renders offline, so blocks may wait for background work.
  plug->SetProcessMode(freewheelPort != nullptr && *freewheelPort > 0.5f ? ProcessMode::Offline
                                                                         : ProcessMode::Realtime);
  ports.Apply(paramPorts.data(), enabledPort);
  // A run longer than an int32 counts goes in pieces; the runner cuts each into blocks.
  constexpr std::uint32_t kPiece = 1u << 30;
  std::uint32_t done = 0;
  // The body runs at least once, so a call with 0 frames still reaches the runner.
  do {
    // Keeps n within the int32 the runner takes. 3000000000 frames go as 1073741824, 1073741824
    // and 852516352; done never passes frames, so the subtraction cannot wrap.
    const std::uint32_t n = std::min(frames - done, kPiece);
    for (std::size_t c = 0; c < audioIn.size(); ++c) {
      // An unconnected port stays null instead of becoming a bogus address once done is above 0.
      audioInAt[c] = audioIn[c] != nullptr ? audioIn[c] + done : nullptr;
    }
    for (std::size_t c = 0; c < audioOut.size(); ++c) {
      audioOutAt[c] = audioOut[c] != nullptr ? audioOut[c] + done : nullptr;
    }
    // The side-chain is live while every one of its ports is connected.
    bool auxLive = !auxIn.empty();
    for (std::size_t c = 0; c < auxIn.size(); ++c) {
      auxInAt[c] = auxIn[c] != nullptr ? auxIn[c] + done : nullptr;
      // One unconnected port is enough to withhold the whole side-chain from the runner.
      auxLive = auxLive && auxIn[c] != nullptr;
    }
    runner.Run(audioInAt.data(), audioOutAt.data(), auxLive ? auxInAt.data() : nullptr, static_cast<std::int32_t>(n));
    done += n;
  } while (done < frames);
}

LV2_State_Status PluginInstance::SaveState(LV2_State_Store_Function store, LV2_State_Handle handle)
{
  // 0 is never a valid URID, so it can stand for "not mapped".
  if (stateKey == 0 || store == nullptr) {
    return LV2_STATE_ERR_NO_FEATURE;
  }
  MemoryByteStream stream;
  if (plug->WriteState(stream) != HostResult::Ok) {
    return LV2_STATE_ERR_UNKNOWN;
  }
  const std::vector<std::uint8_t>& bytes = stream.Bytes();
  // The bytes belong to the local stream and vanish on return; the host has to copy them during
  // the call.
  return store(handle, stateKey, bytes.data(), bytes.size(), chunkType, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status PluginInstance::RestoreState(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
  if (stateKey == 0 || retrieve == nullptr) {
    return LV2_STATE_ERR_NO_FEATURE;
  }
  std::size_t size = 0;
  std::uint32_t type = 0;
  std::uint32_t flags = 0;
  const void* data = retrieve(handle, stateKey, &size, &type, &flags);
  if (data == nullptr) {
    return LV2_STATE_ERR_NO_PROPERTY;
  }
  // Checked before the plug-in is touched, so a foreign type leaves the current values in force.
  if (type != chunkType) {
    return LV2_STATE_ERR_BAD_TYPE;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Copies the host's data, since the pointer need not outlive this call.
  MemoryByteStream stream(std::vector<std::uint8_t>(bytes, bytes + size));
  const HostResult read = plug->ReadState(stream);
  // Runs even when the read failed, so the shadows are taken from whatever values the plug-in now
  // holds.
  ports.Take();
  return read == HostResult::Ok ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
}

}  // namespace Vexa::lv2
