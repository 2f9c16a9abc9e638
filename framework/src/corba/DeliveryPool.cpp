#include "DeliveryPool.h"

#include <pthread.h>

#include <algorithm>
#include <vector>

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
    if (threadsWanted(Clock::now()) > 0) {
      if (Worker* worker = addWorker()) start(*worker);
    }
    m_watch.notify_one();
  }
}

std::size_t DeliveryPool::threadCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_workers.size();
}

std::size_t DeliveryPool::threadsWanted(Clock::time_point now) const {
  if (m_stopping || m_tasks.size() <= m_idle) return 0;
  std::size_t free = 0;  // idle, or added and not yet at work
  std::size_t running = 0;
  std::size_t stalled = 0;
  for (const Worker& worker : m_workers) {
    if (worker.finished) continue;
    if (!worker.busy) {
      ++free;
    } else if (now - worker.taskStarted < kStallAfter) {
      ++running;
    } else {
      ++stalled;
    }
  }
  if (running >= kActiveThreads) return 0;
  if (stalled == 0) return 1;
  // The tasks queued with those that stalled may be calls to silent peers too (readers stopped
  // together, or one hostile host): as many threads again as have stalled, each stall time.
  // Hundreds of silent peers are found out in a few stall times, while a call that is only
  // slow on a busy machine adds a thread or two, not one for each task waiting.
  const std::size_t ready = running + free;
  const std::size_t wanted = std::max(kActiveThreads, stalled);
  const std::size_t waiting = m_tasks.size() > free ? m_tasks.size() - free : 0;
  return wanted > ready ? std::min(wanted - ready, waiting) : 0;
}

DeliveryPool::Clock::time_point DeliveryPool::nextStall(Clock::time_point now) const {
  Clock::time_point next = now + kStallAfter;
  for (const Worker& worker : m_workers) {
    const Clock::time_point stalls = worker.taskStarted + kStallAfter;
    if (!worker.finished && worker.busy && stalls > now) next = std::min(next, stalls);
  }
  return next;
}

DeliveryPool::Worker* DeliveryPool::addWorker() {
  reapFinished();
  if (m_workers.size() >= kMaxThreads) {
    if (!m_saidFull) logError("delivery: all " + std::to_string(kMaxThreads) + " threads are busy");
    m_saidFull = true;
    return nullptr;
  }
  m_workers.emplace_back();
  return &m_workers.back();
}

void DeliveryPool::start(Worker& worker) {
  worker.thread = std::thread(&DeliveryPool::work, this, std::ref(worker));
}

void DeliveryPool::reapFinished() {
  for (auto it = m_workers.begin(); it != m_workers.end();) {
    // One whose thread the watcher has not handed over yet is reaped next time.
    if (it->finished && it->thread.joinable()) {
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
  // Tasks that wait while every running thread is stalled get threads as soon as the last of
  // those has stalled, even when nothing new is submitted.
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stopping) {
    if (m_tasks.size() <= m_idle) {
      m_watch.wait(lock);
      continue;
    }
    m_watch.wait_until(lock, nextStall(Clock::now()));
    std::vector<Worker*> added;
    for (std::size_t wanted = threadsWanted(Clock::now()); wanted > 0; --wanted) {
      Worker* worker = addWorker();
      if (worker == nullptr) break;
      added.push_back(worker);
    }
    if (added.empty()) continue;
    // Started with the lock let go, so that a writer's submit never waits for hundreds of
    // thread starts; the threads take the lock before they touch their worker.
    lock.unlock();
    std::vector<std::thread> threads;
    for (Worker* worker : added) threads.emplace_back(&DeliveryPool::work, this, std::ref(*worker));
    lock.lock();
    for (std::size_t i = 0; i < added.size(); ++i) added[i]->thread = std::move(threads[i]);
  }
}

}  // namespace RTC
