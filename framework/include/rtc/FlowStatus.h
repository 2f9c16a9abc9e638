#ifndef RTC_FLOW_STATUS_H
#define RTC_FLOW_STATUS_H

namespace RTC {

// What a read of an input port found.
enum class FlowStatus {
  NO_DATA,   // nothing has arrived yet
  OLD_DATA,  // nothing new: the bound value still holds the last sample read
  NEW_DATA   // the bound value now holds the oldest sample not read before
};

}  // namespace RTC

#endif
