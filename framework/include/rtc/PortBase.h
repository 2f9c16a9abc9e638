#ifndef RTC_PORT_BASE_H
#define RTC_PORT_BASE_H

#include <string>

#include "rtc/Properties.h"

namespace RTC {

// A port object registered with a component: what the framework knows of a port by its name.
class PortBase {
 public:
  PortBase(std::string name, const Properties& properties);
  PortBase(const PortBase&) = delete;
  PortBase& operator=(const PortBase&) = delete;
  virtual ~PortBase();

  const std::string& getName() const { return m_name; }
  virtual const char* getDataTypeName() const = 0;
  // The port's settings: the node of the component's properties handed over at registration.
  const Properties& getProperties() const { return m_properties; }

 private:
  std::string m_name;
  Properties m_properties;
};

}  // namespace RTC

#endif
