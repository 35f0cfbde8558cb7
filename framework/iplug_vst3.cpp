/*
 * Answers the host's VST3 calls about buses, parameters and saved state from lists and flags kept
 * in the object. Initialize fills the bus and parameter lists and Terminate empties them, so list
 * queries find nothing outside that span, while queries by parameter identifier go straight to the
 * plug-in parameters. Channel counts come from the layout in force, which SetBusArrangements may
 * replace, so a bus record keeps only what was announced at registration. Saving and loading pass
 * the values through a StateChunk, with the plug-in lock held only around the copy and never
 * around stream access.
 */
#include "framework/iplug_vst3.h"

#include "framework/host_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace Vexa {
namespace {

constexpr std::size_t kHostStringChars = 127;  // a host string holds 128 units with the NUL

// Outside mono and stereo, one low bit is set per channel: 6 channels give (1 << 6) - 1 = 0x3F.
// SetBusArrangements goes the other way by counting bits, so the number of set bits must stay
// equal to the channel count. From 64 channels on, all bits are set, because shifting a 64-bit
// value by 64 is undefined.
std::uint64_t ArrangementFor(std::int32_t channels)
{
  if (channels == 1) {
    return kSpeakerArrMono;
  }
  if (channels == 2) {
    return kSpeakerArrStereo;
  }
  return channels >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << channels) - 1;
}

}  // namespace

// The flag vectors get their size here, from the configured channel counts, and keep it for life;
// later code only rewrites the elements. The base class must be built first, since NInChannels()
// and NOutChannels() are called on it.
IPlugVST3::IPlugVST3(const PluginConfig& cfg)
  : IPlugBase(cfg),
    inputConnected(static_cast<std::size_t>(NInChannels()), true),
    outputConnected(static_cast<std::size_t>(NOutChannels()), true)
{}

IPlugVST3::~IPlugVST3() = default;

// ---- component life cycle

void IPlugVST3::RegisterBusesAndParameters()
{
  if (NInChannels() > 0) {
    Bus in;
    in.info = {kMediaAudio, kDirectionInput, NInChannels(), u"Main Input", kBusMain, kBusDefaultActive};
    in.arrangement = ArrangementFor(NInChannels());
    in.active = true;  // default-active: a host that never calls activateBus still gets sound
    inputBuses.push_back(in);
  }
  // Pushed after the main input because LayoutChannels finds buses by position: input 0 takes the
  // main count and input 1 the aux count. Another input bus registered ahead of this one would
  // shift those counts.
  if (HasAuxInput()) {
    const AuxInputConfig& aux = Config().auxInput;
    Bus side;
    side.info = {kMediaAudio,    kDirectionInput,
                 NAuxChannels(), WidenToUtf16(aux.name, kHostStringChars),
                 kBusAux,        aux.defaultActive ? kBusDefaultActive : 0u};
    side.arrangement = ArrangementFor(NAuxChannels());
    side.active = aux.defaultActive;
    inputBuses.push_back(side);
  }
  if (NOutChannels() > 0) {
    Bus out;
    out.info = {kMediaAudio, kDirectionOutput, NOutChannels(), u"Output", kBusMain, kBusDefaultActive};
    out.arrangement = ArrangementFor(NOutChannels());
    out.active = true;
    outputBuses.push_back(out);
  }

  // Rows are appended as preset, bypass, then plug-in parameters, and a host reads them by row
  // rather than by identifier. With presets and a bypass present, the parameter with identifier 0
  // sits in row 2; an instrument without presets has it in row 0.
  if (NPresets() > 0) {
    HostParamInfo preset;
    preset.id = kPresetParamId;
    preset.title = u"Preset";
    preset.stepCount = NPresets();
    preset.defaultNormalizedValue = 0.0;
    preset.flags = kParamIsProgramChange;
    hostParams.push_back(preset);
  }
  if (!Config().isInstrument) {
    HostParamInfo bypass;
    bypass.id = kBypassParamId;
    bypass.title = u"Bypass";
    bypass.stepCount = 1;  // the list "off", "on"
    bypass.defaultNormalizedValue = 0.0;
    bypass.flags = kParamCanAutomate | kParamIsList | kParamIsBypass;
    hostParams.push_back(bypass);
  }
  for (std::int32_t i = 0; i < NParams(); ++i) {
    const PluginParam& p = *GetParam(i);
    HostParamInfo info;
    info.id = static_cast<std::uint32_t>(i);
    info.title = WidenToUtf16(p.name, kHostStringChars);
    info.units = WidenToUtf16(p.UnitsForHost(), kHostStringChars);
    // In VST3 a step count of 0 announces a continuous parameter, so every plug-in parameter is
    // shown to the host that way, whatever values it really takes.
    info.stepCount = 0;
    // The default goes out normalised by the parameter's own mapping, the one GetParamNormalized
    // and PlainParamToNormalized also rely on, so the host sees one consistent scale.
    info.defaultNormalizedValue = p.PlainToNormalized(p.defaultValue);
    info.flags = p.canAutomate ? kParamCanAutomate : 0;
    hostParams.push_back(info);
  }
  registered = true;
}

