/*
 * Answers remote calls about one component by turning the state of the manager and its ports into
 * IDL values, and passes life cycle requests on to the manager. Each remote call takes the shared
 * lock and then goes through attached(), so once detach() has cleared the pointer, calls end in
 * OBJECT_NOT_EXIST instead of reaching a component that is gone. The profile and the two port
 * lists are fixed at construction; get_port(), get_in_port() and the port profiles look names up
 * in the same lists, so they agree on what is served.
 */
#include "ComponentServant.h"

#include "ControlPolicy.h"
#include "RemoteInputs.h"
#include "SubscriptionType.h"
#include "rtc/DataInPort.h"
#include "rtc/DataOutPort.h"
#include "rtc/Manager.h"
#include "rtc/RTObject.h"

namespace RTC {
namespace {

// ERROR_STATE leaves the switch for the final return, so a value outside the four is reported as
// an error too.
RTCRemote::LifeCycleState remoteState(LifeCycleState state) {
  switch (state) {
    case CREATED_STATE: return RTCRemote::CREATED_STATE;
    case INACTIVE_STATE: return RTCRemote::INACTIVE_STATE;
    case ACTIVE_STATE: return RTCRemote::ACTIVE_STATE;
    case ERROR_STATE: break;
  }
  return RTCRemote::ERROR_STATE;
}

}  // namespace

ComponentServant::ComponentServant(Manager& manager, RTObject_impl& component,
                                   Properties profile, std::vector<PortReference> outPorts,
                                   std::vector<InPortReference> inPorts,
                                   const RemoteInputs& remoteInputs, const ControlPolicy& control)
    : m_manager(manager),
      m_control(control),
      m_profile(std::move(profile)),
      m_outPorts(std::move(outPorts)),
      m_inPorts(std::move(inPorts)),
      m_remoteInputs(remoteInputs),
      m_component(&component) {}

ComponentServant::~ComponentServant() = default;

// The reference is good only while the caller keeps its lock, since detach() may clear the pointer
// as soon as the lock is free.
RTObject_impl& ComponentServant::attached() {
  if (m_component == nullptr) throw CORBA::OBJECT_NOT_EXIST();
  return *m_component;
}

char* ComponentServant::instance_name() {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  return CORBA::string_dup(attached().getInstanceName().c_str());
}

RTCRemote::NVList* ComponentServant::get_profile() {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  // Called for its exception alone: m_profile outlives the component and would otherwise still be
  // answered after detach().
  attached();
  std::vector<std::string> keys = m_profile.propertyNames();
  // The _var frees the list if filling it throws; _retn() then hands it to the ORB, which releases
  // it after the reply.
  RTCRemote::NVList_var profile = new RTCRemote::NVList;
  profile->length(static_cast<CORBA::ULong>(keys.size()));
  for (CORBA::ULong i = 0; i < profile->length(); ++i) {
    // Assigning a const char* makes the list copy the text; a plain char* would be adopted and
    // freed by it.
    profile[i].name = keys[i].c_str();
    profile[i].value = m_profile.getProperty(keys[i]).c_str();
  }
  return profile._retn();
}

RTCRemote::LifeCycleState ComponentServant::get_state() {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  return remoteState(m_manager.getComponentState(attached()));
}

RTCRemote::StringList* ComponentServant::get_port_names() {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  std::vector<PortBase*> ports = attached().getPorts();
  RTCRemote::StringList_var names = new RTCRemote::StringList;
  names->length(static_cast<CORBA::ULong>(ports.size()));
  for (CORBA::ULong i = 0; i < names->length(); ++i) names[i] = ports[i]->getName().c_str();
  return names._retn();
}

// The pointer stays valid as long as the servant, because the list is const. With duplicate names
// the first one wins.
const ComponentServant::PortReference* ComponentServant::served(const std::string& name) const {
  for (const PortReference& port : m_outPorts) {
    if (port.name == name) return &port;
  }
  return nullptr;
}

// The caller holds the lock and has been through attached(), as m_component is dereferenced here
// without a check.
RTCRemote::PortProfile ComponentServant::profileOf(PortBase& port) const {
  RTCRemote::PortProfile profile;
  profile.name = port.getName().c_str();
  profile.data_type = port.getDataTypeName();
  profile.served = false;
  // IDL structs leave their numeric members unset, so the counts are zeroed for the branches that
  // do not fill them.
  profile.connections = 0;
  profile.waiting = 0;
  profile.dropped = 0;
  if (auto* input = dynamic_cast<DataInPort*>(&port)) {
    profile.direction = "in";
    profile.dropped = input->inPort().overwritten();
    profile.served = inPortOf(port.getName()) != nullptr;
    const RemoteInputs::Counts counts = m_remoteInputs.connectionsInto(*m_component, port.getName());
    profile.connections = static_cast<CORBA::ULong>(counts.made);
    profile.waiting = static_cast<CORBA::ULong>(counts.waiting);
    return profile;
  }
  // Whatever is not a DataInPort is reported as "out"; one missing from m_outPorts keeps served
  // false, no subscription types and 0 connections.
  profile.direction = "out";
  if (const PortReference* reference = served(port.getName())) {
    profile.served = true;
    profile.subscription_types.length(std::size(kSubscriptionTypes));
    for (CORBA::ULong i = 0; i < profile.subscription_types.length(); ++i) {
      profile.subscription_types[i] = kSubscriptionTypes[i].name;
    }
    profile.connections = static_cast<CORBA::ULong>(reference->servant->connectionCount());
  }
  return profile;
}

RTCRemote::PortProfileList* ComponentServant::get_port_profiles() {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  std::vector<PortBase*> ports = attached().getPorts();
  RTCRemote::PortProfileList_var profiles = new RTCRemote::PortProfileList;
  profiles->length(static_cast<CORBA::ULong>(ports.size()));
  for (CORBA::ULong i = 0; i < profiles->length(); ++i) profiles[i] = profileOf(*ports[i]);
  return profiles._retn();
}

RTCRemote::OutPort_ptr ComponentServant::get_port(const char* name) {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  attached();
  const PortReference* port = served(name);
  // The caller releases the reference it gets, so it is given a duplicate and the list keeps its
  // own. An unknown name yields nil, not an exception.
  return port != nullptr ? RTCRemote::OutPort::_duplicate(port->object.in())
                         : RTCRemote::OutPort::_nil();
}

const ComponentServant::InPortReference* ComponentServant::inPortOf(const std::string& name) const {
  for (const InPortReference& port : m_inPorts) {
    if (port.name == name) return &port;
  }
  return nullptr;
}

RTCRemote::InPort_ptr ComponentServant::get_in_port(const char* name) {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  attached();
  const InPortReference* port = inPortOf(name);
  return port != nullptr ? RTCRemote::InPort::_duplicate(port->object.in())
                         : RTCRemote::InPort::_nil();
}

RTCRemote::LifeCycleState ComponentServant::control(const char* verb,
                                                    void (Manager::*operation)(RTObject_impl&)) {
  // Checked before the lock and before attached(), so a refused caller gets ControlRefused even
  // when the component is already detached.
  const std::string refusal = m_control.refusalOfCaller();
  if (!refusal.empty()) {
    throw RTCRemote::ControlRefused((std::string("cannot ") + verb + ": " + refusal).c_str());
  }
  // Under the shared lock: the component is not deleted while the operation runs, which for
  // a deactivation waits for the cycle under way, and other calls are answered meanwhile.
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  // Outside the try block, so that OBJECT_NOT_EXIST reaches the caller as it is.
  RTObject_impl& component = attached();
  try {
    (m_manager.*operation)(component);
  } catch (const std::exception& failure) {
    throw RTCRemote::ControlRefused(failure.what());
  }
  // Read after the operation and under the same lock, so the answer is the state the manager
  // reports then, not one assumed from the verb.
  return remoteState(m_manager.getComponentState(component));
}

RTCRemote::LifeCycleState ComponentServant::activate() {
  return control("activate", &Manager::activateComponent);
}

RTCRemote::LifeCycleState ComponentServant::deactivate() {
  return control("deactivate", &Manager::deactivateComponent);
}

RTCRemote::LifeCycleState ComponentServant::reset() {
  return control("reset", &Manager::resetComponent);
}

// Must not be called from a thread that is inside one of this servant's calls: it would wait for
// that thread's own shared lock.
void ComponentServant::detach() {
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  m_component = nullptr;
}

}  // namespace RTC
