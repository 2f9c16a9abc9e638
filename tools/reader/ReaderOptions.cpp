/*
 * Defines rtc-reader's command line: one option table both parses the arguments and produces the
 * option part of the help. parseOptions runs the table's parser, converts each value with a small
 * function of its own and then checks the operands. Wrong values are reported as
 * tools::UsageError, naming the option as the user spelled it. Subscription names and data types
 * come from the transport's and the formatter's tables, so the help follows those.
 */
#include "ReaderOptions.h"

#include <limits>
#include <stdexcept>

#include <rtc/NumberText.h>

#include "EncodedFormatter.h"
#include "common/TimeoutOption.h"
#include "common/WrappedText.h"
#include "corba/SubscriptionType.h"

namespace reader {

namespace {

const char* const kAfterOptions =
    "A TARGET that isn't there yet is waited for; a lost connection is made again. A port the\n"
    "component does not have is an error naming those it has. Skipped and missed samples are\n"
    "counted on standard error. SIGINT or SIGTERM, or standard output closed\n"
    "(rtc-reader ... | head), disconnects and exits 0.\n";

// The width of the help text's lines, and the column its explanations start at.
constexpr std::size_t kHelpWidth = 90;
// Passed both to the TARGET paragraph and to the option table's help, so that their explanations
// line up.
constexpr std::size_t kHelpColumn = 28;

// "queue (default): every sample, …; flush: …", from the transport's table.
std::string subscriptionHelp() {
  std::string help;
  for (const RTC::SubscriptionTypeInfo& info : RTC::kSubscriptionTypes) {
    if (!help.empty()) help += "; ";
    help += info.name;
    // The default is recognised by its address, as the table's first entry; parseOptions takes its
    // default from the same place, so reordering the table changes both together.
    if (&info == &RTC::kSubscriptionTypes[0]) help += " (default)";
    help += ": ";
    help += info.description;
  }
  return help;
}

Format parseFormat(const tools::GivenOption& option) {
  if (option.value == "text") return Format::TEXT;
  if (option.value == "raw") return Format::RAW;
  throw tools::UsageError(option.spelling + " takes text or raw, got '" + option.value + "'");
}

std::string parseSubscription(const tools::GivenOption& option) {
  RTC::SubscriptionType type;
  // The parsed type is only a check: the options keep the name.
  if (RTC::parseSubscriptionType(option.value, type)) return option.value;
  throw tools::UsageError(option.spelling + " takes one of " + RTC::subscriptionTypeNames() +
                          "; got '" + option.value + "'");
}

std::uint64_t parseCount(const tools::GivenOption& option) {
  try {
    // The lower bound is 1 because a count of 0 stands for "until stopped" in ReaderOptions;
    // leaving the option out gives that, while "-n 0" is refused.
    return RTC::parseWholeNumber(option.spelling, option.value, 1,
                                 std::numeric_limits<std::uint64_t>::max());
  } catch (const std::invalid_argument& error) {
    // Turned into a UsageError so that a bad number reaches the caller as the same kind of error
    // as any other wrong argument.
    throw tools::UsageError(error.what());
  }
}

}  // namespace

const tools::OptionTable& readerOptionTable() {
  // Static, and built before the table, because the table's entry is given a pointer into this
  // string; statics are destroyed in reverse order, so the text outlasts the table.
  static const std::string subscription = subscriptionHelp();
  static const tools::OptionTable table(tools::withTlsOptions({
      {"naming", 0, "HOST:PORT", "find TARGET through the naming service at HOST:PORT"},
      {"subscription", 0, "TYPE", subscription.c_str()},
      {"count", 'n', "COUNT", "exit after COUNT samples"},
      {"timeout", 0, "SECONDS", "wait at most SECONDS for TARGET, then exit 1"},
      {"format", 0, "FORMAT",
       "text (default): seconds.nanoseconds, a TAB, the value: strings and octets with \\\\ \\n "
       "\\r \\t and \\xHH escapes for control bytes and NUL, bytes from 0x80 unchanged; numbers "
       "in decimal, doubles in the shortest text that reads back as the same double. raw: the "
       "value's bytes (a number as its text) and a newline"},
      {"help", 'h', nullptr, "show this help and exit"},
      {"version", 0, nullptr, "show the name and version and exit"},
  }));
  return table;
}

std::string usage() {
  // These synopsis lines are written by hand, unlike the option list below: a new option shows up
  // in the list by itself but has to be added here.
  return "usage: rtc-reader [--naming HOST:PORT] [--subscription " +
         RTC::subscriptionTypeNames("|") + "] [-n COUNT]\n" +
         "                  [--format text|raw] [--timeout SECONDS] [--tls-ca FILE ...] TARGET\n" +
         tools::wrapped("", "Connects to an output port and prints each sample it receives (data "
                            "types: " + printableTypeNames() + ").",
                        0, kHelpWidth) +
         tools::wrapped("  TARGET", "the port: corbaloc::HOST:PORT/<instance>.<port>, "
                                    "corbaname::HOST:PORT#<name>:<port>, IOR:<hex>:<port>, or "
                                    "with --naming <name>:<port> or <instance>.<port> (see "
                                    "README.md)",
                        kHelpColumn, kHelpWidth) +
         readerOptionTable().help(kHelpColumn, kHelpWidth) + kAfterOptions;
}

ReaderOptions parseOptions(int argc, char** argv) {
  const tools::GivenArguments given = readerOptionTable().parse(argc, argv);
  ReaderOptions options;
  options.subscription = RTC::kSubscriptionTypes[0].name;
  // Options are taken in the order given, so for a repeated one such as --format the last value
  // stands.
  for (const tools::GivenOption& option : given.options) {
    if (option.is("help")) options.help = true;
    if (option.is("version")) options.version = true;
    if (option.is("naming")) options.naming = option.value;
    if (option.is("subscription")) options.subscription = parseSubscription(option);
    if (option.is("count")) options.count = parseCount(option);
    if (option.is("format")) options.format = parseFormat(option);
    if (option.is("timeout")) options.timeout = tools::parseTimeoutSeconds("--timeout", option.value);
    tools::takeTlsOption(option, options.tls);
  }
  // Returned before the operands are checked, so --help needs no TARGET. A bad option value still
  // throws, since the loop above has already converted them all.
  if (options.help || options.version) return options;
  if (given.operands.empty()) throw tools::UsageError("no TARGET given (try --help)");
  if (given.operands.size() > 1) {
    throw tools::UsageError("more than one TARGET: '" + given.operands[0] + "' and '" +
                            given.operands[1] + "'");
  }
  options.target = given.operands.front();
  return options;
}

}  // namespace reader
