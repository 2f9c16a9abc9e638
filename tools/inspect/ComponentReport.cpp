/*
 * Copies what a remote component tells about itself into plain structs, which can then be used
 * without further calls to it. ComponentReport::read makes the calls and passes each port profile
 * through portReport and the state through stateName. A CORBA exception from a call leaves read,
 * and the partly filled report is dropped.
 */
#include "inspect/ComponentReport.h"

namespace inspect {

std::string stateName(RTCRemote::LifeCycleState state) {
  switch (state) {
    case RTCRemote::CREATED_STATE: return "CREATED";
    case RTCRemote::INACTIVE_STATE: return "INACTIVE";
    case RTCRemote::ACTIVE_STATE: return "ACTIVE";
    case RTCRemote::ERROR_STATE: break;
  }
  // Reached by ERROR_STATE and by a value outside the enumerators.
  return "ERROR";
}

namespace {

PortReport portReport(const RTCRemote::PortProfile& profile) {
  PortReport port;
  port.name = profile.name.in();
  port.direction = profile.direction.in();
  port.dataType = profile.data_type.in();
  port.served = profile.served;
  for (CORBA::ULong i = 0; i < profile.subscription_types.length(); ++i) {
    port.subscriptionTypes.emplace_back(profile.subscription_types[i].in());
  }
  port.connections = profile.connections;
  port.waiting = profile.waiting;
  port.dropped = profile.dropped;
  return port;
}

}  // namespace

ComponentReport ComponentReport::read(CORBA::ORB_ptr orb, RTCRemote::RTObject_ptr component,
                                      std::string location, bool withProfile) {
  ComponentReport report;
  CORBA::String_var name = component->instance_name();
  report.name = name.in();
  report.location = std::move(location);
  // Each getter is a separate request, so the state and the ports may be from different moments.
  report.state = stateName(component->get_state());
  if (withProfile) {
    CORBA::String_var ior = orb->object_to_string(component);
    report.ior = ior.in();
    // The _var owns the returned sequence and frees it, so the strings are copied out here.
    RTCRemote::NVList_var profile = component->get_profile();
    for (CORBA::ULong i = 0; i < profile->length(); ++i) {
      report.profile.emplace_back(profile[i].name.in(), profile[i].value.in());
    }
  }
  RTCRemote::PortProfileList_var ports = component->get_port_profiles();
  for (CORBA::ULong i = 0; i < ports->length(); ++i) report.ports.push_back(portReport(ports[i]));
  return report;
}

}  // namespace inspect
