#ifndef RTC_ENDPOINT_PROBE_H
#define RTC_ENDPOINT_PROBE_H

#include <omniORB4/CORBA.h>

#include <string>

namespace RTC {

// Whether the endpoint of a reference speaks CORBA, asked before anything of the reference's
// own is sent there: an _is_a on the key every manager serves ("manager"), so that a listener
// that is no ORB (a reference or a URL pointing at some other service) gets one request whose
// bytes are all this framework's, and no object key of whoever wrote the reference.
class EndpointProbe {
 public:
  // Empty when the endpoint answered as an ORB does (any reply, OBJECT_NOT_EXIST too), else
  // why not: the TRANSIENT of nothing listening there, or what came instead of an answer.
  // The probe waits timeoutMs for its answer (0: the ORB's call timeout).
  static std::string refusal(CORBA::ORB_ptr orb, CORBA::Object_ptr object,
                             unsigned long timeoutMs = 0);

  // Why a reference that asked answered with (a component's port, a port's connection) is not
  // to be called, or empty when it may be: it must be served where asked is, so that a peer
  // cannot send this process's calls to another service.
  static std::string elsewhere(CORBA::Object_ptr answered, CORBA::Object_ptr asked);

  // Asks object itself, with _is_a, whether it is an Interface, whatever its reference claims;
  // nil when it is not. Throws the call's CORBA::SystemException.
  template <class Interface>
  static typename Interface::_ptr_type narrow(CORBA::Object_ptr object) {
    if (!object->_PR_getobj()->_remote_is_a(Interface::_PD_repoId)) return Interface::_nil();
    return Interface::_unchecked_narrow(object);
  }
};

}  // namespace RTC

#endif
