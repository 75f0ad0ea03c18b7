// Phone-number labels back to their type codes.
#include "pages/contacts/phone_type_from_label.h"

#include "phonedata/contacts/contact.h"

#include <array>
#include <string>

namespace kesto::pages {

namespace {

constexpr int32_t kFirstType = 1;
constexpr int32_t kLastType = 20;

// The labels of types 1 to 20, taken from the forward table so that the two never differ.
const std::array<std::string, kLastType>& Labels() {
    static const std::array<std::string, kLastType> labels = [] {
        std::array<std::string, kLastType> out;
        for (int32_t type = kFirstType; type <= kLastType; ++type)
            kesto::phonedata::PhoneTypeToLabel(type, out[static_cast<size_t>(type - kFirstType)]);
        return out;
    }();
    return labels;
}

}  // namespace

int32_t PhoneTypeFromLabel(std::string_view label) {
    if (label.empty()) return 0;
    const auto& labels = Labels();
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == label) return static_cast<int32_t>(i) + kFirstType;
    return 0;
}

}  // namespace kesto::pages
