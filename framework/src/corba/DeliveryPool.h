#ifndef RTC_DELIVERY_POOL_H
#define RTC_DELIVERY_POOL_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace RTC {

// The threads that make the calls to remote consumers, shared by every output port of the
// process. Tasks run in the order they were submitted. At most kActiveThreads threads run
// tasks at once, so that delivery never crowds the execution contexts off the cores; a task
// that has been running longer than kStallAfter (a call to a peer that does not answer) no
// longer counts against that limit, and once the running ones have stalled, the tasks
// waiting get as many threads again as have stalled: silent peers hold threads of their own,
// never the healthy ones' turn, and finding out hundreds of them costs the others a few
// kStallAfter (one per doubling), not one each. A thread idle for kIdleExit ends; the
// destructor runs what is queued, then joins every thread.
class DeliveryPool {
 public:
  static constexpr std::size_t kActiveThreads = 2;
  static constexpr std::size_t kMaxThreads = 1024;
  static constexpr std::chrono::milliseconds kStallAfter{20};
  static constexpr std::chrono::seconds kIdleExit{5};

  DeliveryPool();
  DeliveryPool(const DeliveryPool&) = delete;
  DeliveryPool& operator=(const DeliveryPool&) = delete;
  ~DeliveryPool();

  void submit(std::function<void()> task);
  std::size_t threadCount() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Worker {
    std::thread thread;
    bool busy = false;
    Clock::time_point taskStarted;
    bool finished = false;
  };

  void work(Worker& self);
  void watch();
  // Threads to start for the tasks waiting: none while kActiveThreads run tasks that are not
  // stalled; else one, or when tasks have stalled, enough for as many as have stalled to be
  // at work or ready. Caller holds m_mutex.
  std::size_t threadsWanted(Clock::time_point now) const;
  // When the next task at work will have run kStallAfter; at most kStallAfter from now.
  // Caller holds m_mutex.
  Clock::time_point nextStall(Clock::time_point now) const;
  // A worker whose thread is yet to be started; nullptr at kMaxThreads. Caller holds m_mutex.
  Worker* addWorker();
  void start(Worker& worker);  // caller holds m_mutex
  void reapFinished();         // caller holds m_mutex

  mutable std::mutex m_mutex;
  std::condition_variable m_queued;
  std::condition_variable m_watch;
  std::deque<std::function<void()>> m_tasks;
  std::list<Worker> m_workers;
  std::size_t m_idle = 0;
  bool m_stopping = false;
  bool m_saidFull = false;
  std::thread m_watcher;
};

}  // namespace RTC

#endif
