// Run-time control of components over CORBA: off unless the manager's corba.control allows
// it, and then from loopback and corba.control_hosts only.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <ostream>
#include <string>

#include <corba/ControlPolicy.h>
#include <corba/CorbaNode.h>
#include <rtc/Properties.h>
#include <rtc/idl/DataPort.hh>

#include "transport/Deployment.h"

namespace {

using testsupport::Deployment;

struct CallerCase {
  const char* label;
  std::string control;
  std::string hosts;
  std::string peer;
  std::string refusal;  // empty: accepted
};

std::ostream& operator<<(std::ostream& out, const CallerCase& c) { return out << c.label; }

class ControlCallers : public ::testing::TestWithParam<CallerCase> {};

TEST_P(ControlCallers, AreAcceptedFromLoopbackAndTheNamedHostsOnly) {
  RTC::Properties config;
  if (!GetParam().control.empty()) config.setProperty("corba.control", GetParam().control);
  config.setProperty("corba.control_hosts", GetParam().hosts);
  EXPECT_EQ(RTC::ControlPolicy(config).refusal(GetParam().peer), GetParam().refusal);
}

const std::string kOff =
    "run-time control is off on this manager; start it with -o 'corba.control: YES' to allow it";
const std::string kElsewhere =
    "run-time control is accepted from loopback and corba.control_hosts only, not from ";

INSTANTIATE_TEST_SUITE_P(
    Peers, ControlCallers,
    ::testing::Values(
        CallerCase{"OffByDefault", "", "", "giop:tcp:127.0.0.1:40000", kOff},
        CallerCase{"OffSaysSo", "no", "", "giop:tcp:127.0.0.1:40000", kOff},
        CallerCase{"LoopbackV4", "YES", "", "giop:tcp:127.0.0.1:40000", ""},
        CallerCase{"LoopbackV6", "yes", "", "giop:tcp:[::1]:40000", ""},
        CallerCase{"LoopbackMapped", "on", "", "giop:tcp:[::ffff:127.0.0.1]:40000", ""},
        CallerCase{"ThisProcess", "YES", "", "", ""},
        CallerCase{"LocalSocket", "YES", "", "giop:unix:/tmp/omni-x", ""},
        CallerCase{"OtherHost", "YES", "", "giop:tcp:10.0.0.2:40000", kElsewhere + "10.0.0.2"},
        CallerCase{"NamedHost", "YES", "10.0.0.3, 10.0.0.2", "giop:tcp:10.0.0.2:40000", ""},
        CallerCase{"UnnamedHost", "YES", "10.0.0.3", "giop:tcp:10.0.0.2:40000",
                   kElsewhere + "10.0.0.2"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ControlSetting, ThatIsNotAYesOrNoIsRefusedNamingIt) {
  RTC::Properties config;
  config.setProperty("corba.control", "sometimes");
  EXPECT_THROW(RTC::ControlPolicy{config}, std::invalid_argument);
}

class RemoteControl : public ::testing::Test {
 protected:
  RTCRemote::RTObject_ptr component(Deployment& deployment) {
    const std::string url = "corbaloc::127.0.0.1:" + std::to_string(deployment.port()) + "/Tolvane0";
    return RTCRemote::RTObject::_narrow(CORBA::Object_var(m_client.orb()->string_to_object(url.c_str())));
  }

  // The reason a control call was refused, or "" when it was carried out.
  static std::string refusalOf(const std::function<void()>& call) {
    try {
      call();
      return "";
    } catch (const RTCRemote::ControlRefused& refused) {
      return refused.reason.in();
    }
  }

  RTC::CorbaNode m_client{RTC::Properties(), "127.0.0.1:"};
};

TEST_F(RemoteControl, IsRefusedNamingTheSettingWhenOffAndNothingChanges) {
  Deployment deployment;
  deployment.startManager();
  RTCRemote::RTObject_var tolvane = component(deployment);
  EXPECT_EQ(refusalOf([&] { tolvane->deactivate(); }), "cannot deactivate: " + kOff);
  EXPECT_EQ(refusalOf([&] { tolvane->activate(); }), "cannot activate: " + kOff);
  EXPECT_EQ(refusalOf([&] { tolvane->reset(); }), "cannot reset: " + kOff);
  EXPECT_EQ(tolvane->get_state(), RTCRemote::ACTIVE_STATE);
}

// A deactivation waits for the cycle under way, which for Tolvane waits for a line.
RTCRemote::LifeCycleState deactivateWhileFeeding(Deployment& deployment,
                                                 RTCRemote::RTObject_ptr component) {
  auto answer = std::async(std::launch::async, [component] { return component->deactivate(); });
  EXPECT_TRUE(deployment.waitUntil(
      [&] {
        deployment.manager().writeInput("a line for the cycle under way\n");
        return answer.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready;
      },
      std::chrono::seconds(10)));
  return answer.get();
}

TEST_F(RemoteControl, WhenOnAnswersEachChangeWithTheNewStateOrTheReason) {
  Deployment deployment({"corba.control: YES"});
  deployment.startManager();
  RTCRemote::RTObject_var tolvane = component(deployment);
  EXPECT_EQ(deactivateWhileFeeding(deployment, tolvane), RTCRemote::INACTIVE_STATE);
  EXPECT_EQ(tolvane->activate(), RTCRemote::ACTIVE_STATE);
  // Refused at once, without waiting for the cycle under way (which waits for a line).
  EXPECT_EQ(refusalOf([&] { tolvane->reset(); }), "cannot reset Tolvane0: PRECONDITION_NOT_MET");
  EXPECT_EQ(tolvane->get_state(), RTCRemote::ACTIVE_STATE);
}

}  // namespace
