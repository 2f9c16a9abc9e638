// The manager and readers as processes, talking over omniORB on loopback.

#include <signal.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "rtc/NumberText.h"
#include "support/FreePort.h"
#include "support/TempDirectory.h"
#include "transport/Deployment.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::Deployment;

// Runs the manager and the reader as real processes and checks what they print, what they write to
// standard error and how they exit. Most tests take the same path: a Deployment starts the manager
// and readers, syncReaders runs before the lines that count, those are typed into the manager's
// standard input, and waitUntil polls until the collected output meets a condition. linesAfterSync
// then gives the lines to compare. Tests of bad arguments start the reader alone. This limit
// applies to each wait separately, not to a whole test.
constexpr auto kArrivalWait = 10s;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The fraction of the second is dropped, as it is from the seconds part of a stamp, so the two
// compare with inclusive bounds.
long wallSeconds() {
  timeval now;
  gettimeofday(&now, nullptr);
  return now.tv_sec;
}

struct ConsoleLine {
  std::string input;    // what is typed, newline included where there is one
  std::string payload;  // what is published
  std::string text;     // the payload as the text format prints it
};

// Without a tab, find returns npos and the whole line comes back, which the stamp check then has
// to refuse.
std::string stampOf(const std::string& textLine) { return textLine.substr(0, textLine.find('\t')); }

// A failed ASSERT leaves only this function, so the calling test goes on to its next line.
void expectWellFormedStamp(const std::string& stamp, long earliest, long latest) {
  SCOPED_TRACE(stamp);
  const std::string::size_type dot = stamp.find('.');
  ASSERT_NE(dot, std::string::npos);
  const long seconds = std::stol(stamp.substr(0, dot));
  const std::string nanos = stamp.substr(dot + 1);
  ASSERT_EQ(nanos.size(), 9u);
  // The nine digits have to be whole microseconds: 123456000 passes and 123456789 does not.
  EXPECT_EQ(std::stol(nanos) % 1000, 0);
  EXPECT_GE(seconds, earliest);
  EXPECT_LE(seconds, latest);
}

TEST(Transport, ConsoleLinesArriveByteExactAtTwoReaders) {
  const std::string big(3 * 1024 * 1024, 'x');  // above omniORB's own 2 MiB default limit
  // The text format escapes backslash, tab, carriage return and control bytes, but passes bytes
  // from 0x80 up unchanged, even where they are not valid UTF-8. The line with a NUL is built with
  // an explicit length of 6, as a plain literal would stop at "ab" and lose the newline; its
  // payload ends before the NUL.
  const std::vector<ConsoleLine> lines = {
      {"\n", "", ""},
      {"hello world\n", "hello world", "hello world"},
      {"crlf\r\n", "crlf\r", "crlf\\r"},
      {"z\xc3\xa4h\n", "z\xc3\xa4h", "z\xc3\xa4h"},
      {"\x80\xfe\xff\n", "\x80\xfe\xff", "\x80\xfe\xff"},
      {"tab\there back\\slash\n", "tab\there back\\slash", "tab\\there back\\\\slash"},
      {std::string("ctl\x01\x7f\n"), std::string("ctl\x01\x7f"), "ctl\\x01\\x7f"},
      {std::string("ab\0cd\n", 6), "ab", "ab"},
      {big + "\n", big, big},
      {"last without newline", "last without newline", "last without newline"}};
  Deployment deployment;
  deployment.startManager();
  ChildProcess& text = deployment.startReader({});
  ChildProcess& raw = deployment.startReader({"--format", "raw"});
  deployment.syncReaders({&text, &raw});

  // Read before the first line is typed, and again once both readers have everything, so that each
  // stamp has to fall between the two.
  const long before = wallSeconds();
  for (const ConsoleLine& line : lines) deployment.manager().writeInput(line.input);
  deployment.manager().closeInput();  // the last line ends at the end of input
  ASSERT_TRUE(deployment.waitUntil(
      [&] {
        // The sizes have to be equal: if a surplus line had already arrived, the wait would run
        // out and the test fail.
        return Deployment::linesAfterSync(text).size() == lines.size() &&
               Deployment::linesAfterSync(raw).size() == lines.size();
      },
      kArrivalWait))
      << "lines after sync: text " << Deployment::linesAfterSync(text).size() << ", raw "
      << Deployment::linesAfterSync(raw).size() << " of " << lines.size() << "\n"
      << text.errors() << raw.errors() << deployment.manager().errors();
  const long after = wallSeconds();

  const std::vector<std::string> texts = Deployment::linesAfterSync(text);
  const std::vector<std::string> raws = Deployment::linesAfterSync(raw);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    const std::string& printed = texts[i];
    EXPECT_EQ(printed.substr(printed.find('\t') + 1), lines[i].text);
    expectWellFormedStamp(stampOf(printed), before, after);
    EXPECT_EQ(raws[i], lines[i].payload);
  }
  EXPECT_EQ(deployment.manager().errors(), "");
}

