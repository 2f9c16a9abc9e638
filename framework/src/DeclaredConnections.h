#ifndef RTC_DECLARED_CONNECTIONS_H
#define RTC_DECLARED_CONNECTIONS_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "rtc/OutPortBase.h"

namespace RTC {

class ConnectionDeclaration;
class Properties;
class RemoteOutputs;
class RTObject_impl;

// The connections a manager made from the declarations of its configuration
// (ConnectionDeclaration), kept so that each one ends before either of its two components is
// deleted: an input port must not outlive its connection. Thread-safe.
class DeclaredConnections {
 public:
  DeclaredConnections() = default;
  DeclaredConnections(const DeclaredConnections&) = delete;
  DeclaredConnections& operator=(const DeclaredConnections&) = delete;

  // Makes every connection that config declares between components, and hands those whose
  // output is elsewhere to remote (nullptr: there is no transport, and every output must be
  // here). Throws std::invalid_argument, naming the connection, at the first that cannot be
  // made; the ones made before it are ended first, so that either all are made or none.
  void connectAll(const Properties& config, const std::vector<RTObject_impl*>& components,
                  RemoteOutputs* remote);
  // Makes one more connection, while the components run, and waits for it: returns empty
  // once it is made, or why it is waited for (RemoteOutputs::settle). Throws as connectAll
  // does, when a connection of that name is made already, and ConnectionNotMade, after
  // ending it, when the other end refused it.
  std::string connect(const ConnectionDeclaration& declaration,
                      const std::vector<RTObject_impl*>& components, RemoteOutputs* remote);
  // Ends the connection of that name; false when there is none.
  bool disconnect(const std::string& name, RemoteOutputs* remote);
  // Ends the connections of component's ports, waiting for a write under way.
  void disconnect(const RTObject_impl& component, RemoteOutputs* remote);

 private:
  // One connection made: in process (output set), or handed to remote (output nullptr).
  struct Made {
    std::string name;
    const RTObject_impl* outputOwner;
    OutPortBase* output;
    const RTObject_impl* inputOwner;
    ConnectionId id;
    std::uint64_t serial = 0;  // of one made while the components run: tells it from a later
                               // one of the same name
  };

  static Made make(const ConnectionDeclaration& declaration,
                   const std::vector<RTObject_impl*>& components, RemoteOutputs* remote);
  static void end(const std::vector<Made>& connections, RemoteOutputs* remote);
  // Ends the connections for which ends() holds; false when there is none.
  template <class Predicate>
  bool endWhere(Predicate ends, RemoteOutputs* remote);

  std::mutex m_mutex;
  std::vector<Made> m_made;
  std::uint64_t m_lastSerial = 0;
};

}  // namespace RTC

#endif
