#ifndef RTC_INSPECT_REPORT_FORMAT_H
#define RTC_INSPECT_REPORT_FORMAT_H

#include <string>
#include <vector>

#include "inspect/ComponentReport.h"

namespace inspect {

// The text forms escape every string a component or naming service sent as RTC::appendEscaped
// does (ESC as \x1b, CR as \r, ...), so that a hostile peer's names print as text; the JSON
// forms hold them exactly, in JSON's escapes.

// rtc-inspect list: a line per component, "NAME  STATE  LOCATION", and an indented line per
// port; a component that did not answer, "LOCATION  unreachable: REASON".
std::string listText(const std::vector<ComponentReport>& components);
// {"components": [...]}: each component as componentJson gives it.
std::string listJson(const std::vector<ComponentReport>& components);

// rtc-inspect show: the component's line, its profile's keys and values, its ports, its IOR.
std::string showText(const ComponentReport& component);
// {"name", "location", "state", "profile": {...}, "ports": [...], "ior"}, profile and ior as
// read; or {"location", "unreachable"}.
std::string componentJson(const ComponentReport& component);

}  // namespace inspect

#endif
