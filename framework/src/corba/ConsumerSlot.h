#ifndef RTC_CONSUMER_SLOT_H
#define RTC_CONSUMER_SLOT_H

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include <rtc/idl/DataPort.hh>

#include "ConsumerServant.h"
#include "CorbaNode.h"
#include "SampleReceiver.h"

namespace RTC {

// The consumer object of a session, made anew for each connection it asks for. A port may
// still hold a connection that the session gave up, or one whose answer never reached it (the
// manager was stopped, or the link was cut); such a connection pushes to a consumer that is
// gone, gets OBJECT_NOT_EXIST and is dropped, so that no sample is received twice.
// A consumer withdrawn while an ORB thread is inside one of its calls lives until that call
// has returned; the slot's destructor waits for every consumer it made to be gone, so that the
// sink, which outlives the slot, outlives every call into it.
class ConsumerSlot {
 public:
  ConsumerSlot(CorbaNode& node, SampleReceiver& sink)
      : m_node(node), m_sink(sink), m_alive(std::make_shared<AliveCount>()) {}
  ConsumerSlot(const ConsumerSlot&) = delete;
  ConsumerSlot& operator=(const ConsumerSlot&) = delete;
  ~ConsumerSlot() {
    withdraw();
    m_alive->waitForNone();
  }

  // A consumer that no port has seen yet; the one before is withdrawn.
  RTCRemote::SampleConsumer_ptr renew() {
    withdraw();
    PortableServer::Servant_var<CountedConsumer> servant(new CountedConsumer(m_sink, m_alive));
    CORBA::Object_var object = m_node.activate(servant.in());
    m_servant = servant.in();
    return RTCRemote::SampleConsumer::_narrow(object);
  }

  // Ends the consumer of a connection given up: nothing that comes by it is printed. The POA
  // holds the only reference to the servant and deletes it once no call of it is running,
  // maybe on one of the ORB's threads: this thread does not touch it after.
  void withdraw() {
    if (m_servant != nullptr) m_node.deactivate(m_servant);
    m_servant = nullptr;
  }

 private:
  // How many of the slot's consumers the POA has not deleted yet. Shared with them, since the
  // last one may be deleted on an ORB thread as the slot waits.
  class AliveCount {
   public:
    void add() {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_count;
    }
    void remove() {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (--m_count == 0) m_none.notify_all();
    }
    void waitForNone() {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_none.wait(lock, [this] { return m_count == 0; });
    }

   private:
    std::mutex m_mutex;
    std::condition_variable m_none;
    std::size_t m_count = 0;
  };

  // A consumer counted alive from its making until the POA deletes it.
  class CountedConsumer : public ConsumerServant {
   public:
    CountedConsumer(SampleReceiver& sink, std::shared_ptr<AliveCount> alive)
        : ConsumerServant(sink), m_alive(std::move(alive)) {
      m_alive->add();
    }
    ~CountedConsumer() override { m_alive->remove(); }

   private:
    const std::shared_ptr<AliveCount> m_alive;
  };

  CorbaNode& m_node;
  SampleReceiver& m_sink;
  const std::shared_ptr<AliveCount> m_alive;
  ConsumerServant* m_servant = nullptr;  // active while not null
};

}  // namespace RTC

#endif
