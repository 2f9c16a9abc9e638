/*
 * Exercises a component object in three steps: its ownership of ports, its initialise and finalise
 * states, and its creation through a manager. Small subclasses stand in for real components: one
 * counts its callbacks, one runs callbacks handed in by the test, one throws. The object's own
 * initialize() and finalize() call onInitialize() and onFinalize(), so the tests check both the
 * returned code and whether the callback ran. The same table of thrown exceptions drives the
 * initialise and the finalise tests, which expect opposite outcomes: a throw while initialising
 * reaches the caller, a throw while finalising becomes an error code and a log line.
 */
#include <gtest/gtest.h>

#include <errno.h>

#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

#include "rtc/DataFlowComponentBase.h"
#include "rtc/Factory.h"
#include "rtc/Manager.h"
#include "rtc/RTObject.h"

namespace {

// A port that counts how many of its kind are alive.
class CountedPort : public RTC::PortBase {
 public:
  explicit CountedPort(const char* name) : RTC::PortBase(name, RTC::Properties()) { ++alive; }
  ~CountedPort() override { --alive; }
  const char* getDataTypeName() const override { return "Counted"; }

  // Shared by the tests of the process, so a test that reads it sets it to zero first.
  static inline int alive = 0;
};

// Counts its initialise and finalise callbacks; onInitialize returns what the test chose.
class CountingObject : public RTC::RTObject_impl {
 public:
  explicit CountingObject(RTC::ReturnCode_t initializeResult = RTC::RTC_OK)
      : RTC::RTObject_impl(nullptr), m_initializeResult(initializeResult) {}

  RTC::ReturnCode_t onInitialize() override {
    ++initializeCalls;
    return m_initializeResult;
  }
  RTC::ReturnCode_t onFinalize() override {
    ++finalizeCalls;
    return RTC::RTC_OK;
  }

  int initializeCalls = 0;
  int finalizeCalls = 0;

 private:
  RTC::ReturnCode_t m_initializeResult;
};

TEST(RTObject, OwnsRegisteredPortsAndFindsThemByName) {
  CountedPort::alive = 0;
  {
    // The inner scope ends the object's life before the last count is read; the ports are never
    // deleted here, as registerPort takes them over.
    CountingObject object;
    auto* in = new CountedPort("in");
    auto* out = new CountedPort("out");
    object.registerPort(in);
    object.registerPort(out);

    EXPECT_EQ(object.findPort("out"), out);
    EXPECT_EQ(object.findPort("in"), in);
    EXPECT_EQ(object.findPort("missing"), nullptr);
    // Ports are listed in the order of registration, not by name.
    EXPECT_EQ(object.getPorts(), (std::vector<RTC::PortBase*>{in, out}));
    EXPECT_EQ(CountedPort::alive, 2);
  }
  EXPECT_EQ(CountedPort::alive, 0) << "the object deletes its ports";
}

TEST(RTObject, RefusesASecondPortOfTheSameNameAndDeletesIt) {
  CountedPort::alive = 0;
  CountingObject object;
  auto* first = new CountedPort("OutString");
  object.registerPort(first);

  // Ownership passes even when the port is refused: the test keeps no pointer to the second port,
  // so the count of 1 below shows that registerPort deleted it before throwing.
  EXPECT_THROW(object.registerPort(new CountedPort("OutString")), std::invalid_argument);

  EXPECT_EQ(CountedPort::alive, 1);
  EXPECT_EQ(object.findPort("OutString"), first);
}

TEST(RTObject, InitializesOnceAndFinalizesOnlyAnInitializedObjectOnce) {
  CountingObject object;
  // Finalising is refused before the first initialise and again after the first finalise;
  // initialising is refused while already initialised.
  EXPECT_EQ(object.finalize(), RTC::PRECONDITION_NOT_MET);
  EXPECT_EQ(object.initialize(), RTC::RTC_OK);
  EXPECT_TRUE(object.isInitialized());
  EXPECT_EQ(object.initialize(), RTC::PRECONDITION_NOT_MET);
  EXPECT_EQ(object.finalize(), RTC::RTC_OK);
  EXPECT_EQ(object.finalize(), RTC::PRECONDITION_NOT_MET);
  // Two calls of initialize() and three of finalize() reach the callbacks once each: a refused
  // call must not run them.
  EXPECT_EQ(object.initializeCalls, 1);
  EXPECT_EQ(object.finalizeCalls, 1);
}

TEST(RTObject, FailedInitializeLeavesTheObjectUninitialized) {
  CountingObject object(RTC::RTC_ERROR);
  EXPECT_EQ(object.initialize(), RTC::RTC_ERROR);
  EXPECT_FALSE(object.isInitialized());
  // An object whose onInitialize failed has nothing to finalise, so onFinalize must not run.
  EXPECT_EQ(object.finalize(), RTC::PRECONDITION_NOT_MET);
  EXPECT_EQ(object.finalizeCalls, 0);
}

// An object whose onInitialize and onFinalize run what the test gave them.
class ScriptedObject : public RTC::RTObject_impl {
 public:
  using Callback = std::function<RTC::ReturnCode_t()>;
  ScriptedObject(Callback initialize, Callback finalize)
      : RTC::RTObject_impl(nullptr),
        m_initialize(std::move(initialize)),
        m_finalize(std::move(finalize)) {
    // The name that starts the log line expected by the finalise test.
    m_properties.setProperty("instance_name", "Scripted0");
  }

