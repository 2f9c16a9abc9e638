// rtc-inspect: lists the components of a manager or a naming service, shows one component's
// profile and ports, and measures the rate of an output port.

#include <omniORB4/Naming.hh>

#include <iostream>

#include <corba/CorbaError.h>
#include <corba/ConsumerSlot.h>
#include <corba/CorbaNode.h>
#include <corba/TlsTransport.h>
#include <corba/EndpointProbe.h>
#include <corba/NamingSearch.h>
#include <corba/PortLocator.h>
#include <corba/ReaderSession.h>
#include <corba/Target.h>
#include <corba/TargetError.h>
#include <corba/TargetLocator.h>
#include <rtc/EscapedText.h>
#include <rtc/Log.h>
#include <rtc/ShutdownSignals.h>

#include "common/SignalsTaken.h"
#include "inspect/ComponentReport.h"
#include "inspect/InspectOptions.h"
#include "inspect/RateMeter.h"
#include "inspect/RatePrinter.h"
#include "inspect/ReportFormat.h"
#include "inspect/SampleStamp.h"
#include "reader/LocalAddress.h"
#include "reader/SampleSink.h"

namespace {

using inspect::ComponentReport;
using inspect::InspectOptions;

// How a rate is measured: every sample, so that none is missing from the intervals.
const char* const kRateSubscription = "queue";

// The target of list: the manager's object, or the naming service's root.
RTC::Target listTarget(const InspectOptions& options) {
  // With a naming service given, the target is not looked at.
  if (!options.naming.empty()) {
    return RTC::Target("corbaloc::" + options.naming + "/NameService", "");
  }
  // "host:2810" passes; "host" lacks the port, and a full URL is refused for its slash, since the
  // address is about to be put inside a URL.
  if (options.target.find(':') == std::string::npos ||
      options.target.find('/') != std::string::npos) {
    throw RTC::TargetSyntaxError("list takes a manager's HOST:PORT, got '" + options.target +
                                   "'");
  }
  return RTC::Target("corbaloc::" + options.target + "/manager", "");
}

// The manager object at HOST:PORT, for connect and disconnect.
RTC::Target managerTarget(const InspectOptions& options) {
  // The same test as for list, with a message of its own. These commands speak to the manager even
  // when a naming service is given.
  if (options.target.find(':') == std::string::npos ||
      options.target.find('/') != std::string::npos) {
    throw RTC::TargetSyntaxError("connect and disconnect take a manager's HOST:PORT, got '" +
                                   options.target + "'");
  }
  return RTC::Target("corbaloc::" + options.target + "/manager", "");
}

// The commands whose target is a manager's address rather than a component's; peerOf uses this to
// read the target the way changeConnection will.
bool managesConnections(inspect::Command command) {
  return command == inspect::Command::CONNECT || command == inspect::Command::DISCONNECT;
}

std::string peerOf(const InspectOptions& options) {
  // Each branch builds the same target as the command itself does later, so the host found here is
  // the one that will be contacted, and a target with bad syntax throws here already.
  if (options.command == inspect::Command::LIST) return listTarget(options).peerHost();
  if (managesConnections(options.command)) return managerTarget(options).peerHost();
  return RTC::Target(options.target, options.naming).peerHost();
}

// Flushed at once, so a failure reported later on standard error can't appear ahead of it.
void print(const std::string& text) { std::cout << text << std::flush; }

// A component bound in a naming service, or why it cannot be read.
ComponentReport boundComponent(CORBA::ORB_ptr orb, const CosNaming::Name& name,
                               CORBA::Object_ptr object) {
  const std::string location = RTC::nameText(name);
  try {
    // Anyone may bind a name: what it leads to must speak CORBA before it is asked anything.
    const std::string silent = RTC::EndpointProbe::refusal(orb, object);
    // An object that the probe refused is not narrowed; it goes on as nil, and the reason in
    // silent tells it apart from one that answered but is something else.
    RTCRemote::RTObject_var component =
        silent.empty() ? RTC::EndpointProbe::narrow<RTCRemote::RTObject>(object)
                       : RTCRemote::RTObject::_nil();
    if (!CORBA::is_nil(component)) return ComponentReport::read(orb, component, location, false);
    ComponentReport report;
    report.location = location;
    report.unreachable = silent.empty() ? "not a component" : silent;
    return report;
  } catch (const CORBA::SystemException& error) {
    // A failure becomes a report like the others, so one broken binding doesn't end the whole
    // list.
    ComponentReport report;
    report.location = location;
    report.unreachable = RTC::describe(error);
    return report;
  }
}

std::vector<ComponentReport> listNaming(CORBA::ORB_ptr orb, RTC::TargetLocator& locator) {
  // A nil result means "not there yet" to waitFor, which is why the callback passes on nil instead
  // of narrowing it.
  CosNaming::NamingContext_var root = locator.waitFor([&](std::string& reason) {
    CORBA::Object_var object = locator.object(reason);
    return CORBA::is_nil(object) ? CosNaming::NamingContext::_nil()
                                 : CosNaming::NamingContext::_narrow(object);
  });
  std::vector<ComponentReport> components;
  RTC::forEachBoundObject(root, RTC::kComponentKind,
                            [&](const CosNaming::Name& name, CORBA::Object_ptr object) {
                              components.push_back(boundComponent(orb, name, object));
                              return true;
                            });
  return components;
}

std::vector<ComponentReport> listManager(CORBA::ORB_ptr orb, RTC::TargetLocator& locator,
                                         const std::string& address) {
  // Waited for in the same way as the naming service's root, but narrowed to a manager.
  RTCRemote::Manager_var manager = locator.waitFor([&](std::string& reason) {
    CORBA::Object_var object = locator.object(reason);
    return CORBA::is_nil(object) ? RTCRemote::Manager::_nil()
                                 : RTCRemote::Manager::_narrow(object);
  });
  RTCRemote::StringList_var names = manager->get_component_names();
  std::vector<ComponentReport> components;
  for (CORBA::ULong i = 0; i < names->length(); ++i) {
    // The manager gives only names, so each component is addressed through the manager's own
    // address: "Tolvane0" at "host:2810" becomes "corbaloc::host:2810/Tolvane0".
    const std::string location = "corbaloc::" + address + "/" + names[i].in();
    CORBA::Object_var object =
        orb->string_to_object(RTC::TlsTransport::securedLocation(location).c_str());
    // The try is inside the loop so that a deleted component costs only its own entry. Other
    // exceptions are not caught here and end the command through main.
    try {
      RTCRemote::RTObject_var component = RTCRemote::RTObject::_narrow(object);
      components.push_back(ComponentReport::read(orb, component, location, false));
    } catch (const CORBA::OBJECT_NOT_EXIST&) {
      // Deleted since the manager named it: no longer one of its components.
    }
  }
  return components;
}

int list(const InspectOptions& options, CORBA::ORB_ptr orb) {
  RTC::TargetLocator locator(orb, listTarget(options), options.timeout, false);
  // The choice must match listTarget's: with a naming service the located object is a naming
  // context, otherwise it is a manager, and each function narrows to its own type.
  const std::vector<ComponentReport> components =
      options.naming.empty() ? listManager(orb, locator, options.target) : listNaming(orb, locator);
  print(options.json ? inspect::listJson(components) : inspect::listText(components));
  return 0;
}

int show(const InspectOptions& options, CORBA::ORB_ptr orb) {
  RTC::TargetLocator locator(orb, RTC::Target(options.target, options.naming),
                               options.timeout, false);
  RTCRemote::RTObject_var component =
      locator.waitFor([&](std::string& reason) { return locator.component(reason); });
  ComponentReport report = ComponentReport::read(orb, component, options.target, true);
  // The port part of the target, empty when the target names just a component.
  const std::string& port = locator.target().port();
  // A target that names a port narrows the report to that port, while the component's line and
  // profile stay. A name that isn't among the ports is an error, not an empty list.
  if (!port.empty()) {
    std::vector<inspect::PortReport> named;
    for (const inspect::PortReport& each : report.ports) {
      if (each.name == port) named.push_back(each);
    }
    if (named.empty()) throw RTC::TargetError(locator.missingPortLine(component, port, "port"));
    report.ports = named;
  }
  print(options.json ? inspect::componentJson(report) + "\n" : inspect::showText(report));
  return 0;
}

// A control request refused: its reason, status 1.
int refused(const RTCRemote::ControlRefused& refusal) {
  RTC::logError(refusal.reason.in());
  return 1;
}

// A change waits for the component's cycle under way (for Tolvane, a console line): its
// answer is waited for as long as that takes, or --timeout when given.
constexpr CORBA::ULong kLongestChangeWaitMs = 0xFFFFFFFFu;

int changeState(const InspectOptions& options, CORBA::ORB_ptr orb) {
  RTC::TargetLocator locator(orb, RTC::Target(options.target, options.naming),
                               options.timeout, false);
  RTCRemote::RTObject_var component =
      locator.waitFor([&](std::string& reason) { return locator.component(reason); });
  // Set once the component has been found, so it bounds the change's own call and not the wait
  // before it: --timeout can be spent once on finding the component and again on its answer.
  // Without the option the limit is 0xFFFFFFFF ms, about 49.7 days.
  omniORB::setClientCallTimeout(component, options.timeout
                                               ? static_cast<CORBA::ULong>(options.timeout->count())
                                               : kLongestChangeWaitMs);
  try {
    // Only a starting value: run() sends three commands here, and exactly one of the tests below
    // matches and replaces it.
    RTCRemote::LifeCycleState state = RTCRemote::CREATED_STATE;
    if (options.command == inspect::Command::ACTIVATE) state = component->activate();
    if (options.command == inspect::Command::DEACTIVATE) state = component->deactivate();
    if (options.command == inspect::Command::RESET) state = component->reset();
    print(inspect::stateName(state) + "\n");
    return 0;
  } catch (const RTCRemote::ControlRefused& refusal) {
    return refused(refusal);
  } catch (const CORBA::TIMEOUT&) {
    RTC::logError("no answer from " + options.target + " within the --timeout: the change waits "
                  "for the component's cycle under way, and still takes effect once it ends");
    return 1;
  }
}

// Connects or disconnects as asked, and what to print: "connected NAME" once the connection
// is made, "connecting NAME: WHY" while its output is not there yet, escaped as payloads are
// (WHY is the manager's).
std::string carryOut(const InspectOptions& options, RTCRemote::Manager_ptr manager) {
  // The indexes below are not checked, so the options must hold at least one argument for
  // disconnect and three for connect; the fourth is optional and sent as an empty string when
  // absent.
  const std::vector<std::string>& arguments = options.arguments;
  const std::string name = RTC::escapedText(arguments[0]);
  if (options.command == inspect::Command::DISCONNECT) {
    // The manager gets the name as it was typed; the escaped form is only for printing.
    manager->disconnect(arguments[0].c_str());
    return "disconnected " + name + "\n";
  }
  CORBA::String_var waiting =
      manager->connect(arguments[0].c_str(), arguments[1].c_str(), arguments[2].c_str(),
                       arguments.size() > 3 ? arguments[3].c_str() : "");
  // An empty answer means that the connection is made. With the name "c1", the answer "no such
  // port" prints "connecting c1: no such port".
  const std::string why = waiting.in();
  return (why.empty() ? "connected " : "connecting ") + name +
         (why.empty() ? "" : ": " + RTC::escapedText(why)) + "\n";
}

int changeConnection(const InspectOptions& options, CORBA::ORB_ptr orb) {
  RTC::TargetLocator locator(orb, managerTarget(options), options.timeout, false);
  // There are two waits: this one until the manager can be reached, the next until it accepts the
  // request.
  RTCRemote::Manager_var manager = locator.waitFor([&](std::string& reason) {
    CORBA::Object_var object = locator.object(reason);
    return CORBA::is_nil(object) ? RTCRemote::Manager::_nil() : RTCRemote::Manager::_narrow(object);
  });
  std::string answer;
  try {
    // A manager still starting is asked again, as one not up yet is waited for.
    RTCRemote::Manager_var(locator.waitFor([&](std::string& reason) {
      try {
        // Kept in answer and printed after the wait, so attempts that met a starting manager print
        // nothing.
        answer = carryOut(options, manager);
        // A reference that isn't nil ends the wait. It is duplicated because the temporary
        // Manager_var around waitFor releases what it gets, while manager still owns its own.
        return RTCRemote::Manager::_duplicate(manager);
      } catch (const RTCRemote::ManagerStarting&) {
        reason = "the manager is still starting";
        locator.checkWait(reason);
        return RTCRemote::Manager::_nil();
      }
    }));
  } catch (const RTCRemote::ControlRefused& refusal) {
    return refused(refusal);
  }
  print(answer);
  return 0;
}

int hz(const InspectOptions& options, RTC::CorbaNode& node, RTC::ShutdownSignals& signals) {
  // Declared before the sink and the printer, which both refer to it: locals are destroyed in
  // reverse order, so the meter outlives them.
  inspect::RateMeter meter(options.window);
  reader::SampleSink sink([&meter](const RTCRemote::EncodedSample& sample) {
    // A stamp that cannot be gives no value, and that sample is left out of the rate.
    if (const std::optional<double> stamp = inspect::stampSeconds(sample)) meter.add(*stamp);
  });
  // From here a signal stops the sink, which finishes it, instead of ending the program. The
  // callback refers to sink, a local of this function; taken is declared after sink and so is
  // destroyed before it.
  signals.start([&sink] { sink.stop(); });
  const tools::SignalsTaken taken(signals);
  RTC::PortLocator locator(node.orb(), options.naming, options.target, options.timeout);
  RTC::ConsumerSlot consumers(node, sink);
  // It prints from its own thread while run() below blocks, so lines appear even before the first
  // sample arrives.
  const inspect::RatePrinter printer(meter, options.json);
  RTC::ReaderSession(locator, &consumers, kRateSubscription, options.target, sink,
                     node.callTimeoutMs())
      .run();
  // Reached when the session ends by itself, as after a signal; failures leave as exceptions and
  // get their status in main.
  return 0;
}

int run(const InspectOptions& options, RTC::ShutdownSignals& signals) {
  RTC::Properties settings;
  // As a reader's: the manager's calls arrive on connections it opened, and it closes them.
  settings.setProperty("corba.incoming_idle_timeout", "0");
  // Settings go in before the node is built, because its constructor is what receives them.
  for (const auto& [key, value] : options.tls) settings.setProperty(key, value);
  // The naming service is reached over plain TCP (README.md, Securing a system).
  if (!options.naming.empty()) settings.setProperty("corba.nameservers", options.naming);
  // The node listens on the address that faces the peer, which must be able to call back; nothing
  // follows the colon, so no port is asked for.
  RTC::CorbaNode node(settings, reader::localAddressFacing(peerOf(options)) + ":");
  // There is no default label, so that a compiler that warns about switches over enums points out
  // a command added without a case.
  switch (options.command) {
    case inspect::Command::LIST: return list(options, node.orb());
    case inspect::Command::SHOW: return show(options, node.orb());
    case inspect::Command::ACTIVATE:
    case inspect::Command::DEACTIVATE:
    case inspect::Command::RESET: return changeState(options, node.orb());
    case inspect::Command::CONNECT:
    case inspect::Command::DISCONNECT: return changeConnection(options, node.orb());
    // Handled after the switch because it needs the whole node and the signals, where the others
    // need just the ORB.
    case inspect::Command::HZ: break;
  }
  return hz(options, node, signals);
}

}  // namespace

