// Every carried data type travels on every subscription type, its values exact: one manager
// publishes the same lines on a port of each type, and a reader of each type and subscription
// prints them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/FreePort.h"
#include "support/TextLines.h"
#include "transport/Deployment.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::Deployment;

constexpr auto kArrivalWait = 30s;

struct Published {
  std::string line;  // what the console reads: "LONG DOUBLE TEXT"
  // Kept as text because a printed long is compared character by character.
  std::string longText;
  double value;
  std::string text;
};

// Values that a lossy path would change: both ends of a 32-bit long, negative zero, the smallest
// denormal, the largest finite and the smallest normal double, a tab, bytes that are not UTF-8,
// and an empty text. The last entry must differ from the others in every field, since the tests
// take its arrival as the end of the data.
const std::vector<Published> kPublished = {
    {"-2147483648 -0 minus zero", "-2147483648", -0.0, "minus zero"},
    {"2147483647 0.1 tab\there", "2147483647", 0.1, "tab\there"},
    {"5 4.9406564584124654e-324 high \xe9\xff", "5", 4.9406564584124654e-324, "high \xe9\xff"},
    {"-7 1.7976931348623157e308 ", "-7", 1.7976931348623157e308, ""},
    {"9 -2.2250738585072014e-308 last", "9", -2.2250738585072014e-308, "last"}};

// The payload of a reader's line: what follows the time stamp and its tab.
std::string payloadOf(const std::string& line) { return line.substr(line.find('\t') + 1); }

// The bytes are compared because == holds between -0.0 and 0.0. The whole text must be a number:
// anything left after it fails the match.
bool sameDouble(const std::string& printed, double expected) {
  char* end = nullptr;
  const double read = std::strtod(printed.c_str(), &end);
  return *end == '\0' && std::memcmp(&read, &expected, sizeof(double)) == 0;
}

// What a reader of the port prints for one published line, escaped as the reader escapes.
std::string expectedPayload(const std::string& port, const Published& published) {
  if (port == "Long") return published.longText;
  if (port == "String") return published.text == "tab\there" ? "tab\\there" : published.text;
  const std::string text = published.text == "tab\there" ? "tab\\there" : published.text;
  // An octet sample is the text followed by the bytes 0x00 and 0xff. The zero byte is expected as
  // the four characters \x00, while 0xff is expected unescaped.
  return text + "\\x00\xff";
}

// Doubles are compared by value, so the test does not depend on how many digits the reader prints.
bool matches(const std::string& port, const std::string& payload, const Published& published) {
  return port == "Double" ? sameDouble(payload, published.value)
                          : payload == expectedPayload(port, published);
}

struct Reader {
  std::string port;
  std::string subscription;
  // Owned by the Deployment, which must outlive this entry.
  ChildProcess* process;
};

