#ifndef RTC_OUT_PORT_CONNECTOR_H
#define RTC_OUT_PORT_CONNECTOR_H

#include <memory>

namespace RTC {

// One connection of an output port: delivers every sample written to the port to one
// consumer. Called on the writer's thread, in the order of writes. The sample is the write's
// one copy, shared with the port's buffer and every other connection.
template <class T>
class OutPortConnector {
 public:
  virtual ~OutPortConnector() = default;
  // Delivers sample; false when the consumer is gone for good and the port should drop
  // this connection.
  virtual bool deliver(const std::shared_ptr<const T>& sample) = 0;
};

}  // namespace RTC

#endif
