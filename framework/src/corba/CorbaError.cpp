/*
 * Turns CORBA exceptions into text for messages and recognises the one raised for an oversized
 * message. Minor code names exist for system exceptions only, so each use follows a downcast or
 * takes that type.
 */
#include "CorbaError.h"

#include <cstring>

namespace RTC {

std::string describe(const CORBA::Exception& error) {
  std::string text = error._name();
  if (const auto* system = CORBA::SystemException::_downcast(&error)) {
    const char* minor = system->NP_minorString();
    if (minor != nullptr) text += std::string(" (") + minor + ")";
  }
  return text;
}

std::string describeCurrentCorbaException() {
  try {
    // Rethrows the exception being handled to learn its type; with none being handled this would
    // end the process.
    throw;
  } catch (const CORBA::Exception& error) {
    std::string text = std::string("CORBA exception ") + error._rep_id();
    if (const auto* system = CORBA::SystemException::_downcast(&error)) {
      const char* minor = system->NP_minorString();
      if (minor != nullptr) text += std::string(" (") + minor + ")";
    }
    return text;
  } catch (...) {
    return std::string();
  }
}

bool isMessageTooLarge(const CORBA::SystemException& error) {
  const char* minor = error.NP_minorString();
  // The null test must precede strstr, which needs a real string.
  return CORBA::MARSHAL::_downcast(&error) != nullptr && minor != nullptr &&
         std::strstr(minor, "MessageSizeExceedLimit") != nullptr;
}

}  // namespace RTC
