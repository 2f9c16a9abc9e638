#include "Counter.h"

#include <time.h>

#include <string>

#include <rtc/DataOutPort.h>

namespace {

const char* const kPortName = "Count";

}  // namespace

Counter::Counter(RTC::Manager* manager)
    : RTC::DataFlowComponentBase(manager), m_count(), m_countOut(kPortName, m_count) {
  // The port's settings are the node "port.dataport.Count.tcp_any" of the component's
  // properties. The component keeps m_count and m_countOut; registerPort takes the
  // DataOutPort, which refers to m_countOut, and deletes it with the component.
  const std::string key = std::string("port.dataport.") + kPortName + ".tcp_any";
  m_properties[key];
  registerPort(new RTC::DataOutPort(kPortName, m_countOut, m_properties.getNode(key)));
}

Counter::~Counter() = default;

RTC::ReturnCode_t Counter::onExecute(RTC::UniqueId /*ec_id*/) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  m_count.tm.sec = static_cast<CORBA::ULong>(now.tv_sec);
  m_count.tm.nsec = static_cast<CORBA::ULong>(now.tv_nsec);
  m_count.data = static_cast<CORBA::Long>(m_next++);
  m_countOut.write();
  return RTC::RTC_OK;
}
