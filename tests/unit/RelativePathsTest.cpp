// The manager's path settings of a configuration file start from the file's folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "rtc/ManagerSettings.h"
#include "rtc/Properties.h"

namespace {

// One setting before and after: the value under key, read from a file in folder, must become
// anchored.
struct PathCase {
  const char* name;
  std::string key;
  std::string value;
  std::string folder;
  std::string anchored;
};

// GoogleTest prints the parameter with this when a case fails.
std::ostream& operator<<(std::ostream& out, const PathCase& c) {
  return out << c.key << ": " << c.value << " from '" << c.folder << "'";
}

class RelativePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(RelativePath, StartsFromTheFilesFolder) {
  const PathCase& c = GetParam();
  RTC::Properties config;
  config.setProperty(c.key, c.value);
  // A relative-looking value under a component's key goes along in each case as a control and must
  // come out unchanged.
  config.setProperty("type.Printer.file", "out.txt");

  RTC::anchorRelativePaths(config, c.folder);

  EXPECT_EQ(config.getProperty(c.key), c.anchored);
  EXPECT_EQ(config.getProperty("type.Printer.file"), "out.txt")
      << "a component's key is not the manager's to rewrite";
}

// Entries of the load path are folders, so a relative one is always anchored. Entries of the
// preload list are modules, anchored only when they contain a folder; a bare "Printer.so" stays as
// it is.
const std::string kLoadPath = "manager.modules.load_path";
const std::string kPreload = "manager.modules.preload";

// From "x/y", the list "a, /opt/m , ../b" gives "x/y/a, /opt/m, x/y/../b": the absolute entry
// stays, blanks around entries are tidied and ".." is not folded.
INSTANTIATE_TEST_SUITE_P(
    Settings, RelativePath,
    ::testing::Values(
        PathCase{"Folder", kLoadPath, "build/lib", "conf", "conf/build/lib"},
        PathCase{"FoldersAbsoluteAndUp", kLoadPath, "a, /opt/m , ../b", "x/y",
                 "x/y/a, /opt/m, x/y/../b"},
        PathCase{"FromTheCurrentFolder", kLoadPath, "build/lib", "", "build/lib"},
        PathCase{"ModuleWithoutFolder", kPreload, "Tolvane.so, Printer.so:PrinterInit", "conf",
                 "Tolvane.so, Printer.so:PrinterInit"},
        PathCase{"ModuleWithFolderAndEntry", kPreload, "lib/Tolvane.so:TolvaneInit, P.so", "conf",
                 "conf/lib/Tolvane.so:TolvaneInit, P.so"},
        PathCase{"AbsoluteModule", kPreload, "/opt/m/Tolvane.so", "conf", "/opt/m/Tolvane.so"}),
    [](const auto& info) { return std::string(info.param.name); });

// Looking up an absent key must not leave an empty entry behind.
TEST(RelativePath, OfAKeyNotSetIsNotAdded) {
  RTC::Properties config;
  RTC::anchorRelativePaths(config, "conf");
  EXPECT_EQ(config.size(), 0u);
}

}  // namespace
