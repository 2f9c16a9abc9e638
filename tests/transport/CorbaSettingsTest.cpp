// The transport's numeric settings go through the same reader of numbers: what
// is refused, and the message the user reads.

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include <corba/CorbaNode.h>
#include <rtc/Properties.h>

namespace {

// Builds a CorbaNode from one bad setting at a time and compares the text of the exception with
// the whole message expected. Each case carries its key, the text given and that message, which
// quotes both and ends with the accepted range.
struct CorbaSettingCase {
  const char *name;
  std::string key;
  std::string text;
  std::string message;
};

std::ostream &operator<<(std::ostream &out, const CorbaSettingCase &c) {
  return out << c.name;
}

class CorbaSettingNumber : public ::testing::TestWithParam<CorbaSettingCase> {};

// A refused value is refused before omniORB starts.
TEST_P(CorbaSettingNumber, IsRefusedWithTheKeyTheTextAndTheRange) {
  RTC::Properties config;
  config.setProperty(GetParam().key, GetParam().text);
  try {
    RTC::CorbaNode node(config, "127.0.0.1:");
    // Reached only when the constructor did not throw, in which case the value was let through.
    FAIL() << "'" << GetParam().text << "' was accepted";
  } catch (const std::exception &error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

// 8191 is one below the smallest message size, and 4294967296 is one above the largest 32-bit
// number. 4294976296 is 2^32 + 9000: cut to 32 bits it would become 9000, which lies within the
// range and would be accepted unnoticed. "-1" reads as a number and is out of range, while "300ms"
// and the empty text are not numbers at all, hence the two wordings. Zero is refused for the call
// timeout, whose range starts at 1, whereas the idle timeout's starts at 0.
INSTANTIATE_TEST_SUITE_P(
    Settings, CorbaSettingNumber,
    ::testing::Values(
        CorbaSettingCase{"MaxMessageSizeBeyond32Bits", "corba.max_message_size",
                         "4294976296",
                         "corba.max_message_size '4294976296' is out of range: "
                         "a whole number from "
                         "8192 to 4294967295"},
        CorbaSettingCase{"MaxMessageSizeBelowOmniOrbsSmallest",
                         "corba.max_message_size", "8191",
                         "corba.max_message_size '8191' is out of range: a "
                         "whole number from 8192 to "
                         "4294967295"},
        CorbaSettingCase{"CallTimeoutBeyond32Bits", "corba.call_timeout",
                         "4294967296",
                         "corba.call_timeout '4294967296' is out of range: a "
                         "whole number from 1 to "
                         "4294967295"},
        CorbaSettingCase{
            "CallTimeoutZero", "corba.call_timeout", "0",
            "corba.call_timeout '0' is out of range: a whole number from 1 to "
            "4294967295"},
        CorbaSettingCase{"CallTimeoutWithAUnit", "corba.call_timeout", "300ms",
                         "corba.call_timeout '300ms' is not a decimal number: "
                         "a whole number from 1 "
                         "to 4294967295"},
        CorbaSettingCase{"IdleTimeoutNegative", "corba.incoming_idle_timeout",
                         "-1",
                         "corba.incoming_idle_timeout '-1' is out of range: a "
                         "whole number from 0 to "
                         "4294967295"},
        CorbaSettingCase{"IdleTimeoutEmpty", "corba.incoming_idle_timeout", "",
                         "corba.incoming_idle_timeout '' is not a decimal "
                         "number: a whole number from "
                         "0 to 4294967295"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
