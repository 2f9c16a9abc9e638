#include "SampleSink.h"

#include <algorithm>
#include <cstdio>

#include <rtc/Log.h>

namespace reader {

void SampleSink::setFormatter(EncodedFormatter formatter) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_formatter = formatter;
}

void SampleSink::print(const RTCRemote::EncodedSample& sample) { print(&sample, 1); }

void SampleSink::print(const RTCRemote::EncodedSamples& samples) {
  if (samples.length() > 0) print(&samples[0], samples.length());
}

void SampleSink::print(const RTCRemote::EncodedSample* samples, std::size_t count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_finished || m_formatter == nullptr) return;
  if (m_handler) {
    for (std::size_t i = 0; i < count; ++i) m_handler(samples[i]);
    return;
  }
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
