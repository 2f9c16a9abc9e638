// rtc-reader's -n COUNT, read with the framework's one parser of numbers. The fault: strtoull
// read it, so that " 5", "+5" and a count beyond 64 bits (taken as the largest) were accepted.
// And its --subscription, whose names, help and error come from the transport's table.

#include "reader/ReaderOptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "corba/SubscriptionType.h"

namespace {

struct CountCase {
  std::string text;
  std::optional<std::uint64_t> count;  // nothing: refused
};

// GoogleTest uses this to print the parameter of a failing case; the quotes make an empty text and
// the blank in " 5" visible.
std::ostream& operator<<(std::ostream& out, const CountCase& c) {
  return out << "-n '" << c.text << "'";
}

// Takes the arguments by value because argv needs writable char pointers: they point into this
// function's own strings, which live until it returns. The first argument stands for the program's
// name, as in main().
reader::ReaderOptions parse(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  return reader::parseOptions(static_cast<int>(argv.size()), argv.data());
}

class ReaderCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(ReaderCount, IsAWholeNumberFrom1Up) {
  const CountCase& c = GetParam();
  const std::vector<std::string> arguments = {"rtc-reader", "-n", c.text, "target"};
  // An accepted value ends the test here; past this point parse() has to throw.
  if (c.count) {
    EXPECT_EQ(parse(arguments).count, *c.count);
    return;
  }
  try {
    parse(arguments);
    FAIL() << "accepted";
  } catch (const std::invalid_argument& error) {
    const std::string message = error.what();
    // A search backwards from position 0 can match only at the start, so this asks how the message
    // begins: for " 5" it must be "-n ' 5' is ".
    EXPECT_EQ(message.rfind("-n '" + c.text + "' is ", 0), 0u) << message;
    EXPECT_NE(message.find("a whole number from 1 to 18446744073709551615"), std::string::npos)
        << message;
  }
}

// 18446744073709551615 is 2^64 - 1, the largest count; one more must be refused, not cut down to
// it. 0 is refused although it is a whole number.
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

TEST(ReaderSubscription, TakesEveryTypeOfTheTransportsTableAndDefaultsToTheFirst) {
  for (const RTC::SubscriptionTypeInfo& info : RTC::kSubscriptionTypes) {
    SCOPED_TRACE(info.name);
    EXPECT_EQ(parse({"rtc-reader", "--subscription", info.name, "target"}).subscription,
              info.name);
  }
  // The default is whichever row stands first, so reordering the table changes what a call without
  // the option does, and this check follows along.
  EXPECT_EQ(parse({"rtc-reader", "target"}).subscription, RTC::kSubscriptionTypes[0].name);
}

TEST(ReaderSubscription, UnknownTypeIsRefusedNamingEveryType) {
  // The list holds char pointers; turning each into a std::string lets + join it to the quotes
  // below.
  for (const std::string unknown : {"all", "", "QUEUE", "queue ", "pul"}) {
    SCOPED_TRACE("'" + unknown + "'");
    try {
      parse({"rtc-reader", "--subscription", unknown, "target"});
      // Unlike FAIL(), this does not leave the function, so the remaining names are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind("--subscription takes ", 0), 0u) << message;
      EXPECT_NE(message.find("got '" + unknown + "'"), std::string::npos) << message;
      for (const RTC::SubscriptionTypeInfo& info : RTC::kSubscriptionTypes) {
        EXPECT_NE(message.find(info.name), std::string::npos) << info.name << ": " << message;
      }
    }
  }
}

// The help with each run of blanks and newlines as one space, so that wrapping does not count.
std::string helpOnOneLine() {
  std::istringstream words(reader::usage());
  std::string line;
  std::string word;
  while (words >> word) line += (line.empty() ? "" : " ") + word;
  return line;
}

TEST(ReaderSubscription, HelpNamesAndDescribesEveryTypeAndTheDefault) {
  const std::string help = helpOnOneLine();
  std::string names;
  for (const RTC::SubscriptionTypeInfo& info : RTC::kSubscriptionTypes) {
    // The names must stand in the help in the order of the table: rows a and b give "a|b".
    names += (names.empty() ? "" : "|") + std::string(info.name);
    // The default is recognised by its address, which works because info is a reference to the row
    // itself; a copy would never compare equal, and " (default)" would drop out of the expected
    // text.
    const std::string described = std::string(info.name) +
                                  (&info == &RTC::kSubscriptionTypes[0] ? " (default)" : "") +
                                  ": " + info.description;
    EXPECT_NE(help.find(described), std::string::npos) << described << "\n" << reader::usage();
  }
  EXPECT_NE(help.find("[--subscription " + names + "]"), std::string::npos) << reader::usage();
}

// The width is counted in bytes without the newline, which getline() removes.
TEST(ReaderSubscription, HelpLinesFitTheirWidth) {
  std::istringstream lines(reader::usage());
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(line.size(), 90u) << line;
}

}  // namespace
