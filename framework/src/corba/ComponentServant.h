#ifndef RTC_COMPONENT_SERVANT_H
#define RTC_COMPONENT_SERVANT_H

#include <omniORB4/CORBA.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <rtc/idl/DataPort.hh>

#include "rtc/Properties.h"

namespace RTC {

class Manager;
class RTObject_impl;

// The remote face of a component: what it is and what state it is in, read only. Nothing
// here changes a life cycle. After detach() it answers OBJECT_NOT_EXIST.
class ComponentServant : public POA_RTCRemote::RTObject {
 public:
  using PortReference = std::pair<std::string, RTCRemote::OutPort_var>;

  ComponentServant(const Manager& manager, const RTObject_impl& component, Properties profile,
                   std::vector<PortReference> outPorts);
  ~ComponentServant() override;

  char* instance_name() override;
  RTCRemote::NVList* get_profile() override;
  RTCRemote::LifeCycleState get_state() override;
  RTCRemote::StringList* get_port_names() override;
  RTCRemote::OutPort_ptr get_port(const char* name) override;

  void detach();

 private:
  const RTObject_impl& attached();  // caller holds m_mutex

  const Manager& m_manager;
  const Properties m_profile;
  const std::vector<PortReference> m_outPorts;
  std::mutex m_mutex;
  const RTObject_impl* m_component;
};

}  // namespace RTC

#endif
