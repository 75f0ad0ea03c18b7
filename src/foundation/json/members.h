#pragma once
// Required members of a parsed object: a missing member or one of another kind throws
// json::Exception, so a reply that lacks what it must carry is rejected as a whole.

#include <string>

#include "foundation/json/elements.h"

namespace json {

inline const UnknownElement& Member(const Object& object, const char* name) {
    auto found = object.Find(name);
    if (found == object.End()) throw Exception(std::string("missing member ") + name);
    return found->element;
}

inline const std::string& StringMember(const Object& object, const char* name) {
    return Member(object, name).AsConstString().Value();
}

inline double NumberMember(const Object& object, const char* name) {
    return Member(object, name).AsConstNumber().Value();
}

}  // namespace json
