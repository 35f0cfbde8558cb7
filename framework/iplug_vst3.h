#pragma once
// The host-visible logic of a plug-in object, one method per host call, with plain types
// only: the VST3 adapters cast their arguments, forward to these methods and map the
// HostResult to the ABI's result code. The plug-in object derives from this class.
//
// Host parameters: identifier 0 .. NParams() - 1 is the plug-in parameter of that index;
// kPresetParamId selects a factory preset; kBypassParamId is the host bypass. The list the
// host reads (GetParameterCount/GetParameterInfo) exists between Initialize and Terminate;
// the per-identifier calls answer at any time.

#include "framework/byte_stream.h"
#include "framework/host_result.h"
#include "framework/host_types.h"
#include "framework/iplug_base.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Vexa {

class IPlugVST3 : public IPlugBase
{
public:
  /// Both channels start connected; no buses and no host parameters until Initialize.
  explicit IPlugVST3(const PluginConfig& config);
  ~IPlugVST3() override;

  // ---- component life cycle [main thread]

  /// initialize. `contextGiven`: the host passed a non-null context, which the adapter keeps
  /// when the result is Ok. When a context is already held the result is False and nothing
  /// is registered; otherwise the context is marked held and, unless already registered,
  /// the audio input and output buses and the host parameters (preset, bypass, then every
  /// plug-in parameter) are registered. Preset 0 is recalled on every call.
  HostResult Initialize(bool contextGiven);
  /// terminate: removes the buses and the host parameters, forgets the edit sink and the
  /// context. Ok.
  HostResult Terminate();
  /// Whether a host context is held (between a successful Initialize with a context and
  /// Terminate).
  bool HoldsHostContext() const { return holdsContext; }
  /// setActive: under Lock(); activation (state true) first lets the plug-in finish its
  /// background work (FinishBackgroundWork), so the first block after it does not depend on
  /// thread timing. Records the state (IsActive). Ok.
  HostResult SetActive(bool state);
  /// Between SetActive(true) and SetActive(false) (or Terminate): the channel layout is
  /// then fixed.
  bool IsActive() const { return active; }

  // ---- buses [main thread]

  /// Audio buses in `direction` after Initialize (0 before): input 0 is "Main Input" and,
  /// for a class with a side-chain, input 1 the side-chain (kBusAux, named by
  /// config.auxInput, default-active only when config.auxInput says so); output 0 "Output".
  /// Event buses 0.
  std::int32_t GetBusCount(std::int32_t mediaType, std::int32_t direction) const;
  /// Name, channel count (the layout in force), type and flags of a bus; False for a
  /// missing bus.
  HostResult GetBusInfo(std::int32_t mediaType, std::int32_t direction, std::int32_t index, HostBusInfo& info) const;
  /// Sets a bus's active flag; False for a missing bus.
  HostResult ActivateBus(std::int32_t mediaType, std::int32_t direction, std::int32_t index, bool state);
  /// The active flag of audio bus `index` in `direction`; false for a missing bus. Buses
  /// start active when their kBusDefaultActive flag says so (the main buses; a side-chain
  /// starts inactive); the host may switch them.
  bool IsBusActive(std::int32_t direction, std::int32_t index) const;
  /// The speaker arrangement of an audio bus (mono, stereo or one bit per channel, by its
  /// channel count in the layout in force); False for a missing bus.
  HostResult GetBusArrangement(std::int32_t direction, std::int32_t index, std::uint64_t& arrangement) const;
  /// setBusArrangements: first marks every channel disconnected, whatever the outcome; then
  /// counts the speakers of the first input and first output arrangement (0 for a missing
  /// one) and, for a class with a side-chain, of the second input arrangement (the current
  /// aux count when only one is offered). Ok, putting that layout in force (SetLayout),
  /// when the class accepts it (AcceptsLayout), one input arrangement per input bus was
  /// offered (a side-chain class also takes the main one alone), and either the instance is
  /// inactive or the layout is the one in force; else False, the layout unchanged.
  HostResult SetBusArrangements(const std::uint64_t* inputs, std::int32_t numIns, const std::uint64_t* outputs,
                                std::int32_t numOuts);
  /// True for kSampleSize32 and kSampleSize64.
  bool CanProcessSampleSize(std::int32_t symbolicSampleSize) const;
  std::uint32_t GetLatencySamples() const;
  std::uint32_t GetTailSamples() const;

  // ---- channel connection flags, read and written by the processing call
  // [main thread while processing is stopped, or the audio thread]

  /// Whether plug-in channel `channel` of `direction` is supplied by the host; false
  /// outside 0 .. NInChannels()/NOutChannels() - 1.
  bool IsChannelConnected(std::int32_t direction, std::int32_t channel) const;
  /// Ignored outside the channels.
  void SetChannelConnected(std::int32_t direction, std::int32_t channel, bool connected);

  // ---- parameters [main thread; no lock taken]

