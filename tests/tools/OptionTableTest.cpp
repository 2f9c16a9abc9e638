// The options' parser every program shares: the usual spellings of getopt_long, and one
// wording of every usage error; the help's option lines come from the same table.

#include "common/OptionTable.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Order and shared prefixes matter to the cases below. "--fi" fits only file, while "--ver" fits
// verbose and version; help lists the entries in this order, and the synopsis test picks them by
// index. A null value name makes an option a flag, and a letter of 0 leaves it with its long name
// only.
const tools::OptionTable kTable({
    {"file", 'f', "FILE", "read FILE"},
    {"verbose", 'v', nullptr, "say more"},
    {"quiet", 'q', nullptr, "say less"},
    {"naming", 0, "HOST:PORT", "find it through the naming service at HOST:PORT, a help text "
                               "long enough to be wrapped over more than one line"},
    {"version", 0, nullptr, "show the version"},
});

tools::GivenArguments parse(std::vector<std::string> arguments) {
  // The program name goes in before any pointer is taken, since inserting moves the strings and
  // would leave earlier pointers dangling.
  arguments.insert(arguments.begin(), "program");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  // Ends argv with a null pointer as main's does; the count passed to the parser leaves it out.
  argv.push_back(nullptr);
  return kTable.parse(static_cast<int>(arguments.size()), argv.data());
}

// Options as "spelling=value" (value left out for a flag), then "| operand" for each operand.
std::string describe(const tools::GivenArguments& given) {
  std::string text;
  for (const tools::GivenOption& option : given.options) {
    // A space goes only between options, but each operand brings its own " | ". A result without
    // options therefore starts with a space, as in " | -v | --file".
    text += (text.empty() ? "" : " ") + option.spelling +
            (option.definition->takesValue() ? "=" + option.value : "");
  }
  for (const std::string& operand : given.operands) text += " | " + operand;
  return text;
}

struct ParseCase {
  std::vector<std::string> arguments;
  std::string expected;  // describe() of what is parsed, or the error's message
};

// GoogleTest prints a failing case through this; the quotes show where each argument begins and
// ends.
std::ostream& operator<<(std::ostream& out, const ParseCase& c) {
  for (const std::string& argument : c.arguments) out << "'" << argument << "' ";
  return out;
}

class OptionParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(OptionParse, TakesTheUsualSpellingsAndWordsEveryErrorAlike) {
  std::string got;
  try {
    got = describe(parse(GetParam().arguments));
  } catch (const tools::UsageError& error) {
    // An error's message lands in the same string as a parsed result, so a case that fails the
    // wrong way shows what came instead.
    got = error.what();
  }
  EXPECT_EQ(got, GetParam().expected);
}

// An option that takes a value takes the next argument even if it starts with a dash, and
// "--file=" counts as an empty value, not a missing one. In "-vfa.conf" the flag v lets the
// letters go on, then f takes the rest, "a.conf". A shortened name is reported in full.
INSTANTIATE_TEST_SUITE_P(
    Spellings, OptionParse,
    ::testing::Values(
        ParseCase{{"-f", "a.conf"}, "-f=a.conf"},
        ParseCase{{"-fa.conf"}, "-f=a.conf"},
        ParseCase{{"--file", "a.conf"}, "--file=a.conf"},
        ParseCase{{"--file", "-f"}, "--file=-f"},
        ParseCase{{"--file=a.conf"}, "--file=a.conf"},
        ParseCase{{"--file="}, "--file="},
        ParseCase{{"--fi=a.conf"}, "--file=a.conf"},
        ParseCase{{"-vq"}, "-v -q"},
        ParseCase{{"-vfa.conf"}, "-v -f=a.conf"},
        ParseCase{{"--naming", "h:1", "target"}, "--naming=h:1 | target"},
        ParseCase{{"target", "--verbose"}, "--verbose | target"},
        ParseCase{{"--", "-v", "--file"}, " | -v | --file"},
        ParseCase{{"-f", "-v"}, "-f=-v"},
        ParseCase{{"-"}, " | -"}));

// The message names only the offending part: "--x=1" is reported without its value, and "-vx" as
// '-x'. Only unknown and ambiguous options point to --help.
INSTANTIATE_TEST_SUITE_P(
    Errors, OptionParse,
    ::testing::Values(
        ParseCase{{"--x"}, "unknown option '--x' (try --help)"},
        ParseCase{{"--x=1"}, "unknown option '--x' (try --help)"},
        ParseCase{{"-x"}, "unknown option '-x' (try --help)"},
        ParseCase{{"-vx"}, "unknown option '-x' (try --help)"},
        ParseCase{{"--ver"}, "option '--ver' is ambiguous: --verbose or --version (try --help)"},
        ParseCase{{"-f"}, "option -f needs a value"},
        ParseCase{{"--file"}, "option --file needs a value"},
        ParseCase{{"-v", "--naming"}, "option --naming needs a value"},
        ParseCase{{"--verbose=yes"}, "option --verbose takes no value"}));

// getopt_long keeps its place in global variables, so a parser using it has to start over on each
// call. The second result must hold nothing of the first.
TEST(OptionParse, ParsesAgainFromTheStart) {
  EXPECT_EQ(describe(parse({"-v", "one"})), "-v | one");
  EXPECT_EQ(describe(parse({"-q", "two"})), "-q | two");
}

TEST(OptionHelp, HasALineForEveryOptionWithItsSpellingsAndHelpWithinTheWidth) {
  // Help texts start after 28 columns and lines end by column 60. The naming text's second line
  // reaches 56; adding " text" would make 61, so that word wraps.
  const std::string help = kTable.help(28, 60);
  const std::vector<std::string> expectedStarts = {
      "  -f, --file=FILE           read FILE\n",
      "  -v, --verbose             say more\n",
      "  -q, --quiet               say less\n",
      "      --naming=HOST:PORT    find it through the naming\n"
      "                            service at HOST:PORT, a help\n"
      "                            text long enough to be wrapped\n"
      "                            over more than one line\n",
      "      --version             show the version\n"};
  std::string expected;
  for (const std::string& lines : expectedStarts) expected += lines;
  EXPECT_EQ(help, expected);
  std::istringstream lines(help);
  // getline drops the line feed, so size() is the printed width.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 60u) << line;
}

TEST(OptionHelp, SynopsisNamesTheShortLetterTheLongNameAndTheValue) {
  EXPECT_EQ(tools::OptionTable::synopsis(kTable.definitions()[0]), "-f, --file=FILE");
  EXPECT_EQ(tools::OptionTable::synopsis(kTable.definitions()[1]), "-v, --verbose");
  // Without a short letter the synopsis starts at the long name, without the padding that help()
  // puts there to align the names.
  EXPECT_EQ(tools::OptionTable::synopsis(kTable.definitions()[3]), "--naming=HOST:PORT");
}

}  // namespace
