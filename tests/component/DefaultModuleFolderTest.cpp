// Where the manager finds a module named without a folder: manager.modules.load_path first,
// then the default module folder it is given (rtc-manager gives the installed one).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "rtc/Manager.h"
#include "rtc/Properties.h"
#include "support/TempDirectory.h"

namespace {

using ::testing::HasSubstr;

// Folders a case names; the manager is configured with them.
enum class Folder { NONE, EMPTY, NOT_A_MODULE, TOLVANE };

struct FolderCase {
  const char* name;
  Folder loadPath;
  Folder defaultFolder;
  bool loads;
  // When loading fails: the error, or the start of it, with the folders above named by
  // EMPTY and NOT_A_MODULE.
  const char* expectedError;
  bool wholeError;
};

std::ostream& operator<<(std::ostream& out, const FolderCase& c) { return out << c.name; }

class DefaultModuleFolder : public ::testing::TestWithParam<FolderCase> {
 protected:
  std::string pathOf(Folder folder) const {
    switch (folder) {
      case Folder::NONE: return "";
      case Folder::EMPTY: return m_empty.path().string();
      case Folder::NOT_A_MODULE: return m_notAModule.path().string();
      case Folder::TOLVANE: return TOLVANE_MODULE_DIR;
    }
    return "";
  }

  // The expected error with the folders' names replaced by their paths.
  std::string expanded(std::string text) const {
    const std::pair<std::string, Folder> names[] = {{"NOT_A_MODULE", Folder::NOT_A_MODULE},
                                                    {"EMPTY", Folder::EMPTY}};
    for (const auto& [name, folder] : names) {
      for (auto at = text.find(name); at != std::string::npos; at = text.find(name)) {
        text.replace(at, name.size(), pathOf(folder));
      }
    }
    return text;
  }

  void SetUp() override { m_notAModule.writeFile("Tolvane.so", "not a shared object\n"); }

  testsupport::TempDirectory m_empty;
  testsupport::TempDirectory m_notAModule;  // holds a Tolvane.so that is no module
};

TEST_P(DefaultModuleFolder, IsSearchedAfterTheLoadPath) {
  const FolderCase& c = GetParam();
  RTC::Properties config;
  config.setProperty("manager.modules.load_path", pathOf(c.loadPath));
  RTC::Manager manager(config, pathOf(c.defaultFolder));
  if (c.loads) {
    manager.load("Tolvane.so");
    EXPECT_NE(manager.getFactoryProfile("Tolvane"), nullptr);
    return;
  }
  try {
    manager.load("Tolvane.so");
    FAIL() << "Tolvane.so was loaded";
  } catch (const std::runtime_error& error) {
    if (c.wholeError) {
      EXPECT_EQ(error.what(), expanded(c.expectedError));
    } else {
      EXPECT_THAT(error.what(), HasSubstr(expanded(c.expectedError)));
    }
  }
  EXPECT_EQ(manager.getFactoryProfile("Tolvane"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultModuleFolder,
    ::testing::Values(
        FolderCase{"FoundInTheDefaultFolderWithNoLoadPath", Folder::NONE, Folder::TOLVANE, true,
                   "", false},
        FolderCase{"FoundInTheDefaultFolderAfterALoadPathWithoutIt", Folder::EMPTY,
                   Folder::TOLVANE, true, "", false},
        FolderCase{"LoadPathWinsOverTheDefaultFolder", Folder::NOT_A_MODULE, Folder::TOLVANE,
                   false, "cannot load module 'NOT_A_MODULE/Tolvane.so': ", false},
        FolderCase{"MissingEverywhereNamesBothPlaces", Folder::EMPTY, Folder::EMPTY, false,
                   "cannot find module 'Tolvane.so' in manager.modules.load_path ('EMPTY') or "
                   "'EMPTY'", true},
        FolderCase{"NoDefaultFolderNamesTheLoadPathOnly", Folder::EMPTY, Folder::NONE, false,
                   "cannot find module 'Tolvane.so' in manager.modules.load_path ('EMPTY')", true}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

}  // namespace
