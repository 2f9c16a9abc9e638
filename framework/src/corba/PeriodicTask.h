#ifndef RTC_PERIODIC_TASK_H
#define RTC_PERIODIC_TASK_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace RTC {

// Calls a task once a period on a thread of its own, the first time a period after it is
// made, until it is destroyed; the destructor waits for a call under way.
class PeriodicTask {
 public:
  PeriodicTask(std::chrono::milliseconds period, std::function<void()> task);
  PeriodicTask(const PeriodicTask&) = delete;
  PeriodicTask& operator=(const PeriodicTask&) = delete;
  ~PeriodicTask();

 private:
  void run();

  const std::chrono::milliseconds m_period;
  const std::function<void()> m_task;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace RTC

#endif
