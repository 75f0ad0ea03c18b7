#pragma once
// Required members of a parsed object: a missing member or one of another kind throws
// json::Exception, so a reply that lacks what it must carry is rejected as a whole.

#include <concepts>
#include <optional>
#include <string>

#include "foundation/json/elements.h"
#include "foundation/json/number_cast.h"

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

// A number member truncated toward zero; nothing when it does not fit T (absent or not a number
// throws, as above).
template <std::integral T>
std::optional<T> IntegerMember(const Object& object, const char* name) {
    return ToInteger<T>(NumberMember(object, name));
}

}  // namespace json
