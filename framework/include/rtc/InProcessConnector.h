#ifndef RTC_IN_PROCESS_CONNECTOR_H
#define RTC_IN_PROCESS_CONNECTOR_H

#include "rtc/DataSink.h"
#include "rtc/OutPortConnector.h"

namespace RTC {

// Connects an output port to an input port of the same process: each sample is copied into
// the input port's buffer during the write.
template <class T>
class InProcessConnector : public OutPortConnector<T> {
 public:
  explicit InProcessConnector(DataSink<T>& sink) : m_sink(sink) {}

  bool deliver(const std::shared_ptr<const T>& sample) override {
    m_sink.put(sample);
    return true;
  }

 private:
  DataSink<T>& m_sink;
};

}  // namespace RTC

#endif
