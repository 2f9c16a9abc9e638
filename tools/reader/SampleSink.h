#ifndef RTC_READER_SAMPLE_SINK_H
#define RTC_READER_SAMPLE_SINK_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include <rtc/idl/DataPort.hh>

#include "EncodedFormatter.h"

namespace reader {

// Prints samples on standard output, each flushed at once, from whichever thread they arrive
// on, until the wanted count is reached; counts skipped and missed samples on standard error.
// Samples arrive encoded, and are decoded by the formatter of the port's data type.
// Given a handler, it hands each sample to it instead of printing, until stopped.
class SampleSink {
 public:
  using SampleHandler = std::function<void(const RTCRemote::EncodedSample& sample)>;

  SampleSink(Format format, std::uint64_t count) : m_format(format), m_wanted(count) {}
  explicit SampleSink(SampleHandler handler)
      : m_format(Format::RAW), m_wanted(0), m_handler(std::move(handler)) {}
  SampleSink(const SampleSink&) = delete;
  SampleSink& operator=(const SampleSink&) = delete;

  // The formatter for what follows: that of the data type of the port connected to.
  void setFormatter(EncodedFormatter formatter);
  void print(const RTCRemote::EncodedSample& sample);
  // Samples that arrived together, printed by one write.
  void print(const RTCRemote::EncodedSamples& samples);
  // Reports samples that the connection dropped before they reached this reader.
  void reportLost(std::uint64_t count, const char* how);

  // Waits until the count is reached, stop() is called, or the timeout passes; true for the
  // first two.
  template <class Duration>
  bool waitFinished(Duration timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_finishedChanged.wait_for(lock, timeout, [this] { return m_finished; });
  }
  bool finished() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_finished;
  }
  void stop();

 private:
  void print(const RTCRemote::EncodedSample* samples, std::size_t count);

  const Format m_format;
  const std::uint64_t m_wanted;
  std::mutex m_mutex;
  std::condition_variable m_finishedChanged;
  const SampleHandler m_handler;
  EncodedFormatter m_formatter = nullptr;
  std::uint64_t m_printed = 0;
  bool m_finished = false;
};

}  // namespace reader

#endif
