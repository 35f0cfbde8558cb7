// The host's memory stream: what a plug-in's state reader and writer meet.

#include "hosting/memory_stream.h"
#include "vst3/audio_processor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Vexa::hosting::make_ref;
using Vexa::hosting::MemoryStream;
namespace vst3 = Vexa::vst3;

namespace {

// Each int is cut to its low eight bits, so tests pass plain numbers from 0 to 255; 256 would
// become 0.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list)
{
  std::vector<std::uint8_t> v;
  for (int b : list) {
    v.push_back(static_cast<std::uint8_t>(b));
  }
  return v;
}

}  // namespace

TEST(MemoryStream, WriteThenReadBackFromTheStart)
{
  MemoryStream s;
  char text[] = "abcdef";
  // Starts at a value no call reports, so a write that never stored its count would fail the check
  // below.
  vst3::int32 done = -1;
  ASSERT_EQ(s.write(text, 6, &done), vst3::kResultOk);
  EXPECT_EQ(done, 6);
  vst3::int64 pos = -1;
  // Reads and writes share one position. The write left it at 6, the end, so without this seek the
  // read would deliver nothing.
  ASSERT_EQ(s.seek(0, vst3::IBStream::kIBSeekSet, &pos), vst3::kResultOk);
  EXPECT_EQ(pos, 0);
  char back[6] = {};
  ASSERT_EQ(s.read(back, 6, &done), vst3::kResultOk);
  EXPECT_EQ(done, 6);
  // The length is passed because the buffer holds six characters and no terminating null.
  EXPECT_EQ(std::string(back, 6), "abcdef");
}

TEST(MemoryStream, ReadNearTheEndIsShortAndAtTheEndGivesZero)
{
  MemoryStream s(bytes({1, 2, 3}));
  std::uint8_t out[8] = {};
  vst3::int32 done = -1;
  ASSERT_EQ(s.seek(1, vst3::IBStream::kIBSeekSet, nullptr), vst3::kResultOk);
  // From offset 1 only two of the three bytes are left, so asking for 8 gives 2. A short read
  // still returns kResultOk; callers must look at the count.
  ASSERT_EQ(s.read(out, 8, &done), vst3::kResultOk);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 3);
  // The position is now 3, the size. The result stays kResultOk here too, so a count of 0 is the
  // only sign of the end.
  ASSERT_EQ(s.read(out, 8, &done), vst3::kResultOk);
  EXPECT_EQ(done, 0);
  // Past the end (a seek there is allowed) reads nothing and keeps the position.
  ASSERT_EQ(s.seek(10, vst3::IBStream::kIBSeekEnd, nullptr), vst3::kResultOk);
  ASSERT_EQ(s.read(out, 8, &done), vst3::kResultOk);
  EXPECT_EQ(done, 0);
  // The seek counted from the end: 3 bytes + 10 = 13.
  EXPECT_EQ(s.position(), 13);
}

TEST(MemoryStream, ReadChunkLimitForcesShortReadsThatStillDeliverEverything)
{
  // 92 is no multiple of 5, so the last read is short as well: 18 reads of 5 make 90, the 19th
  // brings 2.
  std::vector<std::uint8_t> data(92);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<std::uint8_t>(i);
  }
  MemoryStream s(data);
  s.set_read_chunk(5);
  std::vector<std::uint8_t> got(92);
  vst3::int32 total = 0, done = 0;
  do {
    // Asks for all that is still missing each time and appends after what has arrived; the stream,
    // not the caller, does the cutting. The loop ends as soon as the total is 92, since one more
    // read returning 0 would make the call count 20. A count of 0 ends it too, so a stalled stream
    // cannot loop forever.
    ASSERT_EQ(s.read(got.data() + total, 92 - total, &done), vst3::kResultOk);
    EXPECT_LE(done, 5);
    total += done;
  } while (done > 0 && total < 92);
  EXPECT_EQ(total, 92);
  EXPECT_EQ(got, data);
  EXPECT_EQ(s.read_calls(), 19);  // ceil(92 / 5)
}

TEST(MemoryStream, WritingPastTheEndFillsTheGapWithZeros)
{
  MemoryStream s(bytes({9}));
  ASSERT_EQ(s.seek(3, vst3::IBStream::kIBSeekSet, nullptr), vst3::kResultOk);
  std::uint8_t b = 7;
  ASSERT_EQ(s.write(&b, 1, nullptr), vst3::kResultOk);
  // The write landed at offset 3 of a one-byte stream, so offsets 1 and 2 had to be made up as
  // zeros.
  EXPECT_EQ(s.bytes(), bytes({9, 0, 0, 7}));
  // Overwrite in the middle (position 4 - 3 = 1), size unchanged.
  ASSERT_EQ(s.seek(-3, vst3::IBStream::kIBSeekCur, nullptr), vst3::kResultOk);
  ASSERT_EQ(s.write(&b, 1, nullptr), vst3::kResultOk);
  EXPECT_EQ(s.bytes(), bytes({9, 7, 0, 7}));
}

