#include <chrono>
#include <thread>

#include "QuietComponent.h"

// A type whose initialisation takes 3 s, so that a manager that creates it first is seen while
// it is still starting: the components it creates after it are not there yet.
class SlowStart : public QuietComponent {
 public:
  explicit SlowStart(RTC::Manager* manager) : QuietComponent(manager) {}

  RTC::ReturnCode_t onInitialize() override {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return RTC::RTC_OK;
  }
};

extern "C" void SlowStartInit(RTC::Manager* manager) {
  manager->registerFactory(QuietComponent::profile("SlowStart"), RTC::Create<SlowStart>,
                           RTC::Delete<SlowStart>);
}
