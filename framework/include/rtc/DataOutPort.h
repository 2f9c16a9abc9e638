#ifndef RTC_DATA_OUT_PORT_H
#define RTC_DATA_OUT_PORT_H

#include "rtc/OutPortBase.h"
#include "rtc/PortBase.h"

namespace RTC {

// The port object through which a component registers an output port with the framework: the
// port's name, its settings (a copy of the node handed in) and a reference to the component's
// OutPort, which it does not own. Made with new and handed to RTObject_impl::registerPort,
// which takes it: RTObject_impl's destructor deletes it, after the members of the component,
// the OutPort among them, are gone (it does not use the OutPort then), and registerPort deletes
// it at once when its name is taken.
//
//   m_properties[key];  // key: "port.dataport.<port>.tcp_any"
//   registerPort(new RTC::DataOutPort("Count", m_countOut, m_properties.getNode(key)));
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
