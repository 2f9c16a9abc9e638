/*
 * Turns component reports into what is printed, as text or as JSON. The text forms share the line
 * builders for components and ports, and listJson builds on componentJson. A report whose
 * unreachable text is set shrinks to its location and that reason, except in showText, which
 * expects a report that was read. Text pieces end in their own newline and are simply appended to
 * each other, while JSON objects carry none, so that they can be joined with commas.
 */
#include "inspect/ReportFormat.h"

#include <rtc/EscapedText.h>

#include "inspect/Json.h"

namespace inspect {
namespace {

using RTC::escapedText;

// The separator goes in only once text holds something: {"a", "b"} with "," gives "a,b". No words
// give an empty string, which the JSON callers turn into [] or {}.
std::string joined(const std::vector<std::string>& words, const std::string& separator) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : separator) + word;
  return text;
}

// Every text the component sent is escaped, as payloads are: a peer's names reach the terminal
// as text. JSON has its own escapes.
std::vector<std::string> escapedTexts(const std::vector<std::string>& texts) {
  std::vector<std::string> escaped;
  for (const std::string& text : texts) escaped.push_back(escapedText(text));
  return escaped;
}

// "  OutString  out  TimedString  subscriptions queue,flush,new,pull  connections 1  dropped 0",
// "  InString  in  TimedString  connections 0  waiting 1  dropped 0"
std::string portLine(const PortReport& port) {
  std::string line = "  " + escapedText(port.name) + "  " + escapedText(port.direction) + "  " +
                     escapedText(port.dataType);
  // Subscriptions belong to output ports and the waiting count to input ports, so a direction that
  // is neither "out" nor "in" gets only the connections and dropped figures.
  if (port.direction == "out") {
    line += port.served ? "  subscriptions " + joined(escapedTexts(port.subscriptionTypes), ",")
                        : std::string("  not served (its data type is not carried)");
  }
  line += "  connections " + std::to_string(port.connections);
  if (port.direction == "in") line += "  waiting " + std::to_string(port.waiting);
  line += "  dropped " + std::to_string(port.dropped);
  return line + "\n";
}

// "Tolvane0  ACTIVE  corbaloc::127.0.0.1:2810/Tolvane0"
std::string componentLine(const ComponentReport& component) {
  return escapedText(component.name) + "  " + component.state + "  " +
         escapedText(component.location) + "\n";
}

std::string componentLines(const ComponentReport& component) {
  // An unreachable component gets this one line; its name, state and ports are not looked at.
  if (!component.unreachable.empty()) {
    return escapedText(component.location) + "  unreachable: " +
           escapedText(component.unreachable) + "\n";
  }
  std::string text = componentLine(component);
  for (const PortReport& port : component.ports) text += portLine(port);
  return text;
}

std::string portJson(const PortReport& port) {
  std::vector<std::string> types;
  // Each type is quoted before joining, because joined adds nothing but the commas.
  for (const std::string& type : port.subscriptionTypes) types.push_back(jsonString(type));
  // Both directions carry "served" and "subscription_types"; only "waiting" depends on the
  // direction, and its key is left out rather than set to 0 for an output port.
  return "{\"name\":" + jsonString(port.name) + ",\"direction\":" + jsonString(port.direction) +
         ",\"data_type\":" + jsonString(port.dataType) +
         ",\"served\":" + (port.served ? "true" : "false") + ",\"subscription_types\":[" +
         joined(types, ",") + "],\"connections\":" + std::to_string(port.connections) +
         (port.direction == "in" ? ",\"waiting\":" + std::to_string(port.waiting) : "") +
         ",\"dropped\":" + std::to_string(port.dropped) + "}";
}

}  // namespace

std::string listText(const std::vector<ComponentReport>& components) {
  std::string text;
  for (const ComponentReport& component : components) text += componentLines(component);
  return text;
}

std::string listJson(const std::vector<ComponentReport>& components) {
  std::vector<std::string> objects;
  for (const ComponentReport& component : components) objects.push_back(componentJson(component));
  return "{\"components\":[" + joined(objects, ",") + "]}\n";
}

std::string showText(const ComponentReport& component) {
  // The "profile:" and "ports:" headings are printed even when nothing follows them.
  std::string text = componentLine(component) + "profile:\n";
  for (const auto& entry : component.profile) {
    text += "  " + escapedText(entry.first) + ": " + escapedText(entry.second) + "\n";
  }
  text += "ports:\n";
  for (const PortReport& port : component.ports) text += portLine(port);
  return text + "ior: " + component.ior + "\n";
}

std::string componentJson(const ComponentReport& component) {
  if (!component.unreachable.empty()) {
    return "{\"location\":" + jsonString(component.location) +
           ",\"unreachable\":" + jsonString(component.unreachable) + "}";
  }
  std::string json = "{\"name\":" + jsonString(component.name) +
                     ",\"location\":" + jsonString(component.location) +
                     ",\"state\":" + jsonString(component.state);
  // An empty profile leaves its key out, as an empty ior does below, so a consumer of the JSON
  // must treat both as optional. "ports" is there for each component that was read, as [] when it
  // has none.
  if (!component.profile.empty()) {
    std::vector<std::string> entries;
    for (const auto& entry : component.profile) {
      entries.push_back(jsonString(entry.first) + ":" + jsonString(entry.second));
    }
    json += ",\"profile\":{" + joined(entries, ",") + "}";
  }
  std::vector<std::string> ports;
  for (const PortReport& port : component.ports) ports.push_back(portJson(port));
  json += ",\"ports\":[" + joined(ports, ",") + "]";
  if (!component.ior.empty()) json += ",\"ior\":" + jsonString(component.ior);
  // No newline here: listJson puts this object inside an array, and a caller that prints it alone
  // adds its own.
  return json + "}";
}

}  // namespace inspect
