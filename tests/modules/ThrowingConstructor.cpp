#include <stdexcept>

#include "QuietComponent.h"

namespace {

class ThrowingConstructor : public QuietComponent {
 public:
  explicit ThrowingConstructor(RTC::Manager* manager) : QuietComponent(manager) {
    throw std::runtime_error("no port can be made");
  }
};

}  // namespace

// A type whose constructor throws.
extern "C" void ThrowingConstructorInit(RTC::Manager* manager) {
  manager->registerFactory(QuietComponent::profile("ThrowingConstructor"),
                           RTC::Create<ThrowingConstructor>, RTC::Delete<ThrowingConstructor>);
}
