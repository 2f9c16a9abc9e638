#include "QuietComponent.h"

// Registers a type that Twins registers too.
extern "C" void TwinAAgainInit(RTC::Manager* manager) {
  QuietComponent::registerType(manager, "TwinA");
}
