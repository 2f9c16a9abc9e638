// The one reader of yes-or-no settings. The fault it mends: "manager.shutdown_on_idle: yes"
// was taken as NO, since only the exact text "YES" was yes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "rtc/BooleanText.h"
#include "rtc/Manager.h"
#include "rtc/Properties.h"

namespace {

using ::testing::HasSubstr;

// One text of a yes-or-no setting and the value it must be read as. AcceptedBoolean runs once for
// each, and texts that must be refused are listed in the RefusedBoolean test instead, as they have
// no value to compare.
struct BooleanCase {
  const char* text;
  bool value;
};

// Without this GoogleTest would show a failing parameter as raw bytes.
std::ostream& operator<<(std::ostream& out, const BooleanCase& c) { return out << "'" << c.text << "'"; }

class AcceptedBoolean : public ::testing::TestWithParam<BooleanCase> {};

TEST_P(AcceptedBoolean, IsReadInAnyCase) {
  EXPECT_EQ(RTC::parseBoolean("some.key", GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Words, AcceptedBoolean,
    ::testing::Values(BooleanCase{"YES", true}, BooleanCase{"yes", true}, BooleanCase{"Yes", true},
                      BooleanCase{"true", true}, BooleanCase{"TRUE", true}, BooleanCase{"on", true},
                      BooleanCase{"On", true}, BooleanCase{"1", true}, BooleanCase{"NO", false},
                      BooleanCase{"no", false}, BooleanCase{"False", false},
                      BooleanCase{"off", false}, BooleanCase{"OFF", false},
                      BooleanCase{"0", false}));

TEST(RefusedBoolean, NamesTheKeyTheTextAndWhatIsAccepted) {
  // Near misses: "yes " and " no" show that blanks are not trimmed, "01" that digits are compared
  // as text and not as a number, "tru" that a prefix is not enough.
  for (const char* text : {"", "y", "n", "maybe", "yes ", " no", "2", "01", "enabled", "tru"}) {
    SCOPED_TRACE(text);
    try {
      RTC::parseBoolean("manager.shutdown_on_idle", text);
      // Reached only when parseBoolean returns; it does not end the loop, so the remaining texts
      // are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()),
                "manager.shutdown_on_idle '" + std::string(text) +
                    "' is not a yes or no: give YES or NO (also yes/no, true/false, on/off, 1/0, "
                    "in any case)");
    }
  }
}

TEST(RefusedBoolean, InShutdownOnIdleStopsTheManagerBeforeItStarts) {
  RTC::Properties config;
  config.setProperty("manager.shutdown_on_idle", "sometimes");
  try {
    // The constructor itself must throw, before any component type is registered.
    RTC::Manager manager(config);
    ADD_FAILURE() << "the manager was made";
  } catch (const std::invalid_argument& error) {
    EXPECT_THAT(error.what(), HasSubstr("manager.shutdown_on_idle 'sometimes'"));
  }
}

}  // namespace
