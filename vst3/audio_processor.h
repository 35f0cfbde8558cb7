#pragma once

// The audio processor and everything one process call carries: setup, bus buffers,
// parameter change queues, events, the transport context and speaker arrangements.

#include "vst3/base.h"

#include <cstddef>

namespace Vexa::vst3 {

/// Speaker bits of a SpeakerArrangement.
namespace Speakers {
inline constexpr Speaker kSpeakerL = 1ull << 0;
inline constexpr Speaker kSpeakerR = 1ull << 1;
inline constexpr Speaker kSpeakerC = 1ull << 2;
inline constexpr Speaker kSpeakerLfe = 1ull << 3;
inline constexpr Speaker kSpeakerLs = 1ull << 4;
inline constexpr Speaker kSpeakerRs = 1ull << 5;
inline constexpr Speaker kSpeakerM = 1ull << 19;
}  // namespace Speakers

/// Common arrangements. The channel count of any arrangement is its number of set bits.
namespace SpeakerArr {
inline constexpr SpeakerArrangement kEmpty = 0;
inline constexpr SpeakerArrangement kMono = Speakers::kSpeakerM;  // 0x80000
inline constexpr SpeakerArrangement kStereo = Speakers::kSpeakerL | Speakers::kSpeakerR;
}  // namespace SpeakerArr

enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };

inline constexpr uint32 kNoTail = 0;
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

/// Processing configuration, given while the component is inactive.
struct ProcessSetup
{
  int32 processMode;         // ProcessModes
  int32 symbolicSampleSize;  // SymbolicSampleSizes
  int32 maxSamplesPerBlock;  // upper bound of ProcessData::numSamples
  SampleRate sampleRate;     // Hz
};
static_assert(sizeof(ProcessSetup) == 24);
static_assert(offsetof(ProcessSetup, symbolicSampleSize) == 4);
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8);
static_assert(offsetof(ProcessSetup, sampleRate) == 16);

/// The channels of one bus for one call. Which union member is live follows
/// ProcessData::symbolicSampleSize. The pointer array exists even for an inactive bus,
/// whose sample pointers may be null; numChannels may be 0 in a parameter flush.
struct AudioBusBuffers
{
  int32 numChannels;
  uint64 silenceFlags;  // bit c set: channel c is silent
  union
  {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};
static_assert(sizeof(AudioBusBuffers) == 24);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8);
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(offsetof(AudioBusBuffers, channelBuffers64) == 16);

struct Chord
{
  uint8 keyNote;
  uint8 rootNote;
  int16 chordMask;
};
static_assert(sizeof(Chord) == 4);

struct FrameRate
{
  uint32 framesPerSecond;
  uint32 flags;
};
static_assert(sizeof(FrameRate) == 8);

/// Transport state for one block. Optional: processData.processContext may be null.
struct ProcessContext
{
  uint32 state;  // validity and transport bits
  double sampleRate;
  TSamples projectTimeSamples;
  int64 systemTime;
  TSamples continousTimeSamples;
  TQuarterNotes projectTimeMusic;
  TQuarterNotes barPositionMusic;
  TQuarterNotes cycleStartMusic;
  TQuarterNotes cycleEndMusic;
  double tempo;
  int32 timeSigNumerator;
  int32 timeSigDenominator;
  Chord chord;
  int32 smpteOffsetSubframes;
  FrameRate frameRate;
  int32 samplesToNextClock;
};
static_assert(sizeof(ProcessContext) == 112);
static_assert(offsetof(ProcessContext, sampleRate) == 8);
static_assert(offsetof(ProcessContext, projectTimeSamples) == 16);
static_assert(offsetof(ProcessContext, systemTime) == 24);
static_assert(offsetof(ProcessContext, continousTimeSamples) == 32);
static_assert(offsetof(ProcessContext, projectTimeMusic) == 40);
static_assert(offsetof(ProcessContext, cycleEndMusic) == 64);
static_assert(offsetof(ProcessContext, tempo) == 72);
static_assert(offsetof(ProcessContext, timeSigNumerator) == 80);
static_assert(offsetof(ProcessContext, timeSigDenominator) == 84);
static_assert(offsetof(ProcessContext, chord) == 88);
static_assert(offsetof(ProcessContext, smpteOffsetSubframes) == 92);
static_assert(offsetof(ProcessContext, frameRate) == 96);
static_assert(offsetof(ProcessContext, samplesToNextClock) == 104);

/// One event of an event list. The 24-byte payload's layout depends on `type`; it is
/// kept opaque here because nothing of ours reads events.
struct Event
{
  int32 busIndex;
  int32 sampleOffset;  // frames from the block start
  TQuarterNotes ppqPosition;
  uint16 flags;
  uint16 type;
  alignas(8) uint8 payload[24];
};
static_assert(sizeof(Event) == 48 && alignof(Event) == 8);
static_assert(offsetof(Event, sampleOffset) == 4);
static_assert(offsetof(Event, ppqPosition) == 8);
static_assert(offsetof(Event, flags) == 16);
static_assert(offsetof(Event, type) == 18);
static_assert(offsetof(Event, payload) == 24);

