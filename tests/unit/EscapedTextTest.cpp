// The one escaping rule for bytes from elsewhere printed for a person: payloads, and the names,
// types and reasons that peers send. The fault it mends: a hostile manager's names reached
// terminals raw (ESC[2J cleared the screen, an OSC sequence set the title, CR overwrote lines).

#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "rtc/EscapedText.h"
#include "rtc/Log.h"

namespace {

TEST(EscapedText, ControlBytesBecomeEscapesAndTheRestStays) {
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"erase\x1b[2Jscreen", "erase\\x1b[2Jscreen"},
      {"title\x1b]0;owned\x07", "title\\x1b]0;owned\\x07"},
      {"a\rb\nc\td", "a\\rb\\nc\\td"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      {"back\\x1bslash", "back\\\\x1bslash"},
      {" ~\x80\xff", " ~\x80\xff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RTC::escapedText(c.text), c.escaped);
    std::string appended = "kept: ";
    RTC::appendEscaped(appended, c.text);
    EXPECT_EQ(appended, "kept: " + c.escaped);
  }
}

// Every line on standard error goes through the rule: a message holding a peer's text stays
// one line of text.
TEST(EscapedText, IsWhatLogWritesToStandardError) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const int savedError = dup(STDERR_FILENO);
  dup2(pipeEnds[1], STDERR_FILENO);
  RTC::logError("port Out\x1b[2J carries \x1b]0;owned\x07Timed\rString");
  dup2(savedError, STDERR_FILENO);
  close(savedError);
  close(pipeEnds[1]);
  char buffer[256];
  const ssize_t count = read(pipeEnds[0], buffer, sizeof(buffer));
  close(pipeEnds[0]);
  ASSERT_GT(count, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)),
            std::string(program_invocation_short_name) +
                ": port Out\\x1b[2J carries \\x1b]0;owned\\x07Timed\\rString\n");
}

}  // namespace
