// The project's JSON reader. The first byte chooses an object or an array (bit 0) and how \u
// escapes are read (bit 1: as UTF-8, as web pages' texts are); the rest is the text. What it reads
// must write out as text that reads back to the same writing.

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>

#include "foundation/json/reader.h"
#include "foundation/json/utf8_reader.h"
#include "foundation/json/writer.h"
#include "fuzz/fuzz_input.h"

namespace {

bool utf8 = false;

template <typename Value>
bool Read(const std::string& text, Value& value) {
    std::istringstream in(text);
    try {
        if (!utf8) {
            json::Reader::Read(value, in);
        } else if constexpr (std::is_same_v<Value, json::Object>) {
            json::ReadUtf8Object(value, in);
        } else {
            json::ReadUtf8Array(value, in);
        }
        return true;
    } catch (const json::Exception&) {
        return false;
    }
}

template <typename Value>
std::string Write(const Value& value) {
    std::ostringstream out;
    if constexpr (std::is_same_v<Value, json::Object>) {
        json::Writer::WriteObject(value, out);
    } else {
        json::Writer::WriteArray(value, out);
    }
    return out.str();
}

template <typename Value>
void ReadWriteRead(const std::string& text) {
    Value first;
    if (!Read(text, first)) return;
    const std::string written = Write(first);
    Value second;
    if (!Read(written, second)) kesto::fuzz::Finding("the writer's text does not read back");
    if (Write(second) != written) kesto::fuzz::Finding("the text read back writes differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kesto::fuzz::FuzzInput input(data, size);
    const uint8_t choice = input.TakeByte();
    utf8 = (choice & 2) != 0;
    if (choice & 1) {
        ReadWriteRead<json::Array>(input.TakeRest());
    } else {
        ReadWriteRead<json::Object>(input.TakeRest());
    }
    return 0;
}
