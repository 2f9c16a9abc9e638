/*
 * Pushes samples to a remote reader's consumer, singly or as a sequence, through one wrapper that
 * turns CORBA exceptions into a bool. False means that the connection is given up.
 */
#include "RemoteConnector.h"

#include <cstring>

#include "rtc/CorbaError.h"
#include "rtc/Log.h"

namespace RTC {

bool RemoteConnector::send(const TimedString& sample, std::uint64_t skipped) {
  return attempt([&] { m_consumer->put(sample, skipped); }, 1, std::strlen(sample.data));
}

bool RemoteConnector::sendBatch(const RTCRemote::TimedStringSeq& samples) {
  std::size_t bytes = 0;
  for (CORBA::ULong i = 0; i < samples.length(); ++i) bytes += std::strlen(samples[i].data);
  return attempt([&] { m_consumer->put_batch(samples); }, samples.length(), bytes);
}

bool RemoteConnector::attempt(const std::function<void()>& call, std::size_t samples,
                              std::size_t bytes) {
  try {
    call();
    return true;
  } catch (const CORBA::SystemException& error) {
    // Tested before the drop below, because true keeps the connection: one oversized message must
    // not cost the reader the samples after it. An oversized batch is skipped whole, with each
    // sample in it.
    if (isMessageTooLarge(error)) {
      logError(m_label + ": " + std::to_string(samples) + " sample(s) of " +
               std::to_string(bytes) + " bytes not sent: over corba.max_message_size (" +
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
