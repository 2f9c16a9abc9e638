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

// A connection from an output port to a reader in another process. label names it in
// messages ("Tolvane0.OutString connection 3 (flush)").
class RemoteConnector : public OutPortConnector<TimedString> {
 public:
  RemoteConnector(std::string label, unsigned long maxMessageSize)
      : m_label(std::move(label)), m_maxMessageSize(maxMessageSize) {}
  const std::string& label() const { return m_label; }

 protected:
  // Each sends by one two-way call; false, after one line on standard error, when the reader
  // is gone or unreachable. What is too large for corba.max_message_size is reported and
  // skipped.
  bool send(RTCRemote::TimedStringConsumer_ptr consumer, const TimedString& sample,
            std::uint64_t skipped);
  bool sendBatch(RTCRemote::TimedStringConsumer_ptr consumer,
                 const RTCRemote::TimedStringSeq& samples);

 private:
  bool attempt(const std::function<void()>& call, std::size_t samples, std::size_t bytes);

  std::string m_label;
  unsigned long m_maxMessageSize;
};

}  // namespace RTC

#endif
