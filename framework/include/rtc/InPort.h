#ifndef RTC_IN_PORT_H
#define RTC_IN_PORT_H

#include <cstdint>

#include "rtc/DataSink.h"
#include "rtc/DataTypeName.h"
#include "rtc/FlowStatus.h"
#include "rtc/InPortBase.h"
#include "rtc/RingBuffer.h"

namespace RTC {

// A typed input port bound to a variable of the component. Samples that arrive wait in the
// port's buffer (a RingBuffer of 8 by default: when it is full, the oldest unread sample is
// dropped and counted in overwritten()); read() moves the oldest one into the variable.
//
// Ownership: the component owns the port and the variable, both members of it, the variable
// declared first (the port refers to it, and is constructed after it and destroyed before
// it). A waiting sample is a constant copy shared with the writer's buffer and its other
// connections; read() assigns it to the variable, which then holds a copy of its own. The
// DataInPort that registers the port only refers to it. A connection to the port must end
// before the port goes: the manager ends the ones it made from its configuration before it
// deletes either component; one made in code is the maker's to end.
template <class T, template <class> class Buffer = RingBuffer>
class InPort : public InPortBase, public DataSink<T> {
 public:
  InPort(const char* name, T& value, std::size_t bufferLength = RingBuffer<T>::kDefaultLength)
      : InPortBase(name), m_value(value), m_buffer(bufferLength) {}

  const char* typeName() const override { return DataTypeName<T>::value; }

  void put(const std::shared_ptr<const T>& sample) override { m_buffer.write(sample); }

  bool isNew() const { return !m_buffer.empty(); }

  FlowStatus read() {
    if (m_buffer.read(m_value)) {
      m_hasRead = true;
      return FlowStatus::NEW_DATA;
    }
    return m_hasRead ? FlowStatus::OLD_DATA : FlowStatus::NO_DATA;
  }

  std::uint64_t overwritten() const override { return m_buffer.overwritten(); }

 private:
  T& m_value;
  Buffer<T> m_buffer;
  bool m_hasRead = false;
};

}  // namespace RTC

#endif
