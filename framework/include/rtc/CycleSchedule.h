#ifndef RTC_CYCLE_SCHEDULE_H
#define RTC_CYCLE_SCHEDULE_H

#include <chrono>
#include <cstdint>

namespace RTC {

// When the cycles of a periodic execution context are due, on the monotonic clock: the k-th
// cycle after the schedule's start at start + k x period, so that the lateness of one wake-up
// never delays the cycles after it. A cycle that ends after the next one was due has overrun,
// and the next starts at once. When it ended less than the catch-up window after that (a late
// wake-up on a busy machine, a short overrun), the schedule holds: the cycles it delayed run
// back to back until they are on time again, and none is lost. When it ended later than that,
// the schedule starts again from its end, so that a cycle blocked for a long time (on a
// console nobody types at) is followed by one cycle, not by a burst of the cycles it missed.
// The window is never shorter than a period.
class CycleSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  // The first cycle is due at start.
  CycleSchedule(std::chrono::nanoseconds period, std::chrono::nanoseconds catchUpWindow,
                Clock::time_point start);

  // Starts the schedule again with a cycle due at start.
  void restartAt(Clock::time_point start);
  // When the cycle after the one that ended at end is due: on the schedule (a time already
  // past when that cycle is late by less than the window), or end itself when it is later,
  // the schedule then starting again from end.
  Clock::time_point nextAfterCycleEndingAt(Clock::time_point end);

 private:
  const std::chrono::nanoseconds m_period;
  const std::chrono::nanoseconds m_catchUpWindow;
  Clock::time_point m_start;
  std::int64_t m_cyclesSinceStart = 0;
};

}  // namespace RTC

#endif
