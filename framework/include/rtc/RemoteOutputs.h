#ifndef RTC_REMOTE_OUTPUTS_H
#define RTC_REMOTE_OUTPUTS_H

#include <stdexcept>
#include <string>

namespace RTC {

class DataInPort;
class RTObject_impl;

// A connection to another process that was tried and refused (an output of another data
// type, a port its component does not have): what() is the manager's own line about it,
// which names the connection and both ends.
struct ConnectionNotMade : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Connects input ports of this manager to output ports that a transport reaches in other
// processes or hosts, for the connections its configuration declares
// (connections.NAME.output names such a port). Attached to a manager by a transport.
class RemoteOutputs {
 public:
  virtual ~RemoteOutputs() = default;

  // Whether output names a port this transport reaches (a URL it understands).
  virtual bool reaches(const std::string& output) const = 0;
  // Keeps input, a port of owner, connected to output from now on: waits for output while it
  // isn't there and connects again when it comes back, until disconnect(owner). Throws
  // std::invalid_argument (the reason alone) for a subscription type it does not know or an
  // input port whose data type it does not carry.
  virtual void connect(const std::string& name, const std::string& output,
                       const std::string& subscription, RTObject_impl& owner,
                       DataInPort& input) = 0;
  // Ends the connections into owner's ports, waiting for a sample under way.
  virtual void disconnect(const RTObject_impl& owner) = 0;
  // Ends the connection of that name, the same way.
  virtual void disconnect(const std::string& name) = 0;
  // Waits, for a bounded time, for the first try of the connection of that name: returns
  // empty once it is made (what output publishes from then on arrives), or why it is waited
  // for (its output is not there yet: it is made once it is). Throws ConnectionNotMade when
  // it was refused, or ended before it was made; the connection is still to be ended.
  virtual std::string settle(const std::string& name) = 0;
};

}  // namespace RTC

#endif
