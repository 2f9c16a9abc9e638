#ifndef RTC_TOOLS_TLS_OPTIONS_H
#define RTC_TOOLS_TLS_OPTIONS_H

#include <string>
#include <utility>
#include <vector>

#include "common/OptionTable.h"

namespace tools {

// The corba.tls.* settings a tool is given on its command line, as KEY and VALUE.
using TlsSettings = std::vector<std::pair<std::string, std::string>>;

// --tls-ca, --tls-certificate, --tls-key and --tls-passphrase-file, for the tools that reach
// managers: each stands for the corba.tls.* setting of the same meaning.
const std::vector<OptionDefinition>& tlsOptionDefinitions();

// definitions with the TLS options put before --help.
std::vector<OptionDefinition> withTlsOptions(std::vector<OptionDefinition> definitions);

// Adds option to settings when it is a TLS option; false when it is not one.
bool takeTlsOption(const GivenOption& option, TlsSettings& settings);

}  // namespace tools

#endif
