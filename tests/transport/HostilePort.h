#ifndef TESTS_TRANSPORT_HOSTILE_PORT_H
#define TESTS_TRANSPORT_HOSTILE_PORT_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

#include <corba/CallerIdentity.h>
#include <corba/CorbaNode.h>
#include <rtc/idl/DataPort.hh>

namespace testsupport {

// An output port of TimedString written against DataPort.idl alone and served by the test's
// own ORB, which answers as a test chooses: it tells its readers the call timeout it is given,
// keeps the consumer of the latest push connection for the test to call as it likes, drops its
// readers when told (alive() answers false) or answers connect with an object elsewhere, and
// answers each pull with the script's samples from the number the reader has had (nothing once
// it has had them all) or, with an empty script, holds every pull until released. Make it with
// new, hand it to a Servant_var, and release() it before the ORB is destroyed.
class HostilePort : public POA_RTCRemote::OutPort {
 public:
  HostilePort(RTC::CorbaNode& node, CORBA::ULong callTimeout,
              RTCRemote::EncodedSamples script = RTCRemote::EncodedSamples())
      : m_node(node), m_callTimeout(callTimeout), m_script(std::move(script)) {}

  char* name() override { return CORBA::string_dup("Out"); }
  char* data_type() override { return CORBA::string_dup("TimedString"); }
  RTCRemote::StringList* subscription_types() override {
    auto* types = new RTCRemote::StringList;
    types->length(2);
    (*types)[0] = "queue";
    (*types)[1] = "pull";
    return types;
  }
  CORBA::ULong call_timeout() override { return m_callTimeout; }

  RTCRemote::Connection_ptr connect(RTCRemote::SampleConsumer_ptr consumer,
                                    const char*) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_latestCaller = RTC::CallerIdentity::address();
      if (!CORBA::is_nil(consumer)) {
        m_consumer = RTCRemote::SampleConsumer::_duplicate(consumer);
        ++m_consumersHad;
      }
    }
    m_changed.notify_all();
    std::size_t number = 0;
    std::string elsewhere;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (CORBA::is_nil(consumer)) ++m_pullConnections;
      number = m_consumersHad + m_pullConnections;
      elsewhere = m_connectionElsewhere;
    }
    if (!elsewhere.empty()) {
      return RTCRemote::Connection::_unchecked_narrow(
          CORBA::Object_var(m_node.orb()->string_to_object(elsewhere.c_str())));
    }
    PortableServer::Servant_var<Connection> connection(new Connection(*this, number));
    CORBA::Object_var object = m_node.activate(connection.in());
    return RTCRemote::PullConnection::_narrow(object);
  }

  // "IOR:…" of this port, activated on the node.
  std::string activate() {
    CORBA::Object_var object = m_node.activate(this);
    CORBA::String_var ior = m_node.orb()->object_to_string(object);
    return ior.in();
  }

  // The consumer of the latest push connection, nil before the first.
  RTCRemote::SampleConsumer_ptr consumer() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return RTCRemote::SampleConsumer::_duplicate(m_consumer.in());
  }
  // The address of the latest connect's caller, as CallerIdentity tells it.
  std::string latestCaller() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_latestCaller;
  }
  std::size_t consumersHad() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_consumersHad;
  }
  // Waits until more than had consumers have come; false when the wait ran out.
  bool waitForConsumerAfter(std::size_t had, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_consumersHad > had; });
  }
  // Waits until a pull is held; false when the wait ran out.
  bool waitForHeldPull(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_pullsHeld > 0; });
  }

  // Answers every connect from now on with the object at url (a corbaloc URL) instead of a
  // connection of its own.
  void answerConnectWith(std::string url) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connectionElsewhere = std::move(url);
  }

  // Tells every reader connected now that its connection is no longer alive, so that it
  // connects again.
  void dropReaders() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_droppedBefore = m_consumersHad + m_pullConnections;
  }

  // Answers every pull held, and those to come, with nothing.
  void release() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_released = true;
    }
    m_changed.notify_all();
  }

 private:
  // Far longer than any test waits for an answer.
  static constexpr std::chrono::seconds kLongestHold{60};

  class Connection : public POA_RTCRemote::PullConnection {
   public:
    Connection(HostilePort& port, std::size_t number) : m_port(port), m_number(number) {}
    CORBA::Boolean alive() override { return !m_port.dropped(m_number); }
    void disconnect() override {}
    RTCRemote::EncodedSamples* pull(CORBA::ULongLong received,
                                    CORBA::ULongLong& missed) override {
      missed = 0;
      return m_port.answerPull(received);
    }

   private:
    HostilePort& m_port;
    const std::size_t m_number;  // of the connections made, counted from 1
  };

  bool dropped(std::size_t connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return connection <= m_droppedBefore;
  }

  RTCRemote::EncodedSamples* answerPull(CORBA::ULongLong received) {
    auto* samples = new RTCRemote::EncodedSamples;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_script.length() == 0) {
      ++m_pullsHeld;
      m_changed.notify_all();
      m_changed.wait_for(lock, kLongestHold, [this] { return m_released; });
      --m_pullsHeld;
      return samples;
    }
    for (CORBA::ULongLong i = received; i < m_script.length(); ++i) {
      const CORBA::ULong at = samples->length();
      samples->length(at + 1);
      (*samples)[at] = m_script[static_cast<CORBA::ULong>(i)];
    }
    return samples;
  }

  RTC::CorbaNode& m_node;
  const CORBA::ULong m_callTimeout;
  const RTCRemote::EncodedSamples m_script;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  RTCRemote::SampleConsumer_var m_consumer;
  std::size_t m_consumersHad = 0;
  std::size_t m_pullConnections = 0;
  std::size_t m_droppedBefore = 0;  // connections numbered up to it are dropped
  std::string m_connectionElsewhere;
  std::string m_latestCaller;
  std::size_t m_pullsHeld = 0;
  bool m_released = false;
};

}  // namespace testsupport

#endif
