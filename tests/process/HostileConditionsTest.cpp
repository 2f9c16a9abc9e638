// rtc-manager under hostile conditions, run as a child process: a console line larger than the
// memory it may take, a console output that nobody reads or whose reader goes, standard
// descriptors it is started without, and signals from its first instruction on.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "process/ManagerCommand.h"
#include "support/ChildProcess.h"
#include "support/HeldFifo.h"
#include "support/Sanitized.h"
#include "support/TempDirectory.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using testsupport::Arguments;
using testsupport::ChildProcess;
using testsupport::HeldFifo;
using testsupport::managerCommand;
using testsupport::operator+;
using testsupport::throughShell;
using testsupport::tolvaneOptions;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kBoundedWait(20000);
// How long a stop may take, whatever the console does: about a second, and what a loaded
// machine adds to it.
constexpr milliseconds kStopBound(2000);
const std::string kPrompt = "Please input data: ";
const std::string kEcho = "Output string data:(";
// As fast as the console goes, so that its output fills a pipe at once.
const Arguments kFastest = {"-o", "exec_cxt.periodic.rate: 1000000"};

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

long long millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// The manager with its standard output on path, and its standard error and input as
// ChildProcess makes them.
Arguments writingTo(const std::string& path, const Arguments& command) {
  return throughShell("exec \"$@\" > '" + path + "'", command);
}

// 50 lines of 1000 bytes: their echoes outgrow a held output, and they fit in the manager's
// input pipe (64 KiB) whatever it reads of them, so that writing them never waits for good.
constexpr std::size_t kFedLines = 50;
std::string pipeFillingLines() {
  std::string lines;
  for (std::size_t i = 0; i < kFedLines; ++i) lines += std::string(1000, 'a' + i % 26) + "\n";
  return lines;
}

// True once what the manager wrote to output has stopped growing: its writes wait.
bool outputWaits(const HeldFifo& output) {
  constexpr auto kSlice = 50ms;
  constexpr int kStillSlices = 4;
  const auto deadline = Clock::now() + kBoundedWait;
  std::size_t last = 0;
  for (int still = 0; still < kStillSlices;) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kSlice);
    const std::size_t now = output.pending();
    still = now > 0 && now == last ? still + 1 : 0;
    last = now;
  }
  return true;
}

// A line larger than the memory the manager may take.

// Sanitizers' shadow memory fits under no address-space limit.
constexpr bool kAddressSpaceCanBeLimited = !testsupport::kSanitized;

// The manager takes about 100 MiB of address space. As a line grows, std::string doubles its
// capacity: at 256 MiB, it wants 512 MiB more while it holds the 256, more than the limit
// leaves.
constexpr int kAddressSpaceLimitKiB = 700 * 1024;
constexpr int kHugeLineMiB = 300;

