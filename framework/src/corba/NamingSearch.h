#ifndef RTC_NAMING_SEARCH_H
#define RTC_NAMING_SEARCH_H

#include <omniORB4/CORBA.h>
#include <omniORB4/Naming.hh>

#include <functional>
#include <string>

namespace RTC {

// The kind of the names components are bound under (naming.formats' default "%h.host_cxt/%n.rtc").
constexpr const char* kComponentKind = "rtc";

// "id.kind/id.kind" of a name, as a naming service's tools show it ("id" alone for no kind).
std::string nameText(const CosNaming::Name& name);

// Every object bound with the kind kind in the contexts of the naming service below root,
// breadth first, down to the service's first four levels, with its name from root; visit
// returns false to stop. Only those objects are resolved.
void forEachBoundObject(
    CosNaming::NamingContext_ptr root, const std::string& kind,
    const std::function<bool(const CosNaming::Name& name, CORBA::Object_ptr object)>& visit);

}  // namespace RTC

#endif
