/*
 * Checks how a command line becomes options, which command lines are refused and with what
 * message, and how strings and numbers are written as JSON. The option tests go through one helper
 * that builds an argv from a list of words, so each case names only what follows the program name.
 */
#include "inspect/InspectOptions.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "inspect/Json.h"

namespace {

// Takes the words by value because argv needs writable strings. The pointers are collected only
// after the insertion, which may move the strings, and the closing null is not counted in argc.
// The words die on return, so the options must not keep pointers into them.
inspect::InspectOptions parse(std::vector<std::string> words) {
  words.insert(words.begin(), "rtc-inspect");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return inspect::parseOptions(static_cast<int>(words.size()), argv.data());
}

TEST(InspectOptions, TakeOptionsBeforeAndAfterTheCommand) {
  const inspect::InspectOptions options =
      parse({"hz", "--window", "20", "corbaloc::h:1/A:B", "--json", "--timeout", "0.25"});
  EXPECT_EQ(options.command, inspect::Command::HZ);
  EXPECT_EQ(options.target, "corbaloc::h:1/A:B");
  EXPECT_EQ(options.window, 20u);
  EXPECT_TRUE(options.json);
  ASSERT_TRUE(options.timeout.has_value());
  EXPECT_EQ(options.timeout->count(), 250);
  EXPECT_EQ(parse({"--naming", "n:2809", "list"}).naming, "n:2809");
  EXPECT_TRUE(parse({"list", "--help"}).help);
}

// Each message needs only to contain the expected part. ADD_FAILURE does not end the test, so the
// remaining cases still run after one is accepted.
TEST(InspectOptions, RefuseWhatIsWrongSayingWhat) {
  const struct {
    std::vector<std::string> words;
    std::string said;
  } cases[] = {
      {{}, "no command given"},
      {{"frob"}, "unknown command 'frob'"},
      {{"list", "--frob"}, "unknown option '--frob' (try --help)"},
      {{"list", "-x"}, "unknown option '-x' (try --help)"},
      {{"list", "--window"}, "option --window needs a value"},
      {{"show"}, "no TARGET given"},
      {{"show", "a", "b"}, "more than one TARGET"},
      {{"--naming", "n:1", "list", "h:2"}, "not both"},
      {{"--window", "1", "hz", "t"}, "--window"},
      {{"--timeout", "0", "list", "h:2"}, "--timeout"},
      {{"--timeout", "soon", "list", "h:2"}, "'soon'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    try {
      parse(c.words);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << error.what();
    }
  }
}

TEST(Json, StringsOfAnyBytesAreValidJson) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("\n\t\x01", 3), "\"\\u000a\\u0009\\u0001\""},
      {"\xe9", "\"\\u00e9\""},
      {"\x1b[2J\x7f", "\"\\u001b[2J\\u007f\""},
  };
  for (const auto& c : cases) EXPECT_EQ(inspect::jsonString(c.text), c.json);
  EXPECT_EQ(inspect::jsonNumber(0.1), "0.1");
  EXPECT_EQ(inspect::jsonNumber(42), "42");
}

}  // namespace
