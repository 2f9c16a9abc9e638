#include "QuietComponent.h"

// A type whose profile allows no instance.
extern "C" void ZeroInstancesInit(RTC::Manager* manager) {
  QuietComponent::registerType(manager, "ZeroInstances", "0");
}
