// A component and its port as a CORBA client sees them.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <rtc/idl/DataPort.hh>
#include <corba/CorbaNode.h>
#include <corba/SampleCodec.h>
#include <rtc/BasicDataType.h>

#include "support/TolvaneProfile.h"
#include "transport/Deployment.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Deployment;

// Calls the manager's CORBA objects from a client node in the test's own process, checking what
// the component and its port report, which connections are refused, and how a pull connection
// confirms and resends samples. Before each test the fixture starts a manager, syncs one reader
// and resolves Tolvane0, so every test begins with one connection already made. The port is
// reached through the component or, by its own key, through resolve(). The _var types release the
// references and sequences that the calls return.
class RemoteComponent : public ::testing::Test {
 protected:
  void SetUp() override {
    m_deployment.startManager();
    m_deployment.syncReaders({&m_deployment.startReader({})});
    m_component = resolve<RTCRemote::RTObject>("Tolvane0");
    // A fatal failure in SetUp keeps the test body from running, so the tests can use m_component
    // without checking it again.
    ASSERT_FALSE(CORBA::is_nil(m_component));
  }

  template <class Interface>
  typename Interface::_ptr_type resolve(const std::string& key) {
    const std::string url = "corbaloc::127.0.0.1:" + std::to_string(m_deployment.port()) + "/" + key;
    CORBA::Object_var object = m_client.orb()->string_to_object(url.c_str());
    return Interface::_narrow(object);
  }

  // Members are destroyed in reverse order: the component reference goes first, then the client
  // node it was obtained through, then the manager's deployment. Keep the reference declared after
  // the node.
  Deployment m_deployment;
  RTC::CorbaNode m_client{RTC::Properties(), "127.0.0.1:"};
  RTCRemote::RTObject_var m_component;
};

TEST_F(RemoteComponent, AnswersWithTheProfileAsRegisteredItsStateAndItsPort) {
  RTCRemote::NVList_var profile = m_component->get_profile();
  testsupport::KeyValues got;
  for (CORBA::ULong i = 0; i < profile->length(); ++i) {
    got.emplace_back(profile[i].name.in(), profile[i].value.in());
  }
  EXPECT_EQ(got, testsupport::expectedTolvaneProfile());
  CORBA::String_var name = m_component->instance_name();
  EXPECT_STREQ(name.in(), "Tolvane0");
  EXPECT_EQ(m_component->get_state(), RTCRemote::ACTIVE_STATE);

  RTCRemote::StringList_var ports = m_component->get_port_names();
  ASSERT_EQ(ports->length(), 1u);
  EXPECT_STREQ(ports[0].in(), "OutString");
  // An unknown port name is answered with a nil reference, not with an exception.
  EXPECT_TRUE(CORBA::is_nil(RTCRemote::OutPort_var(m_component->get_port("Missing"))));

  RTCRemote::PortProfileList_var profiles = m_component->get_port_profiles();
  ASSERT_EQ(profiles->length(), 1u);
  const RTCRemote::PortProfile& port = profiles[0];
  EXPECT_STREQ(port.name.in(), "OutString");
  EXPECT_STREQ(port.direction.in(), "out");
  EXPECT_STREQ(port.data_type.in(), "TimedString");
  EXPECT_TRUE(port.served);
  EXPECT_EQ(port.subscription_types.length(), 4u);
  EXPECT_EQ(port.connections, 1u) << "the deployment's one reader";
  EXPECT_EQ(port.dropped, 0u);
}

