// The one reader of numbers in settings and options, and the settings that use it. The fault
// it mends: numbers were read by strtoul, strtol and strtod, so that 4294976296 bytes became
// 9000 inside omniORB, a call timeout beyond 32 bits wrapped, and "0x10" was a rate of 16 Hz.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "rtc/Manager.h"
#include "rtc/NumberText.h"
#include "rtc/PeriodicExecutionContext.h"
#include "rtc/Properties.h"

namespace {

using ::testing::HasSubstr;

constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
// This is 2^32 - 1 as a fixed value, not the platform's unsigned long, which has 64 bits on many
// systems.
constexpr std::uint64_t kLargestULong = 4294967295u;

// The two refusals differ in their message: MALFORMED is text that is not written as a whole
// decimal number, OUT_OF_RANGE is a number that lies outside the limits.
enum class Verdict { ACCEPTED, MALFORMED, OUT_OF_RANGE };

struct WholeCase {
  const char* text;
  std::uint64_t minimum;
  std::uint64_t maximum;
  Verdict verdict;
  // Refused cases put 0 here, which the test does not read.
  std::uint64_t value;  // when accepted
};

std::ostream& operator<<(std::ostream& out, const WholeCase& c) {
  return out << "'" << c.text << "' in [" << c.minimum << ", " << c.maximum << "]";
}

class WholeNumber : public ::testing::TestWithParam<WholeCase> {};

// A refusal must be an invalid_argument with exactly the expected text; any other exception
// escapes the catch and fails the test as well.
TEST_P(WholeNumber, IsReadInDecimalWithinItsRangeOrRefusedNamingKeyTextAndRange) {
  const WholeCase& c = GetParam();
  if (c.verdict == Verdict::ACCEPTED) {
    EXPECT_EQ(RTC::parseWholeNumber("some.key", c.text, c.minimum, c.maximum), c.value);
    // Ends the accepted cases here, since the code below expects an exception.
    return;
  }
  const std::string why =
      c.verdict == Verdict::MALFORMED ? "is not a decimal number" : "is out of range";
  try {
    RTC::parseWholeNumber("some.key", c.text, c.minimum, c.maximum);
    FAIL() << "accepted";
  } catch (const std::invalid_argument& error) {
    // The message is built from the case itself: "11" in 0 to 10 gives "some.key '11' is out of
    // range: a whole number from 0 to 10".
    EXPECT_EQ(std::string(error.what()), "some.key '" + std::string(c.text) + "' " + why +
                                             ": a whole number from " +
                                             std::to_string(c.minimum) + " to " +
                                             std::to_string(c.maximum));
  }
}

// Several texts would pass if they wrapped. 4294976296 is 2^32 + 9000, and 9000 lies within 8192
// to 4294967295; -18446744073709551615 would become 1 in 64 bits. A minus sign before digits makes
// a number below the range, so "-1" is OUT_OF_RANGE, while "-" and "--5" are MALFORMED. Leading
// zeros do not mean octal or an error: "007" is 7.
INSTANTIATE_TEST_SUITE_P(
    Texts, WholeNumber,
    ::testing::Values(
        WholeCase{"0", 0, 10, Verdict::ACCEPTED, 0},
        WholeCase{"10", 0, 10, Verdict::ACCEPTED, 10},
        WholeCase{"007", 0, 10, Verdict::ACCEPTED, 7},
        WholeCase{"8192", 8192, kLargestULong, Verdict::ACCEPTED, 8192},
        WholeCase{"4294967295", 8192, kLargestULong, Verdict::ACCEPTED, kLargestULong},
        WholeCase{"18446744073709551615", 1, kLargest, Verdict::ACCEPTED, kLargest},
        WholeCase{"11", 0, 10, Verdict::OUT_OF_RANGE, 0},
        WholeCase{"8191", 8192, kLargestULong, Verdict::OUT_OF_RANGE, 0},
        WholeCase{"4294967296", 8192, kLargestULong, Verdict::OUT_OF_RANGE, 0},
        WholeCase{"4294976296", 8192, kLargestULong, Verdict::OUT_OF_RANGE, 0},
        WholeCase{"18446744073709551616", 1, kLargest, Verdict::OUT_OF_RANGE, 0},
        WholeCase{"99999999999999999999999999", 1, kLargest, Verdict::OUT_OF_RANGE, 0},
        WholeCase{"0", 1, kLargest, Verdict::OUT_OF_RANGE, 0},
        WholeCase{"-1", 0, 10, Verdict::OUT_OF_RANGE, 0},
        WholeCase{"-18446744073709551615", 0, kLargest, Verdict::OUT_OF_RANGE, 0},
        WholeCase{"", 0, 10, Verdict::MALFORMED, 0},
        WholeCase{" 5", 0, 10, Verdict::MALFORMED, 0},
        WholeCase{"\t5", 0, 10, Verdict::MALFORMED, 0},
        WholeCase{"5 ", 0, 10, Verdict::MALFORMED, 0},
        WholeCase{"+5", 0, 10, Verdict::MALFORMED, 0},
        WholeCase{"-", 0, 10, Verdict::MALFORMED, 0},
        WholeCase{"--5", 0, 10, Verdict::MALFORMED, 0},
        WholeCase{"0x10", 0, 100, Verdict::MALFORMED, 0},
        WholeCase{"1e3", 0, 10000, Verdict::MALFORMED, 0},
        WholeCase{"5.0", 0, 10, Verdict::MALFORMED, 0},
        WholeCase{"300ms", 0, 1000, Verdict::MALFORMED, 0},
        WholeCase{"five", 0, 10, Verdict::MALFORMED, 0}));

// Pairs a text with the double it must give.
struct DecimalCase {
  const char* text;
  std::optional<double> value;  // nothing: refused
};

std::ostream& operator<<(std::ostream& out, const DecimalCase& c) {
  return out << "'" << c.text << "'";
}

class DecimalNumber : public ::testing::TestWithParam<DecimalCase> {};

// The comparison is exact: the text and the literal in its case are the same decimal number and
// must round to the same double. An empty optional equals only another empty one, so a refused
// text cannot pass by yielding 0.
TEST_P(DecimalNumber, IsReadOnlyFromFiniteDecimalText) {
  EXPECT_EQ(RTC::decimalNumber(GetParam().text), GetParam().value);
}

// The whole text has to be a number: a reader content with the longest valid start would take "1e"
// and "1.0.0" as 1 and "5 Hz" as 5. "1e400" is well formed but beyond the largest double, about
// 1.8e308, and is refused instead of becoming infinity.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecimalNumber,
    ::testing::Values(DecimalCase{"1", 1.0}, DecimalCase{"1000", 1000.0},
                      DecimalCase{"0.5", 0.5}, DecimalCase{".5", 0.5}, DecimalCase{"5.", 5.0},
                      DecimalCase{"2.5e3", 2500.0}, DecimalCase{"1E3", 1000.0},
                      DecimalCase{"1e-9", 1e-9}, DecimalCase{"-1", -1.0},
                      DecimalCase{"0x10", std::nullopt}, DecimalCase{"0x1p4", std::nullopt},
                      DecimalCase{"+1", std::nullopt}, DecimalCase{" 1", std::nullopt},
                      DecimalCase{"1 ", std::nullopt}, DecimalCase{"", std::nullopt},
                      DecimalCase{"inf", std::nullopt}, DecimalCase{"infinity", std::nullopt},
                      DecimalCase{"-inf", std::nullopt}, DecimalCase{"nan", std::nullopt},
                      DecimalCase{"1e400", std::nullopt}, DecimalCase{"1e", std::nullopt},
                      DecimalCase{"1.0.0", std::nullopt}, DecimalCase{"5 Hz", std::nullopt}));

