#ifndef RTC_INSPECT_INSPECT_OPTIONS_H
#define RTC_INSPECT_INSPECT_OPTIONS_H

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/OptionTable.h"
#include "common/TlsOptions.h"

namespace inspect {

enum class Command { LIST, SHOW, HZ, ACTIVATE, DEACTIVATE, RESET, CONNECT, DISCONNECT };

struct InspectOptions {
  Command command = Command::LIST;
  std::string target;   // list, connect, disconnect: HOST:PORT of a manager, or empty with naming
  // connect: NAME OUTPUT INPUT [SUBSCRIPTION]; disconnect: NAME
  std::vector<std::string> arguments;
  std::string naming;   // HOST:PORT of a naming service
  bool json = false;
  std::size_t window = 100;  // hz: samples the figures are of
  std::optional<std::chrono::milliseconds> timeout;
  tools::TlsSettings tls;
  bool help = false;
  bool version = false;
};

// The options, from which the help's option lines and README's table come.
const tools::OptionTable& inspectOptionTable();
std::string usage();

// Throws std::invalid_argument saying which argument is wrong.
InspectOptions parseOptions(int argc, char** argv);

}  // namespace inspect

#endif