TEST(EveryType, TravelsOnEverySubscriptionTypeWithItsValuesExact) {
  Deployment deployment({"manager.modules.load_path: " TOLVANE_MODULE_DIR "," TEST_MODULE_DIR,
                         "manager.modules.preload: EveryTypeSource.so",
                         "manager.components.precreate: EveryTypeSource"});
  deployment.startManager();
  // Cuts the URL after its first slash, which leaves "corbaloc::HOST:PORT/" to put other port
  // names behind.
  const std::string base = deployment.portUrl().substr(0, deployment.portUrl().find('/') + 1);
  std::vector<Reader> readers;
  for (const char* port : {"String", "Long", "Double", "Octets"}) {
    for (const char* subscription : {"queue", "flush", "new", "pull"}) {
      readers.push_back({port, subscription,
                         &deployment.startReader({"--subscription", subscription},
                                                 base + "EveryTypeSource0." + port)});
    }
  }
  // "0 0 ready" until every reader has printed it: from then on each is connected.
  const bool connected = deployment.waitUntil(
      [&] {
        // Written anew in every round of waitUntil, since a reader that connects late may miss the
        // earlier lines. How many "ready" lines each reader prints therefore varies.
        deployment.manager().writeInput("0 0 ready\n");
        for (const Reader& reader : readers) {
          if (reader.process->output().empty()) return false;
        }
        return true;
      },
      kArrivalWait);
  ASSERT_TRUE(connected) << deployment.manager().errors();
  for (const Published& published : kPublished) deployment.manager().writeInput(published.line + "\n");
  ASSERT_TRUE(deployment.waitUntil(
      [&] {
        // Only the last line is looked for: "new" and "pull" may skip any of the others, and where
        // nothing is skipped the order puts them before it.
        for (const Reader& reader : readers) {
          const auto lines = testsupport::completeLines(reader.process->output());
          if (!matches(reader.port, payloadOf(lines.back()), kPublished.back())) return false;
        }
        return true;
      },
      kArrivalWait))
      << deployment.manager().errors();

  for (const Reader& reader : readers) {
    std::vector<std::string> payloads;
    for (const std::string& line : testsupport::completeLines(reader.process->output())) {
      payloads.push_back(payloadOf(line));
    }
    // The "ready" lines come first: 0, 0, "ready", "ready\x00\xff" by type.
    const std::string ready = reader.port == "String" ? "ready"
                              : reader.port == "Octets" ? "ready\\x00\xff"
                                                        : "0";
    // Skips the "ready" lines, however many there are. For doubles this ends at the first
    // published value only because -0.0 is not printed as "0".
    std::size_t first = 0;
    while (first < payloads.size() && payloads[first] == ready) ++first;
    std::vector<std::string> got(payloads.begin() + first, payloads.end());
    const bool lossless = reader.subscription == "queue" || reader.subscription == "flush";
    SCOPED_TRACE(reader.port + " by " + reader.subscription);
    if (lossless) {
      ASSERT_EQ(got.size(), kPublished.size());
    }
    // In order, each exact; "new" and "pull" may leave some out, never the last.
    std::size_t next = 0;
    // next is the first published entry not yet accounted for. A reader of Long that got 5 and 9
    // passes over entries 0 and 1, matches 2, passes over 3 and matches 4, which leaves next at 5.
    // A repeated or late value finds no match in what remains, so next runs to the end and the
    // assertion fails.
    for (const std::string& payload : got) {
      while (next < kPublished.size() && !matches(reader.port, payload, kPublished[next])) {
        EXPECT_FALSE(lossless) << "missing " << kPublished[next].line;
        ++next;
      }
      ASSERT_LT(next, kPublished.size()) << "unexpected or out of order: " << payload;
      ++next;
    }
    EXPECT_EQ(next, kPublished.size()) << "the last line did not arrive";
  }
}

// What EveryTypeSink prints of a value of its port's type.
std::string sinkText(const std::string& port, const Published& published) {
  if (port == "Long") return published.longText;
  if (port == "Double") {
    char text[32];
    // Hexadecimal floating point is exact and keeps the sign of zero. The longest finite double
    // takes 24 characters, so 32 are enough.
    std::snprintf(text, sizeof text, "%a", published.value);
    return text;
  }
  if (port == "String") return published.text;
  std::string hex;
  char digits[3];
  // The zero byte is added as a string of length 1, because a literal would end at it. The cast
  // keeps a negative char from being widened into more than two digits. For "ready" the result is
  // 726561647900ff.
  for (const char byte : published.text + std::string(1, '\0') + '\xff') {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
    hex += digits;
  }
  return hex;
}

