#ifndef RTC_CORBA_NODE_H
#define RTC_CORBA_NODE_H

#include <omniORB4/CORBA.h>

#include <chrono>
#include <string>

#include "rtc/Properties.h"

namespace RTC {

// The process's omniORB: one ORB, a POA for objects with random keys (RandomKey: found by
// nobody they were not handed to) and its INS POA for objects reachable by name at
// corbaloc::HOST:PORT/<key>. It listens on endpoint and reads
// the corba.* settings of config (corbaSettings(), their defaults and meanings). Closing an
// idle incoming connection (corba.incoming_idle_timeout) races with a call that arrives at
// that moment, which then fails, so a side that only receives samples leaves closing to the
// sender, whose own idle close is safe.
// Strings travel as ISO-8859-1, which omniORB passes byte for byte, so every byte value of a
// payload arrives unchanged. omniORB allows one ORB per process, hence one node at a time.
class CorbaNode {
 public:
  // An outgoing connection with no call on it for about this long is closed (and opened again
  // by the next call).
  static constexpr std::chrono::seconds kOutgoingIdle{2};

  // Throws std::runtime_error naming the setting or the endpoint that failed, and why an
  // endpoint cannot be listened on (checkListenable).
  CorbaNode(const Properties& config, const std::string& endpoint);
  CorbaNode(const CorbaNode&) = delete;
  CorbaNode& operator=(const CorbaNode&) = delete;
  ~CorbaNode();

  CORBA::ORB_ptr orb() const { return m_orb.in(); }

  // Makes servant reachable under key; the POA holds a reference to it until deactivated.
  CORBA::Object_ptr activateWithKey(const std::string& key, PortableServer::Servant servant);
  void deactivateKey(const std::string& key);
  // Makes servant reachable under a random key (RandomKey), known only to whom its reference
  // is given.
  CORBA::Object_ptr activate(PortableServer::Servant servant);
  void deactivate(PortableServer::Servant servant);

  unsigned long callTimeoutMs() const { return m_callTimeoutMs; }
  unsigned long maxMessageSize() const { return m_maxMessageSize; }
  unsigned long maxConnections() const { return m_maxConnections; }

 private:
  unsigned long m_callTimeoutMs;
  unsigned long m_maxMessageSize;
  unsigned long m_maxConnections;
  CORBA::ORB_var m_orb;
  PortableServer::POA_var m_rootPoa;
  PortableServer::POA_var m_keyedPoa;
  PortableServer::POA_var m_insPoa;
};

}  // namespace RTC

#endif
