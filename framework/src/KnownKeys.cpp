/*
 * Finds configuration keys that nothing declares and words a warning for each, with the nearest
 * known key when one is close. The add methods must have collected the settings tables, types and
 * instances before warningsFor() runs, since it judges by what is held at that moment. For each
 * key, isKnown() decides; if it refuses, candidatesFor() builds the keys that could have been
 * meant and nearest() picks one by edit distance.
 */
#include "KnownKeys.h"

#include <algorithm>

#include "rtc/Properties.h"

namespace RTC {

namespace {

// The keys every profile may have, read by the manager or the transport rather than by
// the component itself.
const char* const kStandardProfileKeys[] = {
    "implementation_id", "type_name",    "description", "version",
    "vendor",            "category",     "activity_type", "kind",
    "max_instance",      "language",     "lang_type",   "exec_cxt.periodic.rate",
    "instance_name"};

const std::string kTypePrefix = "type.";
const std::string kInstancePrefix = "instance.";

bool isStandardProfileKey(const std::string& key) {
  return std::find(std::begin(kStandardProfileKeys), std::end(kStandardProfileKeys), key) !=
         std::end(kStandardProfileKeys);
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Splits at every dot and keeps empty parts: "a..b" gives "a", "" and "b", and an empty key gives
// one empty part.
std::vector<std::string> partsOf(const std::string& key) {
  std::vector<std::string> parts;
  std::string::size_type begin = 0;
  for (;;) {
    const std::string::size_type dot = key.find('.', begin);
    // For the last part dot is npos, and substr() cuts the oversized length at the end of the key.
    parts.push_back(key.substr(begin, dot - begin));
    if (dot == std::string::npos) return parts;
    begin = dot + 1;
  }
}

// The size test makes a bare "<>" an ordinary part, as it holds no name.
bool isPlaceholder(const std::string& part) {
  return part.size() > 2 && part.front() == '<' && part.back() == '>';
}

// The table key with each <NAME> part replaced by key's part at its place; empty when the two
// have different numbers of parts.
std::string instantiated(const std::string& tableKey, const std::string& key) {
  const std::vector<std::string> pattern = partsOf(tableKey);
  const std::vector<std::string> parts = partsOf(key);
  if (pattern.size() != parts.size()) return std::string();
  std::string result;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    result += (i == 0 ? "" : ".") + (isPlaceholder(pattern[i]) ? parts[i] : pattern[i]);
  }
  return result;
}

bool isPattern(const std::string& tableKey) { return tableKey.find('<') != std::string::npos; }

// Keys below type.<TYPE>. and instance.<NAME>. are the components' own, checked apart.
bool isComponentsNode(const std::string& tableKey) {
  return startsWith(tableKey, kTypePrefix + "<") || startsWith(tableKey, kInstancePrefix + "<");
}

// The number of one-character insertions, deletions and substitutions from a to b.
std::size_t editDistance(const std::string& a, const std::string& b) {
  // Two rows of the usual distance table are enough: previous[j] is the distance from the first i
  // - 1 characters of a to the first j of b.
  std::vector<std::size_t> previous(b.size() + 1);
  std::vector<std::size_t> current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  // The swap leaves the last finished row in previous; with an empty a it is still the initial
  // row, giving b.size().
  return previous[b.size()];
}

// The nearest candidate close enough to be a slip of key, or "".
std::string nearest(const std::string& key, const std::vector<std::string>& candidates) {
  // A key of 24 characters may be 4 edits away, and one of fewer than 12 only 1.
  const std::size_t slip = std::max<std::size_t>(1, key.size() / 6);
  std::string best;
  std::size_t bestDistance = slip + 1;
  for (const std::string& candidate : candidates) {
    // An unknown key can be its own candidate, when it is below an instance whose type is not
    // among m_types; suggesting it back would be no help.
    if (candidate == key) continue;
    const std::size_t distance = editDistance(key, candidate);
    // The strict comparison keeps the earliest of equally near candidates, so the order of
    // candidatesFor() settles ties.
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

// "Tolvane" and "exec_cxt.periodic.rate" of "type.Tolvane.exec_cxt.periodic.rate"; false
// when key is not below prefix with a name and a key of its own.
bool splitBelow(const std::string& key, const std::string& prefix, std::string& name,
                std::string& rest) {
  if (!startsWith(key, prefix)) return false;
  const std::string::size_type dot = key.find('.', prefix.size());
  // Turns away "type.Tolvane", "type..x" and "type.Tolvane.", which lack a key, a name and a key
  // in turn. The outputs are then left untouched.
  if (dot == std::string::npos || dot == prefix.size() || dot + 1 == key.size()) return false;
  name = key.substr(prefix.size(), dot - prefix.size());
  rest = key.substr(dot + 1);
  return true;
}

}  // namespace

void KnownKeys::addSettings(const std::vector<Setting>& table) {
  for (const Setting& setting : table) m_keys.push_back(setting.key);
}

void KnownKeys::addType(const Properties& profile) {
  Type type{profile.getProperty("type_name"), profile.propertyNames(), true};
  // A profile without any keys counts as taking any key too, since all_of holds for an empty
  // range.
  type.takesAnyKey = std::all_of(type.keys.begin(), type.keys.end(), isStandardProfileKey);
  m_types.push_back(std::move(type));
}

void KnownKeys::addInstance(const std::string& instanceName, const std::string& typeName) {
  m_instances.push_back(Instance{instanceName, typeName});
}

// The first type of that name wins. The pointer leads into m_types, so a later addType() may
// invalidate it.
const KnownKeys::Type* KnownKeys::findType(const std::string& name) const {
  auto found = std::find_if(m_types.begin(), m_types.end(),
                            [&](const Type& type) { return type.name == name; });
  return found == m_types.end() ? nullptr : &*found;
}

const KnownKeys::Instance* KnownKeys::findInstance(const std::string& name) const {
  auto found = std::find_if(m_instances.begin(), m_instances.end(),
                            [&](const Instance& instance) { return instance.name == name; });
  return found == m_instances.end() ? nullptr : &*found;
}

bool KnownKeys::typeTakes(const Type& type, const std::string& key) {
  return type.takesAnyKey || isStandardProfileKey(key) ||
         std::find(type.keys.begin(), type.keys.end(), key) != type.keys.end();
}

bool KnownKeys::isKnown(const std::string& key, std::string& reason) const {
  std::string name;
  std::string rest;
  if (splitBelow(key, kTypePrefix, name, rest)) {
    const Type* type = findType(name);
    // Only a missing type gets a reason; a loaded type that does not declare the key leaves it
    // empty, and the warning then carries just the key and any suggestion.
    if (type == nullptr) reason = "no component type '" + name + "' is loaded";
    return type != nullptr && typeTakes(*type, rest);
  }
  if (splitBelow(key, kInstancePrefix, name, rest)) {
    const Instance* instance = findInstance(name);
    if (instance == nullptr) {
      reason = "no component '" + name + "' was created";
      return false;
    }
    const Type* type = findType(instance->typeName);
    return type != nullptr && typeTakes(*type, rest);
  }
  return std::any_of(m_keys.begin(), m_keys.end(), [&](const std::string& tableKey) {
    // Filling the placeholders from the key gives the key back only if all the literal parts
    // agree: connections.<NAME>.input matches connections.print.input but not
    // connections.print.inptu.
    return !isComponentsNode(tableKey) &&
           (isPattern(tableKey) ? instantiated(tableKey, key) == key : tableKey == key);
  });
}

std::vector<std::string> KnownKeys::candidatesFor(const std::string& key) const {
  std::vector<std::string> candidates;
  for (const std::string& tableKey : m_keys) {
    if (isComponentsNode(tableKey)) continue;
    // For a pattern this keeps the user's own name, so connections.print.inptu leads to
    // connections.print.input. A different number of parts gives an empty text, which is dropped.
    const std::string candidate = isPattern(tableKey) ? instantiated(tableKey, key) : tableKey;
    if (!candidate.empty()) candidates.push_back(candidate);
  }
  // Below each type and instance: its profile's keys and, when it takes any key, the rest of
  // key below it (instance.Tolvane0.x for instance.Tolvane3.x).
  const std::vector<std::string> parts = partsOf(key);
  // The 2 counts the dots after the first two parts: for instance.Tolvane3.x, 8 + 8 + 2 = 18 is
  // where "x" begins.
  const std::string rest = parts.size() > 2 ? key.substr(parts[0].size() + parts[1].size() + 2)
                                            : std::string();
  auto addBelow = [&](const std::string& node, const Type* type) {
    // Any key would do here, so only the type or instance name can be the slip; the rest is kept
    // as the user wrote it.
    if (!rest.empty() && (type == nullptr || type->takesAnyKey)) {
      candidates.push_back(node + rest);
    }
    if (type == nullptr) return;
    for (const std::string& own : type->keys) candidates.push_back(node + own);
  };
  for (const Type& type : m_types) addBelow(kTypePrefix + type.name + ".", &type);
  for (const Instance& instance : m_instances) {
    addBelow(kInstancePrefix + instance.name + ".", findType(instance.typeName));
  }
  return candidates;
}

std::vector<std::string> KnownKeys::warningsFor(const Properties& config) const {
  std::vector<std::string> warnings;
  for (const std::string& key : config.propertyNames()) {
    std::string reason;
    if (isKnown(key, reason)) continue;
    // Candidates are built anew for each unknown key, because patterns and open types borrow parts
    // of that key.
    const std::string suggestion = nearest(key, candidatesFor(key));
    warnings.push_back("unknown key '" + key + "'" + (reason.empty() ? "" : ": " + reason) +
                       (suggestion.empty() ? "" : " (did you mean '" + suggestion + "'?)"));
  }
  return warnings;
}

}  // namespace RTC
