// Consoles that are hard to read: ten instances sharing one, and consoles of random bytes, of
// one huge line and of many empty lines. What arrives at the readers is predicted from the
// input alone: lines end at LF, and a payload ends at its first NUL.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "faults/SteadyFeed.h"
#include "support/TextLines.h"
#include "transport/Deployment.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::Deployment;
using testsupport::SteadyFeed;

constexpr auto kDeliveryWait = 90s;
constexpr auto kArrivalWait = 10s;  // for what the readers still print once the manager is gone
// The cycle reads as fast as it can: a bulk console is not held to 1000 lines a second.
const char* const kFastestRate = "exec_cxt.periodic.rate: 1000000";

// What Tolvane publishes for a console input: one payload per line, cut at its first NUL.
std::vector<std::string> expectedPayloads(const std::string& input) {
  std::string last;  // a last line without a line feed is published too
  std::vector<std::string> payloads = testsupport::completeLines(input, &last);
  if (!last.empty()) payloads.push_back(last);
  for (std::string& payload : payloads) payload = payload.substr(0, payload.find('\0'));
  return payloads;
}

// The payload of a text-format line with its escapes undone; nothing when it is malformed.
std::optional<std::string> unescapedPayload(const std::string& line) {
  const std::string::size_type tab = line.find('\t');
  if (tab == std::string::npos) return std::nullopt;
  std::string payload;
  for (std::string::size_type at = tab + 1; at < line.size(); ++at) {
    if (line[at] != '\\') {
      payload += line[at];
      continue;
    }
    if (++at == line.size()) return std::nullopt;
    switch (line[at]) {
      case '\\': payload += '\\'; break;
      case 'n': payload += '\n'; break;
      case 'r': payload += '\r'; break;
      case 't': payload += '\t'; break;
      case 'x': {
        const std::string digits = line.substr(at + 1, 2);
        char* end = nullptr;
        const long value = std::strtol(digits.c_str(), &end, 16);
        if (digits.size() != 2 || *end != '\0') return std::nullopt;
        payload += static_cast<char>(value);
        at += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return payload;
}

constexpr std::size_t kSame = std::string::npos;

// The index of the first line in which got differs from expected, a missing or an extra line
// included; kSame when none does.
std::size_t firstDifference(const std::vector<std::string>& got,
                            const std::vector<std::string>& expected) {
  const std::size_t common = std::min(got.size(), expected.size());
  const auto differ =
      std::mismatch(got.begin(), got.begin() + static_cast<long>(common), expected.begin());
  const std::size_t at = static_cast<std::size_t>(differ.first - got.begin());
  return at == common && got.size() == expected.size() ? kSame : at;
}

struct BulkConsole {
  std::string label;
  std::string (*make)();
};

std::ostream& operator<<(std::ostream& out, const BulkConsole& console) {
  return out << console.label;
}

std::string randomBytes() {
  std::mt19937 generator(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string text(1 << 20, '\0');
  for (char& c : text) c = static_cast<char>(byte(generator));
  return text;
}

std::string oneHugeLine() {
  // Every byte but LF and NUL, CR and 0x80-0xFF among them, over 16 MiB.
  std::string line(16 << 20, '\0');
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = static_cast<char>(1 + i % 255);
    line[i] = c == '\n' ? 'x' : c;
  }
  return line + "\n";
}

std::string emptyLines() { return std::string(100000, '\n'); }

class BulkConsoles : public ::testing::TestWithParam<BulkConsole> {};

TEST_P(BulkConsoles, EveryLineArrivesAsPredictedAndTheManagerExits0AtTheEndOfInput) {
  const std::string input = GetParam().make();
  const std::vector<std::string> expected = expectedPayloads(input);
  Deployment deployment({"manager.shutdown_on_idle: YES", kFastestRate});
  deployment.startManager();
  ChildProcess& raw = deployment.startReader({"--format", "raw"});
  ChildProcess& text = deployment.startReader({});
  deployment.syncReaders({&raw, &text});

  const auto started = std::chrono::steady_clock::now();
  SteadyFeed feed(deployment.manager(), {input}, 0us);
  ASSERT_TRUE(deployment.waitUntil([&] { return feed.done(); }, kDeliveryWait));
  deployment.manager().closeInput();
  std::optional<testsupport::ExitStatus> status;
  ASSERT_TRUE(deployment.waitUntil(
      [&] { return (status = deployment.manager().waitForExit(0ms)).has_value(); }, kDeliveryWait));
  const auto exited = std::chrono::steady_clock::now();
  EXPECT_TRUE(status->exitedWith(0)) << *status << deployment.manager().errors();
  deployment.waitUntil(
      [&] {
        return Deployment::linesAfterSync(raw).size() >= expected.size() &&
               Deployment::linesAfterSync(text).size() >= expected.size();
      },
      kArrivalWait);

  const std::vector<std::string> raws = Deployment::linesAfterSync(raw);
  const std::vector<std::string> texts = Deployment::linesAfterSync(text);
  std::vector<std::string> unescaped;
  for (const std::string& line : texts) unescaped.push_back(unescapedPayload(line).value_or("\n"));
  const std::size_t rawMatch = firstDifference(raws, expected);
  const std::size_t textMatch = firstDifference(unescaped, expected);
  EXPECT_EQ(rawMatch, kSame) << "raw line " << rawMatch << " of " << raws.size();
  EXPECT_EQ(textMatch, kSame) << "text line " << textMatch << " of " << texts.size();
  EXPECT_EQ(deployment.manager().errors(), "");
  std::cout << "fault console " << GetParam().label << ": " << input.size() << " bytes, "
            << expected.size() << " lines; raw reader got " << raws.size() << ", text reader "
            << texts.size() << ", " << (rawMatch == kSame && textMatch == kSame ? "all" : "NOT all")
            << " as predicted; manager exited "
            << (status->exitedWith(0) ? "0" : status->describe()) << " "
            << std::chrono::duration_cast<std::chrono::milliseconds>(exited - started).count()
            << " ms after the input began" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Inputs, BulkConsoles,
                         ::testing::Values(BulkConsole{"random_bytes", randomBytes},
                                           BulkConsole{"one_16_MiB_line", oneHugeLine},
                                           BulkConsole{"100000_empty_lines", emptyLines}),
                         [](const auto& info) { return info.param.label; });

// "line-000042-" and filler of a length that varies from line to line, so that a torn or
// joined line cannot pass for another.
std::vector<std::string> distinctLines(std::size_t count) {
  std::vector<std::string> lines = SteadyFeed::numberedLines("line", count);
  for (std::size_t i = 0; i < count; ++i) {
    lines[i].insert(lines[i].size() - 1,
                    std::string(i * 37 % 200, static_cast<char>('a' + i % 26)));
  }
  return lines;
}

TEST(SharedConsole, TenInstancesPublishEachLineOnceWholeAndEchoItWhole) {
  constexpr int kInstances = 10;
  constexpr std::size_t kLines = 10000;
  std::string types = "Tolvane";
  for (int i = 1; i < kInstances; ++i) types += ",Tolvane";
  Deployment deployment({"manager.components.precreate: " + types});
  deployment.startManager();
  std::vector<ChildProcess*> readers;
  for (int i = 0; i < kInstances; ++i) {
    readers.push_back(&deployment.startReader(
        {"--format", "raw"}, "corbaloc::127.0.0.1:" + std::to_string(deployment.port()) +
                                 "/Tolvane" + std::to_string(i) + ".OutString"));
  }
  deployment.syncReadersOfInstances(readers);

  SteadyFeed feed(deployment.manager(), distinctLines(kLines), 0us);
  const auto publishedCount = [&] {
    std::size_t count = 0;
    for (ChildProcess* reader : readers) count += Deployment::linesAfterSync(*reader).size();
    return count;
  };
  const std::string lastEcho = "): " + feed.pieces().back();
  ASSERT_TRUE(deployment.waitUntil(
      [&] {
        return feed.done() && publishedCount() >= kLines &&
               deployment.manager().output().find(lastEcho) != std::string::npos;
      },
      kDeliveryWait))
      << publishedCount() << " of " << kLines;

  std::map<std::string, int> fed;
  for (const std::string& line : feed.pieces()) fed[line.substr(0, line.size() - 1)] = 0;
  std::map<std::string, int> echoed = fed;
  std::vector<std::size_t> perInstance;
  std::size_t torn = 0;
  for (ChildProcess* reader : readers) {
    const std::vector<std::string> lines = Deployment::linesAfterSync(*reader);
    perInstance.push_back(lines.size());
    for (const std::string& line : lines) {
      const auto found = fed.find(line);
      found == fed.end() ? ++torn : ++found->second;
    }
  }
  EXPECT_EQ(torn, 0u);
  EXPECT_TRUE(std::all_of(fed.begin(), fed.end(), [](const auto& line) {
    return line.second == 1;
  })) << "a line was published by no instance, or by more than one";

  // Each echo line is one prompt and one echo: "Please input data: Output string data:(N): LINE".
  const std::string prompt = "Please input data: Output string data:(";
  std::size_t echoLines = 0;
  std::size_t malformedEchoes = 0;
  for (const std::string& line : Deployment::linesAfterSync(deployment.manager())) {
    const std::string::size_type close = line.find("): ");
    const bool framed = line.compare(0, prompt.size(), prompt) == 0 && close != std::string::npos;
    const std::string payload = framed ? line.substr(close + 3) : std::string();
    const auto found = echoed.find(payload);
    if (!framed || found == echoed.end() ||
        line.substr(prompt.size(), close - prompt.size()) != std::to_string(payload.size())) {
      ++malformedEchoes;
      continue;
    }
    ++found->second;
    ++echoLines;
  }
  EXPECT_EQ(malformedEchoes, 0u);
  EXPECT_TRUE(std::all_of(echoed.begin(), echoed.end(), [](const auto& line) {
    return line.second == 1;
  })) << "a line was echoed never, or more than once";
  std::cout << "fault ten instances on one console: " << kLines << " distinct lines, each "
            << "published once by one instance (fewest "
            << *std::min_element(perInstance.begin(), perInstance.end()) << ", most "
            << *std::max_element(perInstance.begin(), perInstance.end()) << " per instance), "
            << torn << " torn; " << echoLines << " echo lines whole, " << malformedEchoes
            << " malformed" << std::endl;
}

}  // namespace
