/*
 * Walks a naming service's tree of contexts with a queue instead of recursion, so contexts nearer
 * the root are listed first. Each entry carries its path from the root, from which the full names
 * given to visit are built.
 */
#include "NamingSearch.h"

#include <deque>
#include <utility>

namespace RTC {
namespace {

constexpr int kSearchDepth = 4;
constexpr CORBA::ULong kListBatch = 1000;

// Appends to a copy of path, because list() gives names relative to the context listed.
CosNaming::Name joined(const CosNaming::Name& path, const CosNaming::Name& relative) {
  CosNaming::Name name = path;
  for (CORBA::ULong i = 0; i < relative.length(); ++i) {
    name.length(name.length() + 1);
    name[name.length() - 1] = relative[i];
  }
  return name;
}

}  // namespace

std::string nameText(const CosNaming::Name& name) {
  std::string text;
  for (CORBA::ULong i = 0; i < name.length(); ++i) {
    if (i > 0) text += '/';
    text += name[i].id.in();
    if (name[i].kind.in()[0] != '\0') text += "." + std::string(name[i].kind.in());
  }
  return text;
}

void forEachBoundObject(
    CosNaming::NamingContext_ptr root, const std::string& kind,
    const std::function<bool(const CosNaming::Name& name, CORBA::Object_ptr object)>& visit) {
  struct Level {
    CosNaming::NamingContext_var context;
    CosNaming::Name path;
    int depth;
  };
  std::deque<Level> contexts;
  contexts.push_back(Level{CosNaming::NamingContext::_duplicate(root), CosNaming::Name(), 0});
  while (!contexts.empty()) {
    Level level = std::move(contexts.front());
    contexts.pop_front();
    CosNaming::BindingList_var bindings;
    CosNaming::BindingIterator_var rest;
    level.context->list(kListBatch, bindings.out(), rest.out());
    // The iterator is an object living in the naming service, so it is released there rather than
    // left behind.
    if (!CORBA::is_nil(rest)) rest->destroy();
    for (CORBA::ULong i = 0; i < bindings->length(); ++i) {
      const CosNaming::Binding& binding = bindings[i];
      const CosNaming::Name name = joined(level.path, binding.binding_name);
      // Only the last part's kind counts; the contexts on the way may have any.
      const bool ofKind = kind == name[name.length() - 1].kind.in();
      if (binding.binding_type == CosNaming::nobject && ofKind) {
        CORBA::Object_var object = level.context->resolve(binding.binding_name);
        if (!visit(name, object)) return;
      } else if (binding.binding_type == CosNaming::ncontext && level.depth + 1 < kSearchDepth) {
        // Resolved by its relative name, since the call goes to the context that lists it, not to
        // the root.
        CORBA::Object_var object = level.context->resolve(binding.binding_name);
        contexts.push_back(
            Level{CosNaming::NamingContext::_narrow(object), name, level.depth + 1});
      }
    }
  }
}

}  // namespace RTC
