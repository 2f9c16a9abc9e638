#ifndef RTC_INSPECT_COMPONENT_REPORT_H
#define RTC_INSPECT_COMPONENT_REPORT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <rtc/idl/DataPort.hh>

namespace inspect {

// "ACTIVE", as rtc-inspect prints a state.
std::string stateName(RTCRemote::LifeCycleState state);

// What an inspection shows of one port.
struct PortReport {
  std::string name;
  std::string direction;  // "out" or "in"
  std::string dataType;
  bool served = false;    // false: the port works in its process only
  std::vector<std::string> subscriptionTypes;
  std::uint32_t connections = 0;  // made now
  std::uint32_t waiting = 0;      // an input port's declared connections waiting for their output
  std::uint64_t dropped = 0;  // samples an input port's full buffer dropped
};

// What an inspection shows of one component: read from its remote object, or, for a binding
// whose object does not answer, the reason.
struct ComponentReport {
  std::string name;
  std::string location;  // where it was found: its corbaloc URL or its name in a naming service
  std::string state;     // "CREATED", "INACTIVE", "ACTIVE" or "ERROR"
  std::vector<std::pair<std::string, std::string>> profile;  // read only with withProfile
  std::vector<PortReport> ports;
  std::string ior;          // its IOR, read only with withProfile
  std::string unreachable;  // why it could not be read; empty when it was

  // Reads component; throws CORBA::SystemException when it does not answer.
  static ComponentReport read(CORBA::ORB_ptr orb, RTCRemote::RTObject_ptr component,
                              std::string location, bool withProfile);
};

}  // namespace inspect

#endif
