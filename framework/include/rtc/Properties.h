#ifndef RTC_PROPERTIES_H
#define RTC_PROPERTIES_H

#include <climits>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace RTC {

// A tree of string properties addressed by dotted keys: "exec_cxt.periodic.rate" is the
// node "rate" below "periodic" below "exec_cxt". Every node holds a value (empty by
// default) and its children in the order they were first set; a node that was set keeps its
// value when keys are set below it ("a: 1" and "a.b: 2" are both kept). A child is found by
// its name in constant time on average, so a level of many keys loads in linear time.
// Not thread-safe.
class Properties {
 public:
  Properties();

  // Reads key/value pairs from a table of strings ended by an empty key, reading at most
  // num pairs.
  explicit Properties(const char* const table[], long num = LONG_MAX);

  Properties(const Properties& other);
  // Replaces this node's value and children with copies of other's; the node keeps its name,
  // so that getNode(key) = other puts other's tree at key.
  Properties& operator=(const Properties& other);
  ~Properties();

  // The value at key; a missing entry is created, empty.
  std::string& operator[](const std::string& key);

  // The value at key, or fallback when no node has that key.
  const std::string& getProperty(const std::string& key, const std::string& fallback) const;
  const std::string& getProperty(const std::string& key) const;
  bool hasKey(const std::string& key) const;
  void setProperty(const std::string& key, const std::string& value);

  // The subtree at key, created when missing.
  Properties& getNode(const std::string& key);

  // The dotted keys of every node that was set and of every leaf, in insertion order, each
  // node before the nodes below it.
  std::vector<std::string> propertyNames() const;
  std::size_t size() const;

  // Sets every value of other that propertyNames() lists into this tree, replacing values
  // already there and keeping the rest.
  void merge(const Properties& other);

  // Reads "key: value" lines. A '#' at the start of a line or after a blank (space or tab)
  // starts a comment to the end of the line; "\#" is a '#' in the key or value that starts
  // none. Lines blank once their comment is gone are skipped.
  // Throws std::runtime_error naming origin and line for a line without ':'.
  void load(std::istream& in, const std::string& origin);
  // Parses one "key: value" text; throws std::invalid_argument when it has no key or ':'.
  void setFromLine(const std::string& line);

  const std::string& name() const { return m_name; }
  const std::string& value() const { return m_value; }

 private:
  explicit Properties(std::string name);
  const Properties* findChild(std::string_view name) const;
  Properties& child(std::string_view name);
  void adopt(std::unique_ptr<Properties> child);
  const Properties* find(const std::string& key) const;
  std::string& set(const std::string& key);
  bool isListed() const { return m_isSet || m_children.empty(); }
  void collectNames(const std::string& prefix, std::vector<std::string>& out) const;

  std::string m_name;
  std::string m_value;
  bool m_isSet = false;  // given a value by a setter, load, the table or merge
  std::vector<std::unique_ptr<Properties>> m_children;            // in the order first set
  std::unordered_map<std::string_view, Properties*> m_childByName;  // views of their names
};

}  // namespace RTC

#endif
