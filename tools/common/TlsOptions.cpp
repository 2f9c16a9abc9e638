/*
 * Keeps one table that pairs each TLS command-line option with the setting it stands for.
 * withTlsOptions copies the definitions into a tool's own option list before parsing; afterwards
 * takeTlsOption turns a parsed option that matches the table into a setting and value pair.
 */
#include "common/TlsOptions.h"

#include <algorithm>
#include <cstring>

namespace tools {
namespace {

struct TlsOption {
  OptionDefinition definition;
  const char* setting;
};

const std::vector<TlsOption>& tlsOptions() {
  // Built at the first call and kept, so a new entry here reaches the help, the parsing and
  // takeTlsOption together.
  static const std::vector<TlsOption> options = {
      {{"tls-ca", 0, "FILE",
        "corba.tls.ca_file: the authority (PEM) that the manager's certificate must be signed "
        "by; with --tls-certificate and --tls-key, addresses that are not loopback are reached "
        "over TLS only (see README.md, Securing a system)"},
       "corba.tls.ca_file"},
      {{"tls-certificate", 0, "FILE", "corba.tls.certificate: this tool's certificate (PEM)"},
       "corba.tls.certificate"},
      {{"tls-key", 0, "FILE", "corba.tls.key: the certificate's private key (PEM)"},
       "corba.tls.key"},
      {{"tls-passphrase-file", 0, "FILE",
        "corba.tls.key_passphrase_file: the key's passphrase is FILE's first line (default: "
        "the environment variable RTC_TLS_KEY_PASSPHRASE, when set)"},
       "corba.tls.key_passphrase_file"},
  };
  return options;
}

}  // namespace

const std::vector<OptionDefinition>& tlsOptionDefinitions() {
  static const std::vector<OptionDefinition> definitions = [] {
    std::vector<OptionDefinition> result;
    for (const TlsOption& option : tlsOptions()) result.push_back(option.definition);
    return result;
  }();
  return definitions;
}

std::vector<OptionDefinition> withTlsOptions(std::vector<OptionDefinition> definitions) {
  const auto help = std::find_if(definitions.begin(), definitions.end(),
                                 [](const OptionDefinition& d) { return !std::strcmp(d.longName, "help"); });
  // Without a help option, help is end() and the TLS options go last. Both source iterators must
  // come from one vector, which the static definitions give.
  definitions.insert(help, tlsOptionDefinitions().begin(), tlsOptionDefinitions().end());
  return definitions;
}

bool takeTlsOption(const GivenOption& option, TlsSettings& settings) {
  for (const TlsOption& tls : tlsOptions()) {
    // Compared by name, since option points to a copy of the definition in the tool's own table.
    if (!option.is(tls.definition.longName)) continue;
    // An option given twice adds two pairs, in the order given.
    settings.emplace_back(tls.setting, option.value);
    return true;
  }
  return false;
}

}  // namespace tools
