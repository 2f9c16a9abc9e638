/*
 * Reads the connections.NAME keys of a configuration into declarations, and later resolves the
 * INSTANCE.PORT ends of each against the components handed in. Reading checks only that both ends
 * are given, so it needs no component to exist; instance names, port names, directions, data types
 * and the subscription are checked on resolving. Each refusal is built by failure(), so that it
 * names the connection and both ends.
 */
#include "ConnectionDeclaration.h"

#include <algorithm>
#include <cstring>

#include "rtc/DataInPort.h"
#include "rtc/DataOutPort.h"
#include "rtc/Properties.h"
#include "rtc/RTObject.h"

namespace RTC {

namespace {

const std::string kPrefix = "connections.";
const char* const kInProcessSubscription = "queue";

// The names of the connection nodes, in the order first set.
std::vector<std::string> declaredNames(const Properties& config) {
  std::vector<std::string> names;
  for (const std::string& key : config.propertyNames()) {
    if (key.compare(0, kPrefix.size(), kPrefix) != 0) continue;
    // "connections.a.output" has its next dot at 13, so one character from 12 on is taken: "a".
    // Without a second dot the count stays huge and substr takes the rest, so "connections.a" also
    // declares "a".
    std::string name = key.substr(kPrefix.size(), key.find('.', kPrefix.size()) - kPrefix.size());
    // The keys of one connection share its name, which is kept once, at its first place.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

const char* kindOf(const PortBase& port) {
  if (dynamic_cast<const DataOutPort*>(&port) != nullptr) return "an output port";
  if (dynamic_cast<const DataInPort*>(&port) != nullptr) return "an input port";
  return "a port of another kind";
}

std::string instanceOf(const std::string& end) { return end.substr(0, end.find('.')); }
// Splits at the first dot, as instanceOf does: "arm.cmd.x" is port "cmd.x" of "arm". Without a dot
// npos + 1 wraps to 0 and the whole text comes back.
std::string portNameOf(const std::string& end) { return end.substr(end.find('.') + 1); }

}  // namespace

std::vector<ConnectionDeclaration> ConnectionDeclaration::readAll(const Properties& config) {
  std::vector<ConnectionDeclaration> declarations;
  for (const std::string& name : declaredNames(config)) {
    const std::string node = kPrefix + name + ".";
    ConnectionDeclaration declaration(name, config.getProperty(node + "output"),
                                      config.getProperty(node + "input"),
                                      config.getProperty(node + "subscription"));
    // Throws out of readAll, so one incomplete connection means that no declarations are returned.
    declaration.checkEnds();
    declarations.push_back(std::move(declaration));
  }
  return declarations;
}

ConnectionDeclaration::ConnectionDeclaration(std::string name, std::string output,
                                             std::string input, std::string subscription)
    : m_name(std::move(name)),
      m_output(std::move(output)),
      m_input(std::move(input)),
      m_subscription(subscription.empty() ? kInProcessSubscription : std::move(subscription)) {}

void ConnectionDeclaration::checkEnds() const {
  if (!m_output.empty() && !m_input.empty()) return;
  // When both ends are missing, only the output is reported.
  const std::string missing = m_output.empty() ? "output" : "input";
  throw failure(kPrefix + m_name + "." + missing + " is not set: give INSTANCE.PORT of an " +
                missing + " port");
}

// Returns the exception for the caller to throw, so the compiler sees that a function returning a
// reference ends there.
std::invalid_argument ConnectionDeclaration::failure(const std::string& reason) const {
  const auto shown = [](const std::string& end) { return end.empty() ? "(none)" : end; };
  return std::invalid_argument("connection '" + m_name + "' (output " + shown(m_output) +
                               ", input " + shown(m_input) + "): " + reason);
}

RTObject_impl& ConnectionDeclaration::componentOf(
    const std::string& end, const std::vector<RTObject_impl*>& components) const {
  if (end.find('.') == std::string::npos) throw failure("'" + end + "' is not INSTANCE.PORT");
  const std::string instance = instanceOf(end);
  // Collected only for the message of a failed search.
  std::vector<std::string> names;
  for (RTObject_impl* component : components) {
    if (component->getInstanceName() == instance) return *component;
    names.push_back(component->getInstanceName());
  }
  throw failure("no component '" + instance + "'; " +
                (names.empty() ? "there are none" : "the components are: " + joined(names)));
}

template <class Port>
Port& ConnectionDeclaration::portOf(const std::string& end,
                                    const std::vector<RTObject_impl*>& components,
                                    const char* direction) const {
  // Must come before portNameOf: it refuses an end without a dot.
  RTObject_impl& component = componentOf(end, components);
  PortBase* port = component.findPort(portNameOf(end));
  if (port == nullptr) {
    std::vector<std::string> names;
    for (const PortBase* existing : component.getPorts()) names.push_back(existing->getName());
    throw failure(component.getInstanceName() + " has no port '" + portNameOf(end) + "'; " +
                  (names.empty() ? "it has none" : "its ports are: " + joined(names)));
  }
  // A null result here means a port of the wrong direction, since a missing one was refused above.
  auto* typed = dynamic_cast<Port*>(port);
  if (typed == nullptr) {
    throw failure(end + " is " + kindOf(*port) + " of " + port->getDataTypeName() + ", not " +
                  direction + " port");
  }
  return *typed;
}

ConnectionDeclaration::Ends ConnectionDeclaration::resolve(
    const std::vector<RTObject_impl*>& components) const {
  if (m_subscription != kInProcessSubscription) {
    throw failure("subscription type '" + m_subscription + "' is not available in process; '" +
                  kInProcessSubscription + "' is");
  }
  DataOutPort& output = portOf<DataOutPort>(m_output, components, "an output");
  DataInPort& input = portOf<DataInPort>(m_input, components, "an input");
  // Compares the text of the names, as equal names may lie at different addresses.
  if (std::strcmp(output.getDataTypeName(), input.getDataTypeName()) != 0) {
    throw failure(std::string("the data types differ: ") + m_output + " is " +
                  output.getDataTypeName() + ", " + m_input + " is " + input.getDataTypeName());
  }
  return Ends{&componentOf(m_output, components), &output, &componentOf(m_input, components),
              &input};
}

// Looks up the input end alone, checking neither output nor subscription, so the output may be one
// that no component in the list has. owner is set only once the port is found; a throw leaves it
// as it was.
DataInPort& ConnectionDeclaration::resolveInput(const std::vector<RTObject_impl*>& components,
                                               RTObject_impl*& owner) const {
  DataInPort& input = portOf<DataInPort>(m_input, components, "an input");
  owner = &componentOf(m_input, components);
  return input;
}

}  // namespace RTC
