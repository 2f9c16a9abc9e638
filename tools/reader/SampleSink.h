#ifndef RTC_READER_SAMPLE_SINK_H
#define RTC_READER_SAMPLE_SINK_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <rtc/idl/DataPort.hh>

#include "EncodedFormatter.h"
#include "corba/LossReport.h"
#include "corba/SampleReceiver.h"

namespace reader {

// Prints samples on standard output, each flushed at once, from whichever thread they arrive
// on, until the wanted count is reached or standard output is closed; counts skipped and
// missed samples on standard error, at most a line a second for each way, and the totals at
// the end. Samples arrive encoded, and are decoded by the formatter of the port's data type;
// one that does not decode is counted lost and the others are printed.
class SampleSink : public RTC::SampleReceiver {
// Given a handler, it hands each sample to it instead of printing, until stopped.
 public:
  using SampleHandler = std::function<void(const RTCRemote::EncodedSample& sample)>;

  SampleSink(Format format, std::uint64_t count) : m_format(format), m_wanted(count) {}
  explicit SampleSink(SampleHandler handler)
      : m_format(Format::RAW), m_wanted(0), m_handler(std::move(handler)) {}
  SampleSink(const SampleSink&) = delete;
  SampleSink& operator=(const SampleSink&) = delete;

  // Takes the formatter of dataType for what follows; false for a type it can't print.
  bool accepts(const std::string& dataType, std::string& why) override;
  // Samples that arrived together, printed by one write.
  void receive(const RTCRemote::EncodedSample* samples, std::size_t count) override;
  // Reports samples that the connection dropped before they reached this reader.
  void reportLost(std::uint64_t count, const char* how) override;
  // Says what reportLost has not said yet, and the totals.
  void reportTotals();
  // True when a write to standard output failed other than by its reader having gone (which
  // ends the sink as stop() does); the failure has been said on standard error.
  bool outputFailed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outputFailed;
  }

  // Finished once the count is reached or stop() is called.
  bool waitFinished(std::chrono::milliseconds timeout) override;
  bool finished() override;
  void stop();

 private:
  void finish();  // caller holds m_mutex
  // Counts count samples lost how, and says so at most once a second; caller holds m_mutex.
  void countLost(std::uint64_t count, const char* how);

  const Format m_format;
  const std::uint64_t m_wanted;
  std::mutex m_mutex;
  std::condition_variable m_finishedChanged;
  const SampleHandler m_handler;
  EncodedFormatter m_formatter = nullptr;
  std::uint64_t m_printed = 0;
  bool m_finished = false;
  bool m_outputFailed = false;
  std::map<std::string, RTC::LossReport> m_losses;  // by how they were lost
};

}  // namespace reader

#endif
