#pragma once
// Values carried by process messages between a page and the program: an argument list of null,
// bool, 32-bit int, double, string and nested list items, and the message that carries it.

#include <variant>
#include <vector>

#include "platform/web/ref_counted.h"

// Type codes of list items; the numbers are part of the program's log lines.
enum cef_value_type_t {
    VTYPE_INVALID = 0,
    VTYPE_NULL = 1,
    VTYPE_BOOL = 2,
    VTYPE_INT = 3,
    VTYPE_DOUBLE = 4,
    VTYPE_STRING = 5,
    VTYPE_BINARY = 6,
    VTYPE_DICTIONARY = 7,
    VTYPE_LIST = 8,
};

// Which side a process message goes to: the program (browser side) or the page (renderer side).
enum cef_process_id_t {
    PID_BROWSER = 0,
    PID_RENDERER = 1,
};

// A list of items. Not thread-safe: one thread fills it, then it is handed on.
class CefListValue : public virtual CefBase {
public:
    static CefRefPtr<CefListValue> Create();

    bool IsValid() const { return true; }
    std::size_t GetSize() const { return items_.size(); }
    // Grows with null items or shrinks.
    bool SetSize(std::size_t size);
    bool Clear();
    bool Remove(std::size_t index);
    CefRefPtr<CefListValue> Copy() const;

    // VTYPE_INVALID for an index past the end.
    cef_value_type_t GetType(std::size_t index) const;
    // Readers answer false, 0, 0.0, an empty text or an empty reference for another type.
    bool GetBool(std::size_t index) const;
    int GetInt(std::size_t index) const;
    double GetDouble(std::size_t index) const;
    CefString GetString(std::size_t index) const;
    CefRefPtr<CefListValue> GetList(std::size_t index) const;

    // Setters grow the list when the index is past the end; false when the value is refused.
    bool SetNull(std::size_t index);
    bool SetBool(std::size_t index, bool value);
    bool SetInt(std::size_t index, int value);
    bool SetDouble(std::size_t index, double value);
    bool SetString(std::size_t index, const CefString& value);
    // The list is held by reference; a list cannot hold itself.
    bool SetList(std::size_t index, CefRefPtr<CefListValue> value);

private:
    CefListValue() = default;
    using Item = std::variant<std::monostate, bool, int, double, CefString, CefRefPtr<CefListValue>>;
    Item& Slot(std::size_t index);
    const Item* Find(std::size_t index) const;

    std::vector<Item> items_;
};

// A named message with an argument list.
class CefProcessMessage : public virtual CefBase {
public:
    static CefRefPtr<CefProcessMessage> Create(const CefString& name);

    bool IsValid() const { return true; }
    CefString GetName() const { return name_; }
    CefRefPtr<CefListValue> GetArgumentList() const { return arguments_; }
    CefRefPtr<CefProcessMessage> Copy() const;

private:
    explicit CefProcessMessage(CefString name);
    CefString name_;
    CefRefPtr<CefListValue> arguments_;
};
