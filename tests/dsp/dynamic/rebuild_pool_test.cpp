// The shared rebuild pool: jobs run below normal priority on a few shared threads, once
// per request and never twice at once for one client; leaving drops a request no thread
// has started and waits for a running job; many gain tables rebuilt at once all end
// bit-identical to their curves.

#include "dsp/dynamic/rebuild_pool.h"
#include "dsp/dynamic/gain_max_tintrel_filter.h"
#include "dsp/dynamic/rebuild_thread_priority.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using Vexa::RebuildClient;
using namespace std::chrono_literals;

// A job that records where it ran and can be held at its start until opened.
class GatedJob final : public Vexa::RebuildJob
{
public:
  void run_rebuild_job() override
  {
    std::unique_lock<std::mutex> lock(mutex);
    ++started;
    below_normal = below_normal && Vexa::this_thread_runs_below_normal();
    threads.insert(std::this_thread::get_id());
    if (++inside > 1) {
      overlapped = true;
    }
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
    --inside;
    ++finished;
    changed.notify_all();
  }

  void set_open(bool on)
  {
    std::lock_guard<std::mutex> lock(mutex);
    open = on;
    changed.notify_all();
  }
  void wait_started(int n)
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return started >= n; });
  }
  void wait_finished(int n)
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return finished >= n; });
  }
  int finished_count()
  {
    std::lock_guard<std::mutex> lock(mutex);
    return finished;
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool open = true;
  int started = 0;
  int finished = 0;
  int inside = 0;
  bool overlapped = false;
  bool below_normal = true;
  std::set<std::thread::id> threads;
};

// Every pool thread held by a job of its own until the jobs are opened.
struct PoolHeld
{
  PoolHeld()
  {
    for (int i = 0; i < RebuildClient::thread_count(); ++i) {
      blockers.push_back(std::make_unique<GatedJob>());
      blockers.back()->set_open(false);
      blocking.push_back(std::make_unique<RebuildClient>(*blockers.back()));
      blocking.back()->request();
    }
    for (auto& b : blockers) {
      b->wait_started(1);
    }
  }
  std::vector<std::unique_ptr<GatedJob>> blockers;
  std::vector<std::unique_ptr<RebuildClient>> blocking;
};

TEST(RebuildPool, JobsRunBelowTheCallersPriority)
{
  ASSERT_FALSE(Vexa::this_thread_runs_below_normal());  // the test thread: normal
  GatedJob job;
  RebuildClient client(job);
  client.request();
  job.wait_finished(1);
  EXPECT_TRUE(job.below_normal);
  EXPECT_FALSE(Vexa::this_thread_runs_below_normal());
}

TEST(RebuildPool, ManyClientsShareAFewThreadsAndEachRequestRunsOnce)
{
  constexpr int kClients = 64;
  std::vector<std::unique_ptr<GatedJob>> jobs;
  std::vector<std::unique_ptr<RebuildClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    jobs.push_back(std::make_unique<GatedJob>());
    clients.push_back(std::make_unique<RebuildClient>(*jobs.back()));
  }
  for (int round = 1; round <= 3; ++round) {
    for (auto& c : clients) {
      c->request();
    }
    for (auto& j : jobs) {
      j->wait_finished(round);
    }
  }
  std::set<std::thread::id> threads;
  for (auto& j : jobs) {
    EXPECT_EQ(j->finished_count(), 3);
    threads.insert(j->threads.begin(), j->threads.end());
  }
  EXPECT_LE(static_cast<int>(threads.size()), RebuildClient::thread_count());
}

// Asked again while it runs: one more run after it, never two at once.
TEST(RebuildPool, RequestDuringARunLeadsToOneMoreRun)
{
  GatedJob job;
  RebuildClient client(job);
  job.set_open(false);
  client.request();
  job.wait_started(1);
  client.request();
  std::this_thread::sleep_for(20ms);  // every other thread had the chance to take it
  job.set_open(true);
  job.wait_finished(2);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(job.finished_count(), 2);
  EXPECT_FALSE(job.overlapped);
}

