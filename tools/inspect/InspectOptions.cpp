#include "inspect/InspectOptions.h"

#include <getopt.h>

#include <stdexcept>
#include <vector>

#include <rtc/NumberText.h>

#include "common/TimeoutOption.h"

namespace inspect {
namespace {

enum LongOnly { NAMING = 256, JSON, WINDOW, TIMEOUT, VERSION };

const option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"naming", required_argument, nullptr, NAMING},
    {"json", no_argument, nullptr, JSON},
    {"window", required_argument, nullptr, WINDOW},
    {"timeout", required_argument, nullptr, TIMEOUT},
    {"version", no_argument, nullptr, VERSION},
    {nullptr, 0, nullptr, 0}};

// The most samples a window may hold: plenty for any rate a port has.
constexpr std::uint64_t kMaximumWindow = 1000000;

const char* const kCommands = "list, show, hz, activate, deactivate, reset, connect or disconnect";

Command parseCommand(const std::string& word) {
  if (word == "list") return Command::LIST;
  if (word == "show") return Command::SHOW;
  if (word == "hz") return Command::HZ;
  if (word == "activate") return Command::ACTIVATE;
  if (word == "deactivate") return Command::DEACTIVATE;
  if (word == "reset") return Command::RESET;
  if (word == "connect") return Command::CONNECT;
  if (word == "disconnect") return Command::DISCONNECT;
  throw std::invalid_argument("unknown command '" + word + "': " + kCommands + " (try --help)");
}

// connect HOST:PORT NAME OUTPUT INPUT [SUBSCRIPTION], disconnect HOST:PORT NAME.
void takeConnectionOperands(InspectOptions& options, const std::vector<std::string>& operands) {
  const bool connecting = options.command == Command::CONNECT;
  const std::size_t least = connecting ? 5 : 3;
  const std::size_t most = connecting ? 6 : 3;
  if (operands.size() < least || operands.size() > most) {
    throw std::invalid_argument(connecting
                                    ? "connect takes HOST:PORT NAME OUTPUT INPUT [SUBSCRIPTION]"
                                    : "disconnect takes HOST:PORT NAME");
  }
  options.target = operands[1];
  options.arguments.assign(operands.begin() + 2, operands.end());
}

// The option that getopt_long found wrong, as the user wrote it.
std::string offending(char** argv) {
  const std::string word = argv[optind - 1];
  if (optopt != 0 && word.compare(0, 2, "--") != 0) return std::string("-") + char(optopt);
  return word.substr(0, word.find('='));
}

void takeOperands(InspectOptions& options, const std::vector<std::string>& operands) {
  if (operands.empty()) {
    throw std::invalid_argument(std::string("no command given: ") + kCommands + " (try --help)");
  }
  options.command = parseCommand(operands[0]);
  if (options.command == Command::CONNECT || options.command == Command::DISCONNECT) {
    takeConnectionOperands(options, operands);
    return;
  }
  const bool targetOptional = options.command == Command::LIST && !options.naming.empty();
  if (operands.size() > 2) {
    throw std::invalid_argument("more than one TARGET: '" + operands[1] + "' and '" +
                                operands[2] + "'");
  }
  if (operands.size() == 2) {
    if (targetOptional) {
      throw std::invalid_argument("list takes a manager's HOST:PORT or --naming HOST:PORT, not "
                                  "both");
    }
    options.target = operands[1];
  } else if (!targetOptional) {
    throw std::invalid_argument(operands[0] + ": no TARGET given (try --help)");
  }
}

}  // namespace

std::string usage() {
  return "usage: rtc-inspect [OPTIONS] list HOST:PORT    the components of the manager at HOST:PORT\n"
         "       rtc-inspect [OPTIONS] --naming HOST:PORT list\n"
         "                                               every component bound in a naming service\n"
         "       rtc-inspect [OPTIONS] show TARGET       a component's profile and ports\n"
         "       rtc-inspect [OPTIONS] hz TARGET         the rate of an output port's samples\n"
         "       rtc-inspect [OPTIONS] activate|deactivate|reset TARGET\n"
         "                                               change a component's life cycle\n"
         "       rtc-inspect [OPTIONS] connect HOST:PORT NAME OUTPUT INPUT [SUBSCRIPTION]\n"
         "       rtc-inspect [OPTIONS] disconnect HOST:PORT NAME\n"
         "                                               connect or disconnect ports of the\n"
         "                                               manager at HOST:PORT, as its\n"
         "                                               connections.NAME.* settings would\n"
         "Shows what runs: components with their state and ports (direction, data type,\n"
         "subscription types, connections, samples dropped by full buffers), and how often a\n"
         "port publishes.\n"
         "  TARGET               a component: corbaloc::HOST:PORT/<instance>,\n"
         "                       corbaname::HOST:PORT#<name>, IOR:<hex>, or with --naming <name>\n"
         "                       or <instance>; a port: any of them followed by :<port>\n"
         "                       (corbaloc::HOST:PORT/<instance>.<port> and <instance>.<port> too)\n"
         "  --naming HOST:PORT   the naming service that names are looked up in\n"
         "  --json               list, show: one JSON object; hz: one JSON object per line\n"
         "  --window N           hz: the figures are of the last N samples (default 100)\n"
         "  --timeout SECONDS    wait at most SECONDS for a manager or name that is not there\n"
         "                       yet, then exit 1 (default: wait until it is)\n"
         "  -h, --help           show this help\n"
         "  --version            show the version\n"
         "hz connects as a reader of subscription type queue, so that it has every sample, and\n"
         "measures the intervals between the samples' own time stamps: the rate at which the\n"
         "port publishes, whatever the batching of delivery. It prints its figures once a\n"
         "second until SIGINT or SIGTERM, then exits 0.\n"
         "activate, deactivate and reset print the component's new state; they and connect and\n"
         "disconnect need the manager's corba.control (off by default), and are refused with\n"
         "the reason, status 1, otherwise.\n"
         "Exit status: 0 on success, 1 when what is named is not there (a component or port\n"
         "the manager does not have, or --timeout ran out), 2 for usage errors.\n";
}

InspectOptions parseOptions(int argc, char** argv) {
  InspectOptions options;
  std::vector<std::string> operands;
  optind = 0;  // a fresh scan, also when called again
  opterr = 0;  // the errors are said here, in this program's words
  for (;;) {
    const int found = getopt_long(argc, argv, "-:h", kOptions, nullptr);
    if (found == -1) break;
    switch (found) {
      case 1: operands.push_back(optarg); break;
      case 'h': options.help = true; return options;
      case VERSION: options.version = true; return options;
      case NAMING: options.naming = optarg; break;
      case JSON: options.json = true; break;
      case WINDOW:
        options.window = RTC::parseWholeNumber("--window", optarg, 2, kMaximumWindow);
        break;
      case TIMEOUT: options.timeout = tools::parseTimeoutSeconds("--timeout", optarg); break;
      case ':': throw std::invalid_argument("option " + offending(argv) + " needs a value");
      default:
        throw std::invalid_argument("unknown option '" + offending(argv) + "' (try --help)");
    }
  }
  takeOperands(options, operands);
  return options;
}

}  // namespace inspect
