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
