// The pause of a reader, or a declared connection, that keeps failing to connect.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include <corba/RetryPause.h>

namespace {

using std::chrono::milliseconds;

// Takes several pauses in a row from one RetryPause, so that a test compares a whole sequence at
// once. The calls change the object: a second call carries on where the first stopped, unless
// reset() comes between.
std::vector<long> pauses(RTC::RetryPause& pause, int count) {
  std::vector<long> taken;
  for (int i = 0; i < count; ++i) taken.push_back(static_cast<long>(pause.next().count()));
  return taken;
}

TEST(RetryPause, DoublesAfterEachFailureUpToTheLongest) {
  RTC::RetryPause pause(milliseconds(500), milliseconds(4000));
  EXPECT_EQ(pauses(pause, 6), (std::vector<long>{500, 1000, 2000, 4000, 4000, 4000}));
}

TEST(RetryPause, StartsAgainFromTheFirstAfterASuccess) {
  RTC::RetryPause pause(milliseconds(500), milliseconds(4000));
  pauses(pause, 3);
  pause.reset();
  EXPECT_EQ(pauses(pause, 2), (std::vector<long>{500, 1000}));
}

TEST(RetryPause, ThatIsNotAPowerOfTwoOfTheFirstStopsAtTheLongest) {
  RTC::RetryPause pause(milliseconds(300), milliseconds(1000));
  // Doubling 600 would give 1200, so the third pause is cut to 1000 exactly.
  EXPECT_EQ(pauses(pause, 4), (std::vector<long>{300, 600, 1000, 1000}));
}

}  // namespace
