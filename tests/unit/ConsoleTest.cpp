// The console over descriptors of the test's own: how a read ends (end of input, a read error,
// an interrupt, an output whose reader has gone, a line that does not fit in memory), and that
// an interrupt ends a write that waits on a pipe nobody reads.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <istream>
#include <new>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "rtc/Console.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kBoundedWait = 10s;

// A pipe whose ends the test closes as it likes; the rest are closed with it.
struct Pipe {
  Pipe() {
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::strerror(errno));
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    closeReadEnd();
    closeWriteEnd();
  }
  void closeReadEnd() { closeEnd(fds[0]); }
  void closeWriteEnd() { closeEnd(fds[1]); }
  int readEnd() const { return fds[0]; }
  int writeEnd() const { return fds[1]; }

  static void closeEnd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }

  int fds[2];
};

// Writes into the pipe until it takes no more: its capacity, in blocks of 4096 bytes.
void fill(const Pipe& pipe) {
  const int flags = fcntl(pipe.writeEnd(), F_GETFL);
  fcntl(pipe.writeEnd(), F_SETFL, flags | O_NONBLOCK);
  const std::string block(4096, 'f');
  while (write(pipe.writeEnd(), block.data(), block.size()) > 0) {
  }
  fcntl(pipe.writeEnd(), F_SETFL, flags);
}

