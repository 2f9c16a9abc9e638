#ifndef TESTS_FAULTS_FEED_REPORT_H
#define TESTS_FAULTS_FEED_REPORT_H

#include <cstddef>
#include <string>
#include <vector>

#include "faults/SteadyFeed.h"

namespace testsupport {

// What one reader, printing the text format ("sec.nsec\tpayload"), made of a steady feed of
// distinct lines: which fed lines it printed, which it lost, and how long the console's cycle
// held each line up, from the sample's time stamp against the time its line was typed. This
// is the one measure of console hold-up for every fault. Printed lines that were not fed are
// counted as foreign: a torn line is one.
class FeedReport {
 public:
  FeedReport(const SteadyFeed& feed, const std::vector<std::string>& printedLines);

  std::size_t fed() const { return m_heldUpMs.size(); }
  std::size_t received() const { return m_received; }
  std::size_t lost() const { return fed() - m_received; }
  std::size_t foreign() const { return m_foreign; }
  // Each fed line that was printed was printed once, in the order it was typed.
  bool inOrderOnce() const { return m_inOrderOnce; }
  // Index of the first fed line printed; fed() when none was.
  std::size_t firstReceived() const;
  // The lines from the first one printed on were all printed, none lost in between.
  bool noGapAfterFirst() const { return lost() == firstReceived(); }

  double longestHoldUpMs() const;
  // How many times the console held lines up longer than thresholdMs: consecutive lines held
  // up by the same stall count once.
  int holdUpsLongerThan(double thresholdMs) const;

  // "lost 0 of 800, console held up at most 2.1 ms"
  std::string describe() const;

  // How many of the lines typed so far the manager's standard output echoes, in order.
  static std::size_t echoed(const SteadyFeed& feed, const std::string& managerOutput);

 private:
  std::vector<double> m_heldUpMs;  // per fed line; negative: not printed
  std::size_t m_received = 0;
  std::size_t m_foreign = 0;
  bool m_inOrderOnce = true;
};

}  // namespace testsupport

#endif
