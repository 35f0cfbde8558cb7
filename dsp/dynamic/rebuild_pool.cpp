#include "dsp/dynamic/rebuild_pool.h"

#include "dsp/core/semaphore.h"
#include "dsp/dynamic/rebuild_thread_priority.h"

#include <algorithm>
#include <chrono>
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

// Times a pool thread woke up to look for requests, in this process.
std::atomic<std::uint64_t> threads_woken_so_far{0};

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

  // A request wakes one sleeping thread, and none while a thread is searching: that one
  // looks at every request before it sleeps again (thread_main).
  void wake() noexcept
  {
    int none = 0;
    if (searching.compare_exchange_strong(none, 1)) {
      pending.release();
    }
  }
  std::uint64_t next_ticket() noexcept { return tickets.fetch_add(1, std::memory_order_relaxed); }

  /// Runs a request of `client` that no thread has started on, on the calling thread.
  bool run_here(RebuildClient& client)
  {
    std::unique_lock<std::mutex> lock(mutex);
    if (client.running || client.left || !client.requested.load()) {
      return false;
    }
    client.requested.store(false);
    client.running = true;
    run(client, lock);
    return true;
  }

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

  bool more_requests() const
  {
    return std::any_of(clients.begin(), clients.end(),
                       [](const RebuildClient* c) { return !c->running && !c->left && c->requested.load(); });
  }

  // Runs the client's job (taken: `running` set) until no request of it is left; the mutex
  // is held on entry and on return, not during the job.
  void run(RebuildClient& client, std::unique_lock<std::mutex>& lock)
  {
    do {
      lock.unlock();
      client.job.run_rebuild_job();
      lock.lock();
    } while (!client.left && client.requested.exchange(false));  // asked again while it ran
    client.running = false;
    run_ended.notify_all();
  }

  // `searching` counts the threads that are awake and will look at every request before
  // they sleep: a woken thread (its waker counted it) and one that has finished a job. A
  // request stores its flag, then wakes a thread only when none searches; a thread stops
  // searching, then looks once more. Both orders are sequentially consistent, so either
  // the request sees no searcher and wakes one, or that last look sees the request. A
  // request whose client is running is left to the thread that runs it, which looks again
  // when the run ends.
  //
  // One request wakes at most one thread, and none in the half second after the pool last
  // found nothing to do (linger). A thread that takes a request while others are waiting
  // wakes the next thread itself, so a burst of requests (many instances changed at once)
  // still spreads over the pool without more than one wake on the audio thread.
  // One thread that finds nothing to do stays awake a while, still counted as searching,
  // and looks for requests every millisecond: a request in that time (the next change of
  // an automated curve) costs the audio thread no wake at all, only its flag. True when it
  // found one; false when the time ran out or the pool stops.
  bool linger(std::unique_lock<std::mutex>& lock)
  {
    lingering = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(RebuildClient::kLingerMilliseconds);
    bool found = false;
    while (!stopping && !found && std::chrono::steady_clock::now() < until) {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      lock.lock();
      found = more_requests();
    }
    lingering = false;
    return found && !stopping;
  }

  void thread_main()
  {
    lower_this_thread_for_background_work();
    for (;;) {
      pending.acquire();
      std::unique_lock<std::mutex> lock(mutex);
      if (stopping) {
        return;
      }
      threads_woken_so_far.fetch_add(1, std::memory_order_relaxed);
      for (bool last_look = false;;) {
        RebuildClient* client = take();
        if (client == nullptr) {
          if (last_look) {
            break;
          }
          if (!lingering && linger(lock)) {
            continue;  // a request came while this thread looked every millisecond
          }
          if (stopping) {
            return;
          }
          searching.fetch_sub(1);
          last_look = true;
          continue;
        }
        if (!last_look) {
          searching.fetch_sub(1);
        }
        if (more_requests()) {
          wake();
        }
        run(*client, lock);
        searching.fetch_add(1);
        last_look = false;
      }
    }
  }

  std::mutex mutex;
  std::condition_variable run_ended;
  std::vector<RebuildClient*> clients;  // guarded by mutex
  bool stopping = false;                // guarded by mutex
  bool lingering = false;               // guarded by mutex: a thread is in linger()
  Semaphore pending;
  std::atomic<int> searching{0};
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

bool RebuildClient::run_here() { return pool && pool->run_here(*this); }

int RebuildClient::thread_count() noexcept { return PoolThreads(); }

std::uint64_t RebuildClient::threads_woken() noexcept { return threads_woken_so_far.load(std::memory_order_relaxed); }

}  // namespace Vexa
