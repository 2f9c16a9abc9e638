/*
 * Formats one log line for a served component and one for a connection event, leaving out the
 * parts that are empty.
 */
#include "ServedLog.h"

#include "ObjectAddress.h"

namespace RTC {

std::string servingLine(const std::string& instance, CORBA::Object_ptr object,
                        const std::vector<std::string>& portKeys) {
  std::string ports;
  for (const std::string& key : portKeys) {
    // Drops the instance and its dot: for "Tolvane0", substr(9) of "Tolvane0.OutString" leaves
    // "OutString". A key shorter than that makes substr throw.
    ports += (ports.empty() ? "" : ", ") + key.substr(instance.size() + 1);
  }
  return "serving " + instance + " at corbaloc::" + objectAddress(object) + "/" + instance +
         (ports.empty() ? " (no ports served)" : " (ports: " + ports + ")");
}

std::string connectionLine(const std::string& portName, std::uint64_t id, const char* type,
                           const std::string& peer, const char* what) {
  return portName + ": connection " + std::to_string(id) + " (" + type + ")" +
         (peer.empty() ? "" : " from " + peer) + " " + what;
}

}  // namespace RTC
