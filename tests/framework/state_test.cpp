// The saved state: 92 bytes written by WriteState and read by ReadState.
#include "framework/byte_stream.h"
#include "framework/iplug_vst3.h"
#include "framework/saved_state.h"

#include "tests/framework/fake_plug.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace Vexa;
using test::FakePlug;
using test::RecordingEditor;
using Values = std::array<double, kNumParameters>;

// Preset 0 after clamping: what an initialised instance holds.
constexpr Values kPreset0 = {10, 10, 10, 0, 2, 0, 0, 0.01, -60, 0, 1};
// Inside every range and different from preset 0 everywhere.
constexpr Values kOther = {33.3, 1.5, 87.25, -12.5, 4.75, -3.125, 0.25, 0.125, -30.5, 6.0625, 0.75};

// Builds the expected bytes by hand, apart from the code under test: eleven doubles in parameter
// order, then the bypass flag as a 32-bit integer, 11 * 8 + 4 = 92 bytes.
std::vector<std::uint8_t> Blob(const Values& values, std::int32_t bypass)
{
  std::vector<std::uint8_t> bytes;
  for (double v : values) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) {
      // Shifting picks the low byte first whatever the byte order of the machine. For 1.0, whose
      // bits are 0x3FF0000000000000, this pushes six zero bytes, then 0xF0 and 0x3F.
      bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
  }
  for (int i = 0; i < 4; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(bypass) >> (8 * i)));
  }
  return bytes;
}

Values ValuesOf(const FakePlug& plug)
{
  Values v{};
  for (std::int32_t i = 0; i < kNumParameters; ++i) {
    v[i] = plug.Value(i);
  }
  return v;
}

std::vector<std::uint8_t> WrittenState(FakePlug& plug)
{
  MemoryByteStream out;
  // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
  // function that returns one. After a failed write the bytes taken so far are still returned.
  EXPECT_EQ(plug.WriteState(out), HostResult::Ok);
  return out.Bytes();
}

// Delivers at most `chunk` bytes per read, like a host stream over a pipe.
class TrickleStream final : public ByteStream
{
public:
  TrickleStream(std::vector<std::uint8_t> bytes, std::int32_t chunk) : inner(std::move(bytes)), most(chunk) {}
  bool read(void* buffer, std::int32_t size, std::int32_t* done) override
  {
    // Cutting the request is not a failure: a request for 8 bytes with a chunk of 5 succeeds with
    // `*done` at 5, and the caller has to ask again for the other 3.
    return inner.read(buffer, std::min(size, most), done);
  }
  bool write(const void*, std::int32_t, std::int32_t* done) override
  {
    *done = 0;
    return false;
  }

private:
  MemoryByteStream inner;
  std::int32_t most;
};

// Delivers its bytes, then reports failure for every further read.
class FailAtEndStream final : public ByteStream
{
public:
  explicit FailAtEndStream(std::vector<std::uint8_t> bytes) : inner(std::move(bytes)) {}
  bool read(void* buffer, std::int32_t size, std::int32_t* done) override
  {
    inner.read(buffer, size, done);
    // The answer depends only on whether bytes came, so the result of the inner read is dropped. A
    // partly filled read still succeeds; the first one that finds nothing left fails, where a
    // plain MemoryByteStream reports success with no bytes.
    return *done > 0;
  }
  bool write(const void*, std::int32_t, std::int32_t* done) override
  {
    *done = 0;
    return false;
  }

private:
  MemoryByteStream inner;
};

// Takes at most `perCall` bytes per write and `budget` bytes in all; a write beyond the
// budget takes what is left and answers `answerWhenFull` (a refusal when false). With
// `refuseAll` every write answers false, however many bytes it took.
class TakingStream final : public ByteStream
{
public:
  TakingStream(std::int32_t perCall, std::int32_t budget, bool answerWhenFull, bool refuseAll)
    : perCall(perCall),
      budget(budget),
      answerWhenFull(answerWhenFull),
      refuseAll(refuseAll)
  {}
  bool read(void*, std::int32_t, std::int32_t* done) override
  {
    *done = 0;
    return false;
  }
  bool write(const void* buffer, std::int32_t size, std::int32_t* done) override
  {
    // The smallest of the three limits wins. With a budget of 90 and 88 bytes already taken, a
    // 4-byte write takes 2. Since n is never more than what is left, `taken` cannot outgrow the
    // budget and the difference stays at zero or above.
    const std::int32_t n = std::min({size, perCall, budget - static_cast<std::int32_t>(taken.size())});
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    taken.insert(taken.end(), p, p + n);
    *done = n;
    // A write cut short by `perCall` gets the same answer as one cut short by the budget, so a
    // case that expects short writes to be continued must set `answerWhenFull`.
    return !refuseAll && (n == size || answerWhenFull);
  }
  std::vector<std::uint8_t> taken;

private:
  std::int32_t perCall;
  std::int32_t budget;
  bool answerWhenFull;
  bool refuseAll;
};

