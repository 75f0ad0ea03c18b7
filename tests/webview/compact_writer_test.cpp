// The JSON writer's compact layout: no blanks, every control byte escaped, numbers as a stream's
// default float form; the text reads back to the same document.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/json/reader.h"
#include "foundation/json/writer.h"

namespace {

// Keys go in as z, a, l, e, which is not alphabetical, so sorted members would fail here. The
// nested empty object and the empty top-level array check that no blank or line break slips in
// between the brackets.
TEST(CompactWriter, WritesMembersInOrderWithoutBlanks) {
    json::Object inner;
    inner["b"] = json::Number(2);
    json::Array list;
    list.Insert(json::Boolean(true));
    list.Insert(json::Null());
    json::Object object;
    object["z"] = json::String("x");
    object["a"] = inner;
    object["l"] = list;
    object["e"] = json::Object();
    EXPECT_EQ(json::Writer::CompactText(object), R"({"z":"x","a":{"b":2},"l":[true,null],"e":{}})");
    EXPECT_EQ(json::Writer::CompactText(json::Array()), "[]");
}

TEST(CompactWriter, NumbersTakeTheDefaultFloatForm) {
    // Fractions keep six significant digits: 123456.789 becomes 123457 and 1.0 / 3 becomes
    // 0.333333, while 0.4f, slightly above 0.4 once widened to double, still prints as 0.4. The
    // whole number 2147483647 keeps its ten digits instead of turning into 2.14748e+09.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {120, "120"},
        {-7, "-7"},
        {2147483647, "2147483647"},
        {0.5, "0.5"},
        {1.0 / 3, "0.333333"},
        {0.4f, "0.4"},
        {1e-7, "1e-07"},
        {123456.789, "123457"},
    };
    for (const auto& c : cases) {
        json::Array array;
        array.Insert(json::Number(c.value));
        EXPECT_EQ(json::Writer::CompactText(array), std::string("[") + c.text + "]") << c.value;
    }
}

TEST(CompactWriter, EscapesEveryControlByteAndReadsBack) {
    const std::string text = std::string("q\"b\\s/t\tn\nc") + '\x01' + '\x1f' + "中";
    json::Object object;
    object["name"] = json::String(text);
    const std::string written = json::Writer::CompactText(object);
    EXPECT_EQ(written, "{\"name\":\"q\\\"b\\\\s/t\\tn\\nc\\u0001\\u001f中\"}");
    json::Object read;
    std::istringstream in(written);
    json::Reader::Read(read, in);
    EXPECT_EQ(read["name"].AsString().Value(), text);
}

TEST(CompactWriter, IndentedLayoutStaysAsItWas) {
    json::Object object;
    object["a"] = json::Number(0.5);
    std::ostringstream out;
    json::Writer::WriteObject(object, out);
    EXPECT_EQ(out.str(), "{\n\t\"a\" : 0.5\n}");
}

}  // namespace
