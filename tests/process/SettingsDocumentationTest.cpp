// The tables of configuration keys are the one description of them: rtc-manager -h prints
// every key with its meaning and default, and README.md has a row for every key with its
// default.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <corba/CorbaSettings.h>
#include "process/ManagerCommand.h"
#include "rtc/ManagerSettings.h"
#include "support/ChildProcess.h"

namespace {

using testsupport::ChildProcess;

constexpr std::chrono::milliseconds kBoundedWait(10000);

std::vector<RTC::Setting> everySetting() {
  std::vector<RTC::Setting> settings = RTC::managerSettings();
  settings.insert(settings.end(), RTC::corbaSettings().begin(), RTC::corbaSettings().end());
  return settings;
}

// The words of text, one space between each.
std::string collapsedBlanks(const std::string& text) {
  std::istringstream words(text);
  std::string collapsed;
  for (std::string word; words >> word;) collapsed += " " + word;
  return collapsed + " ";
}

TEST(SettingsDocumentation, HelpListsEveryKeyWithItsMeaningAndDefault) {
  ChildProcess manager(testsupport::managerCommand({"-h"}));
  const auto status = manager.waitForExit(kBoundedWait);
  ASSERT_TRUE(status.has_value()) << "still running";
  ASSERT_TRUE(status->exitedWith(0)) << *status << ", stderr: " << manager.errors();
  const std::string help = collapsedBlanks(manager.output());

  for (const RTC::Setting& setting : everySetting()) {
    SCOPED_TRACE(setting.key);
    std::string expected = std::string(" ") + setting.key + " " + setting.meaning;
    if (*setting.fallback != '\0') expected += std::string(" (default ") + setting.fallback + ")";
    EXPECT_NE(help.find(collapsedBlanks(expected)), std::string::npos) << manager.output();
  }
}

std::string readmeText() {
  std::ifstream readme(SOURCE_TOP "/README.md");
  std::ostringstream text;
  text << readme.rdbuf();
  return text.str();
}

// A row is "| `KEY` | DEFAULT | MEANING |"; DEFAULT is "`VALUE`" for a key with a default.
TEST(SettingsDocumentation, ReadmeHasARowForEveryKeyWithItsDefault) {
  const std::string readme = readmeText();
  ASSERT_FALSE(readme.empty()) << "cannot read README.md of the source tree";

  for (const RTC::Setting& setting : everySetting()) {
    SCOPED_TRACE(setting.key);
    std::string row = std::string("\n| `") + setting.key + "` | ";
    if (*setting.fallback != '\0') row += std::string("`") + setting.fallback + "` |";
    EXPECT_NE(readme.find(row), std::string::npos) << "no row starting " << row.substr(1);
  }
}

}  // namespace
