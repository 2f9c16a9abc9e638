#ifndef RTC_DATA_IN_PORT_H
#define RTC_DATA_IN_PORT_H

#include "rtc/InPortBase.h"
#include "rtc/PortBase.h"

namespace RTC {

// The port object through which a component registers an input port with the framework: the
// port's name, its settings (a copy of the node handed in) and a reference to the component's
// InPort, which it does not own. Made with new and handed to RTObject_impl::registerPort,
// which takes it: RTObject_impl's destructor deletes it, after the members of the component,
// the InPort among them, are gone (it does not use the InPort then), and registerPort deletes
// it at once when its name is taken. Connections, in code (OutPortBase::connect) or declared
// in the manager's configuration, reach the InPort through inPort().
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
