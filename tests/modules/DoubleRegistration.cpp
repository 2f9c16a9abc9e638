#include "QuietComponent.h"

// An entry that registers its one type twice.
extern "C" void DoubleRegistrationInit(RTC::Manager* manager) {
  QuietComponent::registerType(manager, "Doubled");
  QuietComponent::registerType(manager, "Doubled");
}
