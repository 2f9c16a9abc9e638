#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "rtc/RTObject.h"

namespace {

// A port that counts how many of its kind are alive.
class CountedPort : public RTC::PortBase {
 public:
  explicit CountedPort(const char* name) : RTC::PortBase(name, RTC::Properties()) { ++alive; }
  ~CountedPort() override { --alive; }
  const char* getDataTypeName() const override { return "Counted"; }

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
    CountingObject object;
    auto* in = new CountedPort("in");
    auto* out = new CountedPort("out");
    object.registerPort(in);
    object.registerPort(out);

    EXPECT_EQ(object.findPort("out"), out);
    EXPECT_EQ(object.findPort("in"), in);
    EXPECT_EQ(object.findPort("missing"), nullptr);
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

  EXPECT_THROW(object.registerPort(new CountedPort("OutString")), std::invalid_argument);

  EXPECT_EQ(CountedPort::alive, 1);
  EXPECT_EQ(object.findPort("OutString"), first);
}

TEST(RTObject, InitializesOnceAndFinalizesOnlyAnInitializedObjectOnce) {
  CountingObject object;
  EXPECT_EQ(object.finalize(), RTC::PRECONDITION_NOT_MET);
  EXPECT_EQ(object.initialize(), RTC::RTC_OK);
  EXPECT_TRUE(object.isInitialized());
  EXPECT_EQ(object.initialize(), RTC::PRECONDITION_NOT_MET);
  EXPECT_EQ(object.finalize(), RTC::RTC_OK);
  EXPECT_EQ(object.finalize(), RTC::PRECONDITION_NOT_MET);
  EXPECT_EQ(object.initializeCalls, 1);
  EXPECT_EQ(object.finalizeCalls, 1);
}

TEST(RTObject, FailedInitializeLeavesTheObjectUninitialized) {
  CountingObject object(RTC::RTC_ERROR);
  EXPECT_EQ(object.initialize(), RTC::RTC_ERROR);
  EXPECT_FALSE(object.isInitialized());
  EXPECT_EQ(object.finalize(), RTC::PRECONDITION_NOT_MET);
  EXPECT_EQ(object.finalizeCalls, 0);
}

}  // namespace
