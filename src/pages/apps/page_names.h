#pragma once
// The apps and download pages compare notification types and control names without regard to case.

#include <wchar.h>

namespace kesto::pages {

inline bool SameName(const wchar_t* name, const wchar_t* expected) {
    return name && expected && ::wcscasecmp(name, expected) == 0;
}

}  // namespace kesto::pages
