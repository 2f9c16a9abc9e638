/*
 * Loads modules, lets their entry functions register component types, creates components of those
 * types and runs each on its own periodic execution context until told to end or idle. Control
 * goes from preloadModules() through load() and callEntry() to registerFactory(), then from
 * precreateComponents() through createComponent() and construct() to run(), and ends in
 * shutdown(). m_mutex guards the factory and component lists and the flags run() waits on;
 * m_createMutex, taken before it, admits one creation at a time; m_observerMutex guards the
 * observers. State changes call notifyStateChange(), which takes m_mutex, so no transition may be
 * made while holding it.
 */
#include "rtc/Manager.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "CallbackOutcome.h"
#include "ConnectionDeclaration.h"
#include "DeclaredConnections.h"
#include "KnownKeys.h"
#include "StringList.h"
#include "rtc/BooleanText.h"
#include "rtc/ComponentObserver.h"
#include "rtc/Console.h"
#include "rtc/DataFlowComponentBase.h"
#include "rtc/Log.h"
#include "rtc/ManagerSettings.h"
#include "rtc/NumberText.h"
#include "rtc/PeriodicExecutionContext.h"
#include "rtc/RTObject.h"

namespace RTC {

// A registered component type. The list holds it by pointer, so the addresses kept in
// Component::factory and handed out by getFactoryProfile() survive the list's growth.
struct Manager::Factory {
  Properties profile;
  RtcNewFunc create;
  RtcDeleteFunc destroy;
  // Negative for no limit; 0 means that no instance can be created at all.
  long maxInstances;
  std::string module;  // the path of the module that registered it, empty when none did
};

// A component with the context that runs it. The object is a raw pointer because only its
// factory's destroy function may release it; the context is owned here and goes with the struct,
// after destroy() has released the object.
struct Manager::Component {
  const Factory* factory;
  RTObject_impl* object;
  std::unique_ptr<PeriodicExecutionContext> context;
};

namespace {

const char* const kRateKey = "exec_cxt.periodic.rate";

std::string managerSetting(const Properties& config, const std::string& key) {
  return settingOf(config, managerSettings(), key);
}

// The keys of config below prefix, with the prefix taken off: with prefix "type.Tolvane.",
// "type.Tolvane.a.b" is "a.b".
Properties keysBelow(const Properties& config, const std::string& prefix) {
  Properties below;
  for (const std::string& key : config.propertyNames()) {
    // The size must be strictly greater: a key equal to the prefix would leave an empty name.
    if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0) {
      below.setProperty(key.substr(prefix.size()), config.getProperty(key));
    }
  }
  return below;
}

// -1 when the profile sets no limit.
long parseMaxInstances(const Properties& profile) {
  if (!profile.hasKey("max_instance")) return -1;
  try {
    // The upper bound is what makes the cast to long lossless. A "-1" in the profile is refused as
    // out of range, so it can't pass for the "no limit" value.
    return static_cast<long>(parseWholeNumber("max_instance", profile.getProperty("max_instance"),
                                              0, std::numeric_limits<long>::max()));
  } catch (const std::invalid_argument& error) {
    throw std::invalid_argument("component type '" + profile.getProperty("type_name") +
                                "': " + error.what());
  }
}

const char* nameOf(ReturnCode_t code) {
  switch (code) {
    case RTC_OK: return "RTC_OK";
    case RTC_ERROR: return "RTC_ERROR";
    case BAD_PARAMETER: return "BAD_PARAMETER";
    case UNSUPPORTED: return "UNSUPPORTED";
    case OUT_OF_RESOURCES: return "OUT_OF_RESOURCES";
    case PRECONDITION_NOT_MET: return "PRECONDITION_NOT_MET";
    default: return "an unknown return code";
  }
}

// Why object cannot run on an execution context, or nothing when it can: it must be a
// data-flow component whose onInitialize succeeds.
std::string refusalOf(RTObject_impl& object) {
  // Checked before initialize(), so that onInitialize never runs on an object that no context
  // could take.
  if (dynamic_cast<DataFlowComponentBase*>(&object) == nullptr) {
    return "it is not a data-flow component";
  }
  try {
    const ReturnCode_t initialized = object.initialize();
    return initialized == RTC_OK ? std::string()
                                 : std::string("onInitialize returned ") + nameOf(initialized);
  } catch (const std::runtime_error& thrown) {
    return thrown.what();
  }
}

bool isFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// "/opt/lib/Tolvane.1.so" gives "TolvaneInit": the name is cut at its first dot, not its last.
// Without a '/', npos + 1 wraps to 0 and the whole name is used.
std::string entryNameFor(const std::string& file) {
  std::string stem = file.substr(file.find_last_of('/') + 1);
  stem = stem.substr(0, stem.find('.'));
  return stem + "Init";
}

}  // namespace

