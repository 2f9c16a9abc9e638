/*
 * Runs the task on its own thread, pausing a full period after each call ends; a stop request cuts
 * the pause short.
 */
#include "PeriodicTask.h"

namespace RTC {

PeriodicTask::PeriodicTask(std::chrono::milliseconds period, std::function<void()> task)
    : m_period(period), m_task(std::move(task)), m_thread(&PeriodicTask::run, this) {}

PeriodicTask::~PeriodicTask() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void PeriodicTask::run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_wake.wait_for(lock, m_period, [this] { return m_stopping; })) {
    // Unlocked so that the destructor can set m_stopping during a long task.
    lock.unlock();
    m_task();
    lock.lock();
  }
}

}  // namespace RTC
