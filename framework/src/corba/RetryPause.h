#ifndef RTC_RETRY_PAUSE_H
#define RTC_RETRY_PAUSE_H

#include <algorithm>
#include <chrono>

namespace RTC {

// The pause before the next try of something that keeps failing: the first pause, then twice
// the one before after each further failure, up to the longest, and the first again once a try
// has succeeded. An address that never answers is thereby tried a few times a minute, not
// twice a second for ever.
class RetryPause {
 public:
  RetryPause(std::chrono::milliseconds first, std::chrono::milliseconds longest)
      : m_first(first), m_longest(longest), m_next(first) {}

  // The pause to take after a failed try.
  std::chrono::milliseconds next() {
    const std::chrono::milliseconds pause = m_next;
    m_next = std::min(m_next * 2, m_longest);
    return pause;
  }

  // A try succeeded: the next failure is paused for the first pause again.
  void reset() { m_next = m_first; }

 private:
  const std::chrono::milliseconds m_first;
  const std::chrono::milliseconds m_longest;
  std::chrono::milliseconds m_next;
};

}  // namespace RTC

#endif
