#ifndef RTC_MANAGER_SERVANT_H
#define RTC_MANAGER_SERVANT_H

#include <mutex>
#include <string>
#include <vector>

#include <rtc/idl/DataPort.hh>

namespace RTC {

// The remote face of a manager, read only: the names of the components it serves, in the
// order they were served, so that a tool can list them without knowing them.
class ManagerServant : public POA_RTCRemote::Manager {
 public:
  void add(const std::string& instanceName);
  void remove(const std::string& instanceName);

  RTCRemote::StringList* get_component_names() override;

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_names;
};

}  // namespace RTC

#endif
