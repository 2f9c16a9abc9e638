#include "ReaderOptions.h"

#include <limits>
#include <sstream>
#include <stdexcept>

#include <rtc/NumberText.h>

#include "EncodedFormatter.h"
#include "common/TimeoutOption.h"
#include "corba/SubscriptionType.h"

namespace reader {

namespace {

const char* const kUsageBeforeSubscription =
    "  TARGET               the port: corbaloc::HOST:PORT/<instance>.<port>,\n"
    "                       corbaname::HOST:PORT#<name>:<port>, IOR:<hex>:<port>, or with\n"
    "                       --naming <name>:<port> or <instance>.<port> (see README.md)\n"
    "  --naming HOST:PORT   find TARGET through the naming service at HOST:PORT\n"
    "  --timeout SECONDS    wait at most SECONDS for TARGET, then exit 1\n";

const char* const kUsageAfterSubscription =
    "  -n COUNT             exit after COUNT samples\n"
    "  --format text        (default) seconds.nanoseconds, a TAB, the value: strings and octets\n"
    "                       with \\\\ \\n \\r \\t and \\xHH escapes for control bytes and NUL,\n"
    "                       bytes from 0x80 unchanged; numbers in decimal, doubles in the\n"
    "                       shortest text that reads back as the same double\n"
    "  --format raw         the value's bytes (a number as its text) and a newline\n"
    "  -h                   show this help\n"
    "A TARGET that isn't there yet is waited for; a lost connection is made again. A port the\n"
    "component does not have is an error naming those it has. Skipped and missed samples are\n"
    "counted on standard error. SIGINT or SIGTERM disconnects and exits 0.\n";

// The width of the help text's lines.
constexpr std::size_t kHelpWidth = 90;

// "queue (default): every sample, …; flush: …", from the transport's table.
std::string subscriptionHelp() {
  std::string help;
  for (const RTC::SubscriptionTypeInfo& info : RTC::kSubscriptionTypes) {
    if (!help.empty()) help += "; ";
    help += info.name;
    if (&info == &RTC::kSubscriptionTypes[0]) help += " (default)";
    help += ": ";
    help += info.description;
  }
  return help;
}

// label, then text's words on lines of at most kHelpWidth, the lines after the first indented
// by label's width.
std::string wrapped(const std::string& label, const std::string& text) {
  const std::string indent(label.size(), ' ');
  std::string lines = label;
  std::size_t lineLength = label.size();
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    if (lineLength > label.size() && lineLength + 1 + word.size() > kHelpWidth) {
      lines += "\n" + indent;
      lineLength = indent.size();
    } else if (lineLength > label.size()) {
      lines += ' ';
      ++lineLength;
    }
    lines += word;
    lineLength += word.size();
  }
  return lines + "\n";
}

Format parseFormat(const std::string& text) {
  if (text == "text") return Format::TEXT;
  if (text == "raw") return Format::RAW;
  throw std::invalid_argument("--format takes text or raw, got '" + text + "'");
}

std::string parseSubscription(const std::string& text) {
  RTC::SubscriptionType type;
  if (RTC::parseSubscriptionType(text, type)) return text;
  throw std::invalid_argument("--subscription takes one of " + RTC::subscriptionTypeNames() +
                              "; got '" + text + "'");
}

}  // namespace

std::string usage() {
  return "usage: rtc-reader [--naming HOST:PORT] [--subscription " +
         RTC::subscriptionTypeNames("|") + "] [-n COUNT]\n" +
         "                  [--format text|raw] [--timeout SECONDS] TARGET\n" +
         wrapped("", "Connects to an output port and prints each sample it receives (data types: " +
                         printableTypeNames() + ").") +
         kUsageBeforeSubscription +
         wrapped("  --subscription TYPE  ", subscriptionHelp()) + kUsageAfterSubscription;
}

ReaderOptions parseOptions(int argc, char** argv) {
  ReaderOptions options;
  options.subscription = RTC::kSubscriptionTypes[0].name;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      return options;
    }
    const bool takesValue =
        arg == "--naming" || arg == "--subscription" || arg == "-n" || arg == "--format" ||
        arg == "--timeout";
    if (takesValue) {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--naming") options.naming = value;
      if (arg == "--subscription") options.subscription = parseSubscription(value);
      if (arg == "-n") {
        options.count =
            RTC::parseWholeNumber(arg, value, 1, std::numeric_limits<std::uint64_t>::max());
      }
      if (arg == "--format") options.format = parseFormat(value);
      if (arg == "--timeout") options.timeout = tools::parseTimeoutSeconds(arg, value);
    } else if (!arg.empty() && arg[0] == '-') {
      throw std::invalid_argument("unknown option '" + arg + "' (try -h)");
    } else if (options.target.empty()) {
      options.target = arg;
    } else {
      throw std::invalid_argument("more than one TARGET: '" + options.target + "' and '" + arg +
                                  "'");
    }
  }
  if (options.target.empty()) throw std::invalid_argument("no TARGET given (try -h)");
  return options;
}

}  // namespace reader