  /// 0 before Initialize and after Terminate, else 2 + NParams() for an effect with presets.
  std::int32_t GetParameterCount() const;
  /// Row `index` of the host parameter list; False outside it.
  HostResult GetParameterInfo(std::int32_t index, HostParamInfo& info) const;
  /// Plug-in parameter: PlainToNormalized(value). Bypass: 1.0 or 0.0. Anything else: 0.0.
  double GetParamNormalized(std::uint32_t id) const;
  /// Plug-in parameter: SetFromNormalized and Ok; only stores (no lock, no hook, no editor).
  /// False, storing nothing, for a value that is not finite and for every other identifier.
  HostResult SetParamNormalized(std::uint32_t id, double normalized);
  /// Plug-in parameter: PlainToNormalized(plain); anything else: `plain` unchanged.
  double PlainParamToNormalized(std::uint32_t id, double plain) const;
  /// Plug-in parameter: NormalizedToPlain. Bypass: the smaller of 1 and the integer part of
  /// 2 * normalized (0 for NaN). Anything else: `normalized` unchanged.
  double NormalizedParamToPlain(std::uint32_t id, double normalized) const;
  /// Plug-in parameter: DisplayTextForHost(normalized, true, true) and Ok. Else False, no text.
  HostResult GetParamStringByValue(std::uint32_t id, double normalized, std::u16string& text) const;
  /// Plug-in parameter: PlainToNormalized of the first number in `text` (ReadFirstNumber).
  /// Bypass: "off" 0.0, "on" 1.0, exact match. Preset: the first number, as the normalised
  /// value itself. False, `normalized` untouched, for no number, other bypass texts and
  /// other identifiers.
  HostResult GetParamValueByString(std::uint32_t id, std::u16string_view text, double& normalized) const;

  /// The same texts for a plain value, in UTF-8, for formats whose parameters are plain.
  /// Plug-in parameter: DisplayTextForHost(plain, false, true), then a blank and the unit
  /// label unless it is empty or "-"; Ok. Bypass: "on" for a value >= 0.5, else "off".
  /// False, no text, for every other identifier.
  HostResult GetParamTextByPlain(std::uint32_t id, double plain, std::string& text) const;
  /// Plug-in parameter: the first number in `text` (ReadFirstNumber) clamped into
  /// [min, max]. Bypass: "off" 0, "on" 1, exact match. False, `plain` untouched, for no
  /// number, other bypass texts and every other identifier.
  HostResult GetParamPlainByText(std::uint32_t id, std::string_view text, double& plain) const;

  // ---- saved state [main thread]; the same reader and writer serve every state call.
  // The layout is saved_state.h's. The stream is read and written without Lock(), which is
  // held only to snapshot or to apply the values, so a slow stream never holds up a block.

  /// Writes a snapshot of the parameter values and the bypass flag taken under Lock():
  /// 8 * NParams() + 4 bytes. Ok when the stream took every byte; False when it
  /// refused a write or stopped taking bytes (WriteSavedState).
  HostResult WriteState(ByteStream& stream);
  /// Reads the values written by WriteState (ReadSavedState), then applies them under
  /// Lock():
  /// - No byte arrives at all: False, nothing changes (bypass included).
  /// - Every value whose 8 bytes arrive is loaded (clamped into its range; a value that is
  ///   not finite keeps the current one); values whose bytes are missing, in whole or in
  ///   part, keep the current ones. ParameterChanged is called for every parameter.
  /// - Then 4 bytes of bypass flag are read into an int32 preset to 0: if the stream
  ///   reports failure, False (values loaded, bypass unchanged, editor not refreshed);
  ///   otherwise bypass = (flag != 0), the editor follows every parameter, Ok.
  /// Bytes past the flag are not read.
  HostResult ReadState(ByteStream& stream);
  /// The same layout, all or nothing: Ok only when every byte arrived without a stream
  /// failure, and then values, bypass and editor are applied as ReadState applies them;
  /// otherwise False and nothing changes. Bytes past the flag are not read.
  HostResult ReadWholeState(ByteStream& stream);

  // ---- units and program lists [main thread]

  /// One unit: the root unit "Root Unit" without program list.
  std::int32_t GetUnitCount() const { return 1; }
  HostResult GetUnitInfo(std::int32_t index, HostUnitInfo& info) const;
  std::int32_t GetSelectedUnit() const { return kRootUnitId; }
  /// 0: no unit announces a program list ...
  std::int32_t GetProgramListCount() const { return 0; }
  /// ... but list 0 still answers: id kPresetParamId, NPresets() programs, "Factory
  /// Presets". False for any other index (and without presets).
  HostResult GetProgramListInfo(std::int32_t listIndex, HostProgramListInfo& info) const;
  /// For list kPresetParamId: the slot's name (at most 127 characters), or an empty name
  /// for an index outside the slots; Ok. False for any other list.
  HostResult GetProgramName(std::int32_t listId, std::int32_t index, std::u16string& name) const;

private:
  struct Bus
  {
    HostBusInfo info;
    std::uint64_t arrangement = 0;
    bool active = false;
  };

  bool IsPluginParamId(std::uint32_t id) const { return id < static_cast<std::uint32_t>(NParams()); }
  std::vector<Bus>* BusList(std::int32_t mediaType, std::int32_t direction);
  const std::vector<Bus>* BusList(std::int32_t mediaType, std::int32_t direction) const;
  void RegisterBusesAndParameters();
  /// A bus's channel count in the layout in force; `announced` for a bus the layout does
  /// not cover.
  std::int32_t LayoutChannels(std::int32_t mediaType, std::int32_t direction, std::int32_t index,
                              std::int32_t announced) const;

  bool holdsContext = false;
  bool registered = false;
  bool active = false;
  std::vector<Bus> inputBuses;
  std::vector<Bus> outputBuses;
  std::vector<HostParamInfo> hostParams;
  std::vector<bool> inputConnected;
  std::vector<bool> outputConnected;
};

}  // namespace Vexa
