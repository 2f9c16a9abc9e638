#include "QuietComponent.h"

// A type whose profile's max_instance is not a number.
extern "C" void UnreadableMaxInstanceInit(RTC::Manager* manager) {
  QuietComponent::registerType(manager, "UnreadableMaxInstance", "ten");
}
