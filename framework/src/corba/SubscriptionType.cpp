/*
 * Holds the one table of subscription types that name parsing, lookup by enum value and the joined
 * list of names all read. The array's size stands here and in the header, so a new row changes
 * both.
 */
#include "SubscriptionType.h"

namespace RTC {

const SubscriptionTypeInfo kSubscriptionTypes[4] = {
    {SubscriptionType::QUEUE, "queue", true,
     "every sample, in order: a lone one at once, those that come faster in batches"},
    {SubscriptionType::FLUSH, "flush", true,
     "every sample, in order, sent while the port writes it"},
    {SubscriptionType::NEW, "new", true, "the newest sample, with a count of those skipped"},
    {SubscriptionType::PULL, "pull", false,
     "this reader asks for the samples it hasn't read from an 8-sample buffer"},
};

bool parseSubscriptionType(const std::string& name, SubscriptionType& type) {
  for (const SubscriptionTypeInfo& info : kSubscriptionTypes) {
    // The match is exact, case included; when no row matches, type keeps what it held.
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
  // Reached only for a value that has no row; the first row, queue, stands in.
  return kSubscriptionTypes[0];
}

std::string subscriptionTypeNames(const std::string& separator) {
  std::string names;
  for (const SubscriptionTypeInfo& info : kSubscriptionTypes) {
    names += (names.empty() ? "" : separator) + info.name;
  }
  return names;
}

}  // namespace RTC
