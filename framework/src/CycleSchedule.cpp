/*
 * Works out when each cycle of a fixed period is due, counting from a start time, and begins a new
 * count when a cycle ends too late to catch up.
 */
#include "rtc/CycleSchedule.h"

#include <algorithm>

namespace RTC {

CycleSchedule::CycleSchedule(std::chrono::nanoseconds period,
                             std::chrono::nanoseconds catchUpWindow, Clock::time_point start)
    : m_period(period), m_catchUpWindow(std::max(period, catchUpWindow)), m_start(start) {}

void CycleSchedule::restartAt(Clock::time_point start) {
  m_start = start;
  m_cyclesSinceStart = 0;
}

CycleSchedule::Clock::time_point CycleSchedule::nextAfterCycleEndingAt(Clock::time_point end) {
  ++m_cyclesSinceStart;
  const Clock::time_point due = m_start + m_cyclesSinceStart * m_period;
  // With a 10 ms period and a 30 ms window, a cycle due at 50 that ends at 79 is caught up; at 80
  // the count restarts there.
  if (end - due < m_catchUpWindow) return due;
  restartAt(end);
  return end;
}

}  // namespace RTC