int main(int argc, char** argv) {
  // From here SIGINT and SIGTERM end the program, at once until hz reads.
  RTC::ShutdownSignals signals;
  InspectOptions options;
  try {
    options = inspect::parseOptions(argc, argv);
    // Called only for what it may throw: a malformed target is reported with status 2 before any
    // ORB exists. Help and version need no target and skip it.
    if (!options.help && !options.version) peerOf(options);  // the target's syntax
  } catch (const std::exception& error) {
    RTC::logError(error.what());
    return 2;
  }
  if (options.help) {
    std::cout << inspect::usage();
    return 0;
  }
  if (options.version) {
    std::cout << "rtc-inspect " << TOLVANE_VERSION << "\n";
    return 0;
  }
  // Status 2 is for a wrong command line and 1 for a failure while carrying it out. The syntax
  // handler comes before the std::exception one, which would otherwise take its errors and give 1.
  try {
    return run(options, signals);
  } catch (const RTC::TargetSyntaxError& error) {
    RTC::logError(error.what());
    return 2;
  } catch (const std::exception& error) {
    RTC::logError(error.what());
  } catch (const CORBA::Exception& error) {
    // CORBA exceptions need a handler of their own, since omniORB's do not derive from
    // std::exception.
    RTC::logError(RTC::describe(error));
  }
  return 1;
}