  RTC::ReturnCode_t onInitialize() override { return m_initialize(); }
  RTC::ReturnCode_t onFinalize() override { return m_finalize(); }

 private:
  Callback m_initialize;
  Callback m_finalize;
};

// Fills the callback that is not under test, so that only the other one can fail.
RTC::ReturnCode_t succeeds() { return RTC::RTC_OK; }

struct ThrowCase {
  const char* name;
  ScriptedObject::Callback callback;
  const char* described;  // how the exception is named
};

std::ostream& operator<<(std::ostream& out, const ThrowCase& c) { return out << c.name; }

// A std::exception is described by its type and what(), as in "std::runtime_error: no device". The
// last case throws a character pointer, which has no what(), so a fixed text is expected.
const ThrowCase kThrowCases[] = {
    {"RuntimeError", [] () -> RTC::ReturnCode_t { throw std::runtime_error("no device"); },
     "std::runtime_error: no device"},
    {"LogicError", [] () -> RTC::ReturnCode_t { throw std::logic_error("bad order"); },
     "std::logic_error: bad order"},
    {"NonStd", [] () -> RTC::ReturnCode_t { throw "a string"; }, "an unknown exception"}};

class RTObjectThrowingInitialize : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(RTObjectThrowingInitialize, ThrowsNamingTheExceptionAndLeavesTheObjectUninitialized) {
  ScriptedObject object(GetParam().callback, succeeds);
  try {
    object.initialize();
    // Reached only when nothing was thrown; without it a silent return would skip the check of the
    // message.
    FAIL() << "initialize() returned";
  } catch (const std::runtime_error& error) {
    // The logic_error case gets here only if initialize() turns it into a std::runtime_error,
    // since the handler would not catch a logic_error.
    EXPECT_EQ(std::string(error.what()), std::string("onInitialize threw ") + GetParam().described);
  }
  EXPECT_FALSE(object.isInitialized());
  EXPECT_EQ(object.finalize(), RTC::PRECONDITION_NOT_MET);
}

INSTANTIATE_TEST_SUITE_P(Exceptions, RTObjectThrowingInitialize, ::testing::ValuesIn(kThrowCases),
                         [](const auto& info) { return std::string(info.param.name); });

class RTObjectThrowingFinalize : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(RTObjectThrowingFinalize, FailsInOneLineAndFinalizesAllTheSame) {
  ScriptedObject object(succeeds, GetParam().callback);
  // Finalising an object that is not initialised is refused without running the callback, so going
  // on after a failure here would test nothing.
  ASSERT_EQ(object.initialize(), RTC::RTC_OK);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(object.finalize(), RTC::RTC_ERROR);
  const std::string log = ::testing::internal::GetCapturedStderr();

  // The whole output is compared, so a second line or a missing newline fails too.
  EXPECT_EQ(log, std::string(program_invocation_short_name) +
                     ": Scripted0: onFinalize threw " + GetParam().described +
                     "; the component is finalized all the same\n");
  // The refusal shows that the object left the initialised state although its callback threw.
  EXPECT_EQ(object.finalize(), RTC::PRECONDITION_NOT_MET);
}

INSTANTIATE_TEST_SUITE_P(Exceptions, RTObjectThrowingFinalize, ::testing::ValuesIn(kThrowCases),
                         [](const auto& info) { return std::string(info.param.name); });

class FailingToInitialize : public RTC::DataFlowComponentBase {
 public:
  explicit FailingToInitialize(RTC::Manager* manager) : RTC::DataFlowComponentBase(manager) {}
  RTC::ReturnCode_t onInitialize() override { throw std::bad_alloc(); }
};

TEST(RTObjectCreation, FailsWhenOnInitializeThrowsWithTheManagersMessageNamingIt) {
  // The braces matter: with parentheses this would declare a function instead of an object.
  RTC::Manager manager{RTC::Properties()};
  RTC::Properties profile;
  profile.setProperty("type_name", "FailingToInitialize");
  profile.setProperty("exec_cxt.periodic.rate", "1000");
  manager.registerFactory(profile, RTC::Create<FailingToInitialize>,
                          RTC::Delete<FailingToInitialize>);

  ::testing::internal::CaptureStderr();
  try {
    manager.createComponent("FailingToInitialize");
    FAIL() << "created";
  } catch (const std::runtime_error& error) {
    // The instance name is the type name with the number 0 added. The exception's name appears
    // twice because what() of std::bad_alloc repeats its type.
    EXPECT_EQ(std::string(error.what()),
              "cannot create FailingToInitialize0: onInitialize threw std::bad_alloc: "
              "std::bad_alloc");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the message is the manager's alone";
  // A component that failed to initialise must not stay in the manager's list.
  EXPECT_TRUE(manager.getComponents().empty());
}

}  // namespace
