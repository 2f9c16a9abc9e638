#include "DeliveryPool.h"

#include <pthread.h>

#include "rtc/Log.h"

namespace RTC {

DeliveryPool::DeliveryPool() : m_watcher(&DeliveryPool::watch, this) {}

DeliveryPool::~DeliveryPool() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_queued.notify_all();
  m_watch.notify_all();
  m_watcher.join();
  // Workers run what is still queued before they end; none is started any more, so each
  // joins after its last task.
  for (Worker& worker : m_workers) worker.thread.join();
}

void DeliveryPool::submit(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_tasks.push_back(std::move(task));
  if (m_idle > 0) m_queued.notify_one();
  // More tasks wait than idle threads will take: another thread, if fewer than kActiveThreads
  // are at work; else the watcher looks again once those may have stalled.
  if (m_tasks.size() > m_idle) {
    growIfNeeded(Clock::now());
    m_watch.notify_one();
  }
}

std::size_t DeliveryPool::threadCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_workers.size();
}

void DeliveryPool::growIfNeeded(Clock::time_point now) {
  if (m_stopping || m_tasks.size() <= m_idle) return;
  std::size_t running = 0;
  for (const Worker& worker : m_workers) {
    if (!worker.finished && worker.busy && now - worker.taskStarted < kStallAfter) ++running;
  }
  if (running >= kActiveThreads) return;
  reapFinished();
  if (m_workers.size() >= kMaxThreads) {
    if (!m_saidFull) logError("delivery: all " + std::to_string(kMaxThreads) + " threads are busy");
    m_saidFull = true;
    return;
  }
  m_workers.emplace_back();
  Worker& worker = m_workers.back();
  worker.thread = std::thread(&DeliveryPool::work, this, std::ref(worker));
}

void DeliveryPool::reapFinished() {
  for (auto it = m_workers.begin(); it != m_workers.end();) {
    if (it->finished) {
      it->thread.join();
      it = m_workers.erase(it);
    } else {
      ++it;
    }
  }
}

void DeliveryPool::work(Worker& self) {
  pthread_setname_np(pthread_self(), "rtc-delivery");  // as top -H and the benchmarks show it
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (m_tasks.empty()) {
      if (m_stopping) break;
      ++m_idle;
      const bool woken = m_queued.wait_for(lock, kIdleExit,
                                           [this] { return !m_tasks.empty() || m_stopping; });
      --m_idle;
      if (!woken) break;
      continue;
    }
    std::function<void()> task = std::move(m_tasks.front());
    m_tasks.pop_front();
    self.busy = true;
    self.taskStarted = Clock::now();
    lock.unlock();
    task();
    task = nullptr;  // what the task holds is released outside the lock
    lock.lock();
    self.busy = false;
  }
  self.finished = true;
}

void DeliveryPool::watch() {
  // Tasks that wait while every running thread is stalled get a thread after kStallAfter,
  // even when nothing new is submitted.
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stopping) {
    if (m_tasks.size() > m_idle) {
      m_watch.wait_for(lock, kStallAfter);
      growIfNeeded(Clock::now());
    } else {
      m_watch.wait(lock);
    }
  }
}

}  // namespace RTC
