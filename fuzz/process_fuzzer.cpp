// Sequences of processing calls as a careless or hostile host makes them: setupProcessing
// with odd rates, block sizes, modes and sample sizes; process with frame counts of 0, 1,
// odd, the maximum and beyond it, in the set-up sample size or the other one; parameter
// queues with any identifier, point count, offset and value (NaN, infinities, negative,
// above 1), bypass toggles and program changes, queues that fail to answer; missing
// buses, null channel arrays and null sample pointers; bus activation (the side-chain's
// too), setBusArrangements with any speaker sets, also while active; setActive and
// setProcessing toggles. Built once per class of the module (VEXA_FUZZ_CLASS).
//
// Input: a program of steps, each a byte choosing the step and the bytes it reads.
// Properties: no crash or memory error (also no read or write past a buffer the host
// handed over); every process call whose input is finite leaves finite samples in every
// output buffer; getParamNormalized stays in [0, 1] throughout; every audio bus reports as
// many channels as its arrangement has speakers.

#include "bundle_instance.h"
#include "framework/host_types.h"
#include "fuzz_input.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace vst3 = Vexa::vst3;
using Vexa::fuzz::FuzzInput;

namespace {

// VEXA_FUZZ_TRACE=1 prints every step, for reading a saved input.
const bool trace = std::getenv("VEXA_FUZZ_TRACE") != nullptr;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A queue a host made up: any identifier, any points, and a way to fail.
class FuzzQueue final : public vst3::IParamValueQueue
{
public:
  vst3::ParamID id = 0;
  std::vector<std::pair<vst3::int32, double>> points;
  vst3::int32 reportedCount = 0;  // may differ from points.size()
  bool failReads = false;

  vst3::tresult ABI_CALL queryInterface(const char*, void** obj) override
  {
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  vst3::uint32 ABI_CALL addRef() override { return 1; }
  vst3::uint32 ABI_CALL release() override { return 1; }
  vst3::ParamID ABI_CALL getParameterId() override { return id; }
  vst3::int32 ABI_CALL getPointCount() override { return reportedCount; }
  vst3::tresult ABI_CALL getPoint(vst3::int32 index, vst3::int32* offset, vst3::ParamValue* value) override
  {
    if (failReads || index < 0 || index >= static_cast<vst3::int32>(points.size()) || !offset || !value) {
      return vst3::kInvalidArgument;
    }
    *offset = points[static_cast<std::size_t>(index)].first;
    *value = points[static_cast<std::size_t>(index)].second;
    return vst3::kResultOk;
  }
  vst3::tresult ABI_CALL addPoint(vst3::int32, vst3::ParamValue, vst3::int32*) override { return vst3::kResultFalse; }
};

class FuzzChanges final : public vst3::IParameterChanges
{
public:
  std::vector<FuzzQueue> queues;
  std::vector<bool> nullQueue;  // getParameterData answers null for these

