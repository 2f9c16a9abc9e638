// A port's publisher with readers in this process, stepped by hand: what it holds of each
// sample once every reader has confirmed it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <corba/CarriedType.h>
#include <corba/ConsumerServant.h>
#include <corba/CorbaNode.h>
#include <corba/DeliveryPool.h>
#include <corba/PortPublisher.h>
#include <rtc/BasicDataType.h>

#include "transport/PayloadReceiver.h"

namespace {

using namespace std::chrono_literals;
using testsupport::PayloadReceiver;

constexpr auto kWait = 10s;

bool waitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Its first batch is held until release(); then it takes every batch at once.
class HeldConsumer : public RTC::ConsumerServant {
 public:
  explicit HeldConsumer(PayloadReceiver& receiver) : RTC::ConsumerServant(receiver) {}
  CORBA::ULongLong put_batch(CORBA::ULongLong first,
                             const RTCRemote::EncodedSamples& samples) override {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_held = true;
      m_released.wait(lock, [this] { return m_release; });
    }
    return RTC::ConsumerServant::put_batch(first, samples);
  }
  bool held() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
  }
  void release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_release = true;
    m_released.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_released;
  bool m_held = false;
  bool m_release = false;
};

// Ends its own connection from inside its second call, as a reader that has had all it
// wanted does while more is on its way.
class LeavingConsumer : public RTC::ConsumerServant {
 public:
  explicit LeavingConsumer(PayloadReceiver& receiver) : RTC::ConsumerServant(receiver) {}
  std::function<void()> leave;
  CORBA::ULongLong put_batch(CORBA::ULongLong first,
                             const RTCRemote::EncodedSamples& samples) override {
    if (++m_calls == 2) {
      leave();
      m_left = true;
    }
    return RTC::ConsumerServant::put_batch(first, samples);
  }
  bool left() const { return m_left; }

 private:
  std::atomic<int> m_calls{0};
  std::atomic<bool> m_left{false};
};

// Notes the thread that each put() runs on.
class ThreadNotingConsumer : public RTC::ConsumerServant {
 public:
  explicit ThreadNotingConsumer(PayloadReceiver& receiver) : RTC::ConsumerServant(receiver) {}
  void put(const RTCRemote::EncodedSample& sample, CORBA::ULongLong skipped) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_threads.push_back(std::this_thread::get_id());
    }
    RTC::ConsumerServant::put(sample, skipped);
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::thread::id> m_threads;
};

// Where a group of calls meet: each waits, at most kWait, until all of them have arrived.
class Meeting {
 public:
  explicit Meeting(int expected) : m_expected(expected) {}
  // True once all have arrived, false when the wait ran out first.
  bool arrive() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_arrived;
    m_changed.notify_all();
    return m_changed.wait_for(lock, kWait, [this] { return m_arrived >= m_expected; });
  }

 private:
  const int m_expected;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_arrived = 0;
};

// Its put() answers only once the puts of every consumer of its meeting have begun.
class MeetingConsumer : public RTC::ConsumerServant {
 public:
  MeetingConsumer(PayloadReceiver& receiver, Meeting& meeting)
      : RTC::ConsumerServant(receiver), m_meeting(meeting) {}
  void put(const RTCRemote::EncodedSample& sample, CORBA::ULongLong skipped) override {
    m_met = m_meeting.arrive();
    RTC::ConsumerServant::put(sample, skipped);
  }
  bool met() const { return m_met; }

 private:
  Meeting& m_meeting;
  std::atomic<bool> m_met{false};
};

// A publisher of TimedString samples to consumers in this process, which omniORB calls on the
// calling thread.
struct LocalPublisher {
  LocalPublisher()
      : publisher(std::make_shared<RTC::PortPublisher>(
            RTC::PortPublisher::Settings{"Test0.Out", 1 << 20, 3000ms, 16},
            *RTC::findCarriedType("TimedString"), pool, [](RTC::ConnectionId) {})) {}
  ~LocalPublisher() { publisher->close(); }

  void connect(RTC::SubscriptionType type, PortableServer::Servant servant) {
    CORBA::Object_var object = node.activate(servant);
    RTCRemote::SampleConsumer_var consumer = RTCRemote::SampleConsumer::_narrow(object);
    publisher->connect(type, consumer);
  }

