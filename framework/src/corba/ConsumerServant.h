#ifndef RTC_CONSUMER_SERVANT_H
#define RTC_CONSUMER_SERVANT_H

#include <algorithm>
#include <cstdint>
#include <mutex>

#include <rtc/idl/DataPort.hh>

#include "SampleReceiver.h"

namespace RTC {

// The receiving end of a push connection: the port calls put() for every sample it sends, or,
// for "queue", put_batch() and post_batch() with numbered batches. A post and a put_batch may
// be served by two ORB threads at once, and a post may be lost on its way: numbered samples
// are taken once and in order, and put_batch answers where the port is to go on from.
class ConsumerServant : public POA_RTCRemote::SampleConsumer {
 public:
  explicit ConsumerServant(SampleReceiver& sink) : m_sink(sink) {}

  void put(const RTCRemote::EncodedSample& sample, CORBA::ULongLong skipped) override {
    m_sink.reportLost(skipped, "skipped by the port: the reader was behind");
    m_sink.receive(&sample, 1);
  }

  CORBA::ULongLong put_batch(CORBA::ULongLong first, const RTCRemote::EncodedSamples& samples) override {
    return take(first, samples);
  }

  void post_batch(CORBA::ULongLong first, const RTCRemote::EncodedSamples& samples) override {
    take(first, samples);
  }

 private:
  // Receives what follows the samples had so far; answers the number of the next one wanted.
  // Each number counts as taken before its sample goes to the sink, so that a batch sent
  // again after a call that failed midway gives no sample twice.
  std::uint64_t take(std::uint64_t first, const RTCRemote::EncodedSamples& samples) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::uint64_t end = first + samples.length();
    if (first > m_next || end <= m_next) return m_next;
    // An empty element stands for a sample the port did not send.
    auto from = static_cast<CORBA::ULong>(m_next - first);
    for (CORBA::ULong i = from; i <= samples.length(); ++i) {
      if (i < samples.length() && samples[i].length() > 0) continue;
      m_next = first + std::min<std::uint64_t>(i + 1, samples.length());
      if (i > from) m_sink.receive(&samples[from], i - from);
      if (i < samples.length()) m_sink.reportLost(1, kNotSent);
      from = i + 1;
    }
    return m_next;
  }

  static constexpr const char* kNotSent = "not sent: over the port's corba.max_message_size";

  SampleReceiver& m_sink;
  std::mutex m_mutex;       // held while samples go to the sink, so batches never interleave
  std::uint64_t m_next = 0;  // the number of the next sample to take
};

}  // namespace RTC

#endif
