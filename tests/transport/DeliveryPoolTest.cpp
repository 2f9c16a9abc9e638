// The delivery threads' pool on its own, with tasks that stand for calls to peers: silent ones
// that block until released, and a healthy one that returns at once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

#include <corba/DeliveryPool.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool waitUntil(const std::function<bool()>& condition) {
  const auto deadline = Clock::now() + 10s;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Calls to peers that never answer: each blocks until released, or until the test's bound.
class SilentCalls {
 public:
  void call() {
    ++m_started;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_released.wait_for(lock, 30s, [this] { return m_open; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_open = true;
    }
    m_released.notify_all();
  }
  int started() const { return m_started; }

 private:
  std::atomic<int> m_started{0};
  std::mutex m_mutex;
  std::condition_variable m_released;
  bool m_open = false;
};

// Each silent task once got its thread one stall time after the one before, so that a task
// queued behind 200 of them waited 200 stall times (4 s), longer than a call timeout.
TEST(DeliveryPool, ATaskQueuedBehindHundredsOfSilentOnesRunsWithinAFewStallTimes) {
  constexpr int kSilent = 200;
  SilentCalls silent;
  std::promise<Clock::time_point> ran;
  Clock::time_point submitted;
  {
    RTC::DeliveryPool pool;
    for (int i = 0; i < kSilent; ++i) pool.submit([&] { silent.call(); });
    submitted = Clock::now();
    pool.submit([&] { ran.set_value(Clock::now()); });
    std::future<Clock::time_point> healthy = ran.get_future();
    const bool done = healthy.wait_for(30s) == std::future_status::ready;
    // Tasks run in order: each silent one was taken by a thread before the healthy one.
    const bool allStarted = done && waitUntil([&] { return silent.started() == kSilent; });
    const std::size_t threads = pool.threadCount();
    silent.release();  // the pool's destructor joins every thread
    ASSERT_TRUE(done) << "the healthy task never ran";
    EXPECT_TRUE(allStarted) << silent.started() << " of " << kSilent << " silent tasks started";
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(healthy.get() - submitted);
    // A stall time for each doubling of the threads (seven from 2 to 256), and a thread start
    // for each silent task (up to 2 ms under ThreadSanitizer on 2 cores): half the 200 stall
    // times it once took.
    EXPECT_LT(waited, 100 * RTC::DeliveryPool::kStallAfter) << waited.count() << " ms";
    std::cout << "delivery pool: a task queued behind " << kSilent << " silent ones ran after "
              << waited.count() << " ms, on one of " << threads << " threads" << std::endl;
  }
}

}  // namespace
