#include "rtc/Properties.h"

#include <istream>
#include <stdexcept>

namespace RTC {
namespace {

// The names of a dotted key's nodes: "a.b" is {"a", "b"}, "" is {""}; views into key.
std::vector<std::string_view> splitKey(std::string_view key) {
  std::vector<std::string_view> parts;
  std::string_view::size_type begin = 0;
  while (begin <= key.size()) {
    std::string_view::size_type dot = key.find('.', begin);
    if (dot == std::string_view::npos) dot = key.size();
    parts.push_back(key.substr(begin, dot - begin));
    begin = dot + 1;
  }
  return parts;
}

std::string trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  std::string::size_type first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  std::string::size_type last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// A line of a file without its comment: a '#' that starts the line or follows a blank
// starts one, to the end of the line; "\#" stands for a '#' that starts none.
std::string withoutComment(const std::string& line) {
  std::string text;
  for (std::string::size_type i = 0; i < line.size(); ++i) {
    const bool escapedHash = line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '#';
    if (escapedHash) {
      text += '#';
      ++i;
    } else if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      break;
    } else {
      text += line[i];
    }
  }
  return text;
}

const std::string kEmpty;

}  // namespace

Properties::Properties() = default;

Properties::Properties(std::string name) : m_name(std::move(name)) {}

Properties::Properties(const char* const table[], long num) {
  for (long i = 0; i < num && table[2 * i] != nullptr && table[2 * i][0] != '\0'; ++i) {
    setProperty(table[2 * i], table[2 * i + 1]);
  }
}

Properties::Properties(const Properties& other)
    : m_name(other.m_name), m_value(other.m_value), m_isSet(other.m_isSet) {
  for (const auto& child : other.m_children) adopt(std::make_unique<Properties>(*child));
}

// A node keeps its own name: the name is its key in the parent, so taking other's would move
// the node away from the key it was reached by. The index moves with the children it views.
Properties& Properties::operator=(const Properties& other) {
  if (this != &other) {
    Properties copy(other);
    m_value = std::move(copy.m_value);
    m_isSet = copy.m_isSet;
    m_children = std::move(copy.m_children);
    m_childByName = std::move(copy.m_childByName);
  }
  return *this;
}

Properties::~Properties() = default;

std::string& Properties::operator[](const std::string& key) { return set(key); }

const std::string& Properties::getProperty(const std::string& key,
                                           const std::string& fallback) const {
  const Properties* node = find(key);
  return node != nullptr ? node->m_value : fallback;
}

const std::string& Properties::getProperty(const std::string& key) const {
  return getProperty(key, kEmpty);
}

bool Properties::hasKey(const std::string& key) const { return find(key) != nullptr; }

void Properties::setProperty(const std::string& key, const std::string& value) {
  set(key) = value;
}

Properties& Properties::getNode(const std::string& key) {
  Properties* node = this;
  for (std::string_view part : splitKey(key)) node = &node->child(part);
  return *node;
}

std::vector<std::string> Properties::propertyNames() const {
  std::vector<std::string> names;
  for (const auto& child : m_children) child->collectNames(std::string(), names);
  return names;
}

std::size_t Properties::size() const { return propertyNames().size(); }

// Node by node, so that a node's own value comes along with the children below it.
void Properties::merge(const Properties& other) {
  for (const auto& theirs : other.m_children) {
    Properties& mine = child(theirs->m_name);
    if (theirs->isListed()) {
      mine.m_value = theirs->m_value;
      mine.m_isSet = true;
    }
    mine.merge(*theirs);
  }
}

void Properties::load(std::istream& in, const std::string& origin) {
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string text = trim(withoutComment(line));
    if (text.empty()) continue;
    try {
      setFromLine(text);
    } catch (const std::invalid_argument& error) {
      throw std::runtime_error(origin + ":" + std::to_string(number) + ": " + error.what());
    }
  }
}

void Properties::setFromLine(const std::string& line) {
  std::string::size_type colon = line.find(':');
  std::string key = colon == std::string::npos ? std::string() : trim(line.substr(0, colon));
  if (key.empty()) {
    throw std::invalid_argument("expected 'key: value', got '" + line + "'");
  }
  setProperty(key, trim(line.substr(colon + 1)));
}

const Properties* Properties::findChild(std::string_view name) const {
  auto found = m_childByName.find(name);
  return found == m_childByName.end() ? nullptr : found->second;
}

Properties& Properties::child(std::string_view name) {
  if (const Properties* existing = findChild(name)) return const_cast<Properties&>(*existing);
  adopt(std::unique_ptr<Properties>(new Properties(std::string(name))));
  return *m_children.back();
}

// The index views the child's own name, which lives as long as the child and never changes.
void Properties::adopt(std::unique_ptr<Properties> child) {
  Properties* added = child.get();
  m_children.push_back(std::move(child));
  m_childByName.emplace(added->m_name, added);
}

const Properties* Properties::find(const std::string& key) const {
  const Properties* node = this;
  for (std::string_view part : splitKey(key)) {
    node = node->findChild(part);
    if (node == nullptr) return nullptr;
  }
  return node;
}

std::string& Properties::set(const std::string& key) {
  Properties& node = getNode(key);
  node.m_isSet = true;
  return node.m_value;
}

void Properties::collectNames(const std::string& prefix, std::vector<std::string>& out) const {
  std::string key = prefix.empty() ? m_name : prefix + "." + m_name;
  if (isListed()) out.push_back(key);
  for (const auto& child : m_children) child->collectNames(key, out);
}

}  // namespace RTC
