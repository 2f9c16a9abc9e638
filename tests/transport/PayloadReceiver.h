#ifndef TESTS_TRANSPORT_PAYLOAD_RECEIVER_H
#define TESTS_TRANSPORT_PAYLOAD_RECEIVER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <corba/SampleCodec.h>
#include <corba/SampleReceiver.h>
#include <rtc/BasicDataType.h>

namespace testsupport {

// Where a receiving end of the transport puts TimedString samples in a test: their payloads,
// in order, and the count of those said lost. From any thread.
class PayloadReceiver : public RTC::SampleReceiver {
 public:
  bool accepts(const std::string&, std::string&) override { return true; }
  void receive(const RTCRemote::EncodedSample* samples, std::size_t count) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::size_t i = 0; i < count; ++i) {
      RTC::TimedString sample;
      RTC::decodeSample(samples[i], sample);
      m_payloads.emplace_back(sample.data.in());
    }
  }
  void reportLost(std::uint64_t count, const char*) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lost += count;
  }
  bool finished() override { return false; }
  bool waitFinished(std::chrono::milliseconds) override { return false; }

  std::vector<std::string> payloads() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_payloads;
  }
  std::size_t count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_payloads.size();
  }
  std::uint64_t lost() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lost;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_payloads;
  std::uint64_t m_lost = 0;
};

}  // namespace testsupport

#endif
