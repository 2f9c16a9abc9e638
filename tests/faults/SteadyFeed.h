#ifndef TESTS_FAULTS_STEADY_FEED_H
#define TESTS_FAULTS_STEADY_FEED_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"

namespace testsupport {

// Types pieces of text into a process's standard input from a thread of its own, each one
// period after the one before, counted from the start (a zero period: as fast as the pipe
// takes them), and notes the wall-clock time at which each was typed. The test's thread stays
// free to collect the process's output, without which a process that echoes stops reading.
class SteadyFeed {
 public:
  using WallClock = std::chrono::system_clock;

  SteadyFeed(ChildProcess& process, std::vector<std::string> pieces,
             std::chrono::microseconds period);
  SteadyFeed(const SteadyFeed&) = delete;
  SteadyFeed& operator=(const SteadyFeed&) = delete;
  // Stops a feed still under way. A write that waits on the full pipe of a process that no
  // longer reads ends only with the process, so such a process is killed.
  ~SteadyFeed();

  // "PREFIX-000000\n", "PREFIX-000001\n", ...
  static std::vector<std::string> numberedLines(const std::string& prefix, std::size_t count);

  std::size_t typedCount() const { return m_typed.load(std::memory_order_acquire); }
  bool done() const { return typedCount() == m_pieces.size(); }
  const std::vector<std::string>& pieces() const { return m_pieces; }
  // When each piece was typed: valid for the first typedCount() pieces.
  const std::vector<WallClock::time_point>& typedAt() const { return m_typedAt; }

 private:
  void run(std::chrono::microseconds period);

  ChildProcess& m_process;
  const std::vector<std::string> m_pieces;
  std::vector<WallClock::time_point> m_typedAt;  // each written before it is counted
  std::atomic<std::size_t> m_typed{0};
  std::mutex m_mutex;  // guards the two flags below
  std::condition_variable m_changed;
  bool m_stopping = false;
  bool m_finished = false;
  std::thread m_thread;
};

}  // namespace testsupport

#endif
