#include "SampleSink.h"

#include <algorithm>
#include <cstdio>

#include <rtc/Log.h>

namespace reader {

bool SampleSink::accepts(const std::string& dataType, std::string& why) {
  const EncodedFormatter formatter = encodedFormatterFor(dataType);
  if (formatter == nullptr) {
    why = "which this reader can't print (" + printableTypeNames() + ")";
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_formatter = formatter;
  return true;
}

bool SampleSink::waitFinished(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_finishedChanged.wait_for(lock, timeout, [this] { return m_finished; });
}

bool SampleSink::finished() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_finished;
}

void SampleSink::receive(const RTCRemote::EncodedSample* samples, std::size_t count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_finished || m_formatter == nullptr) return;
  const std::uint64_t taken =
      m_wanted == 0 ? count : std::min<std::uint64_t>(count, m_wanted - m_printed);
  std::string lines;
  for (std::size_t i = 0; i < taken; ++i) lines += m_formatter(samples[i], m_format);
  // One write for what arrived together, out at once.
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  std::fflush(stdout);
  m_printed += taken;
  if (m_wanted != 0 && m_printed == m_wanted) {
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
