// Where a port may push: only to a consumer at the address the connecting reader's call came
// from, every address of its reference counted.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <corba/ConsumerAddress.h>
#include <corba/CorbaNode.h>
#include <rtc/Properties.h>

namespace {

struct ConsumerCase {
  // Also the end of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* label;
  std::string caller;    // CallerIdentity's form; empty: this process
  std::string consumer;  // a corbaloc URL; empty: nil
  std::string refused;   // a part of the refusal; empty: accepted
};

std::ostream& operator<<(std::ostream& out, const ConsumerCase& c) { return out << c.label; }

class ConsumerAddresses : public ::testing::TestWithParam<ConsumerCase> {};

TEST_P(ConsumerAddresses, AreAcceptedAtTheCallersOwnAddressOnly) {
  // Supplies the ORB that turns the corbaloc URLs into references. No consumer has to run at those
  // addresses, as the reference is built from the URL's text.
  RTC::CorbaNode node(RTC::Properties(), "127.0.0.1:");
  CORBA::Object_var consumer =
      GetParam().consumer.empty() ? CORBA::Object::_nil()
                                  : node.orb()->string_to_object(GetParam().consumer.c_str());
  const std::string refusal = RTC::ConsumerAddress::refusal(consumer, GetParam().caller);
  // Acceptance needs its own exact check: searching for an empty part would succeed in any
  // refusal.
  if (GetParam().refused.empty()) {
    EXPECT_EQ(refusal, "");
  } else {
    EXPECT_NE(refusal.find(GetParam().refused), std::string::npos) << refusal;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Callers, ConsumerAddresses,
    ::testing::Values(
        ConsumerCase{"PullHasNone", "giop:tcp:10.0.0.2:4000", "", ""},
        ConsumerCase{"SameHost", "giop:tcp:10.0.0.2:4000", "corbaloc::10.0.0.2:5000/c", ""},
        ConsumerCase{"SameHostOverTls", "giop:ssl:10.0.0.2:4000", "corbaloc::10.0.0.2:5000/c",
                     ""},
        ConsumerCase{"MappedCaller", "giop:tcp:[::ffff:10.0.0.2]:4000",
                     "corbaloc::10.0.0.2:5000/c", ""},
        ConsumerCase{"V6", "giop:tcp:[::1]:4000", "corbaloc::[::1]:5000/c", ""},
        ConsumerCase{"OtherHost", "giop:tcp:10.0.0.2:4000", "corbaloc::10.0.0.3:5000/c",
                     "points at 10.0.0.3, not at the reader's own address 10.0.0.2"},
        ConsumerCase{"OtherLoopbackAddress", "giop:tcp:127.0.0.1:4000",
                     "corbaloc::127.0.0.2:5000/c", "points at 127.0.0.2"},
        ConsumerCase{"ALaterAddressElsewhere", "giop:tcp:10.0.0.2:4000",
                     "corbaloc::10.0.0.2:5000,:10.0.0.3:5000/c", "points at 10.0.0.3"},
        ConsumerCase{"ThisProcessAtLoopback", "", "corbaloc::127.0.0.1:5000/c", ""},
        ConsumerCase{"LocalSocketCallerAtLoopback", "giop:unix:omni-socket",
                     "corbaloc::127.0.0.1:5000/c", ""},
        ConsumerCase{"ThisProcessAtItsOwnEndpoint", "", "corbaloc::10.0.0.3:5000/c", ""},
        ConsumerCase{"LocalSocketCallerElsewhere", "giop:unix:omni-socket",
                     "corbaloc::10.0.0.3:5000/c", "not at the reader's own address loopback"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
