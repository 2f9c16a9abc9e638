/*
 * Keeps two sums per kind of loss: one that each spoken line resets, and a total that only grows.
 * The caller passes in the time and prints the returned text.
 */
#include "LossReport.h"

#include <limits>

#include "rtc/NumberText.h"

namespace RTC {

namespace {

// Counts stop at the largest they hold rather than wrap: a peer may say any count.
std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
  // Compares before adding, because a + b would already have wrapped.
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

}  // namespace

std::string LossReport::add(std::uint64_t count, Clock::time_point now) {
  if (count == 0) return "";
  m_unsaid = saturatingSum(m_unsaid, count);
  m_total = saturatingSum(m_total, count);
  // Losses of 3, then 2 and 4 within the period, give a line for 3 and leave 6 for a later one.
  if (m_said && now - m_lastSaid < m_period) return "";
  m_said = true;
  m_lastSaid = now;
  const std::string line = RTC::countOf(m_unsaid, "sample") + " " + m_how;
  m_unsaid = 0;
  return line;
}

std::vector<std::string> LossReport::closing() const {
  std::vector<std::string> lines;
  if (m_unsaid != 0) lines.push_back(RTC::countOf(m_unsaid, "sample") + " " + m_how);
  if (m_total != 0) lines.push_back("in all, " + RTC::countOf(m_total, "sample") + " " + m_how);
  return lines;
}

}  // namespace RTC
