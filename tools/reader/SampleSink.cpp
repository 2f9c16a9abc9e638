#include "SampleSink.h"

#include <cstdio>

#include <rtc/Log.h>

namespace reader {

void SampleSink::print(const RTC::TimedString& sample) {
  const std::string line = formatSample(sample, m_format);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_finished) return;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  if (m_wanted != 0 && ++m_printed == m_wanted) {
    m_finished = true;
    m_finishedChanged.notify_all();
  }
}

void SampleSink::reportLost(std::uint64_t count, const char* how) {
  if (count != 0) RTC::logError(std::to_string(count) + " samples " + how);
}

void SampleSink::stop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_finished = true;
  m_finishedChanged.notify_all();
}

}  // namespace reader
