#ifndef RTC_LOSS_REPORT_H
#define RTC_LOSS_REPORT_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace RTC {

// Counts samples lost one way ("skipped by the port: the reader was behind") and words what
// to say on standard error: the first loss at once, later ones summed into at most one line a
// period, and what is left with the total at the end. Counts stop at 2^64 - 1 rather than
// wrap, whatever a peer says. Not thread-safe: its owner locks.
class LossReport {
 public:
  using Clock = std::chrono::steady_clock;

  LossReport(std::string how, Clock::duration period) : m_how(std::move(how)), m_period(period) {}

  // Counts count more lost at now; the line to say now, or empty when a line was said less
  // than a period ago (the count is said with a later line).
  std::string add(std::uint64_t count, Clock::time_point now);
  // The lines to say at the end: what no line has said yet, and the total when anything was
  // lost.
  std::vector<std::string> closing() const;

 private:
  const std::string m_how;
  const Clock::duration m_period;
  std::uint64_t m_unsaid = 0;
  std::uint64_t m_total = 0;
  bool m_said = false;
  Clock::time_point m_lastSaid;
};

}  // namespace RTC

#endif
