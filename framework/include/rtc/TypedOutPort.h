#ifndef RTC_TYPED_OUT_PORT_H
#define RTC_TYPED_OUT_PORT_H

#include <memory>

#include "rtc/OutPortBase.h"
#include "rtc/OutPortConnector.h"

namespace RTC {

// An output port of data type T, whatever its buffer: what a transport needs to attach
// connections of its own.
template <class T>
class TypedOutPort : public OutPortBase {
 public:
  using OutPortBase::OutPortBase;
  // The connector receives every later write, in order, until it is disconnected or its
  // deliver() returns false.
  virtual ConnectionId addConnector(std::shared_ptr<OutPortConnector<T>> connector) = 0;
};

}  // namespace RTC

#endif
