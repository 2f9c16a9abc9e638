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

// A typed output port bound to a variable of the component. write() copies the sample once,
// into the port's own buffer (a RingBuffer keeps the newest 8 and drops the oldest), and hands
// that copy to every connection, in connection order. A write never blocks on the buffer.
//
// Ownership: the component owns the port and the variable, both members of it, the variable
// declared first (the port refers to it, and is constructed after it and destroyed before
// it). The port owns none of the variable: write() reads it, and the samples it makes are
// shared, constant copies that the buffer and the connections own; the variable is free to
// change once write() returns. The DataOutPort that registers the port only refers to it.
//
// Threads: writes come from the component's thread. The list of connections is a snapshot
// taken under a short lock, so no lock of the port is held while a connection delivers;
// connect() and isConnected() never wait for a write. disconnect() waits for a write under
// way, so that once it returns the connection is never called again.
template <class T, template <class> class Buffer = RingBuffer>
class OutPort : public TypedOutPort<T> {
 public:
  OutPort(const char* name, T& value, std::size_t bufferLength = RingBuffer<T>::kDefaultLength)
      : TypedOutPort<T>(name), m_value(value), m_buffer(bufferLength) {}

  bool write(const T& value) {
    std::lock_guard<std::mutex> writing(m_writeMutex);
    auto sample = std::make_shared<const T>(value);
    m_buffer.write(sample);
    std::shared_ptr<const Connections> connections = snapshot();
    for (const auto& connection : *connections) {
      if (!connection.second->deliver(sample)) disconnectListed(connection.first);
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
    std::lock_guard<std::mutex> lock(m_listMutex);
    auto changed = std::make_shared<Connections>(*m_connections);
    changed->emplace_back(++m_lastId, std::move(connector));
    m_connections = std::move(changed);
    return m_lastId;
  }

  bool disconnect(ConnectionId id) override {
    if (!disconnectListed(id)) return false;
    // A write that took its snapshot before the change may still be delivering to it.
    std::lock_guard<std::mutex> writing(m_writeMutex);
    return true;
  }

  bool isConnected(ConnectionId id) const override {
    std::shared_ptr<const Connections> connections = snapshot();
    for (const auto& connection : *connections) {
      if (connection.first == id) return true;
    }
    return false;
  }

  Buffer<T>& buffer() { return m_buffer; }

 private:
  using Connections = std::vector<std::pair<ConnectionId, std::shared_ptr<OutPortConnector<T>>>>;

  std::shared_ptr<const Connections> snapshot() const {
    std::lock_guard<std::mutex> lock(m_listMutex);
    return m_connections;
  }

  bool disconnectListed(ConnectionId id) {
    std::shared_ptr<const Connections> before;  // released after the lock: it may wait
    std::lock_guard<std::mutex> lock(m_listMutex);
    auto changed = std::make_shared<Connections>(*m_connections);
    for (auto it = changed->begin(); it != changed->end(); ++it) {
      if (it->first == id) {
        changed->erase(it);
        before = std::move(m_connections);
        m_connections = std::move(changed);
        return true;
      }
    }
    return false;
  }

  T& m_value;
  std::mutex m_writeMutex;  // held through a write
  mutable std::mutex m_listMutex;
  Buffer<T> m_buffer;
  ConnectionId m_lastId = 0;
  std::shared_ptr<const Connections> m_connections = std::make_shared<Connections>();
};

}  // namespace RTC

#endif
