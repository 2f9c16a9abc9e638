#ifndef RTC_OUT_PORT_BASE_H
#define RTC_OUT_PORT_BASE_H

#include <cstdint>
#include <string>

namespace RTC {

class InPortBase;

using ConnectionId = std::uint64_t;

// The part of an output port that does not depend on its data type.
class OutPortBase {
 public:
  explicit OutPortBase(std::string name) : m_name(std::move(name)) {}
  OutPortBase(const OutPortBase&) = delete;
  OutPortBase& operator=(const OutPortBase&) = delete;
  virtual ~OutPortBase() = default;

  const std::string& name() const { return m_name; }
  virtual const char* typeName() const = 0;

  // Connects an input port in this process: every later write reaches it, in order, once.
  // The input port must be disconnected before it is destroyed. Throws std::invalid_argument
  // when the data types differ.
  virtual ConnectionId connect(InPortBase& input) = 0;
  // Ends a connection; false when there is no connection with that id.
  virtual bool disconnect(ConnectionId id) = 0;
  virtual bool isConnected(ConnectionId id) const = 0;

 private:
  std::string m_name;
};

}  // namespace RTC

#endif