TEST(Transport, EverySubscriptionTypeDeliversEachLineInOrderWhenReadersKeepUp) {
  Deployment deployment;
  deployment.startManager();
  std::vector<ChildProcess*> readers;
  for (const char* type : {"queue", "flush", "new", "pull"}) {
    readers.push_back(&deployment.startReader({"--subscription", type, "--format", "raw"}));
  }
  deployment.syncReaders(readers);
  const std::vector<std::string> expected = {"one", "two", "three", "four", "five"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    deployment.manager().writeInput(expected[i] + "\n");
    // The next line is typed only when every reader has this one. Without that, a "new"
    // subscription could fall behind and rightly skip a line, and the comparison with all five
    // would fail.
    ASSERT_TRUE(deployment.waitUntil(
        [&] {
          for (ChildProcess* reader : readers) {
            if (Deployment::linesAfterSync(*reader).size() != i + 1) return false;
          }
          return true;
        },
        kArrivalWait));
  }
  for (ChildProcess* reader : readers) {
    EXPECT_EQ(Deployment::linesAfterSync(*reader), expected);
    EXPECT_EQ(reader->errors(), "");
  }
}

TEST(Transport, LaggingReadersGetWhatTheirSubscriptionPromises) {
  // The call timeout outlasts the stop, so that the pushing connections survive it.
  Deployment deployment({"corba.call_timeout: 20000"});
  deployment.startManager();
  ChildProcess& queued = deployment.startReader({"--subscription", "queue", "--format", "raw"});
  ChildProcess& newest = deployment.startReader({"--subscription", "new", "--format", "raw"});
  ChildProcess& puller = deployment.startReader({"--subscription", "pull", "--format", "raw"});
  deployment.syncReaders({&queued, &newest, &puller});

  // A stopped process keeps its sockets open, so calls to it hang instead of failing at once, as
  // they would after a kill.
  for (ChildProcess* reader : {&queued, &newest, &puller}) reader->sendSignal(SIGSTOP);
  std::string typed;
  for (int i = 1; i <= 20; ++i) typed += "line-" + std::to_string(i) + "\n";
  deployment.manager().writeInput(typed);
  // Neither subscription holds the console up: every line is echoed while both are stopped.
  EXPECT_TRUE(deployment.waitUntil(
      [&] { return contains(deployment.manager().output(), "): line-20\n"); }, kArrivalWait));
  for (ChildProcess* reader : {&queued, &newest, &puller}) reader->sendSignal(SIGCONT);

  ASSERT_TRUE(deployment.waitUntil(
      [&] {
        // The newest reader can only be waited for by its last line, since how many it skips
        // depends on timing; the other two have a known least number of lines.
        const auto got = Deployment::linesAfterSync(newest);
        return !got.empty() && got.back() == "line-20" &&
               Deployment::linesAfterSync(puller).size() >= 8 &&
               Deployment::linesAfterSync(queued).size() >= 20;
      },
      kArrivalWait));
  std::vector<std::string> all;
  for (int i = 1; i <= 20; ++i) all.push_back("line-" + std::to_string(i));
  EXPECT_EQ(Deployment::linesAfterSync(queued), all);
  EXPECT_EQ(queued.errors(), "");
  EXPECT_LT(Deployment::linesAfterSync(newest).size(), 20u);
  EXPECT_TRUE(contains(newest.errors(), "skipped")) << newest.errors();

  // A pull under way when the reader stopped may still bring the first lines; from then on
  // the buffer keeps the last 8, and the reader is told of every line it missed.
  const std::vector<std::string> pulled = Deployment::linesAfterSync(puller);
  // This also guards the iterators below: end() - 8 would be invalid on a shorter vector.
  ASSERT_GE(pulled.size(), 8u);
  // The last eight of twenty are line-13 to line-20.
  EXPECT_EQ(std::vector<std::string>(pulled.end() - 8, pulled.end()),
            std::vector<std::string>(all.end() - 8, all.end()));
  // std::includes needs both ranges sorted by the comparison it is given. That takes the number
  // after the five characters of "line-", because as text line-10 would sort before line-2. A line
  // pulled twice fails, as it occurs once in all.
  EXPECT_TRUE(std::includes(all.begin(), all.end(), pulled.begin(), pulled.end(),
                            [&](const std::string& a, const std::string& b) {
                              return std::stoi(a.substr(5)) < std::stoi(b.substr(5));
                            }))
      << "pulled in order, each once";
  // The count follows from what did arrive: with 8 lines pulled, 20 - 8 = 12 have to be reported
  // as missed.
  const std::string missed = RTC::countOf(all.size() - pulled.size(), "sample") + " missed";
  EXPECT_TRUE(contains(puller.errors(), missed)) << puller.errors();
}