HostResult IPlugVST3::Initialize(bool contextGiven)
{
  // Taken before holdsContext can change, because the result depends on whether a context was held
  // on entry. Reading it afterwards would turn a first successful call with a context into False.
  const bool repeated = holdsContext;
  if (!repeated) {
    holdsContext = contextGiven;
    // Registering only once keeps the lists single even for a host that initialises
    // twice without a context.
    if (!registered) {
      RegisterBusesAndParameters();
    }
  }
  // Outside the branch on purpose of the contract: even a repeated call that returns False puts
  // the values back to preset 0, so a refused Initialize still changes state.
  RecallPreset(0);
  return repeated ? HostResult::False : HostResult::Ok;
}

HostResult IPlugVST3::Terminate()
{
  inputBuses.clear();
  outputBuses.clear();
  hostParams.clear();
  // Has to be reset together with the lists. If it stayed true, the next Initialize would skip
  // registration and leave the object with no buses or host parameters.
  registered = false;
  SetHostEditSink(nullptr);
  holdsContext = false;
  active = false;
  return HostResult::Ok;
}

HostResult IPlugVST3::SetActive(bool state)
{
  // Held across both the background work and the flag change, so code that takes the same lock
  // sees neither half done.
  PluginLockGuard guard(Lock());
  if (state) {
    // Covers what changed while the instance was inactive: a state load, a preset.
    FinishBackgroundWork();
  }
  active = state;
  return HostResult::Ok;
}

// ---- buses

std::vector<IPlugVST3::Bus>* IPlugVST3::BusList(std::int32_t mediaType, std::int32_t direction)
{
  // Event buses have no list, so a null result stands for every unsupported media type or
  // direction. Callers test for it before checking the index, which gives unknown buses the same
  // answer as missing ones.
  if (mediaType != kMediaAudio) {
    return nullptr;
  }
  return direction == kDirectionInput ? &inputBuses : direction == kDirectionOutput ? &outputBuses : nullptr;
}

const std::vector<IPlugVST3::Bus>* IPlugVST3::BusList(std::int32_t mediaType, std::int32_t direction) const
{
  // Casting const away is sound here because the other overload only picks an address and changes
  // nothing; the result becomes pointer-to-const again on return.
  return const_cast<IPlugVST3*>(this)->BusList(mediaType, direction);
}

std::int32_t IPlugVST3::GetBusCount(std::int32_t mediaType, std::int32_t direction) const
{
  const auto* list = BusList(mediaType, direction);
  return list ? static_cast<std::int32_t>(list->size()) : 0;
}

