#include "CallbackOutcome.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "rtc/Log.h"
#include "rtc/RTObject.h"

namespace RTC {
namespace {

// The type's name as written in C++ ("std::bad_alloc"), without ABI tags such as
// "[abi:cxx11]"; the mangled name when it cannot be demangled.
std::string readableName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 ? demangled.get() : type.name();
  const std::string abiTag = "[abi:";
  for (auto at = name.find(abiTag); at != std::string::npos; at = name.find(abiTag, at)) {
    name.erase(at, name.find(']', at) + 1 - at);
  }
  return name;
}

std::mutex describersMutex;
std::vector<ExceptionDescriber> describers;  // guarded by describersMutex

std::vector<ExceptionDescriber> addedDescribers() {
  std::lock_guard<std::mutex> lock(describersMutex);
  return describers;
}

// What a describer added says of the exception being handled; empty when none knows it, or
// when describing it fails (out of memory), so that nothing leaves the handler.
std::string foreignDescription() {
  try {
    for (ExceptionDescriber describer : addedDescribers()) {
      std::string description = describer();
      if (!description.empty()) return description;
    }
  } catch (...) {
  }
  return std::string();
}

}  // namespace

std::string describeCurrentException() {
  try {
    throw;
  } catch (const std::exception& error) {
    return readableName(typeid(error)) + ": " + error.what();
  } catch (...) {
    const std::string foreign = foreignDescription();
    return foreign.empty() ? "an unknown exception" : foreign;
  }
}

void addExceptionDescriber(ExceptionDescriber describer) {
  std::lock_guard<std::mutex> lock(describersMutex);
  if (std::find(describers.begin(), describers.end(), describer) == describers.end()) {
    describers.push_back(describer);
  }
}

ReturnCode_t reported(const RTObject_impl& component, const char* callback,
                      const CallbackOutcome& outcome, const char* consequence) {
  if (outcome.threw()) {
    logError(component.getInstanceName() + ": " + callback + " threw " + outcome.thrown + "; " +
             consequence);
  }
  return outcome.code;
}

}  // namespace RTC