class DeadAndStoppedReaders : public ::testing::TestWithParam<std::string> {};

// The two failing readers differ in kind: the killed one's connection is closed by the system,
// while the stopped one's stays open and unanswered until the 500 ms call timeout. Both use the
// subscription type under test, and the healthy one uses the default.
TEST_P(DeadAndStoppedReaders, CostOneTimeoutAndLeaveOthersServed) {
  Deployment deployment({"corba.call_timeout: 500"});
  deployment.startManager();
  ChildProcess& killed = deployment.startReader({"--subscription", GetParam(), "--format", "raw"});
  ChildProcess& stopped = deployment.startReader({"--subscription", GetParam(), "--format", "raw"});
  ChildProcess& healthy = deployment.startReader({"--format", "raw"});
  deployment.syncReaders({&killed, &stopped, &healthy});

  killed.sendSignal(SIGKILL);
  stopped.sendSignal(SIGSTOP);
  const std::vector<std::string> expected = {"a", "b", "c", "d", "e"};
  for (const std::string& line : expected) deployment.manager().writeInput(line + "\n");
  ASSERT_TRUE(deployment.waitUntil(
      [&] {
        // The echo of the last line is awaited as well, which shows that the console was read to
        // the end despite the failing readers.
        return Deployment::linesAfterSync(healthy).size() == expected.size() &&
               contains(deployment.manager().output(), "): e\n");
      },
      kArrivalWait))
      << deployment.manager().errors();
  EXPECT_EQ(Deployment::linesAfterSync(healthy), expected);

  // One line on standard error for each reader dropped, and nothing else.
  ASSERT_TRUE(deployment.waitUntil(
      [&] {
        const std::string& errors = deployment.manager().errors();
        // Waiting for at least two lines and then requiring exactly two lets a surplus line show
        // up as a clear mismatch instead of a timeout.
        return std::count(errors.begin(), errors.end(), '\n') >= 2;
      },
      kArrivalWait))
      << deployment.manager().errors();
  const std::string& errors = deployment.manager().errors();
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
  EXPECT_EQ(occurrences(errors, "connection dropped"), 2u) << errors;
  // A stopped process does not act on SIGTERM until it is continued, so it is set running again
  // before the deployment goes away.
  stopped.sendSignal(SIGCONT);
}

