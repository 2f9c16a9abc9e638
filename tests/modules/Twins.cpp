#include "QuietComponent.h"

// An entry that registers two types, and a second entry that registers a third.
extern "C" void TwinsInit(RTC::Manager* manager) {
  QuietComponent::registerType(manager, "TwinA");
  QuietComponent::registerType(manager, "TwinB");
}

extern "C" void TwinCInit(RTC::Manager* manager) { QuietComponent::registerType(manager, "TwinC"); }
