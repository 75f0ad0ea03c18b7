// The parts of the bridge's rules that read WebKit's values: argument lists a page sends, and
// WebKit's load errors. Built into the WebKit half (and into programs that drive the codec
// directly); see bridge_codec.h.

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <memory>
#include <optional>

#include "platform/web/internal/bridge_codec.h"

namespace kesto::web::internal {
namespace {

struct GCharsFree {
    void operator()(void* p) const { g_free(p); }
};
using OwnedGChars = std::unique_ptr<char, GCharsFree>;

// JSC hands out property values with a reference that the caller must drop; JscPtr drops it on
// each early return of the decoder.
struct ObjectDeleter {
    void operator()(void* p) const {
        if (p) g_object_unref(p);
    }
};
using JscPtr = std::unique_ptr<JSCValue, ObjectDeleter>;

JscPtr Property(JSCValue* object, const char* name) { return JscPtr(jsc_value_object_get_property(object, name)); }

// A string's text when the message's text budget (UTF-16 units) still holds it: its length is
// read first, so a string over the budget is never converted (copied).
std::optional<std::string> StringOf(JSCValue* value, std::size_t& textBudget) {
    JscPtr length = Property(value, "length");
    if (!length || !jsc_value_is_number(length.get())) return std::nullopt;
    const double units = jsc_value_to_double(length.get());
    // Written as a negation so that NaN, for which each comparison is false, is refused too. With
    // 10 units left, a text of 4 leaves 6 and one of 11 is refused with the budget unchanged.
    if (!(units >= 0) || units > static_cast<double>(textBudget)) return std::nullopt;
    textBudget -= static_cast<std::size_t>(units);
    OwnedGChars text(jsc_value_to_string(value));
    return text ? std::string(text.get()) : std::string();
}

JscPtr Item(JSCValue* array, unsigned index) {
    return JscPtr(jsc_value_object_get_property_at_index(array, index));
}

std::optional<unsigned> ArrayLength(JSCValue* value) {
    if (!jsc_value_is_array(value)) return std::nullopt;
    JscPtr length = Property(value, "length");
    if (!length || !jsc_value_is_number(length.get())) return std::nullopt;
    const double n = jsc_value_to_double(length.get());
    // Checked before the cast, so an oversized length is refused rather than walked.
    if (n < 0 || n > static_cast<double>(kMaxListItems)) return std::nullopt;
    return static_cast<unsigned>(n);
}

// What a message may still hold: items, and UTF-16 units of text.
struct Budget {
    // One budget serves a whole message, nested lists included, so nesting does not raise the
    // limits.
    std::size_t items = kMaxListItems;
    std::size_t textUnits = kMaxMessageTextUnits;
};

bool DecodeItems(JSCValue* array, CefListValue& list, int depth, Budget& budget);

// Reads one item written as an array of a tag and its value: ["i", 7] becomes the int 7, ["l",
// [["z"]]] a list holding one null. False makes the whole message fail.
bool DecodeItem(JSCValue* tagged, CefListValue& list, std::size_t index, int depth, Budget& budget) {
    if (budget.items == 0) return false;
    // Charged before the item is looked at. A nested list costs one for itself and one for each of
    // its items.
    --budget.items;
    const std::optional<unsigned> size = ArrayLength(tagged);
    if (!size || *size == 0) return false;
    JscPtr tagValue = Item(tagged, 0);
    if (!jsc_value_is_string(tagValue.get())) return false;
    std::size_t tagRoom = 1;  // tags are one letter
    const std::optional<std::string> tagText = StringOf(tagValue.get(), tagRoom);
    if (!tagText) return false;
    const std::string& tag = *tagText;
    // Null needs no value, so it is settled before the length must be 2.
    if (tag == "z") return list.SetNull(index);
    if (*size != 2) return false;
    JscPtr value = Item(tagged, 1);
    if (tag == "b" && jsc_value_is_boolean(value.get())) return list.SetBool(index, jsc_value_to_boolean(value.get()));
    if (tag == "s" && jsc_value_is_string(value.get())) {
        const std::optional<std::string> text = StringOf(value.get(), budget.textUnits);
        return text && list.SetString(index, *text);
    }
    if (tag == "i" && jsc_value_is_number(value.get())) {
        const double n = jsc_value_to_double(value.get());
        // NaN differs from its own floor and is refused, as is 1.5. Infinity equals its floor but
        // fails the range, as does 2147483648, so the cast below stays within an int.
        if (n != std::floor(n) || n < -2147483648.0 || n > 2147483647.0) return false;
        return list.SetInt(index, static_cast<int>(n));
    }
    if (tag == "d") {
        if (jsc_value_is_number(value.get())) return list.SetDouble(index, jsc_value_to_double(value.get()));
        // The three values that are not finite may also come as text; other strings are refused.
        if (!jsc_value_is_string(value.get())) return false;
        std::size_t specialRoom = 9;  // "-Infinity"
        const std::optional<std::string> text = StringOf(value.get(), specialRoom);
        if (!text) return false;
        const std::string& special = *text;
        if (special == "NaN") return list.SetDouble(index, std::nan(""));
        if (special == "Infinity") return list.SetDouble(index, HUGE_VAL);
        if (special == "-Infinity") return list.SetDouble(index, -HUGE_VAL);
        return false;
    }
    // The outermost list has depth 0. A list item met at depth kMaxListDepth falls through to the
    // refusal below, which bounds the recursion.
    if (tag == "l" && depth < kMaxListDepth) {
        CefRefPtr<CefListValue> inner = CefListValue::Create();
        if (!DecodeItems(value.get(), *inner, depth + 1, budget)) return false;
        return list.SetList(index, inner);
    }
    return false;
}

bool DecodeItems(JSCValue* array, CefListValue& list, int depth, Budget& budget) {
    const std::optional<unsigned> size = ArrayLength(array);
    // The length is compared with the remaining budget before SetSize allocates room for it.
    if (!size || *size > budget.items) return false;
    if (*size > 0) list.SetSize(*size);
    for (unsigned i = 0; i < *size; ++i) {
        JscPtr tagged = Item(array, i);
        // A failure leaves the list partly filled, so the caller must discard it.
        if (!tagged || !DecodeItem(tagged.get(), list, i, depth, budget)) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> ShortString(JSCValue* value, std::size_t maxUnits) {
    // The value is tested for being a string first, since StringOf by itself would accept any
    // object with a numeric length. The limit is a copy, so nothing is charged to the caller.
    if (!value || !jsc_value_is_string(value)) return std::nullopt;
    return StringOf(value, maxUnits);
}

bool DecodeTaggedList(JSCValue* value, CefListValue& list) {
    Budget budget;
    return value && DecodeItems(value, list, 0, budget);
}

cef_errorcode_t MapLoadError(unsigned domain, int code) {
    // Error codes mean something only within their domain, and domains are numbers handed out at
    // run time, hence comparisons instead of a switch.
    if (domain == WEBKIT_NETWORK_ERROR) {
        switch (code) {
            case WEBKIT_NETWORK_ERROR_CANCELLED: return ERR_ABORTED;
            case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return ERR_UNKNOWN_URL_SCHEME;
            case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return ERR_FILE_NOT_FOUND;
            default: return ERR_FAILED;
        }
    }
    if (domain == WEBKIT_POLICY_ERROR) {
        // A load that a policy decision interrupted counts as aborted, like a cancelled one.
        return code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE ? ERR_ABORTED : ERR_FAILED;
    }
    if (domain == G_IO_ERROR) {
        switch (code) {
            case G_IO_ERROR_CANCELLED: return ERR_ABORTED;
            case G_IO_ERROR_CONNECTION_REFUSED: return ERR_CONNECTION_REFUSED;
            case G_IO_ERROR_TIMED_OUT: return ERR_CONNECTION_TIMED_OUT;
            case G_IO_ERROR_NOT_FOUND: return ERR_FILE_NOT_FOUND;
            case G_IO_ERROR_HOST_NOT_FOUND: return ERR_NAME_NOT_RESOLVED;
            default: return ERR_FAILED;
        }
    }
    if (domain == G_RESOLVER_ERROR) {
        // Failed lookups, temporary ones included, count as an unresolved name.
        return code == G_RESOLVER_ERROR_INTERNAL ? ERR_FAILED : ERR_NAME_NOT_RESOLVED;
    }
    return ERR_FAILED;
}

}  // namespace kesto::web::internal