  RTC::CorbaNode node{RTC::Properties(), "127.0.0.1:"};
  RTC::DeliveryPool pool;
  std::shared_ptr<RTC::PortPublisher> publisher;
};

std::shared_ptr<const void> lineOf(const char* text) {
  auto sample = std::make_shared<RTC::TimedString>();
  sample->data = text;
  return sample;
}

// The samples of a call on a connection that ended meanwhile were released twice, once as the
// connection ended and once as the call's answer confirmed them: a sample that another reader
// had not been sent yet counted as taken by all, and once that reader had it, the log was held
// at it for good (or, had it been trimmed first, that reader's next batch read freed memory).
TEST(PortPublisher, ReaderLeavingDuringItsCallLeavesTheOthersSamplesCountedOnce) {
  RTC::CorbaNode node(RTC::Properties(), "127.0.0.1:");
  RTC::DeliveryPool pool;
  auto publisher = std::make_shared<RTC::PortPublisher>(
      RTC::PortPublisher::Settings{"Test0.Out", 1 << 20, 3000ms, 16},
      *RTC::findCarriedType("TimedString"), pool, [](RTC::ConnectionId) {});
  PayloadReceiver heldPayloads;
  PayloadReceiver leavingPayloads;
  PortableServer::Servant_var<HeldConsumer> held(new HeldConsumer(heldPayloads));
  PortableServer::Servant_var<LeavingConsumer> leaving(new LeavingConsumer(leavingPayloads));
  auto consumerOf = [&](PortableServer::Servant servant) {
    CORBA::Object_var object = node.activate(servant);
    return RTCRemote::SampleConsumer::_narrow(object);
  };
  RTCRemote::SampleConsumer_var heldConsumer = consumerOf(held.in());
  RTCRemote::SampleConsumer_var leavingConsumer = consumerOf(leaving.in());
  publisher->connect(RTC::SubscriptionType::QUEUE, heldConsumer);
  const RTC::ConnectionId leavingId =
      publisher->connect(RTC::SubscriptionType::QUEUE, leavingConsumer);
  leaving->leave = [&] { publisher->disconnect(leavingId); };

  std::vector<std::weak_ptr<const void>> values;
  auto write = [&](const char* text) {
    std::shared_ptr<const void> value = lineOf(text);
    values.push_back(value);
    publisher->deliver(std::move(value));
  };
  write("one");  // both readers are called; the held one stays in its call
  ASSERT_TRUE(waitUntil([&] { return held->held() && leavingPayloads.count() == 1; }));
  write("two");  // posted to the leaving reader, which leaves in the call that confirms it
  ASSERT_TRUE(waitUntil([&] { return leaving->left(); }));
  held->release();
  ASSERT_TRUE(waitUntil([&] { return heldPayloads.count() == 2; }));
  write("three");
  ASSERT_TRUE(waitUntil([&] { return heldPayloads.count() == 3; }));

  // Every reader has confirmed every sample: the publisher holds none.
  EXPECT_TRUE(waitUntil([&] {
    for (const auto& value : values) {
      if (!value.expired()) return false;
    }
    return true;
  })) << "a sample is held after every reader confirmed it";
  publisher->close();
}

// Flush readers were called from the delivery threads only: each sample cost a hand-off to one
// and another back to the waiting writer, besides its call.
TEST(PortPublisher, LoneFlushReaderIsCalledByTheWritingThreadNotHandedOff) {
  LocalPublisher local;
  PayloadReceiver payloads;
  PortableServer::Servant_var<ThreadNotingConsumer> reader(new ThreadNotingConsumer(payloads));
  local.connect(RTC::SubscriptionType::FLUSH, reader.in());

  const std::vector<std::string> lines = {"one", "two", "three"};
  for (const std::string& line : lines) local.publisher->deliver(lineOf(line.c_str()));

  // A flush write returns once its reader has the sample.
  EXPECT_EQ(payloads.payloads(), lines);
  EXPECT_EQ(reader->threads(), std::vector<std::thread::id>(lines.size(), std::this_thread::get_id()))
      << "a flush sample was handed to another thread to send";
}

