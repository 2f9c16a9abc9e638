#include "inspect/RateMeter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <corba/SampleCodec.h>
#include <rtc/BasicDataType.h>

#include "inspect/RatePrinter.h"
#include "inspect/SampleStamp.h"

namespace {

struct RateCase {
  std::string label;
  std::size_t window;
  std::vector<double> stamps;
  bool hasFigures;
  double rate, min, max, stdDev;
  std::size_t counted;  // stamps the figures are of
  bool increasing = true;
};

std::ostream& operator<<(std::ostream& out, const RateCase& c) { return out << c.label; }

class RateMeterFigures : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateMeterFigures, AreThoseOfTheWindowsIntervals) {
  const RateCase& c = GetParam();
  inspect::RateMeter meter(c.window);
  for (double stamp : c.stamps) meter.add(stamp);
  EXPECT_EQ(meter.count(), c.stamps.size());
  const std::optional<inspect::RateMeter::Figures> figures = meter.figures();
  ASSERT_EQ(figures.has_value(), c.hasFigures);
  if (!figures) return;
  EXPECT_NEAR(figures->rate, c.rate, 1e-9);
  EXPECT_NEAR(figures->min, c.min, 1e-9);
  EXPECT_NEAR(figures->max, c.max, 1e-9);
  EXPECT_NEAR(figures->stdDev, c.stdDev, 1e-9);
  EXPECT_EQ(figures->window, c.counted);
  EXPECT_EQ(figures->increasing, c.increasing);
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, RateMeterFigures,
    ::testing::Values(
        RateCase{"none", 10, {}, false, 0, 0, 0, 0, 0},
        RateCase{"one", 10, {5.0}, false, 0, 0, 0, 0, 0},
        // The fault: equal stamps, or stamps that go back, printed nothing at all.
        RateCase{"same_time", 10, {5.0, 5.0, 5.0}, true, 0, 0, 0, 0, 3, false},
        RateCase{"going_back", 10, {5.0, 4.0, 3.0}, true, 0, 0, 0, 0, 3, false},
        // The window's last 2 are equal: what came before is forgotten.
        RateCase{"equal_in_window", 2, {1.0, 2.0, 2.0}, true, 0, 0, 0, 0, 2, false},
        // Back once, yet later overall: a rate, with the step back as the shortest interval.
        RateCase{"back_once", 10, {1.0, 0.5, 2.0}, true, 2, -0.5, 1.5, 1, 3},
        RateCase{"steady_10hz", 10, {1.0, 1.1, 1.2, 1.3, 1.4}, true, 10, 0.1, 0.1, 0, 5},
        // Intervals 0.1 and 0.3: mean 0.2, deviation 0.1; 2 intervals over 0.4 s.
        RateCase{"uneven", 10, {0.0, 0.1, 0.4}, true, 5, 0.1, 0.3, 0.1, 3},
        // The window keeps the last 3: 10, 10.5, 11; the slow start is forgotten.
        RateCase{"window_forgets", 3, {0.0, 5.0, 10.0, 10.5, 11.0}, true, 2, 0.5, 0.5, 0, 3}),
    [](const auto& info) { return info.param.label; });

// Every carried type begins with its stamp (strings need an ORB's code sets to be encoded, so
// the types here carry none).
TEST(SampleStamp, IsTheStampOfEveryCarriedType) {
  RTC::TimedLong number;
  number.tm.sec = 1700000000;
  number.tm.nsec = 250000000;
  number.data = 7;
  RTC::TimedOctetSeq octets;
  octets.tm = number.tm;
  // Sized by its constructor: at -O3, GCC 12 warns falsely (-Wstringop-overflow) on the copy
  // loop inside omniORB's length().
  octets.data = RTC::OctetSeq(3, 3, RTC::OctetSeq::allocbuf(3), true);
  RTCRemote::EncodedSample encodedNumber, encodedOctets;
  RTC::encodeSample(number, encodedNumber);
  RTC::encodeSample(octets, encodedOctets);
  EXPECT_DOUBLE_EQ(inspect::stampSeconds(encodedNumber).value(), 1700000000.25);
  EXPECT_DOUBLE_EQ(inspect::stampSeconds(encodedOctets).value(), 1700000000.25);
}

// The fault: a nanosecond field of 10^9 or more was taken, and a minimum of -4294967295 s
// printed.
TEST(SampleStamp, ImpossibleNanosecondsAreIgnored) {
  const struct {
    CORBA::ULong nsec;
    bool taken;
  } cases[] = {{999999999, true}, {1000000000, false}, {4294967295u, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nsec);
    RTC::TimedLong number;
    number.tm.sec = 1700000000;
    number.tm.nsec = c.nsec;
    number.data = 1;
    RTCRemote::EncodedSample encoded;
    RTC::encodeSample(number, encoded);
    EXPECT_EQ(inspect::stampSeconds(encoded).has_value(), c.taken);
  }
}

// The fault: rtc-inspect hz printed nothing for stamps that are equal or go back.
TEST(RatePrinter, SaysStampsNotIncreasingWhenTheyAreEqualOrGoBack) {
  inspect::RateMeter meter(10);
  for (double stamp : {7.0, 7.0, 6.0, 7.0}) meter.add(stamp);
  const std::optional<inspect::RateMeter::Figures> figures = meter.figures();
  ASSERT_TRUE(figures.has_value());
  EXPECT_EQ(inspect::RatePrinter::text(*figures), "stamps not increasing\n\twindow: 4\n");
  EXPECT_EQ(inspect::RatePrinter::json(*figures),
            "{\"error\":\"stamps not increasing\",\"window\":4}\n");
}

}  // namespace