Manager::Manager(const Properties& config, const std::string& defaultModuleFolder)
    : m_config(config),
      m_defaultModuleFolder(defaultModuleFolder),
      m_shutdownOnIdle(parseBoolean("manager.shutdown_on_idle",
                                    managerSetting(config, "manager.shutdown_on_idle"))),
      m_settingTables{&managerSettings()},
      m_declaredConnections(new DeclaredConnections) {}

// Only the address is kept, so the table must live until warnOfUnknownKeys() has read it.
void Manager::addSettings(const std::vector<Setting>& table) { m_settingTables.push_back(&table); }

// Replays componentAdded for the components that exist, then registers the observer for later
// ones. The observer must not create a component from that call: m_createMutex is held and is not
// recursive.
void Manager::addObserver(ComponentObserver& observer) {
  // Under the creation lock, so that no component is told twice or missed.
  std::lock_guard<std::mutex> creating(m_createMutex);
  // Copied so that the observer is called without m_mutex and can query the manager.
  std::vector<std::pair<RTObject_impl*, const Properties*>> existing;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_components) {
      existing.emplace_back(entry->object, &entry->factory->profile);
    }
  }
  for (const auto& component : existing) observer.componentAdded(*component.first, *component.second);
  std::lock_guard<std::mutex> lock(m_observerMutex);
  m_observers.push_back(&observer);
}

// Only the pointer is kept, and shutdown() still passes it on for each component it destroys, so
// the object must remain valid until then.
void Manager::setRemoteOutputs(RemoteOutputs* remote) { m_remoteOutputs = remote; }

std::string Manager::connect(const std::string& name, const std::string& output,
                             const std::string& input, const std::string& subscription) {
  const ConnectionDeclaration declaration(name, output, input, subscription);
  declaration.checkEnds();
  // getComponents() takes and releases m_mutex to build its list, so the connecting itself runs
  // without the manager's lock.
  return m_declaredConnections->connect(declaration, getComponents(), m_remoteOutputs);
}

bool Manager::disconnect(const std::string& name) {
  return m_declaredConnections->disconnect(name, m_remoteOutputs);
}

void Manager::removeObserver(ComponentObserver& observer) {
  std::lock_guard<std::mutex> lock(m_observerMutex);
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), &observer),
                    m_observers.end());
}

// Returns a copy, so that callers notify without holding m_observerMutex and an observer can
// remove itself from within a callback.
std::vector<ComponentObserver*> Manager::observers() const {
  std::lock_guard<std::mutex> lock(m_observerMutex);
  return m_observers;
}

Manager::~Manager() {
  shutdown();
  // Only after shutdown(): the components' code and their factories' destroy functions live in
  // these modules. Closed in the reverse order of loading.
  for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it) dlclose(it->second);
}

void Manager::registerFactory(const Properties& profile, RtcNewFunc create,
                              RtcDeleteFunc destroy) {
  const std::string& typeName = profile.getProperty("type_name");
  if (typeName.empty()) {
    throw std::invalid_argument("cannot register a component type whose profile has no type_name");
  }
  // Built before the lock is taken, so that a bad max_instance throws with nothing registered.
  // m_loadingModule is the path callEntry() set, or empty when the registration does not come from
  // a module's entry.
  auto factory = std::unique_ptr<Factory>(
      new Factory{profile, create, destroy, parseMaxInstances(profile), m_loadingModule});
  std::lock_guard<std::mutex> lock(m_mutex);
  // The search and the insertion share one hold of the lock, so two threads can't both register
  // the same type name.
  for (const auto& existing : m_factories) {
    if (existing->profile.getProperty("type_name") == typeName) {
      const std::string by =
          existing->module.empty() ? std::string() : " by module '" + existing->module + "'";
      throw std::invalid_argument("component type '" + typeName + "' is registered already" +
                                  by + ": a type name can be registered once");
    }
  }
  m_factories.push_back(std::move(factory));
}

const Properties* Manager::getFactoryProfile(const std::string& typeName) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& factory : m_factories) {
    if (factory->profile.getProperty("type_name") == typeName) return &factory->profile;
  }
  return nullptr;
}

