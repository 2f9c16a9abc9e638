#ifndef RTC_CORBA_ERROR_H
#define RTC_CORBA_ERROR_H

#include <omniORB4/CORBA.h>

#include <string>

namespace RTC {

// "TRANSIENT (TRANSIENT_CallTimedout)": the exception's name and, for system exceptions,
// omniORB's name for its minor code.
std::string describe(const CORBA::Exception& error);

// "CORBA exception IDL:omg.org/CORBA/BAD_PARAM:1.0 (BAD_PARAM_IndexOutOfRange)": the
// repository id of the CORBA exception being handled and, for a system exception, omniORB's
// name for its minor code; empty for an exception of another kind. Only to be called inside a
// catch block: the transport adds it to the core's describers (CallbackOutcome.h), so that a
// component's callback that throws one is named.
std::string describeCurrentCorbaException();

// True for a MARSHAL that says a message exceeded giopMaxMsgSize.
bool isMessageTooLarge(const CORBA::SystemException& error);

}  // namespace RTC

#endif