std::string pending(const Pipe& pipe) {
  const int flags = fcntl(pipe.readEnd(), F_GETFL);
  fcntl(pipe.readEnd(), F_SETFL, flags | O_NONBLOCK);
  std::string text;
  char buffer[4096];
  for (ssize_t count; (count = read(pipe.readEnd(), buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(count));
  }
  fcntl(pipe.readEnd(), F_SETFL, flags);
  return text;
}

// A console whose input and output are pipes of the test's; a case may replace the input.
struct ConsolePipes {
  Pipe input;
  Pipe output;
  int inputFd = -1;  // what the console reads: the input pipe unless a case says otherwise
};

struct EndCase {
  const char* name;
  // Brings the console's descriptors to the state of the case; the console comes after.
  void (*arrange)(ConsolePipes&);
  // What the case does to the console before the read.
  void (*act)(RTC::Console&);
};

std::ostream& operator<<(std::ostream& out, const EndCase& c) { return out << c.name; }

void feedNothingAndClose(ConsolePipes& pipes) { pipes.input.closeWriteEnd(); }

// A directory polls readable and fails every read (EISDIR).
void readADirectory(ConsolePipes& pipes) {
  pipes.inputFd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The cases below have a line waiting, which the console must not read.
void feedALine(ConsolePipes& pipes) {
  const std::string line = "a line that is never read\n";
  ASSERT_EQ(write(pipes.input.writeEnd(), line.data(), line.size()),
            static_cast<ssize_t>(line.size()));
}

// As in rtc-manager, a write to a pipe whose reader has gone fails with EPIPE instead of
// raising SIGPIPE.
void feedALineToAConsoleWhoseReaderIsGone(ConsolePipes& pipes) {
  signal(SIGPIPE, SIG_IGN);
  feedALine(pipes);
  pipes.output.closeReadEnd();
}

void nothing(RTC::Console&) {}

void interrupt(RTC::Console& console) { console.interrupt(); }

void promptOnce(RTC::Console& console) {
  RTC::Console::Session session = console.open();
  session.out() << "Please input data: " << std::flush;
}

class ConsoleEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ConsoleEnd, ReadsAsAtEndOfInputWithoutThrowing) {
  ConsolePipes pipes;
  pipes.inputFd = pipes.input.readEnd();
  GetParam().arrange(pipes);
  ASSERT_GE(pipes.inputFd, 0) << std::strerror(errno);
  RTC::Console console(pipes.inputFd, pipes.output.writeEnd());
  GetParam().act(console);

  RTC::Console::Session session = console.open();
  std::string line = "left as it was";
  bool read = true;
  EXPECT_NO_THROW(read = session.readLine(line));

  EXPECT_FALSE(read) << "read '" << line << "'";
  EXPECT_TRUE(session.in().eof());
  if (pipes.inputFd != pipes.input.readEnd()) close(pipes.inputFd);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ConsoleEnd,
    ::testing::Values(EndCase{"end_of_input", feedNothingAndClose, nothing},
                      EndCase{"read_error", readADirectory, nothing},
                      EndCase{"interrupted", feedALine, interrupt},
                      EndCase{"output_reader_gone", feedALineToAConsoleWhoseReaderIsGone,
                              promptOnce}),
    [](const auto& info) { return std::string(info.param.name); });

// Hands out text in pieces; the piece "throw" throws std::bad_alloc instead, as a line that
// outgrows memory makes std::getline do.
class PieceByPieceInput : public std::streambuf {
 public:
  explicit PieceByPieceInput(std::vector<std::string> pieces) : m_pieces(std::move(pieces)) {}

 protected:
  int_type underflow() override {
    if (m_next == m_pieces.size()) return traits_type::eof();
    m_current = m_pieces[m_next++];
    if (m_current == "throw") throw std::bad_alloc();
    setg(m_current.data(), m_current.data(), m_current.data() + m_current.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::vector<std::string> m_pieces;
  std::size_t m_next = 0;
  std::string m_current;
};

TEST(ConsoleRead, LineThatDoesNotFitInMemoryThrowsSayingSoAndTheNextLineIsReadAfterIt) {
  PieceByPieceInput source({"before\nthe start of a huge", "throw", " line's end\n", "after\n"});
  std::istream input(&source);
  std::ostringstream output;
  ConsolePipes unused;
  RTC::Console console(unused.input.readEnd(), unused.output.writeEnd());
  console.attach(input, output);
  RTC::Console::Session session = console.open();
  std::string line;

  ASSERT_TRUE(session.readLine(line));
  EXPECT_EQ(line, "before");
  try {
    session.readLine(line);
    ADD_FAILURE() << "no exception; read '" << line << "'";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "cannot read a console line: out of memory");
  }
  ASSERT_TRUE(session.readLine(line));
  EXPECT_EQ(line, "after");
  EXPECT_FALSE(session.readLine(line));
}

// The fault: a read whose input was at its end already did not write what the tied output
// held (a stream's sentry flushes only a good stream), so that a piped console whose last line
// has no line feed lost its last prompt when the manager ended.
TEST(ConsoleRead, ReadAtTheEndOfInputWritesWhatWasWrittenBeforeIt) {
  ConsolePipes pipes;
  const std::string input = "last";
  ASSERT_EQ(write(pipes.input.writeEnd(), input.data(), input.size()),
            static_cast<ssize_t>(input.size()));
  pipes.input.closeWriteEnd();
  RTC::Console console(pipes.input.readEnd(), pipes.output.writeEnd());
  RTC::Console::Session session = console.open();
  std::string line;

  session.out() << "Please input data: ";
  ASSERT_TRUE(session.readLine(line));
  session.out() << "Output string data:(4): " << line << "\n" << "Please input data: ";
  EXPECT_FALSE(session.readLine(line));

  EXPECT_EQ(pending(pipes.output),
            "Please input data: Output string data:(4): last\nPlease input data: ");
}

// What the components left is written at the end, but an interrupted console's output that
// takes nothing more does not hold the end up.
TEST(ConsoleThread, FlushWritesWhatIsLeftAndAfterAnInterruptDoesNotWait) {
  ConsolePipes pipes;
  RTC::Console console(pipes.input.readEnd(), pipes.output.writeEnd());
  console.open().out() << "left in the buffer";
  console.flush();
  EXPECT_EQ(pending(pipes.output), "left in the buffer");

  fill(pipes.output);
  console.open().out() << "never written";
  console.interrupt();
  std::future<void> flushed = std::async(std::launch::async, [&console] { console.flush(); });
  EXPECT_EQ(flushed.wait_for(kBoundedWait), std::future_status::ready)
      << "the flush waits on a pipe nobody reads after the interrupt";
}

TEST(ConsoleThread, InterruptEndsAWriteThatWaitsOnAPipeNobodyReads) {
  ConsolePipes pipes;
  RTC::Console console(pipes.input.readEnd(), pipes.output.writeEnd());
  fill(pipes.output);
  const auto capacity = static_cast<std::size_t>(fcntl(pipes.output.writeEnd(), F_GETPIPE_SZ));

  std::future<bool> written = std::async(std::launch::async, [&console] {
    RTC::Console::Session session = console.open();
    session.out() << "Output string data:(5): stuck" << std::endl;
    return session.out().good();
  });
  EXPECT_EQ(written.wait_for(100ms), std::future_status::timeout)
      << "the write did not wait for the full pipe";
  console.interrupt();

  ASSERT_EQ(written.wait_for(kBoundedWait), std::future_status::ready)
      << "the write still waits after the interrupt";
  EXPECT_FALSE(written.get()) << "the interrupted write passes for a written one";
  EXPECT_EQ(pending(pipes.output), std::string(capacity, 'f')) << "the line was written";
}

}  // namespace
