#ifndef RTC_OUT_PORT_H
#define RTC_OUT_PORT_H

#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "rtc/DataSink.h"
#include "rtc/DataTypeName.h"
#include "rtc/InPortBase.h"
#include "rtc/InProcessConnector.h"
#include "rtc/OutPortBase.h"
#include "rtc/OutPortConnector.h"
#include "rtc/RingBuffer.h"
#include "rtc/TypedOutPort.h"

namespace RTC {

// A typed output port bound to a variable of the component. write() copies the sample into
// the port's own buffer (a RingBuffer keeps the newest 8 and drops the oldest) and then hands
// it to every connection, in connection order. A write never blocks on the buffer.
template <class T, template <class> class Buffer = RingBuffer>
class OutPort : public TypedOutPort<T> {
 public:
  OutPort(const char* name, T& value, std::size_t bufferLength = RingBuffer<T>::kDefaultLength)
      : TypedOutPort<T>(name), m_value(value), m_buffer(bufferLength) {}

  bool write(const T& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_buffer.write(value);
    for (auto it = m_connections.begin(); it != m_connections.end();) {
      it = it->second->deliver(value) ? it + 1 : m_connections.erase(it);
    }
    return true;
  }
  // Publishes the bound variable.
  bool write() { return write(m_value); }

  const char* typeName() const override { return DataTypeName<T>::value; }

  using OutPortBase::name;

  ConnectionId connect(InPortBase& input) override {
    auto* sink = dynamic_cast<DataSink<T>*>(&input);
    if (sink == nullptr) {
      throw std::invalid_argument("cannot connect output port '" + name() + "' (" + typeName() +
                                  ") to input port '" + input.name() + "' (" +
                                  input.typeName() + "): the data types differ");
    }
    return addConnector(std::make_shared<InProcessConnector<T>>(*sink));
  }

  ConnectionId addConnector(std::shared_ptr<OutPortConnector<T>> connector) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.emplace_back(++m_lastId, std::move(connector));
    return m_lastId;
  }

  bool disconnect(ConnectionId id) override {
    std::shared_ptr<OutPortConnector<T>> removed;  // released after the lock: it may wait
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
      if (it->first == id) {
        removed = std::move(it->second);
        m_connections.erase(it);
        return true;
      }
    }
    return false;
  }

  bool isConnected(ConnectionId id) const override {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& connection : m_connections) {
      if (connection.first == id) return true;
    }
    return false;
  }

  Buffer<T>& buffer() { return m_buffer; }

 private:
  T& m_value;
  mutable std::mutex m_mutex;
  Buffer<T> m_buffer;
  ConnectionId m_lastId = 0;
  std::vector<std::pair<ConnectionId, std::shared_ptr<OutPortConnector<T>>>> m_connections;
};

}  // namespace RTC

#endif