// Gives each test a plug that holds preset 0 with bypass off. The list of changed parameters is
// emptied after Initialize, so that what a test finds in it comes from the test's own calls.
class SavedState : public ::testing::Test
{
protected:
  SavedState()
  {
    plug.Initialize(true);
    plug.changed.clear();
  }
  FakePlug plug;
};

TEST(StateChunk, StoresLittleEndianDoublesAndRefusesShortReads)
{
  StateChunk chunk;
  chunk.AppendDouble(1.0);  // 0x3FF0000000000000
  ASSERT_EQ(chunk.Size(), 8);
  EXPECT_EQ(chunk.Data()[7], 0x3F);
  EXPECT_EQ(chunk.Data()[6], 0xF0);
  EXPECT_EQ(chunk.Data()[0], 0x00);
  double v = -1;
  EXPECT_EQ(chunk.ReadDouble(&v, 0), 8);
  EXPECT_EQ(v, 1.0);
  // -1 marks the variable as untouched. Offset 1 leaves only 7 of the 8 bytes needed and offset -1
  // lies before the data; both must answer -1 and write nothing. A successful read answers the
  // offset just after the value, 8 above.
  v = -1;
  EXPECT_EQ(chunk.ReadDouble(&v, 1), -1);
  EXPECT_EQ(chunk.ReadDouble(&v, -1), -1);
  EXPECT_EQ(v, -1);
}

TEST_F(SavedState, AfterInitializeHoldsPresetZeroAndBypassOff) { EXPECT_EQ(WrittenState(plug), Blob(kPreset0, 0)); }

