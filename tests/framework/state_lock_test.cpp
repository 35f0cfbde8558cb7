// The state calls read and write the host's stream without the plug-in's lock, so a slow
// stream never holds up the audio thread, which needs that lock for every block.
#include "framework/byte_stream.h"
#include "framework/plugin_lock.h"

#include "tests/framework/fake_plug.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace Vexa;
using test::FakePlug;

// A stream that, in each read and write, has another thread take the plug-in's lock (as
// the processing call does for a block) and waits for it. The stream counts the calls in
// which the other thread got the lock; with the lock held across the stream that thread
// waits until the state call is over, and the wait here gives up.
class LockProbingStream final : public ByteStream
{
public:
  LockProbingStream(PluginLock& lock, std::vector<std::uint8_t> bytes) : lock(lock), inner(std::move(bytes)) {}
  ~LockProbingStream() override
  {
    for (std::thread& t : others) {
      t.join();
    }
  }

  bool read(void* buffer, std::int32_t size, std::int32_t* done) override
  {
    Probe();
    return inner.read(buffer, size, done);
  }
  bool write(const void* buffer, std::int32_t size, std::int32_t* done) override
  {
    Probe();
    return inner.write(buffer, size, done);
  }

  int calls = 0;
  int lockFree = 0;
  const MemoryByteStream& Inner() const { return inner; }

private:
  void Probe()
  {
    ++calls;
    auto got = std::make_shared<std::promise<void>>();
    std::future<void> gotIt = got->get_future();
    others.emplace_back([this, got] {
      PluginLockGuard guard(lock);  // a block's worth of holding
      got->set_value();
    });
    if (gotIt.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
      ++lockFree;
    }
  }

  PluginLock& lock;
  MemoryByteStream inner;
  std::vector<std::thread> others;
};

TEST(StateStreamLock, WritingTheStateLeavesTheLockFree)
{
  FakePlug plug;
  plug.Initialize(true);
  LockProbingStream stream(plug.Lock(), {});
  ASSERT_EQ(plug.WriteState(stream), HostResult::Ok);
  EXPECT_GT(stream.calls, 0);
  EXPECT_EQ(stream.lockFree, stream.calls);
  EXPECT_EQ(stream.Inner().Bytes().size(), 92u);
}

TEST(StateStreamLock, ReadingTheStateLeavesTheLockFree)
{
  FakePlug source;
  source.Initialize(true);
  MemoryByteStream blob;
  ASSERT_EQ(source.WriteState(blob), HostResult::Ok);

  FakePlug plug;
  plug.Initialize(true);
  LockProbingStream stream(plug.Lock(), blob.Bytes());
  ASSERT_EQ(plug.ReadState(stream), HostResult::Ok);
  EXPECT_GT(stream.calls, 0);
  EXPECT_EQ(stream.lockFree, stream.calls);
}

}  // namespace
