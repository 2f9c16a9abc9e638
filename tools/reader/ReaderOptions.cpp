#include "ReaderOptions.h"

#include <limits>
#include <stdexcept>

#include <rtc/NumberText.h>

namespace reader {

const char* const kUsage =
    "usage: rtc-reader [--naming HOST:PORT] [--subscription queue|flush|new|pull] [-n COUNT]\n"
    "                  [--format text|raw] TARGET\n"
    "Connects to an output port of TimedString samples and prints each sample it receives.\n"
    "  TARGET               the port's URL, corbaloc::HOST:PORT/<instance>.<port>, or with\n"
    "                       --naming its name <instance>.<port>\n"
    "  --naming HOST:PORT   find TARGET through the naming service at HOST:PORT\n"
    "  --subscription TYPE  queue (default): every sample, in order, sent in batches by a\n"
    "                       thread of the connection; flush: every sample, in order, sent\n"
    "                       while the port writes it; new: the newest sample, with a count of\n"
    "                       those skipped; pull: this reader asks for the samples it hasn't\n"
    "                       read from an 8-sample buffer\n"
    "  -n COUNT             exit after COUNT samples\n"
    "  --format text        (default) seconds.nanoseconds, a TAB, the payload with \\\\ \\n \\r\n"
    "                       \\t and \\xHH escapes for control bytes; bytes from 0x80 unchanged\n"
    "  --format raw         the payload bytes and a newline\n"
    "  -h                   show this help\n"
    "A TARGET that isn't there yet is waited for; a lost connection is made again. Skipped and\n"
    "missed samples are counted on standard error. SIGINT or SIGTERM disconnects and exits 0.\n";

namespace {

Format parseFormat(const std::string& text) {
  if (text == "text") return Format::TEXT;
  if (text == "raw") return Format::RAW;
  throw std::invalid_argument("--format takes text or raw, got '" + text + "'");
}

std::string parseSubscription(const std::string& text) {
  if (text == "queue" || text == "flush" || text == "new" || text == "pull") return text;
  throw std::invalid_argument("--subscription takes queue, flush, new or pull, got '" + text +
                              "'");
}

}  // namespace

ReaderOptions parseOptions(int argc, char** argv) {
  ReaderOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      return options;
    }
    const bool takesValue =
        arg == "--naming" || arg == "--subscription" || arg == "-n" || arg == "--format";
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
