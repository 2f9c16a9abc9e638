/*
 * Makes the process's components reachable through CORBA. The constructor activates the manager's
 * servant under a fixed key and creates a name binder if name servers are configured.
 * componentAdded() activates the ports' servants, then the component's servant, which is given the
 * port references, and last publishes the name; unexport() starts with the name and then withdraws
 * the servants. m_mutex guards m_exported, which adding, removing and the periodic connection
 * check share.
 */
#include "ComponentExporter.h"

#include "CarriedType.h"
#include "CorbaError.h"
#include "CorbaSettings.h"
#include "ServedLog.h"
#include "StringList.h"
#include "rtc/DataInPort.h"
#include "rtc/DataOutPort.h"
#include "rtc/Log.h"
#include "rtc/Manager.h"
#include "rtc/RTObject.h"

namespace RTC {
namespace {

std::string firstOf(const std::string& list) {
  const std::vector<std::string> items = splitList(list);
  // front() needs at least one item, so a list without any gives an empty string.
  return items.empty() ? std::string() : items.front();
}

const char* const kManagerKey = "manager";
// How often the output ports' connections are checked for readers that have gone.
constexpr std::chrono::seconds kConnectionCheckPeriod(1);

}  // namespace

ComponentExporter::ComponentExporter(Manager& manager, const Properties& config)
    : m_manager(manager),
      m_control(config),
      m_node(config, settingOf(config, corbaSettings(), "corba.endpoint")),
      m_remoteInputs(m_node, firstOf(settingOf(config, corbaSettings(), "corba.nameservers"))),
      m_managerServant(new ManagerServant(manager, m_control)),
      m_connectionCheck(kConnectionCheckPeriod, [this] { checkConnections(); }) {
  // Only the activation is wanted here; the unnamed Object_var releases the returned reference at
  // once.
  CORBA::Object_var(m_node.activateWithKey(kManagerKey, m_managerServant.in()));
  std::vector<std::string> servers =
      splitList(settingOf(config, corbaSettings(), "corba.nameservers"));
  // Without name servers m_binder stays null, which is why each later use tests it.
  if (!servers.empty()) {
    m_binder.reset(new NamingBinder(m_node.orb(), servers,
                                    settingOf(config, corbaSettings(), "naming.formats")));
  }
}

ComponentExporter::~ComponentExporter() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (Exported& exported : m_exported) unexport(exported);
  // The loop above still unbinds names through the binder, so it goes only afterwards.
  m_binder.reset();
  m_node.deactivateKey(kManagerKey);
}

void ComponentExporter::componentAdded(RTObject_impl& component, const Properties& profile) {
  Exported exported{&component, component.getInstanceName(), nullptr, {}, {}};
  std::vector<ComponentServant::PortReference> references;
  std::vector<ComponentServant::InPortReference> inReferences;
  for (PortBase* port : component.getPorts()) {
    // Port "out" of instance "Console0" gets the key "Console0.out", while the component itself is
    // served as "Console0".
    const std::string key = exported.instanceName + "." + port->getName();
    if (auto* dataIn = dynamic_cast<DataInPort*>(port)) {
      // A port whose type is not carried is passed over; the component is still served with its
      // other ports.
      if (carriedTypeOf(*port, key) == nullptr) continue;
      PortableServer::Servant_var<InPortServant> servant(new InPortServant(dataIn->inPort()));
      CORBA::Object_var object = m_node.activateWithKey(key, servant.in());
      inReferences.push_back({port->getName(), RTCRemote::InPort::_narrow(object)});
      // Key and servant are kept together because unexport() needs both, one to deactivate and the
      // other to detach.
      exported.inPorts.emplace_back(key, servant);
      continue;
    }
    auto* dataOut = dynamic_cast<DataOutPort*>(port);
    if (dataOut == nullptr) continue;
    const CarriedType* type = carriedTypeOf(*port, key);
    if (type == nullptr) continue;
    PortableServer::Servant_var<OutPortServant> servant(
        new OutPortServant(m_node, m_pool, key, dataOut->outPort(), *type));
    CORBA::Object_var object = m_node.activateWithKey(key, servant.in());
    references.push_back({port->getName(), RTCRemote::OutPort::_narrow(object), servant});
    exported.ports.emplace_back(key, servant);
  }
  exported.servant = new ComponentServant(m_manager, component, profile, std::move(references),
                                          std::move(inReferences), m_remoteInputs, m_control);
  CORBA::Object_var object = m_node.activateWithKey(exported.instanceName, exported.servant.in());
  std::vector<std::string> served = keysOf(exported.ports);
  for (const std::string& key : keysOf(exported.inPorts)) served.push_back(key);
  logVerbose(servingLine(exported.instanceName, object, served));
  if (m_binder) m_binder->bind(exported.instanceName, object);
  m_managerServant->add(exported.instanceName);
  // The lock covers only the list, not the CORBA work above. From here on checkConnections() and
  // componentRemoved() can find the component.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_exported.push_back(std::move(exported));
}

// The result points into a table that lasts as long as the process, so nobody has to free it. Null
// tells componentAdded() to skip the port.
const CarriedType* ComponentExporter::carriedTypeOf(const PortBase& port, const std::string& key) {
  const CarriedType* type = findCarriedType(port.getDataTypeName());
  if (type == nullptr) {
    logWarning("cannot serve " + key + ": the transport carries no data type '" +
               port.getDataTypeName() + "' (it carries " + carriedTypeNames() +
               "); the port works in this process only");
  }
  return type;
}

void ComponentExporter::componentRemoved(const RTObject_impl& component) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_exported.begin(); it != m_exported.end(); ++it) {
    // Matched by address, not by name; a component that is not in the list is ignored.
    if (it->component == &component) {
      unexport(*it);
      m_exported.erase(it);
      // erase() has made the iterator invalid, so the loop must not go on.
      return;
    }
  }
}

void ComponentExporter::checkConnections() {
  // Held for the whole pass, so that no component is withdrawn while its ports are being checked.
  std::lock_guard<std::mutex> lock(m_mutex);
  for (Exported& exported : m_exported) {
    for (auto& port : exported.ports) port.second->checkConnections();
  }
}

void ComponentExporter::unexport(Exported& exported) {
  // The name goes first, so that it is no longer handed out when the objects behind it are
  // withdrawn.
  m_managerServant->remove(exported.instanceName);
  if (m_binder) m_binder->unbind(exported.instanceName);
  try {
    // For the component and each port the key is deactivated before the servant is detached; keep
    // that order.
    m_node.deactivateKey(exported.instanceName);
    exported.servant->detach();
    for (auto& port : exported.inPorts) {
      m_node.deactivateKey(port.first);
      port.second->detach();
    }
    for (auto& port : exported.ports) {
      m_node.deactivateKey(port.first);
      port.second->detach();
    }
  } catch (const CORBA::Exception& error) {
    // Logged and not passed on: the destructor calls this in a loop and still has the other
    // components to withdraw.
    logError("cannot withdraw " + exported.instanceName + " from CORBA: " + describe(error));
  }
}

}  // namespace RTC