// Takes no lock: the caller holds m_mutex, as createComponent() does.
const Manager::Factory& Manager::factoryOf(const std::string& typeName) const {
  for (const auto& factory : m_factories) {
    if (factory->profile.getProperty("type_name") == typeName) return *factory;
  }
  throw std::invalid_argument("unknown component type '" + typeName +
                              "': no loaded module registers it (manager.modules.preload)");
}

// A name with a '/' is taken as a path and never searched for. Otherwise the first match wins:
// with load path "/a,/b" and default folder "/d", "Tolvane.so" is tried in /a, /b and then /d. The
// result always holds a '/', which keeps dlopen from making a library search of its own.
std::string Manager::findModule(const std::string& file) const {
  if (file.find('/') != std::string::npos) {
    if (isFile(file)) return file;
    throw std::runtime_error("cannot find module '" + file + "'");
  }
  const std::string loadPath = managerSetting(m_config, "manager.modules.load_path");
  std::vector<std::string> folders = splitList(loadPath);
  if (!m_defaultModuleFolder.empty()) folders.push_back(m_defaultModuleFolder);
  for (const std::string& folder : folders) {
    std::string path = folder + "/" + file;
    if (isFile(path)) return path;
  }
  const std::string defaultFolder =
      m_defaultModuleFolder.empty() ? "" : " or '" + m_defaultModuleFolder + "'";
  throw std::runtime_error("cannot find module '" + file +
                           "' in manager.modules.load_path ('" + loadPath + "')" +
                           defaultFolder);
}

void Manager::load(const std::string& module) {
  std::string::size_type colon = module.find(':');
  std::string file = module.substr(0, colon);
  // "Tolvane.so:Start" calls Start, and "Tolvane.so" calls TolvaneInit. The first ':' separates
  // the two, so a file's path can't contain one.
  std::string entry = colon == std::string::npos ? entryNameFor(file) : module.substr(colon + 1);
  std::string path = findModule(file);
  // dlopen gives a loaded file's handle again, whatever path names it, and counts one more
  // reference, given back here: the manager holds one per file.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // With RTLD_NOW, a module whose functions can't all be resolved fails here rather than at a call
  // in the middle of a run.
  if (handle == nullptr) {
    throw std::runtime_error("cannot load module '" + path + "': " + dlerror());
  }
  const bool loadedBefore =
      std::any_of(m_modules.begin(), m_modules.end(),
                  [&](const auto& loaded) { return loaded.second == handle; });
  // The handle stays usable, as the reference held through m_modules remains.
  if (loadedBefore) dlclose(handle);
  // A repeated pair of file and entry does nothing, since calling the entry again would register
  // its types twice and throw. Another entry of the same file is still called.
  if (std::find(m_calledEntries.begin(), m_calledEntries.end(), std::make_pair(handle, entry)) !=
      m_calledEntries.end()) {
    return;
  }
  // Clears any earlier error, so that the text read below is about this dlsym.
  dlerror();
  void* symbol = dlsym(handle, entry.c_str());
  if (symbol == nullptr) {
    std::string reason = dlerror();
    // A handle that was loaded before belongs to m_modules and must stay open: its factories may
    // be in use.
    if (!loadedBefore) dlclose(handle);
    throw std::runtime_error("module '" + path + "' has no entry '" + entry + "': " + reason);
  }
  // Recorded before the entry is called: should it throw after registering some types, their
  // functions still point into the module, which must then stay loaded until the destructor.
  if (!loadedBefore) m_modules.emplace_back(path, handle);
  m_calledEntries.emplace_back(handle, entry);
  callEntry(reinterpret_cast<void (*)(Manager*)>(symbol), entry, path);
}

// Runs a module's entry with m_loadingModule set, so that registerFactory() can note where each
// type comes from, and turns whatever the entry throws into one runtime_error naming the entry and
// the module.
void Manager::callEntry(void (*function)(Manager*), const std::string& entry,
                        const std::string& path) {
  m_loadingModule = path;
  // A flag of its own, because an exception's message may be empty and so can't tell failure from
  // success.
  bool failed = true;
  std::string why;
  try {
    function(this);
    failed = false;
  } catch (const std::exception& error) {
    why = error.what();
  } catch (...) {
    why = "it threw " + describeCurrentException();
  }
  // Cleared on failure too, or a later registration made outside a module would be put down to
  // this one.
  m_loadingModule.clear();
  if (failed) {
    throw std::runtime_error("entry '" + entry + "' of module '" + path + "' failed: " + why);
  }
}

