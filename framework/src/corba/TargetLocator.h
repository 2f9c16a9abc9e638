#ifndef RTC_TARGET_LOCATOR_H
#define RTC_TARGET_LOCATOR_H

#include <omniORB4/CORBA.h>

#include <chrono>
#include <optional>
#include <string>

#include <rtc/idl/DataPort.hh>

#include "Target.h"

namespace RTC {

// Looks up what a target names, again at each call while it is not there yet, and tells
// apart what to wait for (a manager or naming service not up yet, a name not bound yet) from
// what is not there: a port the component does not have, or, unless waited for, an object the
// manager says it does not serve. Each wait (from the first lookup that failed to the next
// that succeeds) lasts at most timeout, when one is given.
class TargetLocator {
 public:
  // waitForAbsent: whether an object the manager does not serve (yet) is waited for, as by a
  // reader whose manager may still create it. Throws TargetSyntaxError when the target's
  // address cannot be read (Target::checkAddress).
  TargetLocator(CORBA::ORB_ptr orb, Target target,
                std::optional<std::chrono::milliseconds> timeout, bool waitForAbsent);

  const Target& target() const { return m_target; }

  // The object named before the port, or nil with reason set while it is not there yet.
  // Throws TargetError when it is not there, or when the wait has outlasted the timeout.
  CORBA::Object_ptr object(std::string& reason);
  // The same for the component.
  RTCRemote::RTObject_ptr component(std::string& reason);
  // The same for the output port: a target that names a component without a port, or a port
  // the component does not have, is a TargetError naming the ports it has.
  RTCRemote::OutPort_ptr outPort(std::string& reason);

  // Calls lookup(reason) until it returns a non-nil reference, every half second, saying
  // once on standard error what it waits for.
  template <class Lookup>
  auto waitFor(Lookup lookup) -> decltype(lookup(std::declval<std::string&>())) {
    bool saidWaiting = false;
    for (;;) {
      std::string reason;
      auto found = lookup(reason);
      if (!CORBA::is_nil(found)) return found;
      if (!saidWaiting) sayWaiting(reason);
      saidWaiting = true;
      pause();
    }
  }

  // Counts a lookup that must be tried again for reason towards the wait, as a lookup of an
  // object not there yet does; throws TargetError when the wait has outlasted the timeout.
  void checkWait(const std::string& reason);

  // "Tolvane0 has no output port 'X'; its ports: OutString (out), ..." of a component.
  static std::string missingPortLine(RTCRemote::RTObject_ptr component, const std::string& port,
                                     const std::string& what);
  // "OutString (out), InLong (in)".
  static std::string portList(RTCRemote::RTObject_ptr component);

 private:
  void sayWaiting(const std::string& reason) const;
  static void pause();

  CORBA::ORB_var m_orb;
  const Target m_target;
  const std::optional<std::chrono::milliseconds> m_timeout;
  const bool m_waitForAbsent;
  std::optional<std::chrono::steady_clock::time_point> m_waitingSince;
};

}  // namespace RTC

#endif