HostResult IPlugVST3::GetBusInfo(std::int32_t mediaType, std::int32_t direction, std::int32_t index,
                                 HostBusInfo& info) const
{
  const auto* list = BusList(mediaType, direction);
  if (!list || index < 0 || index >= static_cast<std::int32_t>(list->size())) {
    return HostResult::False;
  }
  info = (*list)[static_cast<std::size_t>(index)].info;
  // Only the caller's copy is adjusted. The stored count stays the announced one, which
  // GetBusArrangement needs for its comparison.
  info.channelCount = LayoutChannels(mediaType, direction, index, info.channelCount);
  return HostResult::Ok;
}

HostResult IPlugVST3::ActivateBus(std::int32_t mediaType, std::int32_t direction, std::int32_t index, bool state)
{
  auto* list = BusList(mediaType, direction);
  if (!list || index < 0 || index >= static_cast<std::int32_t>(list->size())) {
    return HostResult::False;
  }
  (*list)[static_cast<std::size_t>(index)].active = state;
  return HostResult::Ok;
}

bool IPlugVST3::IsBusActive(std::int32_t direction, std::int32_t index) const
{
  const auto* list = BusList(kMediaAudio, direction);
  return list && index >= 0 && index < static_cast<std::int32_t>(list->size()) &&
         (*list)[static_cast<std::size_t>(index)].active;
}

HostResult IPlugVST3::GetBusArrangement(std::int32_t direction, std::int32_t index, std::uint64_t& arrangement) const
{
  const auto* list = BusList(kMediaAudio, direction);
  if (!list || index < 0 || index >= static_cast<std::int32_t>(list->size())) {
    return HostResult::False;
  }
  // Example: a bus registered as stereo while the layout in force gives it 1 channel has announced
  // = 2 and inForce = 1, so the mono arrangement is computed afresh instead of the stored stereo
  // one.
  const std::int32_t announced = (*list)[static_cast<std::size_t>(index)].info.channelCount;
  const std::int32_t inForce = LayoutChannels(kMediaAudio, direction, index, announced);
  // The registered arrangement while the count is the announced one, so a class with a
  // single layout reports exactly what it registered.
  arrangement = inForce == announced ? (*list)[static_cast<std::size_t>(index)].arrangement : ArrangementFor(inForce);
  return HostResult::Ok;
}

std::int32_t IPlugVST3::LayoutChannels(std::int32_t mediaType, std::int32_t direction, std::int32_t index,
                                       std::int32_t announced) const
{
  if (mediaType != kMediaAudio) {
    return announced;
  }
  // No check for an invalid direction is made here: both callers have already had BusList reject
  // it and have bounded the index, so whatever is not an output is an input.
  const ChannelLayout& layout = CurrentLayout();
  if (direction == kDirectionOutput) {
    return index == 0 ? layout.mainOut : announced;
  }
  return index == 0 ? layout.mainIn : index == 1 && HasAuxInput() ? layout.aux : announced;
}

HostResult IPlugVST3::SetBusArrangements(const std::uint64_t* inputs, std::int32_t numIns, const std::uint64_t* outputs,
                                         std::int32_t numOuts)
{
  // Runs before any test, so a refused proposal also leaves all channels disconnected until
  // SetChannelConnected marks them again. Assigning with the vector's own size clears the flags
  // without changing the channel range.
  inputConnected.assign(inputConnected.size(), false);
  outputConnected.assign(outputConnected.size(), false);

  const std::int32_t nIn = numIns >= 1 && inputs ? std::popcount(inputs[0]) : 0;
  const std::int32_t nOut = numOuts >= 1 && outputs ? std::popcount(outputs[0]) : 0;
  // A host that offers only the main input keeps the current side-chain width. With a stereo main
  // pair and a current aux count of 1, offering one stereo input and one stereo output proposes
  // {2, 2, 1}.
  const std::int32_t nAux = numIns >= 2 && inputs ? std::popcount(inputs[1]) : CurrentLayout().aux;
  // The aux count is forced to 0 for a class without a side-chain, so a surplus second input
  // arrangement cannot affect the layout; the bus count test below refuses that call anyway.
  const ChannelLayout proposed{nIn, nOut, HasAuxInput() ? nAux : 0};
  if (!AcceptsLayout(proposed)) {
    return HostResult::False;
  }
  const bool busesMatch = numIns == 1 || (HasAuxInput() && numIns == 2);
  if (!busesMatch) {
    return HostResult::False;
  }
  // While active the buffers are bound to the layout in force: only that one is taken.
  if (active && !(proposed == CurrentLayout())) {
    return HostResult::False;
  }
  SetLayout(proposed);
  return HostResult::Ok;
}