TEST(RtcManagerOutOfMemory, LineLargerThanMemoryPutsTheComponentInErrorWithOneLineSayingSo) {
  if (!kAddressSpaceCanBeLimited) GTEST_SKIP() << "sanitizers' shadow memory fits under no limit";
  ChildProcess manager(throughShell(
      "ulimit -v " + std::to_string(kAddressSpaceLimitKiB) + " && exec \"$@\"",
      managerCommand(tolvaneOptions())));
  manager.writeInput("small\n");
  ASSERT_TRUE(manager.waitForOutput("(5): small\n" + kPrompt, kBoundedWait)) << manager.errors();

  const auto started = Clock::now();
  const std::string mebibyte(1 << 20, 'x');
  try {
    for (int i = 0; i < kHugeLineMiB; ++i) manager.writeInput(mebibyte);
    manager.writeInput("\nafter\n");
  } catch (const std::runtime_error& error) {
    ADD_FAILURE() << "the manager stopped reading the huge line: " << error.what();
  }
  manager.closeInput();
  const auto status = manager.waitForExit(kBoundedWait);

  ASSERT_TRUE(status.has_value()) << "still running";
  // 3: the component failed (README), not 134, aborted.
  EXPECT_TRUE(status->exitedWith(3)) << *status << " (134: aborted); stderr: " << manager.errors();
  const std::string& errors = manager.errors();
  EXPECT_EQ(count(errors, "\n"), 1u) << errors;
  EXPECT_NE(errors.find("out of memory"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Tolvane0"), std::string::npos) << errors;
  EXPECT_EQ(manager.output(), kPrompt + kEcho + "5): small\n" + kPrompt)
      << "a line after the huge one was read";
  std::cout << "hostile out of memory: a " << kHugeLineMiB << " MiB line under a "
            << kAddressSpaceLimitKiB / 1024 << " MiB address-space limit, manager ended "
            << status->describe() << " " << millisecondsSince(started)
            << " ms after the line began" << std::endl;
}

// A console output that takes no more.

// Where the manager's standard output goes, held so that its writes wait.
class HeldOutput {
 public:
  virtual ~HeldOutput() = default;
  virtual std::string path() const = 0;
  // Waits until the manager's writes wait; false when they never do.
  virtual bool writesWait() = 0;
  // What got through, without waiting.
  virtual std::string written() = 0;
};

class UnreadPipe : public HeldOutput {
 public:
  std::string path() const override { return m_fifo.path(); }
  bool writesWait() override { return outputWaits(m_fifo); }
  std::string written() override { return m_fifo.read(m_fifo.pending()); }

 private:
  HeldFifo m_fifo;
};

// A terminal on which Ctrl-S has been typed, so that it shows nothing more until Ctrl-Q.
class PausedTerminal : public HeldOutput {
 public:
  PausedTerminal() : m_master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
      throw std::runtime_error(std::string("no pseudo-terminal: ") + std::strerror(errno));
    }
    m_path = ptsname(m_master);
    // Held open so that the terminal lives on whatever the manager does with its end.
    m_slave = open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const char ctrlS = '\x13';
    if (m_slave < 0 || write(m_master, &ctrlS, 1) != 1) {
      throw std::runtime_error("cannot pause " + m_path + ": " + std::strerror(errno));
    }
  }
  ~PausedTerminal() override {
    if (m_slave >= 0) close(m_slave);
    close(m_master);
  }

  std::string path() const override { return m_path; }
  // Nothing shows what a paused terminal holds back: the manager gets time to reach it.
  bool writesWait() override {
    std::this_thread::sleep_for(300ms);
    return true;
  }
  std::string written() override {
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = read(m_master, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
  }

 private:
  int m_master;
  int m_slave = -1;
  std::string m_path;
};

struct WaitingOutputCase {
  const char* name;
  int signal;
  std::unique_ptr<HeldOutput> (*makeOutput)();
};

std::ostream& operator<<(std::ostream& out, const WaitingOutputCase& c) { return out << c.name; }

std::unique_ptr<HeldOutput> unreadPipe() { return std::make_unique<UnreadPipe>(); }
std::unique_ptr<HeldOutput> pausedTerminal() { return std::make_unique<PausedTerminal>(); }

class RtcManagerWaitingOutput : public ::testing::TestWithParam<WaitingOutputCase> {};

TEST_P(RtcManagerWaitingOutput, SignalEndsAWriteThatWaitsAndTheManagerExitsZero) {
  const std::unique_ptr<HeldOutput> output = GetParam().makeOutput();
  ChildProcess manager(writingTo(output->path(), managerCommand(tolvaneOptions() + kFastest)));
  manager.writeInput(pipeFillingLines());
  ASSERT_TRUE(output->writesWait()) << "the output never stopped: " << manager.errors();
  ASSERT_FALSE(manager.waitForExit(0ms).has_value()) << manager.errors();

  const auto signalled = Clock::now();
  manager.sendSignal(GetParam().signal);
  const auto status = manager.waitForExit(kBoundedWait);
  const long long took = millisecondsSince(signalled);

  ASSERT_TRUE(status.has_value()) << "still running after the signal";
  EXPECT_TRUE(status->exitedWith(0)) << *status;
  EXPECT_LT(took, kStopBound.count());
  EXPECT_EQ(manager.errors(), "") << "the stop was not clean";
  const std::size_t echoes = count(output->written(), kEcho);
  EXPECT_LT(echoes, kFedLines) << "the output never waited";
  std::cout << "hostile waiting output: " << GetParam().name << ", " << echoes << " of "
            << kFedLines << " lines echoed, manager exited " << status->describe() << " after "
            << took << " ms" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, RtcManagerWaitingOutput,
    ::testing::Values(WaitingOutputCase{"unread_pipe_SIGTERM", SIGTERM, unreadPipe},
                      WaitingOutputCase{"unread_pipe_SIGINT", SIGINT, unreadPipe},
                      WaitingOutputCase{"paused_terminal_SIGTERM", SIGTERM, pausedTerminal}),
    [](const auto& info) { return std::string(info.param.name); });

// A console output whose reader goes.

struct ClosedOutputCase {
  const char* name;
  // Brings the manager to the moment of the case and closes the read end of its output there.
  void (*closeOutput)(ChildProcess& manager, HeldFifo& output);
};

std::ostream& operator<<(std::ostream& out, const ClosedOutputCase& c) { return out << c.name; }

void closeWhileTheOutputWaits(ChildProcess& manager, HeldFifo& output) {
  manager.writeInput(pipeFillingLines());
  ASSERT_TRUE(outputWaits(output)) << "the output never stopped: " << manager.errors();
  output.read(100);
  output.closeReadEnd();
}

void closeWhileTheManagerWaitsForInput(ChildProcess& manager, HeldFifo& output) {
  const std::string firstEcho = kPrompt + kEcho + "5): first\n" + kPrompt;
  manager.writeInput("first\n");
  ASSERT_TRUE(outputWaits(output)) << manager.errors();
  EXPECT_EQ(output.read(output.pending()), firstEcho);
  output.closeReadEnd();
  manager.writeInput("second\n");
}

class RtcManagerClosedOutput : public ::testing::TestWithParam<ClosedOutputCase> {};

TEST_P(RtcManagerClosedOutput, EndsAsAtEndOfInputWithOneLineSayingSo) {
  HeldFifo output;
  ChildProcess manager(writingTo(output.path(), managerCommand(tolvaneOptions() + kFastest)));
  GetParam().closeOutput(manager, output);
  if (HasFatalFailure()) return;

  const auto closed = Clock::now();
  const auto status = manager.waitForExit(kStopBound);
  const long long took = millisecondsSince(closed);

  ASSERT_TRUE(status.has_value()) << "still running with its output closed";
  EXPECT_TRUE(status->exitedWith(0)) << *status;
  const std::string& errors = manager.errors();
  EXPECT_EQ(count(errors, "\n"), 1u) << errors;
  EXPECT_EQ(errors.find("rtc-manager: cannot write to the console (Broken pipe)"), 0u) << errors;
  std::cout << "hostile closed output: " << GetParam().name << ", manager exited "
            << status->describe() << " " << took << " ms after" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(
    Moments, RtcManagerClosedOutput,
    ::testing::Values(ClosedOutputCase{"while_its_output_waits", closeWhileTheOutputWaits},
                      ClosedOutputCase{"while_it_waits_for_input",
                                       closeWhileTheManagerWaitsForInput}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard descriptors the manager is started without.

struct ClosedDescriptorCase {
  const char* name;
  const char* redirection;  // as the shell writes it
  std::string input;
  std::string output;  // what standard output shows, when it is there
};

std::ostream& operator<<(std::ostream& out, const ClosedDescriptorCase& c) {
  return out << c.name;
}

class RtcManagerClosedDescriptor : public ::testing::TestWithParam<ClosedDescriptorCase> {};

TEST_P(RtcManagerClosedDescriptor, RunsAsWithDevNullThereAndExitsZeroAtEndOfInput) {
  ChildProcess manager(throughShell(std::string("exec \"$@\" ") + GetParam().redirection,
                                    managerCommand(tolvaneOptions())));
  manager.writeInput(GetParam().input);
  manager.closeInput();

  const auto status = manager.waitForExit(kStopBound);

  ASSERT_TRUE(status.has_value()) << "hangs";
  EXPECT_TRUE(status->exitedWith(0)) << *status << ", stderr: " << manager.errors();
  EXPECT_EQ(manager.output(), GetParam().output);
  EXPECT_EQ(manager.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, RtcManagerClosedDescriptor,
    ::testing::Values(
        // The input reads as end of input at once: the prompt, and nothing else.
        ClosedDescriptorCase{"stdin", "<&-", "", kPrompt},
        ClosedDescriptorCase{"stdout", ">&-", "line\n", ""},
        ClosedDescriptorCase{"stderr", "2>&-", "line\n", kPrompt + kEcho + "4): line\n" + kPrompt},
        ClosedDescriptorCase{"all_three", "<&- >&- 2>&-", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Signals before the manager runs anything.

TEST(RtcManagerEarlySignal, SigtermEndsAManagerThatWaitsToOpenItsConfigurationFile) {
  testsupport::TempDirectory directory;
  const std::string fifo = (directory.path() / "rtc.conf").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ChildProcess manager(managerCommand({"-f", fifo}));
  // Opening a FIFO that nobody writes waits: time for the manager to get there.
  manager.waitForExit(300ms);

  const auto signalled = Clock::now();
  manager.sendSignal(SIGTERM);
  const auto status = manager.waitForExit(kStopBound);

  ASSERT_TRUE(status.has_value()) << "SIGTERM ignored while the manager waits for its -f file";
  // Ended by the signal; or it refused the FIFO as no configuration file before.
  EXPECT_TRUE(status->killedBy(SIGTERM) || status->exitedNonZero()) << *status;
  std::cout << "hostile early signal: manager waiting for its -f FIFO ended "
            << status->describe() << " " << millisecondsSince(signalled) << " ms after SIGTERM"
            << std::endl;
}

TEST(RtcManagerEarlySignal, SigtermAtAnyMomentOfTheStartEndsTheManager) {
  // Closer together early on, where the manager parses its options and starts omniORB.
  constexpr int kRuns = 15;
  const auto delayOf = [](int run) { return milliseconds(run * run / 2); };
  int endedAtOnce = 0;
  for (int run = 0; run < kRuns; ++run) {
    const milliseconds delay = delayOf(run);
    SCOPED_TRACE("SIGTERM " + std::to_string(delay.count()) + " ms after the start");
    ChildProcess manager(managerCommand(tolvaneOptions()));
    std::this_thread::sleep_for(delay);

    manager.sendSignal(SIGTERM);
    const auto status = manager.waitForExit(kStopBound);

    ASSERT_TRUE(status.has_value()) << "SIGTERM ignored";
    EXPECT_TRUE(status->exitedWith(0) || status->killedBy(SIGTERM)) << *status;
    EXPECT_EQ(manager.errors(), "");
    if (status->killedBy(SIGTERM)) ++endedAtOnce;
  }
  std::cout << "hostile early signal: " << kRuns << " managers sent SIGTERM 0 to "
            << delayOf(kRuns - 1).count() << " ms after their start: " << endedAtOnce
            << " ended at once, " << kRuns - endedAtOnce << " stopped cleanly" << std::endl;
}

}  // namespace
