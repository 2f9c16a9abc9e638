#ifndef RTC_INSPECT_INSPECT_OPTIONS_H
#define RTC_INSPECT_INSPECT_OPTIONS_H

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace inspect {

enum class Command { LIST, SHOW, HZ };

struct InspectOptions {
  Command command = Command::LIST;
  std::string target;   // list: HOST:PORT of a manager, or empty with naming
  std::string naming;   // HOST:PORT of a naming service
  bool json = false;
  std::size_t window = 100;  // hz: samples the figures are of
  std::optional<std::chrono::milliseconds> timeout;
  bool help = false;
  bool version = false;
};

std::string usage();

// Throws std::invalid_argument saying which argument is wrong.
InspectOptions parseOptions(int argc, char** argv);

}  // namespace inspect

#endif
