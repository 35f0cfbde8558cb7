#include "dsp/dynamic/rebuild_pool.h"

#include "dsp/core/semaphore.h"
#include "dsp/dynamic/rebuild_thread_priority.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Vexa {

namespace {

// A few threads keep a session's rebuilds short without one thread per instance: all but
// one core (the audio thread's), at least two, at most eight.
int PoolThreads()
{
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 2, 8);
}

}  // namespace

class RebuildPool
{
public:
  explicit RebuildPool(int count)
  {
    threads.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([this] { thread_main(); });
    }
  }

  ~RebuildPool()
  {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    pending.release(static_cast<std::ptrdiff_t>(threads.size()));
    for (std::thread& t : threads) {
      t.join();
    }
  }

  /// The pool every client shares; started for the first client, stopped after the last.
  static std::shared_ptr<RebuildPool> shared()
  {
    static std::mutex guard;
    static std::weak_ptr<RebuildPool> current;
    std::lock_guard<std::mutex> lock(guard);
    std::shared_ptr<RebuildPool> pool = current.lock();
    if (!pool) {
      pool = std::make_shared<RebuildPool>(PoolThreads());
      current = pool;
    }
    return pool;
  }

  void join(RebuildClient& client)
  {
    std::lock_guard<std::mutex> lock(mutex);
    clients.push_back(&client);
  }

  void leave(RebuildClient& client)
  {
    std::unique_lock<std::mutex> lock(mutex);
    client.left = true;
    client.requested.store(false);
    run_ended.wait(lock, [&client] { return !client.running; });
    clients.erase(std::remove(clients.begin(), clients.end(), &client), clients.end());
  }

  void wake() noexcept { pending.release(); }
  std::uint64_t next_ticket() noexcept { return tickets.fetch_add(1, std::memory_order_relaxed); }

private:
  // The earliest request no thread has started on; null when there is none.
  RebuildClient* take()
  {
    RebuildClient* first = nullptr;
    for (RebuildClient* c : clients) {
      if (!c->running && !c->left && c->requested.load() &&
          (first == nullptr ||
           c->ticket.load(std::memory_order_relaxed) < first->ticket.load(std::memory_order_relaxed))) {
        first = c;
      }
    }
    if (first != nullptr) {
      first->requested.store(false);
      first->running = true;
    }
    return first;
  }

  // Every request releases `pending` once after it is visible, and every release makes
  // one thread look under the mutex: the request is then taken, or its client is running
  // and that thread looks again, under the mutex, once the run ends.
  void thread_main()
  {
    lower_this_thread_for_background_work();
    for (;;) {
      pending.acquire();
      std::unique_lock<std::mutex> lock(mutex);
      if (stopping) {
        return;
      }
      RebuildClient* client = take();
      while (client != nullptr) {
        lock.unlock();
        client->job.run_rebuild_job();
        lock.lock();
        if (!client->left && client->requested.exchange(false)) {
          continue;  // asked again while it ran
        }
        client->running = false;
        run_ended.notify_all();
        client = nullptr;
      }
    }
  }

  std::mutex mutex;
  std::condition_variable run_ended;
  std::vector<RebuildClient*> clients;  // guarded by mutex
  bool stopping = false;                // guarded by mutex
  Semaphore pending;
  std::atomic<std::uint64_t> tickets{0};
  std::vector<std::thread> threads;
};

RebuildClient::RebuildClient(RebuildJob& job) : job(job), pool(RebuildPool::shared()) { pool->join(*this); }

RebuildClient::~RebuildClient() { leave(); }

void RebuildClient::request() noexcept
{
  ticket.store(pool->next_ticket(), std::memory_order_relaxed);
  requested.store(true);
  pool->wake();
}

void RebuildClient::leave()
{
  if (pool) {
    pool->leave(*this);
    pool.reset();
  }
}

int RebuildClient::thread_count() noexcept { return PoolThreads(); }

}  // namespace Vexa
