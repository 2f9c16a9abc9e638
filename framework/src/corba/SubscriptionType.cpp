#include "SubscriptionType.h"

namespace RTC {

const SubscriptionTypeInfo kSubscriptionTypes[4] = {
    {SubscriptionType::QUEUE, "queue", true},
    {SubscriptionType::FLUSH, "flush", true},
    {SubscriptionType::NEW, "new", true},
    {SubscriptionType::PULL, "pull", false},
};

bool parseSubscriptionType(const std::string& name, SubscriptionType& type) {
  for (const SubscriptionTypeInfo& info : kSubscriptionTypes) {
    if (name == info.name) {
      type = info.type;
      return true;
    }
  }
  return false;
}

const SubscriptionTypeInfo& infoOf(SubscriptionType type) {
  for (const SubscriptionTypeInfo& info : kSubscriptionTypes) {
    if (info.type == type) return info;
  }
  return kSubscriptionTypes[0];
}

std::string subscriptionTypeNames() {
  std::string names;
  for (const SubscriptionTypeInfo& info : kSubscriptionTypes) {
    names += (names.empty() ? "" : ", ") + std::string(info.name);
  }
  return names;
}

}  // namespace RTC
