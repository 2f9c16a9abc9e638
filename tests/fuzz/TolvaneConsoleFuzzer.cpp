// libFuzzer target: arbitrary bytes as the console of one Tolvane, whose cycles are run by
// hand on a PeriodicExecutionContext (tick(), no thread), with OutString connected to an
// in-process InPort. After every cycle it checks what must always hold:
//
// - a cycle that reads a line publishes exactly one sample, and a line is what std::getline
//   yields: the bytes up to a '\n' (kept out), a last line without '\n' included, no line
//   after a final '\n';
// - the sample's payload is the line up to its first NUL byte;
// - the console shows the prompt, then "Output string data:(<the line's byte count>): " and
//   the payload and '\n', exactly;
// - the stamp is the wall-clock time of the cycle in whole microseconds: nsec is a multiple of
//   1000 below 1,000,000,000, and sec.nsec lies between the times before and after the cycle;
// - once the input is used up, the cycle shows the prompt alone, publishes nothing and puts
//   the component into its error state, and later cycles print and publish nothing more.
//
// The Tolvane class is linked in (component/Tolvane.cpp, the source of Tolvane.so's cycle)
// rather than loaded through RTC::Manager: the manager starts a thread for every component it
// creates and keeps its execution context to itself, while here each input gets a component
// of its own on a context that this thread ticks, so that a run is fast and its result
// depends on the input alone.

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Tolvane.h"
#include "rtc/BasicDataType.h"
#include "rtc/Console.h"
#include "rtc/DataOutPort.h"
#include "rtc/InPort.h"
#include "rtc/PeriodicExecutionContext.h"

namespace {

const std::string kPrompt = "Please input data: ";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "tolvane_console_fuzzer: %s\n", what.c_str());
  std::abort();
}

void check(bool holds, const std::string& what) {
  if (!holds) fail(what);
}

// The lines std::getline reads from text, in order.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type begin = 0;
  while (begin < text.size()) {
    std::string::size_type end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

long long wallClockMicros() {
  timeval now;
  gettimeofday(&now, nullptr);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_usec;
}

// Shows bytes of a failing input in a message: printable ASCII as is, the rest as \xHH.
std::string shown(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      text += escaped;
    }
  }
  return text;
}

class Run {
 public:
  explicit Run(const std::string& input)
      : m_input(input), m_console(input), m_port("in", m_received, 2), m_component(nullptr) {
    RTC::Console::instance().attach(m_console, m_output);
    check(m_component.initialize() == RTC::RTC_OK, "initialize failed");
    auto* dataOut = dynamic_cast<RTC::DataOutPort*>(m_component.findPort("OutString"));
    check(dataOut != nullptr, "no output port OutString");
    dataOut->outPort().connect(m_port);
    m_context.bindComponent(m_component);
    check(m_context.activateComponent() == RTC::RTC_OK, "activation failed");
  }

  ~Run() {
    m_context.deactivateComponent();
    m_component.finalize();
    RTC::Console::instance().attachStandardStreams();
  }

  void checkEveryCycle() {
    const std::vector<std::string> lines = linesOf(m_input);
    for (std::size_t i = 0; i < lines.size(); ++i) checkCycleReading(i, lines[i]);
    checkCycleAtEndOfInput();
    for (int i = 0; i < 2; ++i) checkCycleAfterTheEnd();
  }

 private:
  void checkCycleReading(std::size_t index, const std::string& line) {
    // Messages are made only for a failure: making them for every line would cost more than
    // the cycle itself.
    const auto where = [&] {
      return "line " + std::to_string(index) + " '" + shown(line) + "': ";
    };
    const long long before = wallClockMicros();
    m_context.tick();
    const long long after = wallClockMicros();
    if (m_context.getComponentState() != RTC::ACTIVE_STATE) {
      fail(where() + "the component left the active state");
    }

    const std::string payload = line.substr(0, line.find('\0'));
    const std::string echoed = newConsoleText();
    const std::string expected = kPrompt + "Output string data:(" + std::to_string(line.size()) +
                                 "): " + payload + "\n";
    if (echoed != expected) {
      fail(where() + "the console shows '" + shown(echoed) + "', not '" + shown(expected) + "'");
    }

    if (m_port.read() != RTC::FlowStatus::NEW_DATA) fail(where() + "no sample was published");
    const std::string data(m_received.data);
    if (data != payload) {
      fail(where() + "the payload is '" + shown(data) + "', not '" + shown(payload) + "'");
    }
    const unsigned long sec = m_received.tm.sec;
    const unsigned long nsec = m_received.tm.nsec;
    if (nsec >= 1000000000ul) {
      fail(where() + "nsec " + std::to_string(nsec) + " is a second or more");
    }
    if (nsec % 1000 != 0) {
      fail(where() + "nsec " + std::to_string(nsec) + " is not whole microseconds");
    }
    const long long stamp = static_cast<long long>(sec) * 1000000 + nsec / 1000;
    if (stamp < before || after < stamp) {
      fail(where() + "the stamp " + std::to_string(sec) + "." + std::to_string(nsec) +
           " is not the time of the cycle");
    }
    if (m_port.read() == RTC::FlowStatus::NEW_DATA || m_port.overwritten() != 0) {
      fail(where() + "more than one sample was published");
    }
  }

  void checkCycleAtEndOfInput() {
    m_context.tick();
    check(m_context.getComponentState() == RTC::ERROR_STATE,
          "end of input did not put the component into its error state");
    const std::string shownText = newConsoleText();
    check(shownText == kPrompt,
          "at end of input the console shows '" + shown(shownText) + "', not the prompt alone");
    check(m_port.read() != RTC::FlowStatus::NEW_DATA, "a sample was published at end of input");
  }

  void checkCycleAfterTheEnd() {
    m_context.tick();
    check(m_context.getComponentState() == RTC::ERROR_STATE, "the error state did not last");
    const std::string shownText = newConsoleText();
    check(shownText.empty(), "after the end of input the console shows '" + shown(shownText) + "'");
    check(m_port.read() != RTC::FlowStatus::NEW_DATA, "a sample was published after the end");
  }

  // What the console shows since the last call.
  std::string newConsoleText() {
    std::string added = m_output.str();
    m_output.str(std::string());
    return added;
  }

  const std::string m_input;
  std::istringstream m_console;
  std::ostringstream m_output;
  RTC::TimedString m_received;
  RTC::InPort<RTC::TimedString> m_port;  // room for two: a second sample of one cycle shows
  Tolvane m_component;
  RTC::PeriodicExecutionContext m_context{1.0};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Run run(std::string(reinterpret_cast<const char*>(data), size));
  run.checkEveryCycle();
  return 0;
}
