// README.md's examples run as written from a fresh clone after the commands it gives before
// them: scripts/run.sh builds every program and module that its sh blocks run from build/,
// and each lies where the README says.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A file an example runs from the build folder, and the target that makes it.
struct BuiltFile {
  std::string path;  // relative to build/
  std::string target;
};

std::string sourceFile(const std::string& name) {
  std::ifstream file(SOURCE_TOP "/" + name);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The commands of README.md's sh blocks; a line that ends in '\' is continued by the next.
std::vector<std::string> readmeCommands() {
  std::vector<std::string> commands;
  std::istringstream lines(sourceFile("README.md"));
  bool inBlock = false;
  bool inShell = false;
  std::string command;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      inShell = inBlock && line == "```sh";
    } else if (inShell && !line.empty() && line.back() == '\\') {
      command += line.substr(0, line.size() - 1);
    } else if (inShell) {
      commands.push_back(command + line);
      command.clear();
    }
  }
  return commands;
}

std::vector<std::string> commaSeparated(const std::string& list) {
  static const std::regex item(R"([^,\s]+)");
  return {std::sregex_token_iterator(list.begin(), list.end(), item), {}};
}

// What a command runs from build/: its programs (build/bin/NAME, made by the target NAME) and
// the modules it preloads from a load path in build/ (build/DIR/NAME.so, by the target NAME).
std::vector<BuiltFile> filesRunFromTheBuild(const std::string& command) {
  static const std::regex program(R"((?:^|[\s|;&(])build/bin/([\w.-]+))");
  static const std::regex loadPath(R"(manager\.modules\.load_path: build/([^',\s]+))");
  static const std::regex preload(R"(manager\.modules\.preload: ([^']+))");
  std::vector<BuiltFile> files;
  for (std::sregex_iterator match(command.begin(), command.end(), program), end; match != end;
       ++match) {
    files.push_back({"bin/" + (*match)[1].str(), (*match)[1].str()});
  }
  std::smatch folder;
  std::smatch modules;
  if (std::regex_search(command, folder, loadPath) &&
      std::regex_search(command, modules, preload)) {
    for (const std::string& module : commaSeparated(modules[1].str())) {
      files.push_back({folder[1].str() + "/" + module, module.substr(0, module.rfind(".so"))});
    }
  }
  return files;
}

std::vector<BuiltFile> filesTheExamplesRun() {
  std::vector<BuiltFile> files;
  for (const std::string& command : readmeCommands()) {
    for (BuiltFile& file : filesRunFromTheBuild(command)) files.push_back(std::move(file));
  }
  return files;
}

// The targets of scripts/run.sh's "cmake --build build --target ...".
std::set<std::string> targetsRunShBuilds() {
  static const std::regex build(R"(cmake --build build --target ([^>\n]+))");
  const std::string script = sourceFile("scripts/run.sh");
  std::smatch targets;
  if (!std::regex_search(script, targets, build)) return {};
  std::istringstream words(targets[1].str());
  return {std::istream_iterator<std::string>(words), {}};
}

TEST(ReadmeExamples, RunShBuildsEveryProgramAndModuleTheyRunFromTheBuild) {
  const std::set<std::string> built = targetsRunShBuilds();
  ASSERT_FALSE(built.empty()) << "scripts/run.sh has no 'cmake --build build --target ...'";
  const std::vector<BuiltFile> files = filesTheExamplesRun();
  ASSERT_FALSE(files.empty()) << "found no build/bin/ program in README.md's sh blocks";

  for (const BuiltFile& file : files) {
    EXPECT_EQ(built.count(file.target), 1u)
        << "README.md runs build/" << file.path << ", but scripts/run.sh does not build "
        << file.target << ": add it to its --target list";
  }
}

TEST(ReadmeExamples, NameEachProgramAndModuleWhereTheBuildPutsIt) {
  for (const BuiltFile& file : filesTheExamplesRun()) {
    EXPECT_TRUE(std::filesystem::is_regular_file(BINARY_TOP "/" + file.path))
        << "README.md runs build/" << file.path << ", which the build (target " << file.target
        << ") does not put there";
  }
}

}  // namespace
