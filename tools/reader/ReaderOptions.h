#ifndef RTC_READER_READER_OPTIONS_H
#define RTC_READER_READER_OPTIONS_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "SampleFormatter.h"
#include "common/OptionTable.h"
#include "common/TlsOptions.h"

namespace reader {

struct ReaderOptions {
  std::string naming;        // HOST:PORT of a naming service; empty: target is a URL
  std::string subscription;  // a name of the transport's table of subscription types
  std::uint64_t count = 0;   // 0: until stopped
  Format format = Format::TEXT;
  std::string target;
  std::optional<std::chrono::milliseconds> timeout;  // how long a wait for TARGET may last
  tools::TlsSettings tls;
  bool help = false;
  bool version = false;
};

// rtc-reader's options, from which its command line is parsed and its help and the README's
// table of options come.
const tools::OptionTable& readerOptionTable();

// The text of -h; the subscription types are those of the transport's table.
std::string usage();

// Throws tools::UsageError saying which argument is wrong.
ReaderOptions parseOptions(int argc, char** argv);

}  // namespace reader

#endif
