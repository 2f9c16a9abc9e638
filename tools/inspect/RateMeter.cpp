/*
 * Keeps the newest stamps in a deque and works out their rate and spread on request. add, count
 * and figures each hold the mutex, so a reader sees a whole window, though two calls may see
 * different ones.
 */
#include "inspect/RateMeter.h"

#include <algorithm>
#include <cmath>

namespace inspect {

void RateMeter::add(double stampSeconds) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_stamps.push_back(stampSeconds);
  if (m_stamps.size() > m_window) m_stamps.pop_front();
  ++m_count;
}

std::uint64_t RateMeter::count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_count;
}

std::optional<RateMeter::Figures> RateMeter::figures() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_stamps.size() < 2) return std::nullopt;
  const double span = m_stamps.back() - m_stamps.front();
  // Also keeps a zero span out of the divisions below.
  if (!(span > 0)) return Figures{0, 0, 0, 0, m_stamps.size(), false};
  const std::size_t intervals = m_stamps.size() - 1;
  const double mean = span / static_cast<double>(intervals);
  // Stamps 0, 1 and 3 give 2 intervals over 3 s: rate 0.667, min 1, max 2, mean 1.5, standard
  // deviation 0.5.
  Figures figures{static_cast<double>(intervals) / span, m_stamps[1] - m_stamps[0],
                  m_stamps[1] - m_stamps[0], 0, m_stamps.size(), true};
  double squares = 0;
  for (std::size_t i = 1; i < m_stamps.size(); ++i) {
    const double interval = m_stamps[i] - m_stamps[i - 1];
    figures.min = std::min(figures.min, interval);
    figures.max = std::max(figures.max, interval);
    squares += (interval - mean) * (interval - mean);
  }
  figures.stdDev = std::sqrt(squares / static_cast<double>(intervals));
  return figures;
}

}  // namespace inspect
