#ifndef RTC_CONSUMER_SERVANT_H
#define RTC_CONSUMER_SERVANT_H

#include <rtc/idl/DataPort.hh>

#include "SampleReceiver.h"

namespace RTC {

// The receiving end of a push connection: the port calls put() for every sample it sends.
class ConsumerServant : public POA_RTCRemote::SampleConsumer {
 public:
  explicit ConsumerServant(SampleReceiver& sink) : m_sink(sink) {}

  void put(const RTCRemote::EncodedSample& sample, CORBA::ULongLong skipped) override {
    m_sink.reportLost(skipped, "skipped by the port: the reader was behind");
    m_sink.receive(&sample, 1);
  }

  void put_batch(const RTCRemote::EncodedSamples& samples) override {
    if (samples.length() > 0) m_sink.receive(&samples[0], samples.length());
  }

 private:
  SampleReceiver& m_sink;
};

}  // namespace RTC

#endif
