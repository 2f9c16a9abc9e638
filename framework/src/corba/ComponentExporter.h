#ifndef RTC_COMPONENT_EXPORTER_H
#define RTC_COMPONENT_EXPORTER_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ComponentServant.h"
#include "ControlPolicy.h"
#include "DeliveryPool.h"
#include "ManagerServant.h"
#include "NamingBinder.h"
#include "InPortServant.h"
#include "OutPortServant.h"
#include "PeriodicTask.h"
#include "RemoteInputs.h"
#include "CorbaNode.h"
#include "rtc/ComponentObserver.h"
#include "rtc/Properties.h"

namespace RTC {

class Manager;
class RTObject_impl;

// Makes a manager's components and their ports reachable over CORBA while they live: each
// component at corbaloc::HOST:PORT/<instance>, each port at corbaloc::HOST:PORT/<instance>.<port>,
// and each component in the naming services of corba.nameservers. corbaloc::HOST:PORT/manager
// names the components it serves.
class ComponentExporter : public ComponentObserver {
 public:
  ComponentExporter(Manager& manager, const Properties& config);
  ComponentExporter(const ComponentExporter&) = delete;
  ComponentExporter& operator=(const ComponentExporter&) = delete;
  ~ComponentExporter() override;

  void componentAdded(RTObject_impl& component, const Properties& profile) override;
  // Ends the component's remote connections and makes its objects unreachable.
  void componentRemoved(const RTObject_impl& component) override;

  // The connections from output ports elsewhere into input ports here.
  RemoteOutputs& remoteInputs() { return m_remoteInputs; }

 private:
  struct Exported {
    const RTObject_impl* component;
    std::string instanceName;
    PortableServer::Servant_var<ComponentServant> servant;
    std::vector<std::pair<std::string, PortableServer::Servant_var<OutPortServant>>> ports;
    std::vector<std::pair<std::string, PortableServer::Servant_var<InPortServant>>> inPorts;
  };

  // The port's data type, or nullptr after saying on standard error that key is not served.
  static const CarriedType* carriedTypeOf(const PortBase& port, const std::string& key);

  void unexport(Exported& exported);
  // Drops the connections of every output port whose readers are gone, written to or not.
  void checkConnections();

  Manager& m_manager;
  const ControlPolicy m_control;
  CorbaNode m_node;
  DeliveryPool m_pool;  // ends before the node, after every port's publisher has closed
  std::unique_ptr<NamingBinder> m_binder;
  RemoteInputs m_remoteInputs;  // ends before the node
  PortableServer::Servant_var<ManagerServant> m_managerServant;
  std::mutex m_mutex;
  std::vector<Exported> m_exported;
  PeriodicTask m_connectionCheck;  // ends first, before what it checks
};

}  // namespace RTC

#endif
