/*
 * Registers two component types whose constructors throw once their QuietComponent base is built.
 * The entry constructs neither: it hands over their creation functions, so the exception comes
 * when an instance is created.
 */
#include <stdexcept>

#include "QuietComponent.h"

namespace {

class ThrowingConstructor : public QuietComponent {
 public:
  explicit ThrowingConstructor(RTC::Manager* manager) : QuietComponent(manager) {
    throw std::runtime_error("no port can be made");
  }
};

class ConstructorThrowingInt : public QuietComponent {
 public:
  // An int does not derive from std::exception, so a handler for that class lets it pass.
  explicit ConstructorThrowingInt(RTC::Manager* manager) : QuietComponent(manager) { throw 42; }
};

}  // namespace

// Types whose constructor throws: a std::exception, and something else.
extern "C" void ThrowingConstructorInit(RTC::Manager* manager) {
  manager->registerFactory(QuietComponent::profile("ThrowingConstructor"),
                           RTC::Create<ThrowingConstructor>, RTC::Delete<ThrowingConstructor>);
  manager->registerFactory(QuietComponent::profile("ConstructorThrowingInt"),
                           RTC::Create<ConstructorThrowingInt>,
                           RTC::Delete<ConstructorThrowingInt>);
}
