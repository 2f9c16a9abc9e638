#ifndef RTC_DATA_OUT_PORT_H
#define RTC_DATA_OUT_PORT_H

#include "rtc/OutPortBase.h"
#include "rtc/PortBase.h"

namespace RTC {

// The port object through which a component registers an output port with the framework.
class DataOutPort : public PortBase {
 public:
  DataOutPort(const char* name, OutPortBase& port, const Properties& properties);
  ~DataOutPort() override;

  const char* getDataTypeName() const override { return m_port.typeName(); }
  OutPortBase& outPort() { return m_port; }

 private:
  OutPortBase& m_port;
};

}  // namespace RTC

#endif
