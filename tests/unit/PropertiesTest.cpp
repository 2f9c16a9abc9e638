/*
 * Checks a tree of string properties addressed by dotted keys: lookup, ordering, copying, merging,
 * and filling from tables, single lines and streams. Nearly all expectations go through
 * contentsOf(), which flattens a tree into key and value pairs, so a wrong order fails a test just
 * as a wrong value does. Three parameterized suites run one check over a list of cases: ways to
 * hand a tree on, lines given to setFromLine(), and lines given to load(), which also handles
 * comments. A node may hold a value and have children at the same time, and several tests depend
 * on that.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

// Keys come in the order propertyNames() gives them, and each value is then looked up by its full
// key, so listing and lookup have to agree.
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

  // The path may be split at a node boundary: one getNode() with a dotted key and two nested calls
  // reach the same leaf.
  EXPECT_EQ(properties.getNode("exec_cxt.periodic").getProperty("rate"), "2.5");
  EXPECT_EQ(properties.getNode("exec_cxt").getNode("periodic").getProperty("rate"), "2.5");
  EXPECT_TRUE(properties.hasKey("exec_cxt.periodic"));
  EXPECT_FALSE(properties.hasKey("exec_cxt.sporadic"));
  EXPECT_EQ(properties.getProperty("exec_cxt.sporadic.rate", "fallback"), "fallback");
  EXPECT_EQ(properties.getProperty("exec_cxt.sporadic.rate"), "");
  // This check has to follow the two reads of the missing key above, since it is their side effect
  // it looks for.
  EXPECT_FALSE(properties.hasKey("exec_cxt.sporadic")) << "a read must not create entries";
}

TEST(Properties, IndexingCreatesAnEmptyEntryThatCanBeAssigned) {
  RTC::Properties properties;
  // Unlike getProperty(), indexing a missing key adds it, with its parent node, and gives
  // something that can be assigned to.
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
  // Four calls set three different keys. The node "alpha", which has children but was given no
  // value, is not counted.
  EXPECT_EQ(properties.size(), 3u);
}

TEST(Properties, TableConstructorStopsAtTheEmptyKeyOrAfterNumPairs) {
  const char* const table[] = {"type_name", "Tolvane", "version", "1.0.0", "vendor", "Zorvatek",
                               ""};
  EXPECT_THAT(contentsOf(RTC::Properties(table)),
              ElementsAre(std::make_pair("type_name", "Tolvane"),
                          std::make_pair("version", "1.0.0"),
                          std::make_pair("vendor", "Zorvatek")));
  // The second argument counts pairs and not strings: 2 takes the first four strings of the table,
  // so "vendor" is left out.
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

  // Each copy is changed in a different way, one by replacing a value and one by adding a sibling,
  // and neither change may show in the original.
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

  // Assignment replaces the content below the node but not the node's own name: "port.old"
  // disappears, and "buffer.length" from the settings is now reached as "port.buffer.length".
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

  // The replaced rate stays in second place, where the base had it, and the new key comes last.
  // "kept" has no counterpart in the overrides and is untouched.
  EXPECT_THAT(contentsOf(base), ElementsAre(std::make_pair("kept", "base"),
                                            std::make_pair("exec_cxt.periodic.rate", "1000"),
                                            std::make_pair("added.key", "new")));
}

// The fault: merge copied leaves only, so "-o 'exec_cxt.periodic.rate: 1000' -o
// 'exec_cxt.periodic.rate.note: x'" lost the rate and the manager ran at the profile's 1 Hz.
struct KeptValueCase {
  // Becomes part of the test's name, so it must be unique within the suite and hold only
  // characters that GoogleTest accepts there, not spaces.
  const char* name;
  // Returns a tree that must hold the three keys of the source. A case may build some or all of
  // them itself when it needs a certain order of steps.
  std::function<RTC::Properties(const RTC::Properties& source)> passOn;
};

// Lets GoogleTest show a failing parameter by its name; without this it would print the raw bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const KeptValueCase& c) { return out << c.name; }

class PropertiesKeyWithChildren : public ::testing::TestWithParam<KeptValueCase> {};

TEST_P(PropertiesKeyWithChildren, KeepsItsOwnValue) {
  RTC::Properties source;
  // The three keys lie on one path, so "rate" and "note" are each both a value and a parent, and
  // only "more" is a plain leaf.
  source.setProperty("exec_cxt.periodic.rate", "1000");
  source.setProperty("exec_cxt.periodic.rate.note", "x");
  source.setProperty("exec_cxt.periodic.rate.note.more", "y");

  const RTC::Properties passedOn = GetParam().passOn(source);

  // A parent is listed ahead of its children, even in the cases that set the children first.
  EXPECT_THAT(contentsOf(passedOn),
              ElementsAre(std::make_pair("exec_cxt.periodic.rate", "1000"),
                          std::make_pair("exec_cxt.periodic.rate.note", "x"),
                          std::make_pair("exec_cxt.periodic.rate.note.more", "y")));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PropertiesKeyWithChildren,
    ::testing::Values(
        KeptValueCase{"Copy", [](const RTC::Properties& source) { return source; }},
        KeptValueCase{"Assignment",
                      [](const RTC::Properties& source) {
                        RTC::Properties assigned;
                        // The target starts with a value of its own at the same key, so the
                        // assignment has to replace something and not merely fill an empty tree.
                        assigned.setProperty("exec_cxt.periodic.rate", "replaced");
                        assigned = source;
                        return assigned;
                      }},
        KeptValueCase{"MergeIntoAnEmptyTree",
                      [](const RTC::Properties& source) {
                        RTC::Properties merged;
                        merged.merge(source);
                        return merged;
                      }},
        KeptValueCase{"MergeOverTheValueItReplaces",
                      [](const RTC::Properties& source) {
                        RTC::Properties merged;
                        // Here the node exists in the target as a leaf: merging must change its
                        // value and also give it children.
                        merged.setProperty("exec_cxt.periodic.rate", "1.0");
                        merged.merge(source);
                        return merged;
                      }},
        KeptValueCase{"MergeOfTheParentAlone",
                      [](const RTC::Properties& source) {
                        RTC::Properties merged;
                        // Setting the children first creates "rate" as a mere step on the path.
                        // The merge then brings a value for it and no children, and must leave the
                        // existing children in place.
                        merged.setProperty("exec_cxt.periodic.rate.note", "x");
                        merged.setProperty("exec_cxt.periodic.rate.note.more", "y");
                        RTC::Properties parent;
                        parent.setProperty("exec_cxt.periodic.rate",
                                           source.getProperty("exec_cxt.periodic.rate"));
                        merged.merge(parent);
                        return merged;
                      }},
        KeptValueCase{"MergeOfTheChildrenAlone",
                      [](const RTC::Properties& source) {
                        RTC::Properties merged;
                        // The reverse of the case above: the target has the value, and the merged
                        // tree has "rate" only as a parent without a value of its own. Merging
                        // must not overwrite "1000" with that missing value.
                        merged.setProperty("exec_cxt.periodic.rate",
                                           source.getProperty("exec_cxt.periodic.rate"));
                        RTC::Properties children;
                        children.setProperty("exec_cxt.periodic.rate.note", "x");
                        children.setProperty("exec_cxt.periodic.rate.note.more", "y");
                        merged.merge(children);
                        return merged;
                      }},
        KeptValueCase{"LoadWithTheChildrenFirst",
                      [](const RTC::Properties&) {
                        // The source is not used, because the order of the lines is what matters:
                        // "rate" is first created as the parent of "note" and receives its value
                        // from the last line.
                        std::istringstream file(
                            "exec_cxt.periodic.rate.note: x\n"
                            "exec_cxt.periodic.rate.note.more: y\n"
                            "exec_cxt.periodic.rate: 1000\n");
                        RTC::Properties loaded;
                        loaded.load(file, "rtc.conf");
                        return loaded;
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// Children are found through an index of views of their names: a copy must index its own.
TEST(Properties, ACopyFindsItsOwnChildrenAfterTheOriginalIsGone) {
  // Held by pointer so that it can be destroyed while the copies live on. An index still holding
  // views of the original's names would then refer to freed memory.
  auto original = std::make_unique<RTC::Properties>();
  original->setProperty("a.b", "1");
  original->setProperty("a.c", "2");
  RTC::Properties copy(*original);
  RTC::Properties assigned;
  assigned = *original;
  original.reset();

  for (RTC::Properties* tree : {&copy, &assigned}) {
    // Setting an existing key has to find the child through the copy's own index. A failed lookup
    // would show below as a wrong value or an additional entry.
    tree->setProperty("a.b", "changed");
    EXPECT_THAT(contentsOf(*tree),
                ElementsAre(std::make_pair("a.b", "changed"), std::make_pair("a.c", "2")));
  }
}

// The fault: a child was looked for by a walk through its siblings, so 100,000 keys at one
// level took 16 s to load. Here: the index finds each of many siblings, and their order stays
// the order they were set in.
TEST(Properties, ManyKeysAtOneLevelAreEachFoundAndKeepTheirOrder) {
  // The keys are written from k19999 down to k0, so the order set differs from both numeric and
  // alphabetical order. Each value is seven times its number: k19999 is names[0] with value
  // 139993, and k0 is names[19999] with value 0.
  constexpr int kKeys = 20000;
  std::ostringstream text;
  for (int i = kKeys - 1; i >= 0; --i) text << "k" << i << ": " << i * 7 << "\n";
  std::istringstream file(text.str());
  RTC::Properties properties;
  properties.load(file, "many.conf");

  const std::vector<std::string> names = properties.propertyNames();
  // The size must be asserted before the loop, which indexes names up to kKeys - 1. The assertions
  // inside stop at the first mismatch instead of reporting thousands.
  ASSERT_EQ(names.size(), static_cast<std::size_t>(kKeys));
  for (int i = 0; i < kKeys; ++i) {
    const std::string key = "k" + std::to_string(i);
    ASSERT_EQ(names[kKeys - 1 - i], key);
    ASSERT_EQ(properties.getProperty(key), std::to_string(i * 7));
  }
}

// One input line with the single key and value expected from it. Two suites share the type: one
// passes the line to setFromLine(), the other to load().
struct LineCase {
  const char* name;
  std::string line;
  std::string key;
  std::string value;
};

// The quotes make leading and trailing blanks of the line visible in a failure message.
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

// The first colon separates key from value, so "url: host:2809" keeps its second colon. Blanks are
// trimmed around both parts but kept inside, as in "c d", and a trailing carriage return counts as
// a blank.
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
  // A line is refused when it has no colon or when nothing is left of the key after trimming. The
  // size check shows that a refused line adds no entry.
  for (const char* line : {"no colon here", ": value", "  \t: value", ""}) {
    SCOPED_TRACE(line);
    RTC::Properties properties;
    EXPECT_THROW(properties.setFromLine(line), std::invalid_argument);
    EXPECT_EQ(properties.size(), 0u);
  }
}

TEST(Properties, LoadReadsKeyValueLinesAndSkipsBlanksAndComments) {
  // The input mixes line endings and layouts on purpose: one line ends in a carriage return and
  // newline, one comment is indented, one line holds only a tab, and the last ends with the
  // stream. Three entries must come out, in file order.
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

class PropertiesFileLine : public ::testing::TestWithParam<LineCase> {};

// The fault: "key: value   # why" set the value "value   # why".
TEST_P(PropertiesFileLine, LosesItsCommentAfterABlankAndKeepsAnEscapedHash) {
  // The line goes through load() and not setFromLine(), since comments are tested here as part of
  // reading a file.
  std::istringstream file(GetParam().line);
  RTC::Properties properties;
  properties.load(file, "rtc.conf");
  EXPECT_THAT(contentsOf(properties),
              ElementsAre(std::make_pair(GetParam().key, GetParam().value)));
}

// A hash starts a comment only after a blank: "b # why" is cut to "b", while "b#c" stays whole. A
// backslash before a hash keeps the hash and is itself removed, so in "\#1 # first" the first hash
// survives, the second starts the comment, and "#1" remains. Other backslashes stay as they are,
// and the escape works in keys too.
INSTANTIATE_TEST_SUITE_P(
    Comments, PropertiesFileLine,
    ::testing::Values(LineCase{"AfterASpace", "a: b # why", "a", "b"},
                      LineCase{"AfterATab", "a: b\t# why", "a", "b"},
                      LineCase{"RightAfterTheColonsBlank", "a: # nothing", "a", ""},
                      LineCase{"HashInsideAWord", "a: b#c", "a", "b#c"},
                      LineCase{"HashRightAfterTheColon", "a:#b", "a", "#b"},
                      LineCase{"EscapedAfterASpace", "a: b \\# c", "a", "b # c"},
                      LineCase{"EscapedThenComment", "a: \\#1 # first", "a", "#1"},
                      LineCase{"OtherBackslashesStay", "a: c:\\x\\#", "a", "c:\\x#"},
                      LineCase{"InTheKey", "a\\#b: c", "a#b", "c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Properties, LoadNamesOriginAndLineOfAMalformedLine) {
  std::istringstream file("# comment\n\ngood: 1\nthis line is malformed\nlater: 2\n");
  RTC::Properties properties;
  try {
    properties.load(file, "settings.conf");
    FAIL() << "a line without ':' was accepted";
  } catch (const std::runtime_error& error) {
    // load() reports a std::runtime_error, whereas setFromLine() throws std::invalid_argument,
    // which is not derived from it; a caller of both has to catch both types or a common base.
    EXPECT_THAT(error.what(), HasSubstr("settings.conf:4"));
    EXPECT_THAT(error.what(), HasSubstr("this line is malformed"));
  }
}

}  // namespace
