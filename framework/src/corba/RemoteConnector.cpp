#include "RemoteConnector.h"

#include <cstring>

#include "rtc/CorbaError.h"
#include "rtc/Log.h"

namespace RTC {

bool RemoteConnector::send(RTCRemote::TimedStringConsumer_ptr consumer,
                           const TimedString& sample, std::uint64_t skipped) {
  try {
    consumer->put(sample, skipped);
    return true;
  } catch (const CORBA::SystemException& error) {
    if (isMessageTooLarge(error)) {
      logError(m_label + ": a sample of " + std::to_string(std::strlen(sample.data)) +
               " bytes was not sent: it exceeds corba.max_message_size (" +
               std::to_string(m_maxMessageSize) + " bytes)");
      return true;
    }
    logError(m_label + ": reader unreachable, connection dropped: " + describe(error));
  } catch (const CORBA::Exception& error) {
    logError(m_label + ": reader refused a sample, connection dropped: " + describe(error));
  }
  return false;
}

}  // namespace RTC
