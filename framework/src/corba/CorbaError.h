#ifndef RTC_CORBA_ERROR_H
#define RTC_CORBA_ERROR_H

#include <omniORB4/CORBA.h>

#include <string>

namespace RTC {

// "TRANSIENT (TRANSIENT_CallTimedout)": the exception's name and, for system exceptions,
// omniORB's name for its minor code.
std::string describe(const CORBA::Exception& error);

// True for a MARSHAL that says a message exceeded giopMaxMsgSize.
bool isMessageTooLarge(const CORBA::SystemException& error);

}  // namespace RTC

#endif
