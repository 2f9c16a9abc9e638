#ifndef RTC_DATA_IN_PORT_H
#define RTC_DATA_IN_PORT_H

#include "rtc/InPortBase.h"
#include "rtc/PortBase.h"

namespace RTC {

// The port object through which a component registers an input port with the framework.
class DataInPort : public PortBase {
 public:
  DataInPort(const char* name, InPortBase& port, const Properties& properties);
  ~DataInPort() override;

  const char* getDataTypeName() const override { return m_port.typeName(); }
  InPortBase& inPort() { return m_port; }

 private:
  InPortBase& m_port;
};

}  // namespace RTC

#endif