TEST_F(SavedState, RoundTripBetweenTwoInstancesIsExact)
{
  MemoryByteStream blob(Blob(kOther, 1));
  ASSERT_EQ(plug.ReadState(blob), HostResult::Ok);
  const auto written = WrittenState(plug);
  ASSERT_EQ(written.size(), 92u);

  FakePlug other;
  other.Initialize(true);
  std::vector<std::pair<std::int32_t, double>> editorCalls;
  other.AttachEditor(std::make_unique<RecordingEditor>(&editorCalls));
  // Emptied after the editor is attached, so that calls made while attaching are not counted among
  // the eleven expected from ReadState.
  editorCalls.clear();
  other.changed.clear();

  MemoryByteStream in(written);
  ASSERT_EQ(other.ReadState(in), HostResult::Ok);
  EXPECT_EQ(ValuesOf(other), kOther);
  EXPECT_TRUE(other.IsBypassed());
  // Comparing the whole list checks that each parameter is reported exactly once and in index
  // order. The editor's calls follow the same order, which is why kDryWet can serve as an index
  // into them below.
  EXPECT_EQ(other.changed, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  ASSERT_EQ(editorCalls.size(), 11u);
  EXPECT_EQ(editorCalls[kDryWet].second, 0.75);
  EXPECT_EQ(WrittenState(other), written);
}

// The flag is read as zero or non-zero and not kept as a number: 7 turns bypass on, and the next
// write stores 1. A blob with an odd flag therefore does not come back byte for byte.
TEST_F(SavedState, AnyNonZeroBypassFieldTurnsBypassOn)
{
  MemoryByteStream blob(Blob(kPreset0, 7));
  ASSERT_EQ(plug.ReadState(blob), HostResult::Ok);
  EXPECT_TRUE(plug.IsBypassed());
  EXPECT_EQ(WrittenState(plug), Blob(kPreset0, 1));
}

TEST_F(SavedState, ValuesOutsideTheRangesAreClamped)
{
  Values v = kPreset0;
  v[kAttack] = -5.0;   // below 1
  v[kPower] = 150.0;   // above 100
  v[kSoftness] = 0.1;  // above 0
  MemoryByteStream blob(Blob(v, 0));
  ASSERT_EQ(plug.ReadState(blob), HostResult::Ok);
  EXPECT_EQ(plug.Value(kAttack), 1.0);
  EXPECT_EQ(plug.Value(kPower), 100.0);
  EXPECT_EQ(plug.Value(kSoftness), 0.0);
  // Only two entries differ from preset 0, because preset 0 already holds 0 for kSoftness, the
  // value that 0.1 is clamped to.
  Values expected = kPreset0;
  expected[kAttack] = 1.0;
  expected[kPower] = 100.0;
  EXPECT_EQ(WrittenState(plug), Blob(expected, 0));
}

// Infinity is not clamped to the end of a range as 150 is for kPower above; like NaN it is ignored
// and the parameter keeps what it had. The other eight values of the same blob still load.
TEST_F(SavedState, NonFiniteValuesKeepTheCurrentValues)
{
  Values v = kOther;
  v[kThreshold] = std::numeric_limits<double>::quiet_NaN();
  v[kSlope] = std::numeric_limits<double>::infinity();
  v[kColor] = -std::numeric_limits<double>::infinity();
  MemoryByteStream blob(Blob(v, 0));
  ASSERT_EQ(plug.ReadState(blob), HostResult::Ok);
  Values expected = kOther;
  expected[kThreshold] = kPreset0[kThreshold];
  expected[kSlope] = kPreset0[kSlope];
  expected[kColor] = kPreset0[kColor];
  // This also catches a NaN that got through, since NaN compares unequal even to itself.
  EXPECT_EQ(ValuesOf(plug), expected);
  // All eleven parameters are reported, including the three that kept their values.
  EXPECT_EQ(plug.changed.size(), 11u);
}

TEST_F(SavedState, ShortStreamLoadsOnlyWholeLeadingValues)
{
  // Bypass starts on and the uncut blob also says on, so bypass can only end up off because the
  // missing flag counts as 0.
  plug.SetBypassed(true);
  auto bytes = Blob(kOther, 1);
  bytes.resize(20);  // two whole values and half of the third
  MemoryByteStream blob(bytes);
  EXPECT_EQ(plug.ReadState(blob), HostResult::Ok);
  Values expected = kPreset0;
  expected[0] = kOther[0];
  expected[1] = kOther[1];
  EXPECT_EQ(ValuesOf(plug), expected);  // no half-overwritten Release
  // The report covers all parameters although only two were loaded from the stream.
  EXPECT_EQ(plug.changed.size(), 11u);
  EXPECT_FALSE(plug.IsBypassed());  // the flag read succeeds with no bytes: 0
}

TEST_F(SavedState, StreamWithoutFlagLoadsValuesAndTurnsBypassOff)
{
  plug.SetBypassed(true);
  auto bytes = Blob(kOther, 1);
  // 88 = 11 * 8, so the cut falls exactly between the last value and the flag.
  bytes.resize(88);
  MemoryByteStream blob(bytes);
  EXPECT_EQ(plug.ReadState(blob), HostResult::Ok);
  EXPECT_EQ(ValuesOf(plug), kOther);
  EXPECT_FALSE(plug.IsBypassed());
}

TEST_F(SavedState, LongStreamIsReadForNinetyTwoBytesOnly)
{
  auto bytes = Blob(kOther, 1);
  bytes.insert(bytes.end(), 8, 0xAB);
  MemoryByteStream blob(bytes);
  ASSERT_EQ(plug.ReadState(blob), HostResult::Ok);
  // The eight extra bytes must stay unread in the stream, not merely be ignored after reading.
  EXPECT_EQ(blob.ReadPosition(), 92);
  EXPECT_EQ(ValuesOf(plug), kOther);
  EXPECT_TRUE(plug.IsBypassed());
}

// No bytes at all is a case of its own: the answer is False and bypass stays on, whereas a stream
// with some values but no flag answers Ok and turns bypass off.
TEST_F(SavedState, EmptyStreamChangesNothing)
{
  plug.SetBypassed(true);
  std::vector<std::pair<std::int32_t, double>> editorCalls;
  plug.AttachEditor(std::make_unique<RecordingEditor>(&editorCalls));
  editorCalls.clear();

  MemoryByteStream empty;
  EXPECT_EQ(plug.ReadState(empty), HostResult::False);
  EXPECT_EQ(ValuesOf(plug), kPreset0);
  EXPECT_TRUE(plug.IsBypassed());
  EXPECT_TRUE(plug.changed.empty());
  EXPECT_TRUE(editorCalls.empty());
}

TEST_F(SavedState, SecondReadOfTheSameStreamChangesNothing)
{
  // A host hands one stream to two setState calls without rewinding it.
  MemoryByteStream blob(Blob(kOther, 1));
  ASSERT_EQ(plug.ReadState(blob), HostResult::Ok);
  plug.changed.clear();
  // The first call left the read position at the end, so this one gets no bytes and must act as on
  // an empty stream. Treating it as a state without a flag would turn off the bypass that was just
  // loaded.
  EXPECT_EQ(plug.ReadState(blob), HostResult::False);
  EXPECT_EQ(ValuesOf(plug), kOther);
  EXPECT_TRUE(plug.IsBypassed());
  EXPECT_TRUE(plug.changed.empty());
}

// The bytes are cut at 88 as in StreamWithoutFlagLoadsValuesAndTurnsBypassOff, but here the flag
// read itself fails instead of succeeding with nothing. The values are already stored by then, so
// the call answers False with them loaded, while bypass and the editor are left as they were.
TEST_F(SavedState, FailedFlagReadKeepsBypassAndSkipsTheEditor)
{
  auto bytes = Blob(kOther, 0);
  bytes.resize(88);
  plug.SetBypassed(true);
  std::vector<std::pair<std::int32_t, double>> editorCalls;
  plug.AttachEditor(std::make_unique<RecordingEditor>(&editorCalls));
  editorCalls.clear();

  FailAtEndStream blob(bytes);
  EXPECT_EQ(plug.ReadState(blob), HostResult::False);
  EXPECT_EQ(ValuesOf(plug), kOther);  // the values stay loaded
  EXPECT_TRUE(plug.IsBypassed());
  EXPECT_TRUE(editorCalls.empty());
}

TEST_F(SavedState, StreamDeliveringFewBytesPerReadIsReadCompletely)
{
  // 5 does not divide 8, so values are split between reads and must be put together from several
  // pieces.
  TrickleStream blob(Blob(kOther, 1), 5);
  ASSERT_EQ(plug.ReadState(blob), HostResult::Ok);
  EXPECT_EQ(ValuesOf(plug), kOther);
  EXPECT_TRUE(plug.IsBypassed());
}

TEST_F(SavedState, RecallingPresetOneThenWritingGivesItsClampedValues)
{
  ASSERT_TRUE(plug.RecallPreset(1));
  Values expected = kPreset0;
  expected[kDryWet] = 0.5;
  EXPECT_EQ(WrittenState(plug), Blob(expected, 0));
}

struct WriteCase
{
  const char* name;
  std::int32_t perCall;
  std::int32_t budget;
  bool answerWhenFull;
  HostResult expected;
  bool refuseAll = false;
};

// GoogleTest finds this by argument-dependent lookup and shows the name when a case fails; without
// it the struct would be printed as raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class SavedStateWrite : public ::testing::TestWithParam<WriteCase>
{};

// Writing follows the reading rule: a short write is continued, a refused write or one that
// takes nothing ends it, and only a blob taken whole, by writes that all succeeded, is Ok.
TEST_P(SavedStateWrite, IsOkOnlyWhenTheStreamTookTheWholeBlob)
{
  const WriteCase& c = GetParam();
  FakePlug plug;
  plug.Initialize(true);
  TakingStream stream(c.perCall, c.budget, c.answerWhenFull, c.refuseAll);
  EXPECT_EQ(plug.WriteState(stream), c.expected);
  // After a refusal only the result is checked, because how many bytes the stream took before it
  // ended is no part of the rule.
  if (c.expected == HostResult::Ok) {
    EXPECT_EQ(stream.taken, Blob(kPreset0, 0));
  }
}

// The budgets are placed around the layout: 92 is the whole blob, 88 ends after the eleven values,
// 90 ends two bytes into the flag and 40 after five values. The names become parts of test names,
// so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(Streams, SavedStateWrite,
                         ::testing::Values(WriteCase{"TakesEverything", 1000, 1000, true, HostResult::Ok},
                                           WriteCase{"TakesFiveBytesPerWrite", 5, 1000, true, HostResult::Ok},
                                           WriteCase{"TakesExactlyTheBlob", 1000, 92, true, HostResult::Ok},
                                           WriteCase{"RefusesEverything", 1000, 0, false, HostResult::False},
                                           WriteCase{"TakesNothingButSaysOk", 1000, 0, true, HostResult::False},
                                           WriteCase{"RefusesAfterTheValues", 1000, 88, false, HostResult::False},
                                           WriteCase{"StopsTakingInTheFlag", 1000, 90, true, HostResult::False},
                                           WriteCase{"StopsPartWay", 7, 40, true, HostResult::False},
                                           WriteCase{"RefusesButReportsEveryByte", 1000, 1000, true, HostResult::False,
                                                     true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