  vst3::tresult ABI_CALL queryInterface(const char*, void** obj) override
  {
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  vst3::uint32 ABI_CALL addRef() override { return 1; }
  vst3::uint32 ABI_CALL release() override { return 1; }
  vst3::int32 ABI_CALL getParameterCount() override { return static_cast<vst3::int32>(queues.size()); }
  vst3::IParamValueQueue* ABI_CALL getParameterData(vst3::int32 index) override
  {
    if (index < 0 || index >= static_cast<vst3::int32>(queues.size()) || nullQueue[static_cast<std::size_t>(index)]) {
      return nullptr;
    }
    return &queues[static_cast<std::size_t>(index)];
  }
  vst3::IParamValueQueue* ABI_CALL addParameterData(const vst3::ParamID*, vst3::int32*) override { return nullptr; }
};

double PickValue(FuzzInput& in)
{
  static const double values[] = {0.0, 1.0,   0.5,    0.5000001, 0.25, 0.75,  -0.0,   -1.0,
                                  1.5, 1e300, -1e300, kNaN,      kInf, -kInf, 1e-310, 0.4999999};
  const std::uint8_t how = in.Byte();
  if (how < 200) {
    return values[how % std::size(values)];
  }
  return how < 230 ? in.Byte() / 255.0 : in.RawDouble();
}

vst3::ParamID PickId(FuzzInput& in)
{
  const std::uint8_t how = in.Byte();
  if (how < 160) {
    return how % 11;
  }
  if (how < 190) {
    return Vexa::kBypassParamId;
  }
  if (how < 220) {
    return Vexa::kPresetParamId;
  }
  static const vst3::ParamID odd[] = {11, 12, 0xffffffffu, 0x80000000u, Vexa::kBypassParamId + 1};
  return how < 240 ? odd[how % std::size(odd)] : in.U32();
}

void FillChanges(FuzzInput& in, FuzzChanges& changes)
{
  const int count = in.Byte() % 6;
  changes.queues.resize(static_cast<std::size_t>(count));
  changes.nullQueue.assign(static_cast<std::size_t>(count), false);
  for (int q = 0; q < count; ++q) {
    FuzzQueue& queue = changes.queues[static_cast<std::size_t>(q)];
    queue.id = PickId(in);
    const std::uint8_t shape = in.Byte();
    const int points = shape % 4;
    queue.points.clear();
    for (int p = 0; p < points; ++p) {
      static const vst3::int32 offsets[] = {0, 1, 63, 511, -1, 100000, std::numeric_limits<vst3::int32>::min()};
      queue.points.emplace_back(in.Pick(offsets), PickValue(in));
    }
    queue.reportedCount = (shape & 0x10) ? static_cast<vst3::int32>(in.Byte() % 5) - 1 : points;
    queue.failReads = (shape & 0x20) != 0;
    changes.nullQueue[static_cast<std::size_t>(q)] = (shape & 0xc0) == 0xc0;
  }
}

// The host's side of one process call: buses, channel arrays and samples.
struct HostBuffers
{
  std::vector<std::vector<double>> samples64;
  std::vector<std::vector<float>> samples32;
  std::vector<std::vector<double*>> pointers64;
  std::vector<std::vector<float*>> pointers32;
  std::vector<vst3::AudioBusBuffers> buses;
};

// Buses of one direction: count, channels per bus and what is missing, from the input.
void MakeBuses(FuzzInput& in, HostBuffers& h, std::int32_t frames, bool is32, bool isInput, double gain,
               bool* inputFinite)
{
  const int busCount = in.Byte() % 3;
  h.buses.assign(static_cast<std::size_t>(busCount), vst3::AudioBusBuffers{});
  for (int b = 0; b < busCount; ++b) {
    const std::uint8_t shape = in.Byte();
    static const vst3::int32 channelCounts[] = {1, 1, 1, 0, 2, -1};
    const vst3::int32 channels = channelCounts[shape % std::size(channelCounts)];
    vst3::AudioBusBuffers& bus = h.buses[static_cast<std::size_t>(b)];
    bus.numChannels = channels;
    bus.silenceFlags = 0;
    const std::size_t n = static_cast<std::size_t>(std::max(channels, 0));
    h.pointers64.emplace_back(n, nullptr);
    h.pointers32.emplace_back(n, nullptr);
    for (std::size_t c = 0; c < n; ++c) {
      if ((shape & 0x40) && c == 0) {
        continue;  // a null sample pointer
      }
      if (is32) {
        h.samples32.emplace_back(static_cast<std::size_t>(frames), 0.0f);
        std::vector<float>& s = h.samples32.back();
        for (std::int32_t i = 0; isInput && i < frames; ++i) {
          s[static_cast<std::size_t>(i)] = static_cast<float>(gain * std::sin(0.031 * i));
        }
        h.pointers32.back()[c] = s.data();
      } else {
        h.samples64.emplace_back(static_cast<std::size_t>(frames), 0.0);
        std::vector<double>& s = h.samples64.back();
        for (std::int32_t i = 0; isInput && i < frames; ++i) {
          s[static_cast<std::size_t>(i)] = gain * std::sin(0.031 * i);
        }
        h.pointers64.back()[c] = s.data();
      }
    }
    if (!(shape & 0x80)) {  // else no channel array at all
      if (is32) {
        bus.channelBuffers32 = h.pointers32.back().data();
      } else {
        bus.channelBuffers64 = h.pointers64.back().data();
      }
    }
  }
  if (isInput && !std::isfinite(gain)) {
    *inputFinite = false;
  }
  if (isInput && is32 && !std::isfinite(static_cast<float>(gain))) {
    *inputFinite = false;
  }
}

// One bad sample in an input buffer, now and then.
void Spoil(FuzzInput& in, HostBuffers& h, bool* inputFinite)
{
  const std::uint8_t how = in.Byte();
  if (how < 224) {
    return;
  }
  static const double bad[] = {kNaN, kInf, -kInf, 1e200, -1e300};
  const double v = bad[how % std::size(bad)];
  if (!h.samples64.empty() && !h.samples64[0].empty()) {
    h.samples64[0][h.samples64[0].size() / 2] = v;
    *inputFinite = *inputFinite && std::isfinite(v);
  }
  if (!h.samples32.empty() && !h.samples32[0].empty()) {
    h.samples32[0][h.samples32[0].size() / 2] = static_cast<float>(v);
    *inputFinite = *inputFinite && std::isfinite(static_cast<float>(v));
  }
}

struct Sequence
{
  std::int32_t maxBlock = 512;
  std::int32_t sampleSize = vst3::kSample64;
};

void Setup(FuzzInput& in, Vexa::fuzz::BundleInstance& b, Sequence& seq)
{
  static const double rates[] = {44100,  48000, 96000,        1, 2,      7,    22050, 11025.5, 192000,
                                 384000, 1e6,   2147483647.0, 0, -44100, kNaN, kInf,  0.5,     2147483648.0};
  static const vst3::int32 blocks[] = {512,  1, 2,  3,    7,     64,    127,     1000,
                                       4096, 0, -1, 8192, 65536, 65537, 1 << 20, 2147483647};
  static const vst3::int32 sizes[] = {vst3::kSample64, vst3::kSample32, vst3::kSample32, 2, -1};
  static const vst3::int32 modes[] = {vst3::kRealtime, vst3::kPrefetch, vst3::kOffline, 7};
  vst3::ProcessSetup setup{};
  setup.processMode = in.Pick(modes);
  setup.symbolicSampleSize = in.Pick(sizes);
  const std::uint8_t block = in.Byte();
  setup.maxSamplesPerBlock = block < 240 ? blocks[block % std::size(blocks)] : in.U16() % 9000;
  const std::uint8_t rate = in.Byte();
  setup.sampleRate = rate < 240 ? rates[rate % std::size(rates)] : in.RawDouble();
  const vst3::tresult r = b.SetupProcessing(setup);
  if (trace) {
    std::fprintf(stderr, "setupProcessing mode %d size %d max %d rate %.17g -> %d\n", setup.processMode,
                 setup.symbolicSampleSize, setup.maxSamplesPerBlock, setup.sampleRate, r);
  }
  if (r == vst3::kResultOk) {
    seq.maxBlock = setup.maxSamplesPerBlock;
    seq.sampleSize = setup.symbolicSampleSize;
  }
}

// setBusArrangements with a made-up proposal: mono, stereo, none, three speakers or any set,
// for up to three inputs and two outputs.
void Arrange(FuzzInput& in, Vexa::fuzz::BundleInstance& b)
{
  static const vst3::SpeakerArrangement sets[] = {Vexa::kSpeakerArrMono, Vexa::kSpeakerArrStereo, 0, 0x7, 1, 0x3f};
  std::vector<vst3::SpeakerArrangement> ins(static_cast<std::size_t>(in.Byte() % 4));
  std::vector<vst3::SpeakerArrangement> outs(static_cast<std::size_t>(in.Byte() % 3));
  for (auto* list : {&ins, &outs}) {
    for (auto& speakers : *list) {
      const std::uint8_t how = in.Byte();
      speakers = how < 240 ? sets[how % std::size(sets)] : (std::uint64_t(in.U32()) << 32 | in.U32());
    }
  }
  const vst3::tresult r =
      b.SetBusArrangements(ins.empty() ? nullptr : ins.data(), static_cast<vst3::int32>(ins.size()),
                           outs.empty() ? nullptr : outs.data(), static_cast<vst3::int32>(outs.size()));
  if (trace) {
    std::fprintf(stderr, "setBusArrangements %zu in, %zu out -> %d\n", ins.size(), outs.size(), r);
  }
  for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput}) {
    for (vst3::int32 i = 0; i < b.Component()->getBusCount(vst3::kAudio, dir); ++i) {
      vst3::BusInfo info{};
      vst3::SpeakerArrangement speakers = 0;
      VEXA_FUZZ_CHECK(b.Component()->getBusInfo(vst3::kAudio, dir, i, &info) == vst3::kResultOk);
      VEXA_FUZZ_CHECK(b.Processor()->getBusArrangement(dir, i, &speakers) == vst3::kResultOk);
      VEXA_FUZZ_CHECK(std::popcount(speakers) == info.channelCount);
    }
  }
}

void Process(FuzzInput& in, Vexa::fuzz::BundleInstance& b, const Sequence& seq)
{
  // Counts around the announced block size; the host's buffers hold at most 20000 frames.
  const std::int64_t m = std::max(seq.maxBlock, 0);
  const std::int64_t frameChoices[] = {0, 1, m, m - 1, m + 1, 2 * m + 3, 17, 3 * m + 1};
  const std::uint8_t f = in.Byte();
  const std::int64_t wanted = f < 240 ? frameChoices[f % std::size(frameChoices)] : in.U16() % 5000;
  const auto frames = static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted, 0, 20000));
  const std::uint8_t s = in.Byte();
  const vst3::int32 sampleSize = s < 200 ? seq.sampleSize : (s & 1 ? vst3::kSample32 : vst3::kSample64);
  const bool is32 = sampleSize == vst3::kSample32;
  static const double gains[] = {0.5, 1.0, 0.0, 1e-3, 1e-6, 4.0, 100.0, 1e-30, 1e30};
  const double gain = in.Pick(gains);

  bool inputFinite = true;
  HostBuffers ins, outs;
  MakeBuses(in, ins, frames, is32, true, gain, &inputFinite);
  MakeBuses(in, outs, frames, is32, false, gain, &inputFinite);
  Spoil(in, ins, &inputFinite);
  FuzzChanges changes;
  FillChanges(in, changes);

  vst3::ProcessData data{};
  data.processMode = vst3::kRealtime;
  data.symbolicSampleSize = sampleSize;
  data.numSamples = (in.Byte() & 0xf0) == 0xf0 ? -static_cast<vst3::int32>(frames) : frames;
  data.numInputs = static_cast<vst3::int32>(ins.buses.size());
  data.numOutputs = static_cast<vst3::int32>(outs.buses.size());
  data.inputs = ins.buses.empty() ? nullptr : ins.buses.data();
  data.outputs = outs.buses.empty() ? nullptr : outs.buses.data();
  data.inputParameterChanges = (in.Byte() & 7) == 7 ? nullptr : &changes;
  if (trace) {
    std::fprintf(stderr, "process size %d frames %d gain %g inputs %d outputs %d finite %d\n", sampleSize,
                 data.numSamples, gain, data.numInputs, data.numOutputs, inputFinite);
    for (std::size_t q = 0; data.inputParameterChanges && q < changes.queues.size(); ++q) {
      const FuzzQueue& queue = changes.queues[q];
      std::fprintf(stderr, "  queue id %u count %d fail %d null %d:", queue.id, queue.reportedCount, queue.failReads,
                   static_cast<int>(changes.nullQueue[q]));
      for (const auto& point : queue.points) {
        std::fprintf(stderr, " (%d, %.17g)", point.first, point.second);
      }
      std::fprintf(stderr, "\n");
    }
  }
  VEXA_FUZZ_CHECK(b.Processor()->process(&data) == vst3::kResultOk);

  if (inputFinite) {
    for (const auto& samples : outs.samples64) {
      VEXA_FUZZ_CHECK(std::all_of(samples.begin(), samples.end(), [](double v) { return std::isfinite(v); }));
    }
    for (const auto& samples : outs.samples32) {
      VEXA_FUZZ_CHECK(std::all_of(samples.begin(), samples.end(), [](float v) { return std::isfinite(v); }));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzInput in(data, size);
  Vexa::fuzz::BundleInstance& b = Vexa::fuzz::BundleInstance::Get();
  b.Reset();
  Sequence seq;
  for (int step = 0; step < 24 && !in.Empty(); ++step) {
    switch (in.Byte() % 8) {
      case 0: Setup(in, b, seq); break;
      case 1:
        b.Component()->activateBus(vst3::kAudio, in.Bool() ? vst3::kOutput : vst3::kInput, in.Byte() % 2, in.Bool());
        break;
      case 2: b.SetActive(in.Bool(), in.Bool()); break;
      case 3: Arrange(in, b); break;
      default: Process(in, b, seq); break;
    }
    for (vst3::ParamID id = 0; id < 11; ++id) {
      const double v = b.Controller()->getParamNormalized(id);
      VEXA_FUZZ_CHECK(v >= 0.0 && v <= 1.0);
    }
  }
  return 0;
}
