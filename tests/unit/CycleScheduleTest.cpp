#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <vector>

#include "rtc/CycleSchedule.h"

namespace {

using std::chrono::nanoseconds;
using TimePoint = RTC::CycleSchedule::Clock::time_point;

constexpr nanoseconds kPeriod(1000);
constexpr long long kMinute = 60'000'000'000LL;

// A schedule of period 1000 ns started at 0, which catches up cycles late by less than
// windowNs (by default a period, the least window there is); each cycle ends at endNs and the
// next is then expected at dueNs (times in ns since the start).
struct ScheduleCase {
  const char* name;
  std::vector<long long> endNs;
  std::vector<long long> dueNs;
  long long windowNs = kPeriod.count();
};

std::ostream& operator<<(std::ostream& out, const ScheduleCase& c) { return out << c.name; }

class CycleScheduleDeadlines : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(CycleScheduleDeadlines, FollowTheCyclesEnds) {
  const TimePoint start{};
  RTC::CycleSchedule schedule(kPeriod, nanoseconds(GetParam().windowNs), start);
  std::vector<long long> due;
  for (long long end : GetParam().endNs) {
    due.push_back((schedule.nextAfterCycleEndingAt(start + nanoseconds(end)) - start).count());
  }
  EXPECT_EQ(due, GetParam().dueNs);
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, CycleScheduleDeadlines,
    ::testing::Values(
        ScheduleCase{"KthCycleIsDueAtStartPlusKPeriods",
                     {10, 1010, 2010, 3010},
                     {1000, 2000, 3000, 4000}},
        // Each cycle started up to 990 ns late; none of that lateness reaches the next.
        ScheduleCase{"LateCyclesDoNotShiftTheOnesAfter",
                     {900, 1990, 2500, 3999},
                     {1000, 2000, 3000, 4000}},
        // Less than a period behind: the next is due already, and the schedule holds.
        ScheduleCase{"ShortOverrunStartsTheNextAtOnceOnTheSchedule",
                     {10, 2500, 2600, 3600},
                     {1000, 2000, 3000, 4000}},
        ScheduleCase{"OverrunOfAPeriodOrMoreStartsTheScheduleAgainFromItsEnd",
                     {10, 3200, 3300, 4300},
                     {1000, 3200, 4200, 5200}},
        ScheduleCase{"CycleEndingWhenTheNextIsDueStartsItAtOnce",
                     {1000, 1010},
                     {1000, 2000}},
        // A cycle blocked for a minute: the next runs at once, and the one after a period
        // later, not the 60 million that were missed.
        ScheduleCase{"LongBlockIsFollowedByOneCycleNotABurst",
                     {10, kMinute, kMinute + 10, kMinute + 1010},
                     {1000, kMinute, kMinute + 1000, kMinute + 2000}},
        // The fault: on a busy machine each wake-up a period late started the schedule again,
        // and every cycle it delayed was lost. Within the window they run back to back until
        // the schedule is met, so the rate holds.
        ScheduleCase{"WakeUpLateByLessThanTheWindowIsCaughtUpSoTheRateHolds",
                     {10, 4500, 4510, 4520, 4530, 5010},
                     {1000, 2000, 3000, 4000, 5000, 6000},
                     5000},
        ScheduleCase{"LatenessOfTheWindowOrMoreStartsTheScheduleAgainFromTheCyclesEnd",
                     {10, 7000, 7010, 8010},
                     {1000, 7000, 8000, 9000},
                     5000},
        ScheduleCase{"LongBlockIsFollowedByOneCycleNotABurstWhateverTheWindow",
                     {10, kMinute, kMinute + 10, kMinute + 1010},
                     {1000, kMinute, kMinute + 1000, kMinute + 2000},
                     5000},
        ScheduleCase{"WindowShorterThanAPeriodCatchesUpAPeriod",
                     {10, 2500, 2600, 3600},
                     {1000, 2000, 3000, 4000},
                     10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CycleSchedule, RestartMakesTheGivenTimeTheFirstCycleOfANewSchedule) {
  const TimePoint start{};
  RTC::CycleSchedule schedule(kPeriod, kPeriod, start);
  schedule.nextAfterCycleEndingAt(start + nanoseconds(10));

  schedule.restartAt(start + nanoseconds(5250));

  EXPECT_EQ(schedule.nextAfterCycleEndingAt(start + nanoseconds(5260)), start + nanoseconds(6250));
  EXPECT_EQ(schedule.nextAfterCycleEndingAt(start + nanoseconds(6300)), start + nanoseconds(7250));
}

}  // namespace
