/*
 * Implements the text and list values that process messages carry. Setters reach an item through
 * Slot, which grows the list, while readers go through Find and Read, which leave it alone and
 * answer a default when the index or type does not fit. Lists are shared by reference when stored
 * or read; Copy is what separates them, for nested lists and for a whole message.
 */
#include "platform/web/values.h"

#include "platform/os/encoding.h"

CefString::CefString(const wchar_t* wide)
    : utf8_(wide ? kesto::platform::EncodeFromWide(wide, kesto::platform::Charset::Utf8) : std::string()) {}

CefString::CefString(const std::wstring& wide)
    : utf8_(kesto::platform::EncodeFromWide(wide, kesto::platform::Charset::Utf8)) {}

std::wstring CefString::ToWString() const {
    return kesto::platform::DecodeToWide(utf8_, kesto::platform::Charset::Utf8);
}

CefRefPtr<CefListValue> CefListValue::Create() { return CefRefPtr<CefListValue>(new CefListValue()); }

bool CefListValue::SetSize(std::size_t size) {
    items_.resize(size);
    return true;
}

bool CefListValue::Clear() {
    items_.clear();
    return true;
}

// Later items move down by one index.
bool CefListValue::Remove(std::size_t index) {
    if (index >= items_.size()) return false;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

CefRefPtr<CefListValue> CefListValue::Copy() const {
    CefRefPtr<CefListValue> copy = Create();
    copy->items_.reserve(items_.size());
    for (const Item& item : items_) {
        // Nested lists are copied too, so a change in the copy does not show in the original at
        // any depth. Other items are plain values.
        if (const auto* list = std::get_if<CefRefPtr<CefListValue>>(&item)) {
            copy->items_.emplace_back(*list ? (*list)->Copy() : CefRefPtr<CefListValue>());
        } else {
            copy->items_.push_back(item);
        }
    }
    return copy;
}

const CefListValue::Item* CefListValue::Find(std::size_t index) const {
    return index < items_.size() ? &items_[index] : nullptr;
}

// The gap is filled with nulls: setting index 3 of an empty list gives four items, the first three
// null. The reference holds only until the list next changes size.
CefListValue::Item& CefListValue::Slot(std::size_t index) {
    if (index >= items_.size()) items_.resize(index + 1);
    return items_[index];
}

cef_value_type_t CefListValue::GetType(std::size_t index) const {
    const Item* item = Find(index);
    if (!item) return VTYPE_INVALID;
    // The cases follow the order of the types in Item, not the type codes: a string is alternative
    // 4 but code 5. Reordering Item means changing these too.
    switch (item->index()) {
        case 0: return VTYPE_NULL;
        case 1: return VTYPE_BOOL;
        case 2: return VTYPE_INT;
        case 3: return VTYPE_DOUBLE;
        case 4: return VTYPE_STRING;
        default: return VTYPE_LIST;
    }
}

namespace {
template <typename T>
T Read(const std::variant<std::monostate, bool, int, double, CefString, CefRefPtr<CefListValue>>* item) {
    if (item) {
        // The type must match exactly; nothing is converted. An int item 7 read with GetDouble
        // gives 0.0.
        if (const T* value = std::get_if<T>(item)) return *value;
    }
    return T{};
}
}  // namespace

bool CefListValue::GetBool(std::size_t index) const { return Read<bool>(Find(index)); }
int CefListValue::GetInt(std::size_t index) const { return Read<int>(Find(index)); }
double CefListValue::GetDouble(std::size_t index) const { return Read<double>(Find(index)); }
CefString CefListValue::GetString(std::size_t index) const { return Read<CefString>(Find(index)); }
CefRefPtr<CefListValue> CefListValue::GetList(std::size_t index) const {
    return Read<CefRefPtr<CefListValue>>(Find(index));
}

bool CefListValue::SetNull(std::size_t index) {
    Slot(index) = std::monostate{};
    return true;
}
bool CefListValue::SetBool(std::size_t index, bool value) {
    Slot(index) = value;
    return true;
}
bool CefListValue::SetInt(std::size_t index, int value) {
    Slot(index) = value;
    return true;
}
bool CefListValue::SetDouble(std::size_t index, double value) {
    Slot(index) = value;
    return true;
}
bool CefListValue::SetString(std::size_t index, const CefString& value) {
    Slot(index) = value;
    return true;
}
bool CefListValue::SetList(std::size_t index, CefRefPtr<CefListValue> value) {
    // Refused before Slot is called, so the list does not grow on a refusal.
    if (!value || value.get() == this) return false;
    Slot(index) = std::move(value);
    return true;
}

// The list is made here, so a new message already has an argument list to fill.
CefProcessMessage::CefProcessMessage(CefString name)
    : name_(std::move(name)), arguments_(CefListValue::Create()) {}

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
    return CefRefPtr<CefProcessMessage>(new CefProcessMessage(name));
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Copy() const {
    CefRefPtr<CefProcessMessage> copy = Create(name_);
    copy->arguments_ = arguments_->Copy();
    return copy;
}
