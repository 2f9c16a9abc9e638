#include <omniORB4/CORBA.h>

#include <stdexcept>

#include "QuietComponent.h"

namespace {

// The ways a cycle fails, each the first cycle of a type of its own.
class CycleReturningError : public QuietComponent {
 public:
  using QuietComponent::QuietComponent;
  RTC::ReturnCode_t onExecute(RTC::UniqueId) override { return RTC::RTC_ERROR; }
};

class CycleThrowingStd : public QuietComponent {
 public:
  using QuietComponent::QuietComponent;
  RTC::ReturnCode_t onExecute(RTC::UniqueId) override {
    throw std::runtime_error("the device it drives is gone");
  }
};

// What a component that calls other objects over CORBA lets through.
class CycleThrowingCorba : public QuietComponent {
 public:
  using QuietComponent::QuietComponent;
  RTC::ReturnCode_t onExecute(RTC::UniqueId) override {
    throw CORBA::BAD_PARAM(0, CORBA::COMPLETED_NO);
  }
};

template <typename Component>
void registerType(RTC::Manager* manager, const char* typeName) {
  manager->registerFactory(QuietComponent::profile(typeName), RTC::Create<Component>,
                           RTC::Delete<Component>);
}

}  // namespace

extern "C" void FailingCycleInit(RTC::Manager* manager) {
  registerType<CycleReturningError>(manager, "CycleReturningError");
  registerType<CycleThrowingStd>(manager, "CycleThrowingStd");
  registerType<CycleThrowingCorba>(manager, "CycleThrowingCorba");
}