TEST(MemoryStream, WriteCapacityMakesAShortWriteReportedAsFailure)
{
  MemoryStream s;
  // The limit holds across calls, not for each one: the first write uses up all 4 bytes and the
  // next stores none. Unlike a short read, a short write is kResultFalse, yet the bytes that
  // fitted stay in the stream.
  s.set_write_capacity(4);
  std::uint8_t b[6] = {1, 2, 3, 4, 5, 6};
  vst3::int32 done = -1;
  EXPECT_EQ(s.write(b, 6, &done), vst3::kResultFalse);
  EXPECT_EQ(done, 4);
  EXPECT_EQ(s.bytes(), bytes({1, 2, 3, 4}));
  EXPECT_EQ(s.write(b, 1, &done), vst3::kResultFalse);
  EXPECT_EQ(done, 0);
}

TEST(MemoryStream, BadArgumentsAreRefusedAndChangeNothing)
{
  MemoryStream s(bytes({1, 2, 3}));
  ASSERT_EQ(s.seek(2, vst3::IBStream::kIBSeekSet, nullptr), vst3::kResultOk);
  vst3::int64 pos = 99;
  // 2 - 3 = -1 lies before the start. A refused seek must leave the caller's result variable
  // alone, hence the 99.
  EXPECT_EQ(s.seek(-3, vst3::IBStream::kIBSeekCur, &pos), vst3::kInvalidArgument);
  EXPECT_EQ(pos, 99);
  EXPECT_EQ(s.seek(0, 7, nullptr), vst3::kInvalidArgument);
  EXPECT_EQ(s.position(), 2);
  vst3::int32 done = -1;
  std::uint8_t buf[4];
  EXPECT_EQ(s.read(buf, -1, &done), vst3::kInvalidArgument);
  // A refused read does store its count, as 0, where a refused seek stores nothing.
  EXPECT_EQ(done, 0);
  EXPECT_EQ(s.read(nullptr, 4, &done), vst3::kInvalidArgument);
  EXPECT_EQ(s.write(nullptr, 4, &done), vst3::kInvalidArgument);
  EXPECT_EQ(s.tell(nullptr), vst3::kInvalidArgument);
  EXPECT_EQ(s.setStreamSize(-1), vst3::kInvalidArgument);
  EXPECT_EQ(s.bytes(), bytes({1, 2, 3}));
  // A null count pointer is fine.
  EXPECT_EQ(s.read(buf, 1, nullptr), vst3::kResultOk);
  // The byte at offset 2, which shows that none of the refused calls moved the position.
  EXPECT_EQ(buf[0], 3);
}

TEST(MemoryStream, SizeableStreamReportsAndChangesTheSize)
{
  auto s = make_ref<MemoryStream>(bytes({1, 2, 3}));
  // Starts from the IBStream side and asks for the other interface, the way a plug-in holding only
  // an IBStream pointer has to.
  auto sizeable = Vexa::hosting::query<vst3::ISizeableStream>(static_cast<vst3::IBStream*>(s.get()));
  ASSERT_TRUE(sizeable);
  vst3::int64 size = 0;
  ASSERT_EQ(sizeable->getStreamSize(&size), vst3::kResultOk);
  EXPECT_EQ(size, 3);
  ASSERT_EQ(sizeable->setStreamSize(5), vst3::kResultOk);
  EXPECT_EQ(s->bytes(), bytes({1, 2, 3, 0, 0}));
  ASSERT_EQ(sizeable->setStreamSize(1), vst3::kResultOk);
  EXPECT_EQ(s->bytes(), bytes({1}));
  vst3::int64 end = 0;
  // The end follows the current size, so it is 1 after the shrink, not the original 3.
  ASSERT_EQ(s->seek(0, vst3::IBStream::kIBSeekEnd, &end), vst3::kResultOk);
  EXPECT_EQ(end, 1);
}

TEST(MemoryStream, QueryInterfaceCountsReferencesAndRefusesOthers)
{
  auto s = make_ref<MemoryStream>();
  EXPECT_EQ(s->ref_count(), 1u);
  // A non-null marker that is never dereferenced; it proves that a refused query clears the
  // pointer.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(s->queryInterface(vst3::IAudioProcessor::iid, &obj), vst3::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  ASSERT_EQ(s->queryInterface(vst3::FUnknown::iid, &obj), vst3::kResultOk);
  // The cast names the path through IBStream, so the FUnknown address expected is the one
  // belonging to that base.
  EXPECT_EQ(obj, static_cast<vst3::FUnknown*>(static_cast<vst3::IBStream*>(s.get())));
  EXPECT_EQ(s->ref_count(), 2u);
  // A successful query hands its caller a reference of its own. Without this release the count
  // would stay at 2 and the stream would outlive its last owner.
  static_cast<vst3::FUnknown*>(obj)->release();
  EXPECT_EQ(s->ref_count(), 1u);
}
