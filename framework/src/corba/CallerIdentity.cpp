/*
 * Notes, per thread, who makes the call being served. An interceptor fills t_caller when a request
 * arrives, address(), subject() and host() read it during the upcall on the same thread, and two
 * more interceptors clear it after a reply or an exception. The host is cut out of omniORB's
 * address text.
 */
#include "CallerIdentity.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/omniInterceptors.h>

namespace RTC {
namespace {

struct NotedCaller {
  std::string address;
  std::string subject;
};

thread_local NotedCaller t_caller;

// A std::string must not be built from a null pointer, so null becomes empty text.
std::string textOf(const char* text) { return text != nullptr ? text : ""; }

CORBA::Boolean noteCaller(omni::omniInterceptors::serverReceiveRequest_T::info_T& info) {
  t_caller.address = textOf(info.peeraddress());
  t_caller.subject = textOf(info.peeridentity());
  return true;
}

// A thread that has answered its call carries no caller on to what it does next.
CORBA::Boolean forgetCaller() {
  t_caller = NotedCaller();
  return true;
}

CORBA::Boolean forgetAfterReply(omni::omniInterceptors::serverSendReply_T::info_T&) {
  return forgetCaller();
}

CORBA::Boolean forgetAfterException(omni::omniInterceptors::serverSendException_T::info_T&) {
  return forgetCaller();
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Each is removed first, so that one added again is not called twice.
void CallerIdentity::install() {
  omni::omniInterceptors* interceptors = omniORB::getInterceptors();
  interceptors->serverReceiveRequest.remove(noteCaller);
  interceptors->serverReceiveRequest.add(noteCaller);
  interceptors->serverSendReply.remove(forgetAfterReply);
  interceptors->serverSendReply.add(forgetAfterReply);
  interceptors->serverSendException.remove(forgetAfterException);
  interceptors->serverSendException.add(forgetAfterException);
}

std::string CallerIdentity::address() { return t_caller.address; }

std::string CallerIdentity::subject() { return t_caller.subject; }

std::string CallerIdentity::host() { return hostOf(t_caller.address); }

std::string CallerIdentity::hostOf(const std::string& peerAddress) {
  std::string prefix;
  for (const char* network : {"giop:tcp:", "giop:ssl:"}) {
    if (startsWith(peerAddress, network)) prefix = network;
  }
  if (prefix.empty()) return "";
  // The last colon is the one before the port, since a v6 host has colons of its own:
  // "giop:tcp:[::1]:2809" gives "[::1]", then "::1".
  std::string host = peerAddress.substr(prefix.size(), peerAddress.rfind(':') - prefix.size());
  if (host.size() > 1 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string mapped = "::ffff:";
  if (startsWith(host, mapped)) host = host.substr(mapped.size());
  return host;
}

bool CallerIdentity::isLoopback(const std::string& host) {
  // Expects a host as hostOf() returns it; names are not resolved, so "localhost" gives false.
  return host == "::1" || startsWith(host, "127.");
}

}  // namespace RTC
