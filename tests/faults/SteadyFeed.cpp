/*
 * Feeds the pieces from a worker thread that starts in the constructor and shares two flags with
 * the destructor under one mutex. The worker publishes its progress through an atomic count, so
 * the test can read it without the lock. Destruction asks for a stop, waits a bounded time for the
 * worker's answer, then joins it.
 */
#include "faults/SteadyFeed.h"

#include <signal.h>

#include <cstdio>
#include <stdexcept>

namespace testsupport {
namespace {

constexpr std::chrono::seconds kStopWait(2);

}  // namespace

SteadyFeed::SteadyFeed(ChildProcess& process, std::vector<std::string> pieces,
                       std::chrono::microseconds period)
    : m_process(process),
      m_pieces(std::move(pieces)),
      m_typedAt(m_pieces.size()),
      m_thread(&SteadyFeed::run, this, period) {}

SteadyFeed::~SteadyFeed() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_stopping = true;
  m_changed.notify_all();
  if (!m_changed.wait_for(lock, kStopWait, [this] { return m_finished; })) {
    m_process.sendSignal(SIGKILL);
  }
  // run() takes this mutex to set m_finished, so joining with it held could deadlock.
  lock.unlock();
  m_thread.join();
}

std::vector<std::string> SteadyFeed::numberedLines(const std::string& prefix, std::size_t count) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "-%06zu\n", i);
    lines.push_back(prefix + number);
  }
  return lines;
}

void SteadyFeed::run(std::chrono::microseconds period) {
  const auto start = std::chrono::steady_clock::now();
  try {
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Due times count from start, so a slow write does not shift later ones: with a 500 us
        // period, piece 3 is due at 1500 us.
        const auto due = start + period * static_cast<long>(i);
        if (m_changed.wait_until(lock, due, [this] { return m_stopping; })) break;
      }
      m_typedAt[i] = WallClock::now();
      m_process.writeInput(m_pieces[i]);
      m_typed.store(i + 1, std::memory_order_release);
    }
  } catch (const std::runtime_error&) {
    // The process has gone: the pieces typed so far are counted, the rest are not.
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_finished = true;
  m_changed.notify_all();
}

}  // namespace testsupport