INSTANTIATE_TEST_SUITE_P(PushSubscriptions, DeadAndStoppedReaders,
                         ::testing::Values("queue", "flush", "new"),
                         [](const auto& info) { return info.param; });

TEST(Transport, ReaderWaitsForItsManagerAndFollowsItsRestart) {
  Deployment deployment;
  ChildProcess& reader = deployment.startReader({"--format", "raw"});
  // Waiting for this message proves that the reader met a missing manager before one was started.
  ASSERT_TRUE(deployment.waitUntil([&] { return contains(reader.errors(), "waiting for"); },
                                   kArrivalWait));
  deployment.startManager();
  deployment.syncReaders({&reader});
  deployment.manager().writeInput("before restart\n");
  ASSERT_TRUE(deployment.waitUntil(
      [&] { return contains(reader.output(), "before restart\n"); }, kArrivalWait));

  // The reader is not started again, so its target is unchanged and the new manager has to be
  // reachable at the same address. The second sync holds the next line back until the reader
  // receives from the new process.
  deployment.stopManager();
  deployment.startManager();
  deployment.syncReaders({&reader});
  deployment.manager().writeInput("after restart\n");
  ASSERT_TRUE(deployment.waitUntil(
      [&] { return contains(reader.output(), "after restart\n"); }, kArrivalWait));
  EXPECT_TRUE(contains(reader.errors(), "lost the connection")) << reader.errors();
}

TEST(Transport, NamingServiceStartedAfterTheManagerStillFindsThePort) {
  const int namingPort = testsupport::freeLoopbackPort();
  const std::string naming = "127.0.0.1:" + std::to_string(namingPort);
  Deployment deployment({"corba.nameservers: " + naming});
  deployment.startManager();
  // omniNames is started only after the manager has written about the address, so the manager has
  // already tried it with nothing listening there.
  ASSERT_TRUE(deployment.waitUntil(
      [&] { return contains(deployment.manager().errors(), "naming service at " + naming); },
      kArrivalWait));

  // Declared before the process that writes into it, so that it is destroyed after that process.
  testsupport::TempDirectory logs;
  ChildProcess names({OMNINAMES_PATH, "-start", std::to_string(namingPort), "-logdir",
                      logs.path().string(), "-ORBendPoint", "giop:tcp:" + naming});
  // The target is a plain name, so the reader can find the port only if the manager registered it
  // after omniNames came up.
  ChildProcess& reader = deployment.startReader({"--naming", naming, "--format", "raw"},
                                                "Tolvane0.OutString");
  deployment.syncReaders({&reader});
  deployment.manager().writeInput("found by name\n");
  ASSERT_TRUE(deployment.waitUntil(
      [&] { return contains(reader.output(), "found by name\n"); }, kArrivalWait));
  names.collect(0ms);
}

TEST(Transport, SampleAboveTheMessageLimitIsReportedAndTheNextOneArrives) {
  Deployment deployment({"corba.max_message_size: 65536"});
  deployment.startManager();
  ChildProcess& reader = deployment.startReader({"--format", "raw"});
  deployment.syncReaders({&reader});
  // The first line, 100000 bytes, exceeds the limit of 65536 and the second is well below it. Both
  // go in one write, so the small one follows directly on the refused one.
  deployment.manager().writeInput(std::string(100000, 'y') + "\nsmall\n");
  ASSERT_TRUE(deployment.waitUntil(
      [&] {
        // The two texts come from different processes and may arrive in either order, so both are
        // awaited.
        return contains(reader.output(), "small\n") &&
               contains(deployment.manager().errors(), "corba.max_message_size");
      },
      kArrivalWait))
      << deployment.manager().errors();
  // Comparing the whole list also shows that no cut-off part of the large line was printed.
  EXPECT_EQ(Deployment::linesAfterSync(reader), std::vector<std::string>{"small"});
}

