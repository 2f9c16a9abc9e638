/*
 * Turns the command line into an InspectOptions and writes the help text. parseOptions has the
 * shared option table split argv into options and operands, copies the option values first, then
 * lets takeOperands read the command word and what follows it. That order matters, since whether
 * list needs a target depends on --naming. usage builds its option lines from the same table, so
 * parsing and help agree. Wrong input leaves as std::invalid_argument, of which the table's
 * UsageError is a kind.
 */
#include "inspect/InspectOptions.h"

#include <stdexcept>
#include <vector>

#include <rtc/NumberText.h>

#include "common/OptionTable.h"
#include "common/TimeoutOption.h"

namespace inspect {
namespace {

// The help's option lines: the meaning from this column on, wrapped at this width.
constexpr std::size_t kHelpColumn = 23;
// Counted with the indent, so a continuation line has 90 - 23 = 67 characters for its words. The
// label for --naming=HOST:PORT is 24 long with its indent of 6, past the column, so its meaning
// follows after one blank.
constexpr std::size_t kHelpWidth = 90;

// The most samples a window may hold: plenty for any rate a port has.
constexpr std::uint64_t kMaximumWindow = 1000000;

// Shown in both errors about the command word; keep it in step with parseCommand.
const char* const kCommands = "list, show, hz, activate, deactivate, reset, connect or disconnect";

// Matches the whole word, case included: the prefixes that long options allow do not work here, so
// "act" is an unknown command.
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
  // The counts include the command word: connect without a subscription is connect, HOST:PORT,
  // NAME, OUTPUT and INPUT, so 5.
  const std::size_t least = connecting ? 5 : 3;
  const std::size_t most = connecting ? 6 : 3;
  if (operands.size() < least || operands.size() > most) {
    throw std::invalid_argument(connecting
                                    ? "connect takes HOST:PORT NAME OUTPUT INPUT [SUBSCRIPTION]"
                                    : "disconnect takes HOST:PORT NAME");
  }
  options.target = operands[1];
  // begin() + 2 is valid because the check above leaves at least 3 operands. connect gets 3 or 4
  // arguments here, the fourth being the subscription type; disconnect gets 1.
  options.arguments.assign(operands.begin() + 2, operands.end());
}

void takeOperands(InspectOptions& options, const std::vector<std::string>& operands) {
  if (operands.empty()) {
    throw std::invalid_argument(std::string("no command given: ") + kCommands + " (try --help)");
  }
  options.command = parseCommand(operands[0]);
  // These two have their own operand counts, so they must leave before the one-TARGET checks
  // below.
  if (options.command == Command::CONNECT || options.command == Command::DISCONNECT) {
    takeConnectionOperands(options, operands);
    return;
  }
  // An empty --naming value counts as none given, so list then still needs a target.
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

const tools::OptionTable& inspectOptionTable() {
  // Static because each GivenOption points into the table's definitions, which must outlive the
  // parsed arguments. withTlsOptions puts the TLS options before help, so they are listed between
  // --timeout and --help.
  static const tools::OptionTable table(tools::withTlsOptions({
      {"naming", 0, "HOST:PORT", "the naming service that names are looked up in"},
      {"json", 0, nullptr, "list, show: one JSON object; hz: one JSON object per line"},
      {"window", 0, "N", "hz: the figures are of the last N samples (default 100)"},
      {"timeout", 0, "SECONDS",
       "wait at most SECONDS for a manager or name that is not there yet, then exit 1 "
       "(default: wait until it is)"},
      {"help", 'h', nullptr, "show this help and exit"},
      {"version", 0, nullptr, "show the name and version and exit"},
  }));
  return table;
}

std::string usage() {
  // The TARGET lines further down are aligned by hand to column 23; a change of kHelpColumn must
  // be made there too.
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
         + inspectOptionTable().help(kHelpColumn, kHelpWidth) +
         "hz connects as a reader of subscription type queue, so that it has every sample, and\n"
         "measures the intervals between the samples' own time stamps: the rate at which the\n"
         "port publishes, whatever the batching of delivery. It prints its figures once a\n"
         "second (stamps not increasing, when the window's are equal or go back) until SIGINT\n"
         "or SIGTERM, then exits 0.\n"
         "activate, deactivate and reset print the component's new state, once the component's\n"
         "cycle under way has ended (at most --timeout, when given); they and connect and\n"
         "disconnect need the manager's corba.control (off by default), and are refused with\n"
         "the reason, status 1, otherwise. connect prints \"connected NAME\" once the\n"
         "connection is made (what the output writes from then on arrives), \"connecting NAME:\n"
         "WHY\" while its output is not there yet (the manager connects it when it is), or the\n"
         "manager's line, status 1, when it is refused. A manager still starting is asked again\n"
         "until --timeout.\n"
         "Exit status: 0 on success, 1 when what is named is not there (a component or port\n"
         "the manager does not have, or --timeout ran out), 2 for usage errors.\n";
}

InspectOptions parseOptions(int argc, char** argv) {
  const tools::GivenArguments given = inspectOptionTable().parse(argc, argv);
  InspectOptions options;
  // Options are taken in the order given, so a repeated --naming, --window or --timeout keeps its
  // last value, while repeated TLS options add up in tls.
  for (const tools::GivenOption& option : given.options) {
    if (option.is("help")) options.help = true;
    if (option.is("version")) options.version = true;
    if (option.is("naming")) options.naming = option.value;
    if (option.is("json")) options.json = true;
    if (option.is("window")) {
      // The least is 2 because RateMeter gives no figures for fewer than two stamps.
      options.window = RTC::parseWholeNumber("--window", option.value, 2, kMaximumWindow);
    }
    if (option.is("timeout")) options.timeout = tools::parseTimeoutSeconds("--timeout", option.value);
    tools::takeTlsOption(option, options.tls);
  }
  // Help and version need no command, so the operands go unchecked. Option values have been
  // checked by then: --timeout 0 --help still throws.
  if (options.help || options.version) return options;
  takeOperands(options, given.operands);
  return options;
}

}  // namespace inspect
