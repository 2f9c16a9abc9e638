#ifndef RTC_CONSUMER_ADDRESS_H
#define RTC_CONSUMER_ADDRESS_H

#include <omniORB4/CORBA.h>

#include <string>

namespace RTC {

// Where an output port may push: only to the host of the reader that asks for the connection,
// so that no caller makes a manager send requests to another host or service. Every address
// in the consumer's reference must be the caller's host as its connection shows it (for a
// caller on this host over a local socket: loopback). A call from this process may push
// anywhere: it connects two of the process's own ports.
class ConsumerAddress {
 public:
  // Why consumer may not be pushed to for a caller at callerAddress (CallerIdentity's form),
  // or empty when it may; a nil consumer (a "pull" connection) may.
  static std::string refusal(CORBA::Object_ptr consumer, const std::string& callerAddress);
};

}  // namespace RTC

#endif
