#ifndef RTC_READER_CONSUMER_SERVANT_H
#define RTC_READER_CONSUMER_SERVANT_H

#include <rtc/idl/DataPort.hh>

#include "SampleSink.h"

namespace reader {

// The reader's end of a push connection: the port calls put() for every sample it sends.
class ConsumerServant : public POA_RTCRemote::SampleConsumer {
 public:
  explicit ConsumerServant(SampleSink& sink) : m_sink(sink) {}

  void put(const RTCRemote::EncodedSample& sample, CORBA::ULongLong skipped) override {
    m_sink.reportLost(skipped, "skipped by the port: the reader was behind");
    m_sink.print(sample);
  }

  void put_batch(const RTCRemote::EncodedSamples& samples) override {
    m_sink.print(samples);
  }

 private:
  SampleSink& m_sink;
};

}  // namespace reader

#endif