bool IPlugVST3::CanProcessSampleSize(std::int32_t symbolicSampleSize) const
{
  return symbolicSampleSize == kSampleSize32 || symbolicSampleSize == kSampleSize64;
}

std::uint32_t IPlugVST3::GetLatencySamples() const { return static_cast<std::uint32_t>(Config().latency); }

std::uint32_t IPlugVST3::GetTailSamples() const { return static_cast<std::uint32_t>(Config().tail); }

bool IPlugVST3::IsChannelConnected(std::int32_t direction, std::int32_t channel) const
{
  // An invalid direction also binds to the output flags here, but the test below returns before
  // any element is read. Keep that test ahead of the access.
  const std::vector<bool>& flags = direction == kDirectionInput ? inputConnected : outputConnected;
  if ((direction != kDirectionInput && direction != kDirectionOutput) || channel < 0 ||
      channel >= static_cast<std::int32_t>(flags.size())) {
    return false;
  }
  return flags[static_cast<std::size_t>(channel)];
}

void IPlugVST3::SetChannelConnected(std::int32_t direction, std::int32_t channel, bool connected)
{
  std::vector<bool>& flags = direction == kDirectionInput ? inputConnected : outputConnected;
  if ((direction != kDirectionInput && direction != kDirectionOutput) || channel < 0 ||
      channel >= static_cast<std::int32_t>(flags.size())) {
    return;
  }
  // std::vector<bool> packs its flags into shared words, so writing one channel also rewrites its
  // neighbours. Two threads must not touch these flags at once, even for different channels.
  flags[static_cast<std::size_t>(channel)] = connected;
}

// ---- parameters

std::int32_t IPlugVST3::GetParameterCount() const { return static_cast<std::int32_t>(hostParams.size()); }

HostResult IPlugVST3::GetParameterInfo(std::int32_t index, HostParamInfo& info) const
{
  if (index < 0 || index >= GetParameterCount()) {
    return HostResult::False;
  }
  info = hostParams[static_cast<std::size_t>(index)];
  return HostResult::Ok;
}

double IPlugVST3::GetParamNormalized(std::uint32_t id) const
{
  if (IsPluginParamId(id)) {
    return GetParam(static_cast<std::int32_t>(id))->GetNormalized();
  }
  if (id == kBypassParamId) {
    return IsBypassed() ? 1.0 : 0.0;
  }
  return 0.0;
}

HostResult IPlugVST3::SetParamNormalized(std::uint32_t id, double normalized)
{
  // Also turns away the preset and bypass identifiers, so this call cannot recall a preset or
  // switch the bypass.
  if (!IsPluginParamId(id) || !std::isfinite(normalized)) {
    return HostResult::False;
  }
  GetParam(static_cast<std::int32_t>(id))->SetFromNormalized(normalized);
  return HostResult::Ok;
}

double IPlugVST3::PlainParamToNormalized(std::uint32_t id, double plain) const
{
  return IsPluginParamId(id) ? GetParam(static_cast<std::int32_t>(id))->PlainToNormalized(plain) : plain;
}

