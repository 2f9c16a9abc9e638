#include "OptionTable.h"

#include <getopt.h>

#include <cstring>

#include "WrappedText.h"

namespace tools {
namespace {

// getopt_long's value for an option with no short letter: past every char.
constexpr int kFirstLongOnlyValue = 256;

std::string nameBeforeValue(const std::string& argument) {
  return argument.substr(0, argument.find('='));
}

}  // namespace

bool GivenOption::is(const char* longName) const {
  return std::strcmp(definition->longName, longName) == 0;
}

UsageError unknownOption(const std::string& spelling) {
  return UsageError("unknown option '" + spelling + "' (try --help)");
}

OptionTable::OptionTable(std::vector<OptionDefinition> definitions) : m_definitions(std::move(definitions)) {}

// getopt_long refuses a prefix of more than one long name as it refuses an unknown name.
UsageError OptionTable::unrecognised(const std::string& spelling) const {
  const std::string prefix = spelling.substr(2);
  std::vector<std::string> candidates;
  for (const OptionDefinition& definition : m_definitions) {
    if (std::string(definition.longName).rfind(prefix, 0) == 0) candidates.push_back(definition.longName);
  }
  if (prefix.empty() || candidates.size() < 2) return unknownOption(spelling);
  std::string names;
  for (const std::string& name : candidates) {
    names += (names.empty() ? "--" : (&name == &candidates.back() ? " or --" : ", --")) + name;
  }
  return UsageError("option '" + spelling + "' is ambiguous: " + names + " (try --help)");
}

const OptionDefinition* OptionTable::findValue(int value) const {
  for (std::size_t i = 0; i < m_definitions.size(); ++i) {
    const OptionDefinition& definition = m_definitions[i];
    if (definition.shortLetter != 0 ? value == definition.shortLetter
                              : value == kFirstLongOnlyValue + static_cast<int>(i)) {
      return &definition;
    }
  }
  return nullptr;
}

// getopt_long keeps its state in globals: one parse at a time, which is what a program's
// main does. Its own messages are off (opterr), so that every program words them alike.
GivenArguments OptionTable::parse(int argc, char** argv) const {
  // ':' first: a missing value is told apart from an unknown option.
  std::string shortOptions = ":";
  std::vector<option> longOptions;
  for (std::size_t i = 0; i < m_definitions.size(); ++i) {
    const OptionDefinition& definition = m_definitions[i];
    const int value = definition.shortLetter != 0 ? definition.shortLetter
                                            : kFirstLongOnlyValue + static_cast<int>(i);
    if (definition.shortLetter != 0) {
      shortOptions += definition.shortLetter;
      if (definition.takesValue()) shortOptions += ':';
    }
    longOptions.push_back(
        {definition.longName, definition.takesValue() ? required_argument : no_argument, nullptr, value});
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  GivenArguments given;
  opterr = 0;
  optind = 0;  // glibc: start afresh
  for (;;) {
    int longIndex = -1;
    const int found = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), &longIndex);
    if (found == -1) break;
    // getopt_long sets longIndex for a long option it takes; one it refuses is the last
    // argument it read.
    const bool refused = found == '?' || found == ':';
    const std::string argument = refused ? argv[optind - 1] : "";
    const bool typedLong = refused ? argument.rfind("--", 0) == 0 : longIndex >= 0;
    if (found == '?') {
      if (!typedLong) throw unknownOption(std::string("-") + static_cast<char>(optopt));
      const OptionDefinition* known = findValue(optopt);
      if (known != nullptr) {
        throw UsageError("option --" + std::string(known->longName) + " takes no value");
      }
      throw unrecognised(nameBeforeValue(argument));
    }
    const OptionDefinition* definition = findValue(found == ':' ? optopt : found);
    const std::string spelling = typedLong || definition->shortLetter == 0
                                     ? "--" + std::string(definition->longName)
                                     : std::string("-") + definition->shortLetter;
    if (found == ':') throw UsageError("option " + spelling + " needs a value");
    given.options.push_back({definition, spelling, optarg != nullptr ? optarg : ""});
  }
  for (int i = optind; i < argc; ++i) given.operands.push_back(argv[i]);
  return given;
}

std::string OptionTable::synopsis(const OptionDefinition& definition) {
  std::string text;
  if (definition.shortLetter != 0) text = std::string("-") + definition.shortLetter + ", ";
  text += "--" + std::string(definition.longName);
  if (definition.takesValue()) text += "=" + std::string(definition.valueName);
  return text;
}

std::string OptionTable::help(std::size_t column, std::size_t width) const {
  std::string lines;
  for (const OptionDefinition& definition : m_definitions) {
    // Long names line up whether or not a short letter comes first.
    const std::string indent = definition.shortLetter != 0 ? "  " : "      ";
    lines += wrapped(indent + synopsis(definition), definition.help, column, width);
  }
  return lines;
}

}  // namespace tools