// Each setting read through the parser: what is refused, and the message the user reads.
struct SettingCase {
  const char* name;
  // Any function that takes the text will do; a result, such as the rate parseRate() returns, is
  // dropped, because only the exception matters.
  std::function<void(const std::string& text)> read;
  std::string text;
  std::string message;
};

std::ostream& operator<<(std::ostream& out, const SettingCase& c) { return out << c.name; }

// Registers a type whose profile carries the text as max_instance. No component is created, so the
// null create and delete functions are not called.
void registerType(const std::string& maxInstances) {
  RTC::Properties profile;
  profile.setProperty("type_name", "Sample");
  profile.setProperty("max_instance", maxInstances);
  // The braces matter: with parentheses this line would declare a function instead of a manager.
  RTC::Manager manager{RTC::Properties()};
  manager.registerFactory(profile, nullptr, nullptr);
}

class SettingNumber : public ::testing::TestWithParam<SettingCase> {};

// Catches any standard exception, so these cases fix the message a user reads but not the type of
// the exception.
TEST_P(SettingNumber, IsRefusedWithTheKeyTheTextAndTheRange) {
  try {
    GetParam().read(GetParam().text);
    FAIL() << "'" << GetParam().text << "' was accepted";
  } catch (const std::exception& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

// 9223372036854775807 is 2^63 - 1, the upper limit the messages state for max_instance. A
// max_instance that is set but empty is refused as malformed, not taken as unset. The rate cases
// are all refused for their form; rates refused for their value are tested with the execution
// context.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingNumber,
    ::testing::Values(
        SettingCase{"MaxInstanceNegative", registerType, "-1",
                    "component type 'Sample': max_instance '-1' is out of range: a whole number "
                    "from 0 to 9223372036854775807"},
        SettingCase{"MaxInstanceInHex", registerType, "0x10",
                    "component type 'Sample': max_instance '0x10' is not a decimal number: a "
                    "whole number from 0 to 9223372036854775807"},
        SettingCase{"MaxInstanceEmpty", registerType, "",
                    "component type 'Sample': max_instance '' is not a decimal number: a whole "
                    "number from 0 to 9223372036854775807"},
        SettingCase{"RateInHex", RTC::PeriodicExecutionContext::parseRate, "0x10",
                    "execution rate '0x10' is not a decimal number of Hz (e.g. 1000, 0.5 or "
                    "2.5e3)"},
        SettingCase{"RateWithAPlus", RTC::PeriodicExecutionContext::parseRate, "+5",
                    "execution rate '+5' is not a decimal number of Hz (e.g. 1000, 0.5 or "
                    "2.5e3)"},
        SettingCase{"RateWithALeadingBlank", RTC::PeriodicExecutionContext::parseRate, " 5",
                    "execution rate ' 5' is not a decimal number of Hz (e.g. 1000, 0.5 or "
                    "2.5e3)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