// Loads in the order listed. The first failure throws, leaving the earlier modules loaded and the
// later ones untried.
void Manager::preloadModules() {
  for (const std::string& module :
       splitList(managerSetting(m_config, "manager.modules.preload"))) {
    load(module);
  }
}

// Gives the lowest free number: with Tolvane0 and Tolvane2 present, the next is Tolvane1. The
// caller holds m_mutex, and m_createMutex keeps the name free until the component is listed.
std::string Manager::freeInstanceName(const std::string& typeName) const {
  for (int number = 0;; ++number) {
    std::string name = typeName + std::to_string(number);
    bool taken = std::any_of(m_components.begin(), m_components.end(), [&](const auto& c) {
      return c->object->getInstanceName() == name;
    });
    if (!taken) return name;
  }
}

double Manager::rateFor(const Properties& profile, const Properties& ownKeys) const {
  const std::string& own = ownKeys.getProperty(kRateKey);
  const std::string everyComponent = managerSetting(m_config, kRateKey);
  // An empty value counts as unset. With a profile rate of 1000 and a manager-wide rate of 100,
  // the result is 100; a type or instance key of 10 makes it 10. When all three are empty,
  // parseRate() throws.
  const std::string& rate = !own.empty()               ? own
                            : !everyComponent.empty() ? everyComponent
                                                       : profile.getProperty(kRateKey);
  return PeriodicExecutionContext::parseRate(rate);
}

// Counts the listed components of this factory, so the caller holds m_mutex. With a limit of 2,
// one running lets another be created and two refuse it.
void Manager::checkInstanceLimit(const Factory& factory) const {
  long running = std::count_if(m_components.begin(), m_components.end(),
                               [&](const auto& c) { return c->factory == &factory; });
  if (factory.maxInstances == 0) {
    throw std::runtime_error("cannot create a '" + factory.profile.getProperty("type_name") +
                             "': its profile's max_instance is 0, so the type can have no "
                             "instance");
  }
  if (factory.maxInstances >= 0 && running >= factory.maxInstances) {
    throw std::runtime_error("cannot create another '" + factory.profile.getProperty("type_name") +
                             "': its max_instance is " + std::to_string(factory.maxInstances) +
                             " and " + std::to_string(running) + " are running");
  }
}

// Builds a component that is initialized and bound but neither listed nor started. It runs the
// component's own code, so the caller must not hold m_mutex.
std::unique_ptr<Manager::Component> Manager::construct(const Factory& factory,
                                                      const std::string& instanceName) {
  const Properties ownKeys = ownKeysOf(factory.profile.getProperty("type_name"), instanceName);
  std::unique_ptr<Component> component(new Component{&factory, nullptr, nullptr});
  try {
    // Made before the object, so that a bad rate is refused before any of the component's code has
    // run.
    component->context.reset(new PeriodicExecutionContext(rateFor(factory.profile, ownKeys)));
  } catch (const std::exception& error) {
    throw std::runtime_error("cannot create " + instanceName + ": " + error.what());
  }
  try {
    component->object = factory.create(this);
  } catch (...) {
    throw std::runtime_error("cannot create " + instanceName + ": its constructor threw " +
                             describeCurrentException());
  }
  RTObject_impl& object = *component->object;
  // From the weakest source to the strongest: profile, then configured keys. The name is set last,
  // so that neither can replace it, and everything is in place before onInitialize runs.
  object.getProperties().merge(factory.profile);
  object.getProperties().merge(ownKeys);
  object.getProperties().setProperty("instance_name", instanceName);

  const std::string refusal = refusalOf(object);
  if (!refusal.empty()) {
    // The context isn't bound yet, so dropping it with the Component never touches the destroyed
    // object.
    factory.destroy(&object);
    throw std::runtime_error("cannot create " + instanceName + ": " + refusal);
  }
  component->context->bindComponent(dynamic_cast<DataFlowComponentBase&>(object));
  // Set after bindComponent(), whose change to the inactive state therefore isn't reported.
  component->context->setStateObserver([this](LifeCycleState) { notifyStateChange(); });
  return component;
}

// Instance keys are merged last and win: with type.Tolvane.a=1 and instance.Tolvane0.a=2, Tolvane0
// gets 2 and Tolvane1 gets 1.
Properties Manager::ownKeysOf(const std::string& typeName, const std::string& instanceName) const {
  Properties keys = keysBelow(m_config, "type." + typeName + ".");
  keys.merge(keysBelow(m_config, "instance." + instanceName + "."));
  return keys;
}

