// rtc-manager with examples/printer/printer.conf: Tolvane's lines reach Printer through the
// connection the configuration declares, and Printer writes each with its stamp.

#include <signal.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "process/ManagerCommand.h"
#include "support/ChildProcess.h"

namespace {

using std::chrono::milliseconds;
using testsupport::Arguments;
using testsupport::ChildProcess;
using testsupport::managerCommand;
using testsupport::operator+;

constexpr milliseconds kBoundedWait(20000);

long long wallClockMicros() {
  timeval now;
  gettimeofday(&now, nullptr);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_usec;
}

// The shipped configuration, with the modules of this build tree and a fast rate.
Arguments printerConfiguration() {
  return {"-f", PRINTER_CONF,
          "-o", "manager.modules.load_path: " TOLVANE_MODULE_DIR "," PRINTER_MODULE_DIR,
          "-o", "exec_cxt.periodic.rate: 1000"};
}

struct Printed {
  long long sec;
  long long nsec;
  std::string payload;
};

// Printer's lines among Tolvane's prompts and echoes, which share standard output: a
// printed line may follow a prompt on the same line; echoes hold no TAB.
std::vector<Printed> printedLines(const std::string& output) {
  static const std::regex printed("([0-9]+)\\.([0-9]{9})\t(.*)$");
  std::vector<Printed> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_search(line, match, printed)) {
      lines.push_back(Printed{std::stoll(match[1]), std::stoll(match[2]), match[3]});
    }
  }
  return lines;
}

TEST(PrinterManager, WritesEveryLineOfTolvaneInOrderWithItsStamp) {
  const std::vector<std::string> lines = {"first", "second line", "", "tab\tinside", "last"};
  const long long before = wallClockMicros();
  ChildProcess manager(managerCommand(printerConfiguration()));
  for (const std::string& line : lines) manager.writeInput(line + "\n");
  manager.closeInput();

  // Printer stays active after Tolvane's end of input: the manager runs until a signal.
  const bool printedAll = manager.waitForOutput("\tlast\n", kBoundedWait);
  const long long after = wallClockMicros();
  manager.sendSignal(SIGTERM);
  const auto status = manager.waitForExit(kBoundedWait);

  ASSERT_TRUE(printedAll) << "stdout: " << manager.output() << "\nstderr: " << manager.errors();
  ASSERT_TRUE(status.has_value()) << "still running after SIGTERM";
  EXPECT_TRUE(status->exitedWith(0)) << *status << ", stderr: " << manager.errors();
  EXPECT_EQ(manager.errors(), "");
  const std::vector<Printed> printed = printedLines(manager.output());
  std::vector<std::string> payloads;
  for (const Printed& line : printed) {
    payloads.push_back(line.payload);
    SCOPED_TRACE("stamp of '" + line.payload + "'");
    EXPECT_EQ(line.nsec % 1000, 0) << "Tolvane stamps microseconds";
    const long long stamp = line.sec * 1000000 + line.nsec / 1000;
    EXPECT_LE(before, stamp);
    EXPECT_LE(stamp, after);
  }
  EXPECT_EQ(payloads, lines);
}

TEST(PrinterManager, MisdeclaredConnectionIsOneErrorLineAndNothingRuns) {
  ChildProcess manager(managerCommand(printerConfiguration() +
                                      Arguments{"-o", "connections.print.input: Printer0.In"}));
  manager.writeInput("never read\n");
  manager.closeInput();

  const auto status = manager.waitForExit(kBoundedWait);

  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(status->exitedWith(1)) << *status;
  EXPECT_EQ(manager.errors(),
            "rtc-manager: connection 'print' (output Tolvane0.OutString, input Printer0.In): "
            "Printer0 has no port 'In'; its ports are: InString\n");
  EXPECT_EQ(manager.output(), "") << "a component ran: Tolvane prompted";
}

}  // namespace
