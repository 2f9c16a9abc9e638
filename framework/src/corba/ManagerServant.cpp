#include "ManagerServant.h"

#include <algorithm>

namespace RTC {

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
  RTCRemote::StringList_var names = new RTCRemote::StringList;
  names->length(static_cast<CORBA::ULong>(m_names.size()));
  for (CORBA::ULong i = 0; i < names->length(); ++i) names[i] = m_names[i].c_str();
  return names._retn();
}

}  // namespace RTC
