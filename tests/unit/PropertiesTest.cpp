#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "rtc/Properties.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using KeyValues = std::vector<std::pair<std::string, std::string>>;

KeyValues contentsOf(const RTC::Properties& properties) {
  KeyValues contents;
  for (const std::string& key : properties.propertyNames()) {
    contents.emplace_back(key, properties.getProperty(key));
  }
  return contents;
}

TEST(Properties, DottedKeysAddressNodesOfOneTree) {
  RTC::Properties properties;
  properties.setProperty("exec_cxt.periodic.rate", "2.5");

  EXPECT_EQ(properties.getNode("exec_cxt.periodic").getProperty("rate"), "2.5");
  EXPECT_EQ(properties.getNode("exec_cxt").getNode("periodic").getProperty("rate"), "2.5");
  EXPECT_TRUE(properties.hasKey("exec_cxt.periodic"));
  EXPECT_FALSE(properties.hasKey("exec_cxt.sporadic"));
  EXPECT_EQ(properties.getProperty("exec_cxt.sporadic.rate", "fallback"), "fallback");
  EXPECT_EQ(properties.getProperty("exec_cxt.sporadic.rate"), "");
  EXPECT_FALSE(properties.hasKey("exec_cxt.sporadic")) << "a read must not create entries";
}

TEST(Properties, IndexingCreatesAnEmptyEntryThatCanBeAssigned) {
  RTC::Properties properties;
  EXPECT_EQ(properties["port.name"], "");
  EXPECT_TRUE(properties.hasKey("port.name"));
  properties["port.name"] = "OutString";
  EXPECT_EQ(properties.getProperty("port.name"), "OutString");
}

TEST(Properties, NamesListLeavesInTheOrderFirstSet) {
  RTC::Properties properties;
  properties.setProperty("zeta", "1");
  properties.setProperty("alpha.second", "2");
  properties.setProperty("alpha.first", "3");
  properties.setProperty("zeta", "4");  // a new value keeps the key's place

  EXPECT_THAT(contentsOf(properties),
              ElementsAre(std::make_pair("zeta", "4"), std::make_pair("alpha.second", "2"),
                          std::make_pair("alpha.first", "3")));
  EXPECT_EQ(properties.size(), 3u);
}

TEST(Properties, TableConstructorStopsAtTheEmptyKeyOrAfterNumPairs) {
  const char* const table[] = {"type_name", "Tolvane", "version", "1.0.0", "vendor", "Zorvatek",
                               ""};
  EXPECT_THAT(contentsOf(RTC::Properties(table)),
              ElementsAre(std::make_pair("type_name", "Tolvane"),
                          std::make_pair("version", "1.0.0"),
                          std::make_pair("vendor", "Zorvatek")));
  EXPECT_THAT(contentsOf(RTC::Properties(table, 2)),
              ElementsAre(std::make_pair("type_name", "Tolvane"),
                          std::make_pair("version", "1.0.0")));
}

TEST(Properties, CopiesAreDeep) {
  RTC::Properties original;
  original.setProperty("a.b", "1");
  RTC::Properties copy(original);
  RTC::Properties assigned;
  assigned = original;

  copy.setProperty("a.b", "copy");
  assigned.setProperty("a.c", "assigned");

  EXPECT_THAT(contentsOf(original), ElementsAre(std::make_pair("a.b", "1")));
  EXPECT_THAT(contentsOf(assigned),
              ElementsAre(std::make_pair("a.b", "1"), std::make_pair("a.c", "assigned")));
}

TEST(Properties, AssigningToANodeKeepsItsKey) {
  RTC::Properties settings;
  settings.setProperty("buffer.length", "16");
  RTC::Properties component;
  component.setProperty("port.old", "x");

  component.getNode("port") = settings;

  EXPECT_THAT(contentsOf(component), ElementsAre(std::make_pair("port.buffer.length", "16")));
}

TEST(Properties, MergeReplacesAndAddsLeavesAndKeepsTheRest) {
  RTC::Properties base;
  base.setProperty("kept", "base");
  base.setProperty("exec_cxt.periodic.rate", "1.0");
  RTC::Properties overrides;
  overrides.setProperty("exec_cxt.periodic.rate", "1000");
  overrides.setProperty("added.key", "new");

  base.merge(overrides);

  EXPECT_THAT(contentsOf(base), ElementsAre(std::make_pair("kept", "base"),
                                            std::make_pair("exec_cxt.periodic.rate", "1000"),
                                            std::make_pair("added.key", "new")));
}

struct LineCase {
  const char* name;
  std::string line;
  std::string key;
  std::string value;
};

std::ostream& operator<<(std::ostream& out, const LineCase& c) {
  return out << c.name << ": '" << c.line << "'";
}

class PropertiesFromLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(PropertiesFromLine, SetsTheTrimmedKeyAndValue) {
  RTC::Properties properties;
  properties.setFromLine(GetParam().line);
  EXPECT_THAT(contentsOf(properties),
              ElementsAre(std::make_pair(GetParam().key, GetParam().value)));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PropertiesFromLine,
    ::testing::Values(LineCase{"Plain", "a.b: c", "a.b", "c"},
                      LineCase{"Padded", " \t a.b \t:\t c d  ", "a.b", "c d"},
                      LineCase{"NoSpace", "a:c", "a", "c"},
                      LineCase{"EmptyValue", "a.b:", "a.b", ""},
                      LineCase{"ColonInValue", "url: host:2809", "url", "host:2809"},
                      LineCase{"CarriageReturn", "a: c\r", "a", "c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Properties, LinesWithoutKeyOrColonAreRefused) {
  for (const char* line : {"no colon here", ": value", "  \t: value", ""}) {
    SCOPED_TRACE(line);
    RTC::Properties properties;
    EXPECT_THROW(properties.setFromLine(line), std::invalid_argument);
    EXPECT_EQ(properties.size(), 0u);
  }
}

TEST(Properties, LoadReadsKeyValueLinesAndSkipsBlanksAndComments) {
  std::istringstream file(
      "# a comment\n"
      "\n"
      "manager.modules.load_path: build/lib\r\n"
      "   # an indented comment\n"
      "  manager.modules.preload :  Tolvane.so  \n"
      "\t\n"
      "manager.components.precreate: Tolvane");  // the last line has no newline

  RTC::Properties properties;
  properties.load(file, "rtc.conf");

  EXPECT_THAT(contentsOf(properties),
              ElementsAre(std::make_pair("manager.modules.load_path", "build/lib"),
                          std::make_pair("manager.modules.preload", "Tolvane.so"),
                          std::make_pair("manager.components.precreate", "Tolvane")));
}

TEST(Properties, LoadNamesOriginAndLineOfAMalformedLine) {
  std::istringstream file("# comment\n\ngood: 1\nthis line is malformed\nlater: 2\n");
  RTC::Properties properties;
  try {
    properties.load(file, "settings.conf");
    FAIL() << "a line without ':' was accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("settings.conf:4"));
    EXPECT_THAT(error.what(), HasSubstr("this line is malformed"));
  }
}

}  // namespace
