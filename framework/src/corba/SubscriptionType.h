#ifndef RTC_SUBSCRIPTION_TYPE_H
#define RTC_SUBSCRIPTION_TYPE_H

#include <string>

namespace RTC {

// How samples reach one remote reader of an output port (see PortPublisher.h for who is
// dropped, and when).
enum class SubscriptionType { QUEUE, FLUSH, NEW, PULL };

struct SubscriptionTypeInfo {
  SubscriptionType type;
  const char* name;
  bool pushes;  // the port calls the reader's consumer; "pull" readers ask instead
  const char* description;  // what a reader of this type gets, for help texts
};

// Every subscription type, the default first.
extern const SubscriptionTypeInfo kSubscriptionTypes[4];

// The type named name; false when there is none.
bool parseSubscriptionType(const std::string& name, SubscriptionType& type);
const SubscriptionTypeInfo& infoOf(SubscriptionType type);
// "queue, flush, new, pull", or the names joined by another separator ("queue|flush|new|pull")
std::string subscriptionTypeNames(const std::string& separator = ", ");

}  // namespace RTC

#endif