double IPlugVST3::NormalizedParamToPlain(std::uint32_t id, double normalized) const
{
  if (IsPluginParamId(id)) {
    return GetParam(static_cast<std::int32_t>(id))->NormalizedToPlain(normalized);
  }
  if (id == kBypassParamId) {
    // NaN needs its own exit because std::fmin ignores a NaN operand and would return 1.0,
    // reporting the bypass as on.
    if (std::isnan(normalized)) {
      return 0.0;
    }
    // Splits the range into two equal halves: 0.49 gives trunc(0.98) = 0, 0.5 gives 1, and 1.0
    // gives 2, which the minimum brings back to 1.
    return std::fmin(1.0, std::trunc(2.0 * normalized));
  }
  return normalized;
}

HostResult IPlugVST3::GetParamStringByValue(std::uint32_t id, double normalized, std::u16string& text) const
{
  if (!IsPluginParamId(id)) {
    return HostResult::False;
  }
  text = WidenToUtf16(GetParam(static_cast<std::int32_t>(id))->DisplayTextForHost(normalized, true, true),
                      kHostStringChars);
  return HostResult::Ok;
}

HostResult IPlugVST3::GetParamValueByString(std::uint32_t id, std::u16string_view text, double& normalized) const
{
  if (id == kBypassParamId) {
    if (text == u"off") {
      normalized = 0.0;
      return HostResult::Ok;
    }
    if (text == u"on") {
      normalized = 1.0;
      return HostResult::Ok;
    }
    return HostResult::False;
  }
  if (id != kPresetParamId && !IsPluginParamId(id)) {
    return HostResult::False;
  }
  const std::optional<double> number = ReadFirstNumber(NarrowFromUtf16(text));
  if (!number) {
    return HostResult::False;
  }
  normalized = id == kPresetParamId ? *number : GetParam(static_cast<std::int32_t>(id))->PlainToNormalized(*number);
  return HostResult::Ok;
}

HostResult IPlugVST3::GetParamTextByPlain(std::uint32_t id, double plain, std::string& text) const
{
  if (id == kBypassParamId) {
    // The threshold matches the step in NormalizedParamToPlain, where 0.5 is also the first value
    // that counts as on. A NaN fails the comparison and reads as "off".
    text = plain >= 0.5 ? "on" : "off";
    return HostResult::Ok;
  }
  if (!IsPluginParamId(id)) {
    return HostResult::False;
  }
  const PluginParam* param = GetParam(static_cast<std::int32_t>(id));
  text = param->DisplayTextForHost(plain, false, true);
  const std::string_view units = param->UnitsForHost();
  if (!units.empty() && units != "-") {
    text += ' ';
    text += units;
  }
  return HostResult::Ok;
}

HostResult IPlugVST3::GetParamPlainByText(std::uint32_t id, std::string_view text, double& plain) const
{
  if (id == kBypassParamId) {
    double normalized = 0.0;
    // Going through the normalised parser keeps the accepted bypass words in one place. Its result
    // can serve as the plain value because both scales use 0 for off and 1 for on.
    const HostResult result = GetParamValueByString(id, WidenToUtf16(text), normalized);
    if (result == HostResult::Ok) {
      plain = normalized;
    }
    return result;
  }
  if (!IsPluginParamId(id)) {
    return HostResult::False;
  }
  const std::optional<double> number = ReadFirstNumber(text);
  if (!number) {
    return HostResult::False;
  }
  const PluginParam* param = GetParam(static_cast<std::int32_t>(id));
  // Text beyond the range is accepted and pulled to the nearer end: with a range of 0 to 10, "25"
  // yields 10 and still returns Ok.
  plain = std::clamp(*number, param->min, param->max);
  return HostResult::Ok;
}

// ---- saved state

