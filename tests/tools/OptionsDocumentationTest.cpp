// The programs' tables of options are the one description of them: README.md has a row for
// every option of every program, with its spellings and its help text.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ManagerOptionTable.h"
#include "inspect/InspectOptions.h"
#include "reader/ReaderOptions.h"

namespace {

std::string readmeText() {
  std::ifstream readme(SOURCE_TOP "/README.md");
  std::ostringstream text;
  text << readme.rdbuf();
  return text.str();
}

// text as a Markdown table cell shows it.
std::string markdownCell(const std::string& text) {
  std::string cell;
  for (char c : text) {
    if (c == '\\' || c == '|') cell += '\\';
    cell += c;
  }
  return cell;
}

// "| rtc-manager | `-f, --file=FILE` | read configuration ... |"
TEST(OptionsDocumentation, ReadmeHasARowForEveryOptionOfEveryProgram) {
  const std::string readme = readmeText();
  ASSERT_FALSE(readme.empty()) << "cannot read README.md of the source tree";
  const struct {
    const char* program;
    const tools::OptionTable& table;
  } programs[] = {{"rtc-manager", managerOptionTable()},
                  {"rtc-reader", reader::readerOptionTable()},
                  {"rtc-inspect", inspect::inspectOptionTable()}};

  for (const auto& program : programs) {
    for (const tools::OptionDefinition& definition : program.table.definitions()) {
      const std::string row = std::string("\n| ") + program.program + " | `" +
                              tools::OptionTable::synopsis(definition) + "` | " +
                              markdownCell(definition.help) + " |\n";
      EXPECT_NE(readme.find(row), std::string::npos) << "no row" << row;
    }
  }
}

}  // namespace
