#ifndef RTC_CONNECTION_DECLARATION_H
#define RTC_CONNECTION_DECLARATION_H

#include <stdexcept>
#include <string>
#include <vector>

namespace RTC {

class DataInPort;
class DataOutPort;
class Properties;
class RTObject_impl;

// One connection declared in a manager's configuration, a node of its own per connection:
//
//   connections.NAME.input: INSTANCE.PORT         an input port of a component here
//   connections.NAME.output: INSTANCE.PORT        an output port of a component here, or a
//                                                 port elsewhere that the transport reaches
//   connections.NAME.subscription: queue          optional; "queue" by default
//
// In process, "queue" is the only subscription: every sample, in order, into the input
// port's buffer. Every error is a std::invalid_argument of one line that starts with the
// connection's name and both ends, as the user wrote them.
class ConnectionDeclaration {
 public:
  // The two ports a declaration names, found among the components of a manager.
  struct Ends {
    RTObject_impl* outputOwner;
    DataOutPort* output;
    RTObject_impl* inputOwner;
    DataInPort* input;
  };

  // Every declaration below "connections." in config, in the order first set. Throws when
  // one lacks its input or output.
  static std::vector<ConnectionDeclaration> readAll(const Properties& config);

  ConnectionDeclaration(std::string name, std::string output, std::string input,
                        std::string subscription);

  const std::string& name() const { return m_name; }
  const std::string& output() const { return m_output; }
  const std::string& subscription() const { return m_subscription; }
  std::invalid_argument failure(const std::string& reason) const;
  // Throws when the input or the output is not set.
  void checkEnds() const;

  // Finds both ports among components. Throws when an end is not INSTANCE.PORT, names no
  // component or no port of it (the message lists those there are), names a port of the
  // wrong direction, when the two data types differ, or when the subscription type is not
  // one of those in process.
  Ends resolve(const std::vector<RTObject_impl*>& components) const;
  // The input port alone, for an output elsewhere; the same errors.
  DataInPort& resolveInput(const std::vector<RTObject_impl*>& components,
                           RTObject_impl*& owner) const;

 private:
  RTObject_impl& componentOf(const std::string& end,
                             const std::vector<RTObject_impl*>& components) const;
  template <class Port>
  Port& portOf(const std::string& end, const std::vector<RTObject_impl*>& components,
               const char* direction) const;

  std::string m_name;
  std::string m_output;
  std::string m_input;
  std::string m_subscription;
};

}  // namespace RTC

#endif