/// The changes of one parameter during one block, points in increasing sample offset.
struct IParamValueQueue : FUnknown
{
  static constexpr TUID iid = make_tuid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

  /// [audio thread]
  virtual ParamID ABI_CALL getParameterId() = 0;
  /// [audio thread]
  virtual int32 ABI_CALL getPointCount() = 0;
  /// Point `index`: offset in frames from the block start and normalised value;
  /// kResultFalse / kInvalidArgument for an index out of range. [audio thread]
  virtual tresult ABI_CALL getPoint(int32 index, int32* sampleOffset, ParamValue* value) = 0;
  /// Appends (or replaces at the same offset) a point; `*index` receives its index. [audio thread]
  virtual tresult ABI_CALL addPoint(int32 sampleOffset, ParamValue value, int32* index) = 0;
};
static_assert(sizeof(IParamValueQueue) == sizeof(void*));

/// All parameter queues of one block, one queue per parameter.
struct IParameterChanges : FUnknown
{
  static constexpr TUID iid = make_tuid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

  /// [audio thread]
  virtual int32 ABI_CALL getParameterCount() = 0;
  /// Queue `index`, or null out of range; owned by the list, valid for the call. [audio thread]
  virtual IParamValueQueue* ABI_CALL getParameterData(int32 index) = 0;
  /// The queue of parameter `*id`, created when missing; `*index` receives its index.
  /// Null when the list is full. [audio thread]
  virtual IParamValueQueue* ABI_CALL addParameterData(const ParamID* id, int32* index) = 0;
};
static_assert(sizeof(IParameterChanges) == sizeof(void*));

/// Events of one block.
struct IEventList : FUnknown
{
  static constexpr TUID iid = make_tuid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);

  /// [audio thread]
  virtual int32 ABI_CALL getEventCount() = 0;
  /// Copies event `index` into `*e`. [audio thread]
  virtual tresult ABI_CALL getEvent(int32 index, Event* e) = 0;
  /// Appends a copy of `*e`. [audio thread]
  virtual tresult ABI_CALL addEvent(Event* e) = 0;
};
static_assert(sizeof(IEventList) == sizeof(void*));

/// Everything one process call carries. Input and output buffers may alias.
struct ProcessData
{
  int32 processMode;         // ProcessModes
  int32 symbolicSampleSize;  // SymbolicSampleSizes: which AudioBusBuffers member is live
  int32 numSamples;          // frames in this call; 0 for a parameter flush
  int32 numInputs;           // entries of `inputs`
  int32 numOutputs;          // entries of `outputs`
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;         // may be null
  IEventList* outputEvents;        // may be null
  ProcessContext* processContext;  // may be null
};
static_assert(sizeof(ProcessData) == 80);
static_assert(offsetof(ProcessData, numSamples) == 8);
static_assert(offsetof(ProcessData, numInputs) == 12);
static_assert(offsetof(ProcessData, numOutputs) == 16);
static_assert(offsetof(ProcessData, inputs) == 24);
static_assert(offsetof(ProcessData, outputs) == 32);
static_assert(offsetof(ProcessData, inputParameterChanges) == 40);
static_assert(offsetof(ProcessData, outputParameterChanges) == 48);
static_assert(offsetof(ProcessData, inputEvents) == 56);
static_assert(offsetof(ProcessData, outputEvents) == 64);
static_assert(offsetof(ProcessData, processContext) == 72);

/// The signal-processing side of a component.
struct IAudioProcessor : FUnknown
{
  static constexpr TUID iid = make_tuid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

  /// Proposes one arrangement per bus; kResultTrue when taken as is, kResultFalse when the
  /// processor keeps (or adapts) its own, which the host reads back. [main thread]
  virtual tresult ABI_CALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                              int32 numOuts) = 0;
  /// The current arrangement of one bus. [main thread]
  virtual tresult ABI_CALL getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement* arr) = 0;
  /// kResultTrue when the SymbolicSampleSizes value is supported. [main thread]
  virtual tresult ABI_CALL canProcessSampleSize(int32 symbolicSampleSize) = 0;
  /// Latency in frames. [main thread]
  virtual uint32 ABI_CALL getLatencySamples() = 0;
  /// Called while inactive; the setup holds until the next call. [main thread]
  virtual tresult ABI_CALL setupProcessing(ProcessSetup* setup) = 0;
  /// Process calls start (1) or stop (0). [main or audio thread]
  virtual tresult ABI_CALL setProcessing(TBool state) = 0;
  /// Processes one block: reads the parameter queues, then the audio. [audio thread]
  virtual tresult ABI_CALL process(ProcessData* data) = 0;
  /// Tail in frames; kNoTail or kInfiniteTail. [main thread]
  virtual uint32 ABI_CALL getTailSamples() = 0;
};
static_assert(sizeof(IAudioProcessor) == sizeof(void*));

}  // namespace Vexa::vst3