struct BadInvocation {
  std::string label;
  std::vector<std::string> arguments;
  std::string named;  // what the error line must name
};

std::ostream& operator<<(std::ostream& out, const BadInvocation& c) { return out << c.label; }

class ReaderRefuses : public ::testing::TestWithParam<BadInvocation> {};

// No manager runs here, so the refusal has to come from the arguments alone. Status 2 sets it
// apart from the status 1 of a target that was reached and found unsuitable.
TEST_P(ReaderRefuses, WithOneLineAndStatus2) {
  std::vector<std::string> argv = {RTC_READER_PATH};
  argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  ChildProcess reader(argv);
  std::optional<testsupport::ExitStatus> status = reader.waitForExit(kArrivalWait);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exitedWith(2)) << *status;
  EXPECT_EQ(std::count(reader.errors().begin(), reader.errors().end(), '\n'), 1)
      << reader.errors();
  EXPECT_TRUE(contains(reader.errors(), GetParam().named)) << reader.errors();
  EXPECT_EQ(reader.output(), "");
}

// Two cases expect "--naming" for different reasons: a bare name cannot be looked up without a
// naming service, and an option at the end has no value. The labels become test names, for which
// GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ReaderRefuses,
    ::testing::Values(BadInvocation{"no_target", {}, "TARGET"},
                      BadInvocation{"two_targets", {"a", "b"}, "more than one TARGET"},
                      BadInvocation{"unknown_option", {"--frob", "x"}, "--frob"},
                      BadInvocation{"bad_subscription", {"--subscription", "all", "x"}, "all"},
                      BadInvocation{"bad_count", {"-n", "0", "x"}, "-n"},
                      BadInvocation{"bad_format", {"--format", "json", "x"}, "json"},
                      BadInvocation{"bad_timeout", {"--timeout", "0", "x"}, "--timeout"},
                      BadInvocation{"target_in_no_form", {"Tolvane0.OutString"}, "--naming"},
                      BadInvocation{"missing_value", {"x", "--naming"}, "--naming"}),
    [](const auto& info) { return info.param.label; });

TEST(Reader, TargetThatIsNotAPortIsAnError) {
  Deployment deployment;
  deployment.startManager();
  // The URL stops at the component, leaving out the port's name, so it leads to an object that
  // exists but is no output port.
  ChildProcess& reader = deployment.startReader(
      {}, "corbaloc::127.0.0.1:" + std::to_string(deployment.port()) + "/Tolvane0");
  std::optional<testsupport::ExitStatus> status;
  ASSERT_TRUE(deployment.waitUntil(
      [&] { return (status = reader.waitForExit(0ms)).has_value(); }, kArrivalWait));
  EXPECT_TRUE(status->exitedWith(1)) << *status;
  EXPECT_TRUE(contains(reader.errors(), "is not an output port")) << reader.errors();
}

TEST(Reader, EndsWithStatus0OnSignalsWhileWaiting) {
  for (int signalNumber : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    Deployment deployment;  // its manager is never started
    ChildProcess& reader = deployment.startReader({});
    // A signal sent earlier could arrive before the reader has set up its handling, and the
    // default action would then kill it.
    ASSERT_TRUE(deployment.waitUntil([&] { return contains(reader.errors(), "waiting for"); },
                                     kArrivalWait));
    reader.sendSignal(signalNumber);
    std::optional<testsupport::ExitStatus> status = reader.waitForExit(kArrivalWait);
    ASSERT_TRUE(status.has_value());
    // Status 0 means that the reader ended by itself; death from the signal would not count as an
    // exit.
    EXPECT_TRUE(status->exitedWith(0)) << *status;
  }
}

}  // namespace
