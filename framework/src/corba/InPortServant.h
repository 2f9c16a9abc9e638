#ifndef RTC_IN_PORT_SERVANT_H
#define RTC_IN_PORT_SERVANT_H

#include <omniORB4/CORBA.h>

#include <mutex>

#include <rtc/idl/DataPort.hh>

#include "rtc/InPortBase.h"

namespace RTC {

// The remote face of one input port of a carried data type: what it is. Samples reach it by
// the connections its manager makes (RemoteInputs). After detach() it answers
// OBJECT_NOT_EXIST.
class InPortServant : public POA_RTCRemote::InPort {
 public:
  explicit InPortServant(const InPortBase& port) : m_port(&port) {}

  char* name() override;
  char* data_type() override;
  void detach();

 private:
  const InPortBase& attachedPort();  // caller holds m_mutex

  std::mutex m_mutex;
  const InPortBase* m_port;
};

}  // namespace RTC

#endif
