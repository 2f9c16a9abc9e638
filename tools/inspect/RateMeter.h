#ifndef RTC_INSPECT_RATE_METER_H
#define RTC_INSPECT_RATE_METER_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace inspect {

// The rate of a stream of time stamps over its last window samples: the mean rate, and the
// shortest, longest and standard deviation of the intervals between consecutive stamps.
// Stamps are added from one thread and read from another.
class RateMeter {
 public:
  struct Figures {
    double rate;    // samples per second: intervals / (newest - oldest)
    double min;     // seconds
    double max;
    double stdDev;
    std::size_t window;  // stamps the figures are of
    // False when the newest stamp is not later than the oldest (the stamps are equal or go
    // back): there is no rate, and the other figures are 0.
    bool increasing;
  };

  explicit RateMeter(std::size_t window) : m_window(window) {}

  void add(double stampSeconds);
  // Stamps added so far.
  std::uint64_t count() const;
  // Nothing while the window holds fewer than two stamps.
  std::optional<Figures> figures() const;

 private:
  const std::size_t m_window;
  mutable std::mutex m_mutex;
  std::deque<double> m_stamps;
  std::uint64_t m_count = 0;
};

}  // namespace inspect

#endif
