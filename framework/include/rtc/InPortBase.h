#ifndef RTC_IN_PORT_BASE_H
#define RTC_IN_PORT_BASE_H

#include <cstdint>
#include <string>

namespace RTC {

// The part of an input port that does not depend on its data type.
class InPortBase {
 public:
  explicit InPortBase(std::string name) : m_name(std::move(name)) {}
  InPortBase(const InPortBase&) = delete;
  InPortBase& operator=(const InPortBase&) = delete;
  virtual ~InPortBase() = default;

  const std::string& name() const { return m_name; }
  virtual const char* typeName() const = 0;
  // Samples dropped unread because the port's buffer was full, since construction.
  virtual std::uint64_t overwritten() const = 0;

 private:
  std::string m_name;
};

}  // namespace RTC

#endif
