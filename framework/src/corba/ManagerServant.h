#ifndef RTC_MANAGER_SERVANT_H
#define RTC_MANAGER_SERVANT_H

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <rtc/idl/DataPort.hh>

namespace RTC {

// The remote face of a manager, read only: the names of the components it serves, in the
// order they were served, so that a tool can list them without knowing them; and the line on
// standard error when another manager found one of their names taken in a naming service.
class ManagerServant : public POA_RTCRemote::Manager {
 public:
  void add(const std::string& instanceName);
  void remove(const std::string& instanceName);

  RTCRemote::StringList* get_component_names() override;
  void binding_contested(const char* instance, const char* namingService,
                         const char* contender) override;

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_names;
  std::set<std::string> m_contestsTold;  // instance, service and contender of each line said
};

}  // namespace RTC

#endif