TEST_F(RemoteComponent, PortAnswersWithItsNameTypeAndSubscriptionTypes) {
  RTCRemote::OutPort_var port = m_component->get_port("OutString");
  RTCRemote::OutPort_var byUrl = resolve<RTCRemote::OutPort>("Tolvane0.OutString");
  ASSERT_FALSE(CORBA::is_nil(port));
  ASSERT_FALSE(CORBA::is_nil(byUrl));
  // The port handed out by the component and the one found by URL must be the same object, not two
  // servants for one port.
  EXPECT_TRUE(port->_is_equivalent(byUrl));
  CORBA::String_var name = port->name();
  CORBA::String_var type = port->data_type();
  EXPECT_STREQ(name.in(), "OutString");
  EXPECT_STREQ(type.in(), "TimedString");
  RTCRemote::StringList_var types = port->subscription_types();
  std::vector<std::string> offered;
  for (CORBA::ULong i = 0; i < types->length(); ++i) offered.emplace_back(types[i].in());
  // Compared as a sequence, so the order in which the types are offered counts too.
  EXPECT_EQ(offered, (std::vector<std::string>{"queue", "flush", "new", "pull"}));
}

TEST_F(RemoteComponent, RefusesConnectionsItCannotServe) {
  RTCRemote::OutPort_var port = m_component->get_port("OutString");
  EXPECT_THROW(port->connect(RTCRemote::SampleConsumer::_nil(), "broadcast"),
               RTCRemote::ConnectionRefused);
  // pull is left out because it takes a nil consumer: there the reader fetches the samples itself.
  for (const char* pushed : {"queue", "flush", "new"}) {
    EXPECT_THROW(port->connect(RTCRemote::SampleConsumer::_nil(), pushed),
                 RTCRemote::ConnectionRefused)
        << pushed << " needs a consumer";
  }
}

TEST_F(RemoteComponent, PullConnectionServesWhatWasWrittenSinceItWasMadeAndALostReplyAgain) {
  RTCRemote::OutPort_var port = m_component->get_port("OutString");
  // Connected before the line is written, since the connection serves only what is written after
  // it was made.
  RTCRemote::Connection_var connection =
      port->connect(RTCRemote::SampleConsumer::_nil(), "pull");
  // connect() returns the general Connection; pull() is reached by narrowing it, which would give
  // nil for a connection of another kind.
  RTCRemote::PullConnection_var puller = RTCRemote::PullConnection::_narrow(connection);
  ASSERT_FALSE(CORBA::is_nil(puller));
  m_deployment.manager().writeInput("pulled\n");
  std::vector<std::string> payloads;
  ASSERT_TRUE(m_deployment.waitUntil(
      [&] {
        CORBA::ULongLong missed = 0;
        // The first argument is how many samples have been received so far, which confirms those
        // to the port. It stays 0 here, as the polling ends with the first reply that holds a
        // sample.
        RTCRemote::EncodedSamples_var samples = puller->pull(payloads.size(), missed);
        for (CORBA::ULong i = 0; i < samples->length(); ++i) {
          RTC::TimedString sample;
          RTC::decodeSample(samples[i], sample);
          payloads.emplace_back(sample.data.in());
        }
        return !payloads.empty();
      },
      10s));
  EXPECT_EQ(payloads, std::vector<std::string>{"pulled"});
  // A reply that never reached the reader (its call timed out) is sent again by the next pull,
  // which says that nothing was received: the fault was a lost sample, and a second connection.
  CORBA::ULongLong missed = 0;
  // Still 0 although one sample has arrived, as from a reader that never saw the reply. The
  // unconfirmed sample must therefore come back.
  RTCRemote::EncodedSamples_var again = puller->pull(0, missed);
  ASSERT_EQ(again->length(), 1u);
  RTC::TimedString resent;
  RTC::decodeSample(again[0], resent);
  EXPECT_STREQ(resent.data.in(), "pulled");
  // Passing 1 confirms the sample, so nothing is left to send, and missed at 0 says that none was
  // dropped on the way.
  EXPECT_EQ(RTCRemote::EncodedSamples_var(puller->pull(1, missed))->length(), 0u);
  EXPECT_EQ(missed, 0u);
  EXPECT_TRUE(puller->alive());
  puller->disconnect();
  // Only this exception will do: a manager that had stopped answering would raise a different one
  // and fail the test.
  EXPECT_THROW(puller->alive(), CORBA::OBJECT_NOT_EXIST) << "an ended connection is withdrawn";
}

}  // namespace