HostResult IPlugVST3::WriteState(ByteStream& stream)
{
  // A snapshot under the lock; the host's stream is written without it, so a slow
  // stream never holds up a block.
  StateChunk values;
  // Declared outside the locked block so both outlive the guard. Values and flag are copied under
  // one lock, so the saved pair belongs to the same moment.
  bool bypassed = false;
  {
    PluginLockGuard guard(Lock());
    if (!SerializeParams(values)) {
      return HostResult::False;
    }
    bypassed = IsBypassed();
  }
  return WriteSavedState(stream, values, bypassed) ? HostResult::Ok : HostResult::False;
}

HostResult IPlugVST3::ReadState(ByteStream& stream)
{
  if (NParams() <= 0) {
    return HostResult::False;
  }
  // The whole blob is read first, without the lock; the lock is taken only to apply it.
  IncomingState incoming;
  if (!ReadSavedState(stream, NParams(), incoming)) {
    return HostResult::False;  // e.g. a second setState on a stream already read to its end
  }
  PluginLockGuard guard(Lock());
  // Values whose bytes are missing keep the current ones.
  StateChunk chunk;
  // The chunk starts as a full copy of the current values and the incoming bytes are laid over its
  // front. With three parameters and 16 bytes of values read, the first two are replaced and the
  // third is written back unchanged.
  SerializeParams(chunk);
  std::memcpy(chunk.Data(), incoming.values.data(), incoming.values.size());
  UnserializeParams(chunk, 0);
  // Tested only after the values are applied, because a blob that ends before its flag still
  // counts for the values it holds. Testing earlier would throw those away.
  if (!incoming.flagRead) {
    return HostResult::False;
  }
  SetBypassed(incoming.bypassed);
  SyncEditorFromAllParameters();
  return HostResult::Ok;
}

HostResult IPlugVST3::ReadWholeState(ByteStream& stream)
{
  IncomingState incoming;
  // All refusals happen here, before the lock and before anything is modified, which is what makes
  // the call all or nothing. The order matters too: without parameters the stream is not touched,
  // and the complete flag is read only after ReadSavedState succeeds.
  if (NParams() <= 0 || !ReadSavedState(stream, NParams(), incoming) || !incoming.complete) {
    return HostResult::False;
  }
  StateChunk chunk;
  PluginLockGuard guard(Lock());
  SerializeParams(chunk);
  std::memcpy(chunk.Data(), incoming.values.data(), incoming.values.size());
  UnserializeParams(chunk, 0);
  SetBypassed(incoming.bypassed);
  SyncEditorFromAllParameters();
  return HostResult::Ok;
}

// ---- units and program lists

HostResult IPlugVST3::GetUnitInfo(std::int32_t index, HostUnitInfo& info) const
{
  if (index != 0) {
    return HostResult::False;
  }
  info.id = kRootUnitId;
  info.parentUnitId = kNoParentUnitId;
  info.name = u"Root Unit";
  info.programListId = kNoProgramListId;
  return HostResult::Ok;
}

HostResult IPlugVST3::GetProgramListInfo(std::int32_t listIndex, HostProgramListInfo& info) const
{
  if (listIndex != 0 || NPresets() == 0) {
    return HostResult::False;
  }
  // The list shares its identifier with the preset parameter, and GetProgramName accepts only this
  // value, so the two must change together.
  info.id = static_cast<std::int32_t>(kPresetParamId);
  info.name = u"Factory Presets";
  info.programCount = NPresets();
  return HostResult::Ok;
}

HostResult IPlugVST3::GetProgramName(std::int32_t listId, std::int32_t index, std::u16string& name) const
{
  if (listId != static_cast<std::int32_t>(kPresetParamId)) {
    return HostResult::False;
  }
  const PresetSlot* slot = GetPresetSlot(index);
  // An index without a slot gives an empty name and Ok, so callers cannot use the result to find
  // the end of the list; programCount gives that.
  name = slot ? WidenToUtf16(slot->name, kHostStringChars) : std::u16string();
  return HostResult::Ok;
}

}  // namespace Vexa