RTObject_impl& Manager::createComponent(const std::string& typeName) {
  // One creation at a time keeps names and instance counts right, while the component's own
  // code runs without the manager's lock, free to call the manager.
  std::lock_guard<std::mutex> creating(m_createMutex);
  const Factory* factory = nullptr;
  std::string instanceName;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    factory = &factoryOf(typeName);
    checkInstanceLimit(*factory);
    instanceName = freeInstanceName(typeName);
  }
  std::unique_ptr<Component> component = construct(*factory, instanceName);
  // Taken before the move below empties the pointer; both objects stay where they are on the heap.
  RTObject_impl& object = *component->object;
  PeriodicExecutionContext& context = *component->context;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_components.push_back(std::move(component));
  }
  // Started once listed, so that onStartup can already find its component through the manager. The
  // component is inactive, so no cycle runs until it is activated.
  context.start();
  for (ComponentObserver* observer : observers()) observer->componentAdded(object, factory->profile);
  return object;
}

// Releases m_mutex on return, which the transitions need: they change the state, and that calls
// notifyStateChange(), which locks it again. The reference is good until the component is deleted.
PeriodicExecutionContext& Manager::contextOf(const RTObject_impl& component, const char* verb) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& entry : m_components) {
    if (entry->object == &component) return *entry->context;
  }
  throw std::invalid_argument(std::string(verb) + ": not a component of this manager");
}

void Manager::activateComponent(RTObject_impl& component) {
  checkTransition(component, "activate", contextOf(component, "activate").activateComponent());
}

void Manager::deactivateComponent(RTObject_impl& component) {
  checkTransition(component, "deactivate",
                  contextOf(component, "deactivate").deactivateComponent());
}

void Manager::resetComponent(RTObject_impl& component) {
  checkTransition(component, "reset", contextOf(component, "reset").resetComponent());
}

// A transition that doesn't apply is an error too: activating an active component throws "cannot
// activate Tolvane0: PRECONDITION_NOT_MET".
void Manager::checkTransition(const RTObject_impl& component, const char* verb,
                              ReturnCode_t result) {
  if (result != RTC_OK) {
    throw std::runtime_error(std::string("cannot ") + verb + " " + component.getInstanceName() +
                             ": " + nameOf(result));
  }
}

void Manager::precreateComponents() {
  // All are created and connected before the first is activated, so that no sample is lost
  // and an error in the configuration consumes no input.
  std::vector<RTObject_impl*> created;
  try {
    for (const std::string& type :
         splitList(managerSetting(m_config, "manager.components.precreate"))) {
      created.push_back(&createComponent(type));
    }
    // Needs the created instances, whose names decide which instance keys are known.
    warnOfUnknownKeys();
    m_declaredConnections->connectAll(m_config, created, m_remoteOutputs);
  } catch (...) {
    // Undone in reverse order, and the first error is the one passed on.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
      deleteComponent((*it)->getInstanceName());
    }
    throw;
  }
  // Outside the try block: when an activation fails, the components stay for shutdown() to
  // destroy.
  for (RTObject_impl* component : created) activateComponent(*component);
  m_starting = false;
}

void Manager::warnOfUnknownKeys() const {
  KnownKeys known;
  for (const std::vector<Setting>* table : m_settingTables) known.addSettings(*table);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& factory : m_factories) known.addType(factory->profile);
    for (const auto& component : m_components) {
      known.addInstance(component->object->getInstanceName(),
                        component->factory->profile.getProperty("type_name"));
    }
  }
  // logError rather than logWarning, so these are shown even at QUIET.
  for (const std::string& warning : known.warningsFor(m_config)) logError(warning);
}

// Returns false when no component has that name. It must not be called from the component's own
// cycle, since destroy() joins that thread.
bool Manager::deleteComponent(const std::string& instanceName) {
  std::unique_ptr<Component> removed;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_components.begin(); it != m_components.end(); ++it) {
      if ((*it)->object->getInstanceName() == instanceName) {
        // Only taken off the list here. Destroying it under m_mutex could deadlock: the joined
        // thread may be waiting for that lock in notifyStateChange().
        removed = std::move(*it);
        m_components.erase(it);
        break;
      }
    }
  }
  if (!removed) return false;
  destroy(std::move(removed));
  // Removing a component can leave the manager idle, and run() must then wake.
  notifyStateChange();
  return true;
}

