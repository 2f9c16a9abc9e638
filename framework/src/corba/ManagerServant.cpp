/*
 * Serves remote callers from two sources: a list of instance names kept here under m_mutex, and
 * the manager itself for connections. Control calls first pass checkControl(), then go to the
 * manager without m_mutex held, and their failures travel back as ControlRefused with a reason.
 * Reports of contested names are filtered against the list and logged once each.
 */
#include "ManagerServant.h"

#include <algorithm>

#include "ControlPolicy.h"
#include "rtc/Log.h"
#include "rtc/Manager.h"

namespace RTC {
namespace {

// Distinct contests said at most: a caller cannot make the manager log without end.
constexpr std::size_t kMostContestsTold = 1024;

}  // namespace

void ManagerServant::add(const std::string& instanceName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_names.push_back(instanceName);
}

void ManagerServant::remove(const std::string& instanceName) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_names.erase(std::remove(m_names.begin(), m_names.end(), instanceName), m_names.end());
}

RTCRemote::StringList* ManagerServant::get_component_names() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The _var frees the list if filling it throws; _retn() then hands it over to the caller.
  RTCRemote::StringList_var names = new RTCRemote::StringList;
  names->length(static_cast<CORBA::ULong>(m_names.size()));
  for (CORBA::ULong i = 0; i < names->length(); ++i) names[i] = m_names[i].c_str();
  return names._retn();
}

void ManagerServant::binding_contested(const char* instance, const char* namingService,
                                       const char* contender) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Reports about names not served here are dropped, so a caller cannot have arbitrary instances
  // logged.
  if (std::find(m_names.begin(), m_names.end(), instance) == m_names.end()) return;
  if (m_contestsTold.size() >= kMostContestsTold) return;
  // Newlines keep the three parts apart, so that "a" with "bc" and "ab" with "c" make different
  // keys. Keys are never removed, so a repeated contest stays silent even if the instance is
  // removed and added again.
  const std::string told =
      std::string(instance) + '\n' + namingService + '\n' + contender;
  if (!m_contestsTold.insert(told).second) return;
  logError("another live manager (" + std::string(contender) + ") tried to bind " + instance +
           " in the naming service at " + namingService +
           ", where it is bound to this manager; the name stays this manager's");
}

void ManagerServant::checkControl(const char* verb) const {
  // Permission is checked before the starting state, so a caller who may not control gets the
  // refusal even during start.
  const std::string refusal = m_control.refusalOfCaller();
  if (!refusal.empty()) {
    throw RTCRemote::ControlRefused((std::string("cannot ") + verb + ": " + refusal).c_str());
  }
  if (m_manager.starting()) throw RTCRemote::ManagerStarting();
}

char* ManagerServant::connect(const char* name, const char* output, const char* input,
                              const char* subscription) {
  checkControl("connect");
  try {
    return CORBA::string_dup(m_manager.connect(name, output, input, subscription).c_str());
  } catch (const std::exception& failure) {
    throw RTCRemote::ControlRefused(failure.what());
  }
}

void ManagerServant::disconnect(const char* name) {
  checkControl("disconnect");
  if (!m_manager.disconnect(name)) {
    throw RTCRemote::ControlRefused(
        ("cannot disconnect: there is no connection '" + std::string(name) + "'").c_str());
  }
}

}  // namespace RTC
