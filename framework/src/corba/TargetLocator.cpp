/*
 * Turns a target into a live object reference by asking the target to resolve itself on each call,
 * and sorts the result into a reference, a nil to try again after, or a TargetError. The component
 * and output port lookups both start from the plain object lookup and then narrow what it returns.
 * They share one start-of-wait time, which a failed lookup sets and a resolved object clears. That
 * state has no lock.
 */
#include "TargetLocator.h"

#include <sstream>
#include <thread>

#include "CorbaError.h"
#include "EndpointProbe.h"
#include "rtc/Log.h"

#include "TargetError.h"

namespace RTC {
namespace {

constexpr std::chrono::milliseconds kRetryPeriod(500);

// Fractions are kept, so 1500 ms reads "1.5" and 2000 ms reads "2".
std::string seconds(std::chrono::milliseconds duration) {
  std::ostringstream text;
  text << std::chrono::duration<double>(duration).count();
  return text.str();
}

}  // namespace

TargetLocator::TargetLocator(CORBA::ORB_ptr orb, Target target,
                             std::optional<std::chrono::milliseconds> timeout,
                             bool waitForAbsent)
    : m_orb(CORBA::ORB::_duplicate(orb)),
      m_target(std::move(target)),
      m_timeout(timeout),
      m_waitForAbsent(waitForAbsent) {
  // Reads the member because the parameter has been moved from by now. A throw here leaves no
  // locator behind.
  m_target.checkAddress(m_orb);
}

// The first failure only starts the clock, so it throws at once only for a zero timeout. The limit
// is tested when a lookup fails, not by a timer: with 1200 ms and failures at 0, 500, 1000 and
// 1500 ms, the last one throws.
void TargetLocator::checkWait(const std::string& reason) {
  const auto now = std::chrono::steady_clock::now();
  if (!m_waitingSince) m_waitingSince = now;
  if (m_timeout && now - *m_waitingSince >= *m_timeout) {
    throw TargetError("waited " + seconds(*m_timeout) + " s (--timeout) for " +
                      m_target.text() + ": " + reason);
  }
}

CORBA::Object_ptr TargetLocator::object(std::string& reason) {
  CORBA::Object_var object;
  const Target::Found found = m_target.resolve(m_orb, object, reason);
  // When absent objects are waited for, ABSENT falls through and is handled as NOT_YET.
  if (found == Target::Found::ABSENT && !m_waitForAbsent) {
    throw TargetError(m_target.text() + " is not there: " + reason);
  }
  if (found != Target::Found::YES) {
    checkWait(reason);
    return CORBA::Object::_nil();
  }
  // Ends this wait, so a later outage gets the whole timeout again.
  m_waitingSince.reset();
  return object._retn();
}

RTCRemote::RTObject_ptr TargetLocator::component(std::string& reason) {
  CORBA::Object_var found = object(reason);
  if (CORBA::is_nil(found)) return RTCRemote::RTObject::_nil();
  try {
    RTCRemote::RTObject_var component = EndpointProbe::narrow<RTCRemote::RTObject>(found);
    // The object answered but has another type, which waiting would not change. TargetError is no
    // CORBA exception, so it passes the handler below.
    if (CORBA::is_nil(component)) throw TargetError(m_target.text() + " is not a component");
    return component._retn();
  } catch (const CORBA::SystemException& error) {
    reason = describe(error);
  }
  checkWait(reason);
  return RTCRemote::RTObject::_nil();
}

RTCRemote::OutPort_ptr TargetLocator::outPort(std::string& reason) {
  CORBA::Object_var found = object(reason);
  if (CORBA::is_nil(found)) return RTCRemote::OutPort::_nil();
  try {
    const std::string& name = m_target.port();
    // Without a port name the object itself must be the output port; the component narrow that
    // follows only serves to word the error.
    if (name.empty()) {
      RTCRemote::OutPort_var port = EndpointProbe::narrow<RTCRemote::OutPort>(found);
      if (!CORBA::is_nil(port)) return port._retn();
      RTCRemote::RTObject_var component = EndpointProbe::narrow<RTCRemote::RTObject>(found);
      throw TargetError(m_target.text() + " is not an output port" +
                        (CORBA::is_nil(component)
                             ? std::string()
                             : ": it is a component; its ports: " + portList(component)));
    }
    RTCRemote::RTObject_var component = EndpointProbe::narrow<RTCRemote::RTObject>(found);
    if (CORBA::is_nil(component)) throw TargetError(m_target.text() + " is not a component's port");
    RTCRemote::OutPort_var port = component->get_port(name.c_str());
    // Composing this message calls the component again; if that call fails, the handler below
    // turns it into a retry instead of a TargetError.
    if (CORBA::is_nil(port)) throw TargetError(missingPortLine(component, name, "output port"));
    const std::string misplaced = EndpointProbe::elsewhere(port, component);
    if (!misplaced.empty()) {
      throw TargetError(m_target.text() + ": asked for its port, " + misplaced);
    }
    // Gives up the _var's ownership, so the caller must release the reference.
    return port._retn();
  } catch (const CORBA::SystemException& error) {
    reason = describe(error);
  }
  checkWait(reason);
  return RTCRemote::OutPort::_nil();
}

std::string TargetLocator::portList(RTCRemote::RTObject_ptr component) {
  RTCRemote::PortProfileList_var ports = component->get_port_profiles();
  std::string list;
  for (CORBA::ULong i = 0; i < ports->length(); ++i) {
    if (i > 0) list += ", ";
    list += std::string(ports[i].name.in()) + " (" + ports[i].direction.in() + ")";
  }
  return list.empty() ? "none" : list;
}

std::string TargetLocator::missingPortLine(RTCRemote::RTObject_ptr component,
                                           const std::string& port, const std::string& what) {
  CORBA::String_var instance = component->instance_name();
  return std::string(instance.in()) + " has no " + what + " '" + port +
         "'; its ports: " + portList(component);
}

void TargetLocator::sayWaiting(const std::string& reason) const {
  RTC::logError("waiting for " + m_target.text() + ": " + reason);
}

void TargetLocator::pause() { std::this_thread::sleep_for(kRetryPeriod); }

}  // namespace RTC
