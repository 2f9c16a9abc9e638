#ifndef RTC_COMPONENT_SERVANT_H
#define RTC_COMPONENT_SERVANT_H

#include <omniORB4/CORBA.h>

#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include <rtc/idl/DataPort.hh>

#include "OutPortServant.h"
#include "rtc/Properties.h"

namespace RTC {

class ControlPolicy;
class Manager;
class OutPortServant;
class RemoteInputs;
class PortBase;
class RTObject_impl;

// The remote face of a component: what it is and what state it is in, read only. Nothing
// here changes a life cycle. After detach() it answers OBJECT_NOT_EXIST.
class ComponentServant : public POA_RTCRemote::RTObject {
 public:
  // An output port it serves: its name, its object, and its servant, which counts its
  // connections.
  struct PortReference {
    std::string name;
    RTCRemote::OutPort_var object;
    PortableServer::Servant_var<OutPortServant> servant;
  };

  struct InPortReference {
    std::string name;
    RTCRemote::InPort_var object;
  };

  // remoteInputs counts the connections into its input ports.
  // control decides who may change the component's life cycle.
  ComponentServant(Manager& manager, RTObject_impl& component, Properties profile,
                   std::vector<PortReference> outPorts, std::vector<InPortReference> inPorts,
                   const RemoteInputs& remoteInputs, const ControlPolicy& control);
  ~ComponentServant() override;

  char* instance_name() override;
  RTCRemote::NVList* get_profile() override;
  RTCRemote::LifeCycleState get_state() override;
  RTCRemote::StringList* get_port_names() override;
  RTCRemote::PortProfileList* get_port_profiles() override;
  RTCRemote::OutPort_ptr get_port(const char* name) override;
  RTCRemote::InPort_ptr get_in_port(const char* name) override;
  RTCRemote::LifeCycleState activate() override;
  RTCRemote::LifeCycleState deactivate() override;
  RTCRemote::LifeCycleState reset() override;


  void detach();

 private:
  RTObject_impl& attached();  // caller holds m_mutex, shared or whole
  RTCRemote::LifeCycleState control(const char* verb, void (Manager::*operation)(RTObject_impl&));
  const PortReference* served(const std::string& name) const;
  const InPortReference* inPortOf(const std::string& name) const;
  RTCRemote::PortProfile profileOf(PortBase& port) const;

  Manager& m_manager;
  const ControlPolicy& m_control;
  const Properties m_profile;
  const std::vector<PortReference> m_outPorts;
  const std::vector<InPortReference> m_inPorts;
  const RemoteInputs& m_remoteInputs;
  // Shared by every call, so that a control request that waits for the component's cycle
  // holds up no other answer; taken whole by detach(), which thereby waits for the calls
  // under way before the component may go.
  std::shared_mutex m_mutex;
  RTObject_impl* m_component;
};

}  // namespace RTC

#endif
