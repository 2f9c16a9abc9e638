#ifndef RTC_TOOLS_OPTION_TABLE_H
#define RTC_TOOLS_OPTION_TABLE_H

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace tools {

// One option of a program: --longName, -shortLetter (0: none), the name of its value
// (nullptr: it takes none) and its help text.
struct OptionDefinition {
  const char* longName;
  char shortLetter;
  const char* valueName;
  const char* help;

  bool takesValue() const { return valueName != nullptr; }
};

// A command line that breaks the table's rules; what() is the message to print after the
// program's name, and the program exits with status 2.
struct UsageError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// An option as given: which one, the spelling the user typed ("-f" or "--file"), its value.
struct GivenOption {
  const OptionDefinition* definition;
  std::string spelling;
  std::string value;

  bool is(const char* longName) const;
};

struct GivenArguments {
  std::vector<GivenOption> options;  // in the order given
  std::vector<std::string> operands;
};

// A program's options, from which its command line is parsed (getopt_long: --key=value and
// --key value, -fVALUE and -f VALUE, grouped short flags, unambiguous prefixes of long names,
// "--" ends the options, operands may come before options) and its help's option lines come.
// Every program words its usage errors the same way through this class.
class OptionTable {
 public:
  explicit OptionTable(std::vector<OptionDefinition> definitions);

  // Throws UsageError. argv may be reordered, as getopt_long does.
  GivenArguments parse(int argc, char** argv) const;

  // "  -f, --file=FILE   help", one or more lines per option, the help from column on,
  // wrapped at width.
  std::string help(std::size_t column, std::size_t width) const;
  // How the help and the README name an option: "-f, --file=FILE", "--naming=HOST:PORT".
  static std::string synopsis(const OptionDefinition& definition);

  const std::vector<OptionDefinition>& definitions() const { return m_definitions; }

 private:
  const OptionDefinition* findValue(int value) const;
  UsageError unrecognised(const std::string& spelling) const;

  std::vector<OptionDefinition> m_definitions;
};

// "unknown option '--x' (try --help)", the wording of every program.
UsageError unknownOption(const std::string& spelling);

}  // namespace tools

#endif
