// The page bridge's reading of argument lists sent by a page: the input is the JSON of the value
// the page passes. A list that is read encodes to a tagged text; reading that text again and
// encoding it gives the same text again. The same input is also read as an address by OriginOf.

#include <jsc/jsc.h>

#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/web/internal/bridge_codec.h"

namespace {

using namespace kesto::web::internal;

// The tagged text of the list the JSON stands for; false when the codec refuses it.
bool DecodeJson(JSCContext* context, const std::string& json, std::string& encoded) {
    JSCValue* value = jsc_value_new_from_json(context, json.c_str());
    jsc_context_clear_exception(context);
    if (!value) return false;
    CefRefPtr<CefListValue> list = CefListValue::Create();
    const bool decoded = DecodeTaggedList(value, *list);
    g_object_unref(value);
    if (decoded) encoded = EncodeTaggedList(*list);
    return decoded;
}

// One context for every input, released when the program ends: JavaScriptCore keeps the blocks of
// a context that is still alive at exit where LeakSanitizer does not look, and reports them leaked.
struct ContextRelease {
    void operator()(JSCContext* context) const { g_object_unref(context); }
};

JSCContext* SharedContext() {
    static const std::unique_ptr<JSCContext, ContextRelease> context(jsc_context_new());
    return context.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    JSCContext* const context = SharedContext();
    kesto::fuzz::FuzzInput input(data, size);
    const std::string text = input.TakePart();
    OriginOf(text);
    std::string encoded;
    if (!DecodeJson(context, text, encoded)) return 0;
    std::string again;
    if (!DecodeJson(context, encoded, again)) kesto::fuzz::Finding("an encoded list is refused when read back");
    if (again != encoded) kesto::fuzz::Finding("an encoded list reads back to a different list");
    return 0;
}
