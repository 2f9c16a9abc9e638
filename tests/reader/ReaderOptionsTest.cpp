// rtc-reader's -n COUNT, read with the framework's one parser of numbers. The fault: strtoull
// read it, so that " 5", "+5" and a count beyond 64 bits (taken as the largest) were accepted.

#include "reader/ReaderOptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct CountCase {
  std::string text;
  std::optional<std::uint64_t> count;  // nothing: refused
};

std::ostream& operator<<(std::ostream& out, const CountCase& c) {
  return out << "-n '" << c.text << "'";
}

reader::ReaderOptions parse(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  return reader::parseOptions(static_cast<int>(argv.size()), argv.data());
}

class ReaderCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(ReaderCount, IsAWholeNumberFrom1Up) {
  const CountCase& c = GetParam();
  const std::vector<std::string> arguments = {"rtc-reader", "-n", c.text, "target"};
  if (c.count) {
    EXPECT_EQ(parse(arguments).count, *c.count);
    return;
  }
  try {
    parse(arguments);
    FAIL() << "accepted";
  } catch (const std::invalid_argument& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.rfind("-n '" + c.text + "' is ", 0), 0u) << message;
    EXPECT_NE(message.find("a whole number from 1 to 18446744073709551615"), std::string::npos)
        << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, ReaderCount,
                         ::testing::Values(CountCase{"1", 1}, CountCase{"250", 250},
                                           CountCase{"18446744073709551615", UINT64_MAX},
                                           CountCase{"0", std::nullopt},
                                           CountCase{"18446744073709551616", std::nullopt},
                                           CountCase{"-1", std::nullopt},
                                           CountCase{" 5", std::nullopt},
                                           CountCase{"+5", std::nullopt},
                                           CountCase{"5x", std::nullopt},
                                           CountCase{"", std::nullopt}));

}  // namespace