// A manager running EveryTypeSink, each of its input ports connected by configuration to the
// output port of the same name of EveryTypeSource0 at source ("corbaloc::HOST:PORT/").
std::vector<std::string> sinkManager(const std::string& source) {
  std::vector<std::string> argv = {RTC_MANAGER_PATH};
  std::vector<std::string> settings = {
      "manager.modules.load_path: " TEST_MODULE_DIR, "manager.modules.preload: EveryTypeSink.so",
      "manager.components.precreate: EveryTypeSink",
      "corba.endpoint: 127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort())};
  // Pairs ports by name: connections.Long, for example, joins EveryTypeSource0.Long to
  // EveryTypeSink0.Long.
  for (const char* port : {"String", "Long", "Double", "Octets"}) {
    const std::string key = std::string("connections.") + port;
    settings.push_back(key + ".output: " + source + "EveryTypeSource0." + port);
    settings.push_back(key + ".input: EveryTypeSink0." + port);
  }
  for (const std::string& setting : settings) {
    argv.push_back("-o");
    argv.push_back(setting);
  }
  return argv;
}

TEST(EveryType, CrossesIntoInputPortsOfAnotherManagerWithItsValuesExact) {
  Deployment deployment({"manager.modules.load_path: " TEST_MODULE_DIR,
                         "manager.modules.preload: EveryTypeSource.so",
                         "manager.components.precreate: EveryTypeSource"});
  deployment.startManager();
  // Not one of the deployment's own processes, so deployment.waitUntil does not collect its
  // output; the conditions below call sink.collect themselves.
  ChildProcess sink(sinkManager(deployment.portUrl().substr(0, deployment.portUrl().find('/') + 1)));
  const std::vector<std::string> ports = {"String", "Long", "Double", "Octets"};
  auto printedAll = [&] {
    std::map<std::string, std::vector<std::string>> values;
    // Gives each port an entry even before it has printed, so that values.at(port) does not throw.
    for (const std::string& port : ports) values[port];
    for (const std::string& line : testsupport::completeLines(sink.output())) {
      // Splits at the first tab only, so a tab inside a published text stays in the value.
      const std::size_t tab = line.find('\t');
      values[line.substr(0, tab)].push_back(line.substr(tab + 1));
    }
    return values;
  };
  // What the sink printed on each port, after the "0 0 ready" lines that find it connected.
  auto printed = [&] {
    auto values = printedAll();
    for (const std::string& port : ports) {
      std::vector<std::string>& got = values[port];
      // The ready double is positive zero, whose %a text differs from that of the -0.0 published
      // first, so the erasing stops before the real data.
      const std::string ready = sinkText(port, {"", "0", 0.0, "ready"});
      got.erase(got.begin(), std::find_if(got.begin(), got.end(),
                                          [&](const std::string& value) { return value != ready; }));
    }
    return values;
  };
  const bool connected = deployment.waitUntil(
      [&] {
        deployment.manager().writeInput("0 0 ready\n");
        sink.collect(20ms);
        const auto values = printedAll();
        return std::all_of(ports.begin(), ports.end(),
                           [&](const std::string& port) { return !values.at(port).empty(); });
      },
      kArrivalWait);
  ASSERT_TRUE(connected) << deployment.manager().errors() << sink.errors();
  for (const Published& published : kPublished) deployment.manager().writeInput(published.line + "\n");
  // The result is left unchecked on purpose of the comparison below: on a timeout it fails for
  // each incomplete port and shows what did arrive. It also catches reordered, altered and surplus
  // values.
  deployment.waitUntil(
      [&] {
        sink.collect(20ms);
        const auto values = printed();
        return std::all_of(ports.begin(), ports.end(), [&](const std::string& port) {
          return values.at(port).size() >= kPublished.size();
        });
      },
      kArrivalWait);

  const auto values = printed();
  for (const std::string& port : ports) {
    std::vector<std::string> expected;
    for (const Published& published : kPublished) expected.push_back(sinkText(port, published));
    EXPECT_EQ(values.at(port), expected) << port << "\n" << sink.errors();
  }
}

TEST(EveryType, PortOfATypeNotCarriedIsRefusedWithOneLineAndTheOthersAreServed) {
  Deployment deployment({"manager.modules.load_path: " TEST_MODULE_DIR,
                         "manager.modules.preload: EveryTypeSource.so",
                         "manager.components.precreate: EveryTypeSource"});
  deployment.startManager();
  const std::string refusal =
      "rtc-manager: cannot serve EveryTypeSource0.Uncarried: the transport carries no data type "
      "'LocalPoint' (it carries TimedString, TimedLong, TimedDouble, TimedOctetSeq); the port "
      "works in this process only\n";
  // Waits for the first error output, then compares all of it, so a second message already
  // collected would fail the test too.
  ASSERT_TRUE(deployment.waitUntil([&] { return !deployment.manager().errors().empty(); }, kArrivalWait));
  EXPECT_EQ(deployment.manager().errors(), refusal);
  const std::string base = deployment.portUrl().substr(0, deployment.portUrl().find('/') + 1);
  ChildProcess& reader = deployment.startReader({"-n", "1"}, base + "EveryTypeSource0.Long");
  ASSERT_TRUE(deployment.waitUntil(
      [&] {
        // Repeated until the reader has connected and printed. Each line carries the same long, so
        // the first one printed is 3 whichever line got through.
        deployment.manager().writeInput("3 0 served\n");
        return !reader.output().empty();
      },
      kArrivalWait));
  EXPECT_EQ(payloadOf(testsupport::completeLines(reader.output()).front()), "3");
}

}  // namespace
