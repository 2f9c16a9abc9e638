#ifndef RTC_PULL_CONNECTOR_H
#define RTC_PULL_CONNECTOR_H

#include <cstdint>
#include <mutex>

#include <BasicDataType.hh>
#include <DataPort.hh>

#include "rtc/OutPortConnector.h"
#include "rtc/RingBuffer.h"

namespace RTC {

// Subscription "pull": writes fill a buffer of the connection's own (8 samples, like the
// port's); the reader takes what it has not read yet. When the reader falls more than 8
// behind, the oldest unread samples are dropped and the next pull reports how many.
class PullConnector : public OutPortConnector<TimedString> {
 public:
  bool deliver(const TimedString& sample) override {
    m_buffer.write(sample);
    return true;
  }

  RTCRemote::TimedStringSeq* pull(std::uint64_t& missed) {
    std::lock_guard<std::mutex> lock(m_pullMutex);
    RTCRemote::TimedStringSeq_var samples = new RTCRemote::TimedStringSeq;
    samples->length(static_cast<CORBA::ULong>(m_buffer.readable()));
    CORBA::ULong count = 0;
    TimedString sample;
    while (count < samples->length() && m_buffer.read(sample)) samples[count++] = sample;
    samples->length(count);
    std::uint64_t overwritten = m_buffer.overwritten();
    missed = overwritten - m_reportedMissed;
    m_reportedMissed = overwritten;
    return samples._retn();
  }

 private:
  RingBuffer<TimedString> m_buffer;
  std::mutex m_pullMutex;
  std::uint64_t m_reportedMissed = 0;
};

}  // namespace RTC

#endif
