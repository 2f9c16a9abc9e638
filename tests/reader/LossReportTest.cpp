// What the reader says of samples lost on the way: the first loss at once, then at most one
// line a period summing what came since, and at the end what is left and the total.

#include <corba/LossReport.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using RTC::LossReport;

const std::string kHow = "skipped by the port: the reader was behind";

struct Loss {
  std::chrono::milliseconds at;
  std::uint64_t count;
  std::string said;  // the line said then, without kHow; empty: none
};

TEST(LossReport, SaysTheFirstLossAtOnceThenAtMostOneLineAPeriodSummingWhatCameSince) {
  const std::vector<Loss> losses = {{0ms, 1, "1 sample"},    {200ms, 2, ""},
                                    {900ms, 3, ""},           {1000ms, 4, "9 samples"},
                                    {1500ms, 0, ""},          {2100ms, 1, "1 sample"},
                                    {2200ms, 5, ""}};
  LossReport report(kHow, 1s);
  const LossReport::Clock::time_point start;
  for (const Loss& loss : losses) {
    SCOPED_TRACE(std::to_string(loss.at.count()) + " ms");
    EXPECT_EQ(report.add(loss.count, start + loss.at),
              loss.said.empty() ? "" : loss.said + " " + kHow);
  }
  EXPECT_EQ(report.closing(),
            (std::vector<std::string>{"5 samples " + kHow, "in all, 16 samples " + kHow}));
}

TEST(LossReport, ClosingSaysOnlyTheTotalWhenEveryLossWasSaidAndNothingWhenNoneWasLost) {
  LossReport lossy(kHow, 1s);
  EXPECT_EQ(lossy.add(12, LossReport::Clock::time_point()), "12 samples " + kHow);
  EXPECT_EQ(lossy.closing(), std::vector<std::string>{"in all, 12 samples " + kHow});

  LossReport lossless(kHow, 1s);
  EXPECT_EQ(lossless.add(0, LossReport::Clock::time_point()), "");
  EXPECT_TRUE(lossless.closing().empty());
}

// The fault: a port that said it skipped 2^64 - 1 samples, then one more, wrapped the counts
// ("in all, 18446744073709551614 skipped"...); they stop at the largest instead.
TEST(LossReport, CountsSaturateRatherThanWrap) {
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  LossReport report(kHow, 1s);
  const LossReport::Clock::time_point start;
  EXPECT_EQ(report.add(kMost, start), "18446744073709551615 samples " + kHow);
  EXPECT_EQ(report.add(kMost, start + 10ms), "");
  EXPECT_EQ(report.add(2, start + 20ms), "");
  EXPECT_EQ(report.closing(), (std::vector<std::string>{"18446744073709551615 samples " + kHow,
                                                        "in all, 18446744073709551615 samples " +
                                                            kHow}));
}

}  // namespace