// The writer's own call to one flush reader must not keep the others waiting for it: a write
// waits for the slowest reader, not for the sum of them all.
TEST(PortPublisher, FlushReadersAreCalledAtOnceNotOneAfterAnother) {
  constexpr int kReaders = 4;
  LocalPublisher local;
  Meeting meeting(kReaders);
  std::vector<PayloadReceiver> payloads(kReaders);
  std::vector<PortableServer::Servant_var<MeetingConsumer>> readers;
  for (PayloadReceiver& received : payloads) {
    readers.emplace_back(new MeetingConsumer(received, meeting));
    local.connect(RTC::SubscriptionType::FLUSH, readers.back().in());
  }

  local.publisher->deliver(lineOf("one"));

  for (int i = 0; i < kReaders; ++i) {
    EXPECT_TRUE(readers[i]->met()) << "flush reader " << i << " was called after another answered";
    EXPECT_EQ(payloads[i].payloads(), std::vector<std::string>{"one"});
  }
}

// Counts the checks of whether it is there, and answers that it is.
class AskedConsumer : public RTC::ConsumerServant {
 public:
  explicit AskedConsumer(PayloadReceiver& receiver) : RTC::ConsumerServant(receiver) {}
  CORBA::Boolean _non_existent() override {
    ++m_asked;
    return false;
  }
  int asked() const { return m_asked; }

 private:
  std::atomic<int> m_asked{0};
};

// The fault: a reader that went without disconnecting stayed connected, and counted, until
// the port was next written to, which on an idle port is never.
TEST(PortPublisher, CheckDropsAReaderThatIsGoneAndKeepsOneThatAnswers) {
  RTC::CorbaNode node(RTC::Properties(), "127.0.0.1:");
  RTC::DeliveryPool pool;
  std::vector<RTC::ConnectionId> ended;
  std::mutex endedMutex;
  auto publisher = std::make_shared<RTC::PortPublisher>(
      RTC::PortPublisher::Settings{"Test0.Out", 1 << 20, 3000ms, 16},
      *RTC::findCarriedType("TimedString"), pool, [&](RTC::ConnectionId id) {
        std::lock_guard<std::mutex> lock(endedMutex);
        ended.push_back(id);
      });
  PayloadReceiver payloads;
  PortableServer::Servant_var<AskedConsumer> present(new AskedConsumer(payloads));
  PortableServer::Servant_var<AskedConsumer> gone(new AskedConsumer(payloads));
  RTCRemote::SampleConsumer_var presentConsumer =
      RTCRemote::SampleConsumer::_narrow(CORBA::Object_var(node.activate(present.in())));
  RTCRemote::SampleConsumer_var goneConsumer =
      RTCRemote::SampleConsumer::_narrow(CORBA::Object_var(node.activate(gone.in())));
  const RTC::ConnectionId presentId =
      publisher->connect(RTC::SubscriptionType::QUEUE, presentConsumer);
  const RTC::ConnectionId goneId = publisher->connect(RTC::SubscriptionType::FLUSH, goneConsumer);
  node.deactivate(gone.in());  // as a reader's process that was killed: nothing answers for it

  // Neither has answered a call yet: both are asked.
  publisher->checkConnections();
  ASSERT_TRUE(waitUntil([&] { return !publisher->isConnected(goneId); }));
  ASSERT_TRUE(waitUntil([&] { return present->asked() == 1; }));
  EXPECT_EQ(gone->asked(), 0);
  EXPECT_TRUE(publisher->isConnected(presentId));
  EXPECT_EQ(publisher->connectionCount(), 1u);
  // The port is told of the drop after the connection is gone.
  const auto endedSoFar = [&] {
    std::lock_guard<std::mutex> lock(endedMutex);
    return ended;
  };
  EXPECT_TRUE(waitUntil([&] { return !endedSoFar().empty(); }));
  EXPECT_EQ(endedSoFar(), std::vector<RTC::ConnectionId>{goneId});
  // It answered just now: it is not asked again before kQuietBeforeProbe.
  publisher->checkConnections();
  publisher->deliver(lineOf("after the checks"));
  ASSERT_TRUE(waitUntil([&] { return payloads.count() == 1; }));
  EXPECT_EQ(present->asked(), 1);
  publisher->close();
}

}  // namespace