// With every pool thread held by other clients, a request waits untaken; leaving drops
// it. Leaving while the job runs waits for its end.
TEST(RebuildPool, LeavingDropsAnUntakenRequestAndWaitsForARunningJob)
{
  PoolHeld held;
  auto& blockers = held.blockers;
  GatedJob dropped;
  {
    RebuildClient client(dropped);
    client.request();
    client.leave();
  }
  for (auto& b : blockers) {
    b->set_open(true);
  }
  for (auto& b : blockers) {
    b->wait_finished(1);
  }
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(dropped.finished_count(), 0);

  GatedJob running;
  running.set_open(false);
  RebuildClient client(running);
  client.request();
  running.wait_started(1);
  std::thread opener([&running] {
    std::this_thread::sleep_for(30ms);
    running.set_open(true);
  });
  client.leave();
  EXPECT_EQ(running.finished_count(), 1);
  opener.join();
}

// 64 expander tables changed in the same moment, as 64 instances automated at once: each
// ends equal, bit for bit, to its own curve.
TEST(RebuildPool, SixtyFourTablesChangedAtOnceMatchTheirCurves)
{
  std::vector<std::unique_ptr<Vexa::GainMaxTintrelFilter<double>>> filters;
  for (int i = 0; i < 64; ++i) {
    filters.push_back(std::make_unique<Vexa::GainMaxTintrelFilter<double>>(1, 4096, 64));
  }
  for (int i = 0; i < 64; ++i) {
    filters[static_cast<std::size_t>(i)]->set_ratio(1.5 + i);
    filters[static_cast<std::size_t>(i)]->set_color(i % 2 == 0 ? 0.3 : -0.2);
  }
  for (auto& f : filters) {
    f->wait_for_rebuild();
    ASSERT_FALSE(f->is_rebuilding());
    const auto r = static_cast<double>(f->get_table_resolution());
    for (std::uint64_t j = 0; j < f->get_table_size(); ++j) {
      const double expected = f->compute_gain(static_cast<double>(j) / r);
      const double entry = f->get_table_entry(j);
      ASSERT_EQ(std::memcmp(&entry, &expected, sizeof(double)), 0) << "entry " << j;
    }
  }
}

// A request soon after the last job wakes no thread (one lingers and sees it); one to a
// pool asleep for longer wakes exactly one, not the whole pool.
TEST(RebuildPool, ARequestWakesOneThreadAtMostAndNoneWhileOneLingers)
{
  GatedJob job;
  RebuildClient client(job);
  client.request();
  job.wait_finished(1);
  for (int round = 2; round <= 4; ++round) {
    std::this_thread::sleep_for(20ms);
    const std::uint64_t before = RebuildClient::threads_woken();
    client.request();
    job.wait_finished(round);
    EXPECT_EQ(RebuildClient::threads_woken() - before, 0u) << "round " << round;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(RebuildClient::kLingerMilliseconds + 100));
  const std::uint64_t before = RebuildClient::threads_woken();
  client.request();
  job.wait_finished(5);
  std::this_thread::sleep_for(20ms);  // time for any other thread to wake
  EXPECT_EQ(RebuildClient::threads_woken() - before, 1u);
}

// With every pool thread busy, waiting for a table runs its job on the waiting thread.
TEST(RebuildPool, WaitingRunsAnUntakenJobItself)
{
  PoolHeld held;
  auto& blockers = held.blockers;
  Vexa::GainMaxTintrelFilter<double> f(1, 1024, 16);
  f.set_ratio(2.5);
  f.wait_for_rebuild(true);
  EXPECT_FALSE(f.is_rebuilding());
  EXPECT_EQ(f.get_table_entry(1023), f.compute_gain(1023.0 / 16));
  for (auto& b : blockers) {
    b->set_open(true);
  }
}

}  // namespace
