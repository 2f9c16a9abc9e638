#ifndef RTC_REMOTE_CONNECTOR_H
#define RTC_REMOTE_CONNECTOR_H

#include <omniORB4/CORBA.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <BasicDataType.hh>
#include <DataPort.hh>

#include "rtc/OutPortConnector.h"

namespace RTC {

// A connection from an output port to a reader in another process, which pushes to the
// reader's consumer. label names it in messages ("Tolvane0.OutString connection 3 (flush)").
class RemoteConnector : public OutPortConnector<TimedString> {
 public:
  RemoteConnector(std::string label, unsigned long maxMessageSize,
                  RTCRemote::TimedStringConsumer_ptr consumer)
      : m_label(std::move(label)),
        m_maxMessageSize(maxMessageSize),
        m_consumer(RTCRemote::TimedStringConsumer::_duplicate(consumer)) {}
  const std::string& label() const { return m_label; }

 protected:
  // Each sends by one two-way call; false, after one line on standard error, when the reader
  // is gone or unreachable. What is too large for corba.max_message_size is reported and
  // skipped.
  bool send(const TimedString& sample, std::uint64_t skipped);
  bool sendBatch(const RTCRemote::TimedStringSeq& samples);

 private:
  bool attempt(const std::function<void()>& call, std::size_t samples, std::size_t bytes);

  std::string m_label;
  unsigned long m_maxMessageSize;
  RTCRemote::TimedStringConsumer_var m_consumer;
};

}  // namespace RTC

#endif
