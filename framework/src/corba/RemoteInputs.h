#ifndef RTC_REMOTE_INPUTS_H
#define RTC_REMOTE_INPUTS_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtc/RemoteOutputs.h"

namespace RTC {

class CorbaNode;

// The connections declared from output ports in other managers into input ports here: the
// output named in any form of Target (corbaloc:, corbaname:, IOR:, or a name as the naming
// service of corba.nameservers shows it, with its port). Each one is a ReaderSession on a thread of its own, into
// the input port's buffer: it waits for the output while it isn't there, connects again when
// it comes back, and says so, as rtc-reader does.
class RemoteInputs : public RemoteOutputs {
 public:
  // naming: HOST:PORT of the naming service that names are looked up in, or empty.
  RemoteInputs(CorbaNode& node, std::string naming);
  RemoteInputs(const RemoteInputs&) = delete;
  RemoteInputs& operator=(const RemoteInputs&) = delete;
  // Ends every connection.
  ~RemoteInputs() override;

  bool reaches(const std::string& output) const override;
  void connect(const std::string& name, const std::string& output,
               const std::string& subscription, RTObject_impl& owner,
               DataInPort& input) override;
  void disconnect(const RTObject_impl& owner) override;
  void disconnect(const std::string& name) override;
  std::string settle(const std::string& name) override;

  // The connections declared into an input port: those made now, and those waiting for
  // their output (not there yet, or lost). One refused for good is neither.
  struct Counts {
    std::size_t made = 0;
    std::size_t waiting = 0;
  };
  Counts connectionsInto(const RTObject_impl& owner, const std::string& port) const;

 private:
  struct Session;

  // Stops the sessions for which ends() holds, and joins those stopped whose threads have
  // returned.
  template <class Predicate>
  void endSessions(Predicate ends);

  CorbaNode& m_node;
  const std::string m_naming;
  mutable std::mutex m_mutex;
  std::vector<std::unique_ptr<Session>> m_sessions;
  std::vector<std::unique_ptr<Session>> m_stopped;  // ended, their threads not joined yet
};

}  // namespace RTC

#endif
