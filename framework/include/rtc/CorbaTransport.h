#ifndef RTC_CORBA_TRANSPORT_H
#define RTC_CORBA_TRANSPORT_H

#include <memory>

namespace RTC {

class ComponentObserver;
class Manager;

// Serves a manager's components and their data ports over CORBA (omniORB) while it lives:
// each component at corbaloc::HOST:PORT/<instance>, each port at
// corbaloc::HOST:PORT/<instance>.<port>, and each component bound in the naming services of
// corba.nameservers (comma-separated HOST:PORT) under naming.formats. Its settings are the
// manager's configuration (corba.endpoint, default "127.0.0.1:2810", corba.call_timeout, ...).
//
// Components that exist already are served at once, later ones as they are created. The
// manager must outlive it, and should shut its components down before it goes, so that no
// cycle writes while the transport withdraws.
class CorbaTransport {
 public:
  // Throws std::runtime_error naming the setting or endpoint when omniORB cannot start.
  explicit CorbaTransport(Manager& manager);
  CorbaTransport(const CorbaTransport&) = delete;
  CorbaTransport& operator=(const CorbaTransport&) = delete;
  ~CorbaTransport();

 private:
  Manager& m_manager;
  std::unique_ptr<ComponentObserver> m_exporter;  // the transport's own, told of components
};

}  // namespace RTC

#endif
