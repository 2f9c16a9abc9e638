/*
 * Matches the lines a reader printed with the lines a SteadyFeed typed, and keeps one hold-up time
 * per fed line. The constructor does all the matching; the other member functions only summarise
 * its result. A negative time marks a line that was never printed, and the queries rely on that.
 * echoed() stands apart and searches the manager's own output.
 */
#include "faults/FeedReport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace testsupport {
namespace {

using WallClock = SteadyFeed::WallClock;

// The time stamp of a text-format line, or nothing when the line has none.
bool parseStamp(const std::string& line, WallClock::time_point& stamp) {
  const std::string::size_type dot = line.find('.');
  const std::string::size_type tab = line.find('\t');
  if (dot == std::string::npos || tab == std::string::npos || dot > tab) return false;
  const long long seconds = std::atoll(line.substr(0, dot).c_str());
  // The digits after the dot are a count of nanoseconds, not a decimal fraction: "12.5" is 12 s
  // and 5 ns.
  const long long nanos = std::atoll(line.substr(dot + 1, tab - dot - 1).c_str());
  stamp = WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(
      std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos)));
  return true;
}

}  // namespace

FeedReport::FeedReport(const SteadyFeed& feed, const std::vector<std::string>& printedLines)
    : m_heldUpMs(feed.typedCount(), -1.0) {
  std::unordered_map<std::string, std::size_t> indexOf;
  for (std::size_t i = 0; i < fed(); ++i) {
    const std::string& piece = feed.pieces()[i];
    indexOf.emplace(piece.substr(0, piece.find('\n')), i);
  }
  std::size_t next = 0;  // every later line must come after the last one printed
  for (const std::string& line : printedLines) {
    WallClock::time_point stamp;
    const auto found = indexOf.find(line.substr(line.find('\t') + 1));
    if (!parseStamp(line, stamp) || found == indexOf.end()) {
      ++m_foreign;
      continue;
    }
    const std::size_t index = found->second;
    // Printed indexes 0, 2, 1 fail at the 1, as next is 3 by then; a repeated line fails in the
    // same way.
    if (index < next || m_heldUpMs[index] >= 0) m_inOrderOnce = false;
    if (m_heldUpMs[index] < 0) ++m_received;
    next = std::max(next, index + 1);
    const std::chrono::duration<double, std::milli> held = stamp - feed.typedAt()[index];
    // Clamped at 0, because a stamp slightly earlier than the typing time would otherwise read as
    // "not printed".
    m_heldUpMs[index] = std::max(held.count(), 0.0);
  }
}

std::size_t FeedReport::firstReceived() const {
  const auto first =
      std::find_if(m_heldUpMs.begin(), m_heldUpMs.end(), [](double held) { return held >= 0; });
  return static_cast<std::size_t>(first - m_heldUpMs.begin());
}

double FeedReport::longestHoldUpMs() const {
  double longest = 0.0;
  for (double held : m_heldUpMs) longest = std::max(longest, held);
  return longest;
}

int FeedReport::holdUpsLongerThan(double thresholdMs) const {
  int stalls = 0;
  bool inStall = false;
  for (double held : m_heldUpMs) {
    // A lost line neither starts nor ends a stall. With a threshold of 150, the times 200, -1,
    // 180, 20, 160 give 2 stalls.
    if (held < 0) continue;
    const bool late = held > thresholdMs;
    if (late && !inStall) ++stalls;
    inStall = late;
  }
  return stalls;
}

std::string FeedReport::describe() const {
  char text[128];
  std::snprintf(text, sizeof text, "lost %zu of %zu, console held up at most %.1f ms", lost(),
                fed(), longestHoldUpMs());
  return text;
}

std::size_t FeedReport::echoed(const SteadyFeed& feed, const std::string& managerOutput) {
  // The console echoes lines in the order they were typed, so each is looked for after the
  // echo of the one before.
  std::size_t count = 0;
  std::string::size_type from = 0;
  for (std::size_t i = 0; i < feed.typedCount(); ++i) {
    const std::string::size_type at = managerOutput.find("): " + feed.pieces()[i], from);
    // A missing echo leaves from where it was, so the lines after it can still be found.
    if (at == std::string::npos) continue;
    ++count;
    from = at + 1;
  }
  return count;
}

}  // namespace testsupport
