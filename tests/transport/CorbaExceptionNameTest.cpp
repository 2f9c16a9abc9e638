// What the core calls an exception a component's callback throws, once the transport has
// added its describer: a CORBA exception by its repository id, anything else as before.

#include <omniORB4/CORBA.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include <CallbackOutcome.h>
#include <corba/CorbaError.h>

namespace {

struct ThrownCase {
  const char* name;
  std::function<void()> raise;
  std::string described;
};

std::ostream& operator<<(std::ostream& out, const ThrownCase& c) { return out << c.name; }

class CorbaExceptionName : public ::testing::TestWithParam<ThrownCase> {};

// The fault: a CORBA exception out of a callback was named "an unknown exception".
TEST_P(CorbaExceptionName, IsItsRepositoryIdAndOthersAreNamedAsBefore) {
  RTC::addExceptionDescriber(&RTC::describeCurrentCorbaException);
  std::string described;
  try {
    GetParam().raise();
  } catch (...) {
    described = RTC::describeCurrentException();
  }
  EXPECT_EQ(described, GetParam().described);
}

INSTANTIATE_TEST_SUITE_P(
    Thrown, CorbaExceptionName,
    ::testing::Values(
        ThrownCase{"SystemException", [] { throw CORBA::BAD_PARAM(0, CORBA::COMPLETED_NO); },
                   "CORBA exception IDL:omg.org/CORBA/BAD_PARAM:1.0"},
        ThrownCase{"SystemExceptionWithAMinorCode",
                   [] {
                     throw CORBA::TRANSIENT(omni::TRANSIENT_ConnectFailed, CORBA::COMPLETED_NO);
                   },
                   "CORBA exception IDL:omg.org/CORBA/TRANSIENT:1.0 (TRANSIENT_ConnectFailed)"},
        ThrownCase{"UserException", [] { throw CORBA::ORB::InvalidName(); },
                   "CORBA exception IDL:omg.org/CORBA/ORB/InvalidName:1.0"},
        ThrownCase{"StandardException", [] { throw std::runtime_error("no device"); },
                   "std::runtime_error: no device"},
        ThrownCase{"NeitherKind", [] { throw 42; }, "an unknown exception"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