// Takes a component apart from the outside in: observers are told while it is whole, its
// connections are cut, its thread is joined, and only then is it deactivated, finalized and
// released. Call it without m_mutex and with the component already off the list.
void Manager::destroy(std::unique_ptr<Component> component) {
  for (ComponentObserver* observer : observers()) observer->componentRemoved(*component->object);
  m_declaredConnections->disconnect(*component->object, m_remoteOutputs);
  PeriodicExecutionContext& context = *component->context;
  context.stop();
  if (context.hasFailed()) m_componentFailed = true;
  // Does nothing unless the component is active, so it needs no check of the state.
  context.deactivateComponent();
  component->object->finalize();
  component->factory->destroy(component->object);
}

// A snapshot: each pointer is good only until its component is deleted.
std::vector<RTObject_impl*> Manager::getComponents() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<RTObject_impl*> objects;
  for (const auto& entry : m_components) objects.push_back(entry->object);
  return objects;
}

RTObject_impl* Manager::findComponent(const std::string& instanceName) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& entry : m_components) {
    if (entry->object->getInstanceName() == instanceName) return entry->object;
  }
  return nullptr;
}

// A component that isn't listed reads as CREATED_STATE instead of throwing.
LifeCycleState Manager::getComponentState(const RTObject_impl& component) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& entry : m_components) {
    if (entry->object == &component) return entry->context->getComponentState();
  }
  return CREATED_STATE;
}

double Manager::getComponentRate(const RTObject_impl& component) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& entry : m_components) {
    if (entry->object == &component) return entry->context->getRate();
  }
  // Never a real rate, as an execution context refuses anything not above 0.
  return 0;
}

// Runs on the thread that changed the state, which may be a component's own in mid-cycle. States
// change outside m_mutex, so taking it before notifying keeps run() from missing a change between
// its check and its wait.
void Manager::notifyStateChange() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // When this change ends run(), the cycles end here, on the thread that made the change,
    // rather than once run()'s thread has been scheduled: a component in its error state at
    // an unbounded rate would hold a core, and so delay the shutdown, until then.
    if (runEnds()) requestStops(m_components);
  }
  m_stateChanged.notify_all();
}

// Call with m_mutex held. Idleness counts only while run() waits, so components failing during
// start-up don't stop the others.
bool Manager::runEnds() const { return m_terminating || (m_waitingForIdle && idle()); }

// Asks without joining, so that all contexts wind down together before destroy() waits for each.
void Manager::requestStops(const std::vector<std::unique_ptr<Component>>& components) {
  for (const auto& component : components) component->context->requestStop();
}

// Nothing is left to run once every component is in its error state. An inactive one is
// there to be activated: made so by run-time control (a deactivation, a reset), which thereby
// never ends the manager, or not activated yet.
bool Manager::idle() const {
  // True for an empty list as well, so deleting the last component ends a run() that waits for
  // idleness.
  return std::none_of(m_components.begin(), m_components.end(), [](const auto& entry) {
    const LifeCycleState state = entry->context->getComponentState();
    return state == ACTIVE_STATE || state == INACTIVE_STATE;
  });
}

void Manager::run() {
  m_starting = false;
  std::unique_lock<std::mutex> lock(m_mutex);
  // Without shutdown on idle an empty manager may wait, as components can still be created later.
  if (m_shutdownOnIdle && m_components.empty()) {
    throw std::runtime_error(
        "nothing to run: no component was created (manager.components.precreate is empty)");
  }
  m_waitingForIdle = m_shutdownOnIdle;
  m_stateChanged.wait(lock, [this] { return runEnds(); });
  m_waitingForIdle = false;
  // The end may have been reached before m_waitingForIdle was set, when notifyStateChange()
  // requested no stops.
  requestStops(m_components);
}

void Manager::terminate() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_terminating = true;
  }
  // After the block, because notifyStateChange() locks m_mutex itself.
  notifyStateChange();
}

void Manager::shutdown() {
  std::vector<std::unique_ptr<Component>> components;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Emptying the list under the lock makes a second call, such as the destructor's, do nothing.
    components.swap(m_components);
  }
  if (!components.empty()) {
    // Before the interrupt: a callback that fails while its context is stopping leaves the state
    // alone instead of entering the error state.
    requestStops(components);
    Console::instance().interrupt();
    // The latest created goes first.
    for (auto it = components.rbegin(); it != components.rend(); ++it) destroy(std::move(*it));
    Console::instance().flush();
  }
}

// destroy() records the failures, so ask after shutdown(). An end requested through terminate()
// never counts as a failure.
bool Manager::endedByFailure() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_componentFailed && !m_terminating;
}

}  // namespace RTC
