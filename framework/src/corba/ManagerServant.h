#ifndef RTC_MANAGER_SERVANT_H
#define RTC_MANAGER_SERVANT_H

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <omniORB4/CORBA.h>

#include <rtc/idl/DataPort.hh>

namespace RTC {

class ControlPolicy;
class Manager;

// The remote face of a manager: the names of the components it serves, in the
// order they were served, so that a tool can list them without knowing them; and the line on
// standard error when another manager found one of their names taken in a naming service;
// and, when corba.control allows it, connections made and ended while it runs.
class ManagerServant : public POA_RTCRemote::Manager {
 public:
  // control decides who may connect and disconnect ports of manager.
  ManagerServant(RTC::Manager& manager, const ControlPolicy& control)
      : m_manager(manager), m_control(control) {}

  void add(const std::string& instanceName);
  void remove(const std::string& instanceName);

  RTCRemote::StringList* get_component_names() override;
  void binding_contested(const char* instance, const char* namingService,
                         const char* contender) override;
  char* connect(const char* name, const char* output, const char* input,
                const char* subscription) override;
  void disconnect(const char* name) override;


 private:
  // Throws ManagerStarting or ControlRefused when the caller may not control now.
  void checkControl(const char* verb) const;

  RTC::Manager& m_manager;
  const ControlPolicy& m_control;
  std::mutex m_mutex;
  std::vector<std::string> m_names;
  std::set<std::string> m_contestsTold;  // instance, service and contender of each line said
};

}  // namespace RTC

#endif
