#pragma once
// The type code of a phone-number label: the inverse of the contact record's PhoneTypeToLabel.
// "住宅" is 1, "手机" 2 … "彩信" 20; any other text (a label the user typed) is 0.

#include <cstdint>
#include <string_view>

namespace kesto::pages {

// `label` is narrow ANSI (GB18030) text, as the contact record keeps it.
int32_t PhoneTypeFromLabel(std::string_view label);

}  // namespace kesto::pages
