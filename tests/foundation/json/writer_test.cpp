/*
 * Checks the exact text the JSON writer produces, down to tabs, spaces and digits. The Write
 * helpers send a whole container through a string stream, and WriteValue wraps one element in an
 * array so that single strings and numbers can be compared. Later tests look at the stream itself:
 * the precision it is left with, and text placed between other output or sent to a file. The last
 * test passes a document through Reader and Writer twice and compares both values and text.
 */
#include "foundation/json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "foundation/json/reader.h"
#include "support/temp_dirs.h"

namespace json {
namespace {

std::string Write(const Object& object) {
    std::ostringstream out;
    Writer::WriteObject(object, out);
    return out.str();
}

std::string Write(const Array& array) {
    std::ostringstream out;
    Writer::WriteArray(array, out);
    return out.str();
}

// The array adds three characters before the value and two after it, hence the 5. For 0.5 the
// array text has 8 characters, and substr(3, 3) returns the number. A change to the array layout
// breaks this cut.
std::string WriteValue(const UnknownElement& element) {
    Array array;
    array.Insert(element);
    const std::string text = Write(array);
    return text.substr(3, text.size() - 5);  // "[\n\t" ... "\n]"
}

TEST(JsonWriter, WritesTheDocumentedExampleByteForByte) {
    Object object;
    object["a"] = UnknownElement(Number(1));
    Array b;
    b.Insert(UnknownElement(Boolean(true)));
    b.Insert(UnknownElement());
    object["b"] = UnknownElement(b);
    EXPECT_EQ(Write(object),
              "{\n"
              "\t\"a\" : 1,\n"
              "\t\"b\" : [\n"
              "\t\ttrue,\n"
              "\t\tnull\n"
              "\t]\n"
              "}");
}

TEST(JsonWriter, CompactTextReadAndWrittenBack) {
    std::istringstream in("{\"a\":1}");
    Object object;
    Reader::ReadObject(object, in);
    EXPECT_EQ(Write(object), "{\n\t\"a\" : 1\n}");
}

TEST(JsonWriter, EmptyContainers) {
    Object object;
    EXPECT_EQ(Write(object), "{}");
    EXPECT_EQ(Write(Array()), "[]");
    // Calling AsObject or AsArray on a new member is enough to make it an empty container. "o" is
    // written before "a", so members keep insertion order and are not sorted.
    object["o"].AsObject();
    object["a"].AsArray();
    EXPECT_EQ(Write(object), "{\n\t\"o\" : {},\n\t\"a\" : []\n}");
}

TEST(JsonWriter, Strings) {
    const std::pair<std::string, std::string> cases[] = {
        {"line\n/slash", "\"line\\n/slash\""},
        {"\b\t\n\f\r\"\\", "\"\\b\\t\\n\\f\\r\\\"\\\\\""},
        {"\x01", "\"\x01\""},  // other control bytes are written raw
        {std::string("a\0b", 3), std::string("\"a\0b\"", 5)},
        {"\xD6\xD0", "\"\xD6\xD0\""},          // GBK bytes pass through
        {"\xE4\xB8\xAD", "\"\xE4\xB8\xAD\""},  // and so do UTF-8 bytes
        {"", "\"\""},
    };
    for (const auto& [value, written] : cases) {
        SCOPED_TRACE(written);
        EXPECT_EQ(WriteValue(UnknownElement(String(value))), written);
    }
    Object named;
    named["q\"\n"] = UnknownElement(Boolean(false));
    EXPECT_EQ(Write(named), "{\n\t\"q\\\"\\n\" : false\n}");
}

TEST(JsonWriter, NumbersUpToTwentySignificantDigits) {
    // Twenty digits exceed the 17 that identify a double, so the stored binary value shows, as
    // with 0.1. 1e19 has exactly 20 digits and stays plain, while 1e20 needs 21 and switches to an
    // exponent. At the small end 0.0001 is the last power of ten written without one.
    const std::pair<double, std::string> cases[] = {
        {0.5, "0.5"},
        {100, "100"},
        {3.0, "3"},
        {-7, "-7"},
        {0, "0"},
        {-0.0, "-0"},
        {1414141414141.0, "1414141414141"},  // a time in milliseconds
        {0.1, "0.10000000000000000555"},
        {1e19, "10000000000000000000"},
        {1e20, "1e+20"},
        {123456789012345678.0, "123456789012345680"},
        {0.0001, "0.00010000000000000000479"},
        {0.00001, "1.0000000000000000818e-05"},
        {-2.5e-300, "-2.4999999999999999798e-300"},
        {1.7976931348623157e308, "1.7976931348623157081e+308"},
    };
    for (const auto& [value, written] : cases) {
        SCOPED_TRACE(written);
        EXPECT_EQ(WriteValue(UnknownElement(Number(value))), written);
    }
}

TEST(JsonWriter, NumbersMatchTheCLibraryFormat) {
    std::mt19937_64 random(42);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::uniform_int_distribution<std::int64_t> integers(-(std::int64_t{1} << 60), std::int64_t{1} << 60);
    for (int i = 0; i < 20000; ++i) {
        double value;
        if (i % 2 == 0) {
            const std::uint64_t raw = bits(random);
            std::memcpy(&value, &raw, sizeof value);
            // Random bits can form infinity or NaN, which have no JSON number form.
            if (!std::isfinite(value)) continue;
        } else {
            // The shift varies the magnitude: i = 1 leaves values up to 2^59, i = 59 only -2 to 2.
            value = static_cast<double>(integers(random) >> (i % 60));
        }
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.20g", value);
        ASSERT_EQ(WriteValue(UnknownElement(Number(value))), expected);
    }
}

TEST(JsonWriter, FlushesAndLeavesTheStreamAtPrecisionTwenty) {
    std::ostringstream out;
    Array array;
    array.Insert(UnknownElement(Number(0.25)));
    Writer::WriteArray(array, out);
    // A new stream has precision 6; the writer's setting stays, so doubles the caller prints later
    // also get up to 20 digits.
    EXPECT_EQ(out.precision(), 20);
    EXPECT_EQ(out.str(), "[\n\t0.25\n]");
}

// Even for item 0 the written "text" value takes 25 characters with quotes and escapes, so 20000
// items exceed the 500,000 the caller requires.
Array LargeArray() {
    Array array;
    for (int i = 0; i < 20000; ++i) {
        Object item;
        item["id"] = UnknownElement(Number(i));
        item["text"] = UnknownElement(String("line " + std::to_string(i) + "\twith \"quotes\""));
        array.Insert(UnknownElement(item));
    }
    return array;
}

TEST(JsonWriter, TextGoesAfterWhatTheStreamHolds) {
    const Array large = LargeArray();
    std::ostringstream alone;
    Writer::WriteArray(large, alone);
    const std::string expected = alone.str();
    ASSERT_GT(expected.size(), 500'000u);
    alone << "!";  // later output follows the text
    EXPECT_EQ(alone.str(), expected + "!");

    std::ostringstream prefixed;
    prefixed << "x=";
    Writer::WriteArray(large, prefixed);
    prefixed << "!";
    EXPECT_EQ(prefixed.str(), "x=" + expected + "!");

    kesto::test::TempDir dir;
    {
        // Leaving this block closes the file, which flushes buffered text before it is read back.
        std::ofstream file(dir / "out.json", std::ios::binary);
        Writer::WriteArray(large, file);
        EXPECT_TRUE(file.good());
    }
    std::ifstream file(dir / "out.json", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, expected);
}

TEST(JsonWriter, RoundTripKeepsTheDocument) {
    std::istringstream in(
        "{\"name\":\"\xE5\xBC\xA0\xE4\xB8\x89\",\"phones\":[{\"type\":2,\"data\":\"+86 138 0000 0000\"}],"
        "\"esc\":\"tab\\there \\\"quoted\\\" back\\\\slash\",\"t\":1414141414141,\"f\":-0.125,"
        "\"ok\":true,\"no\":false,\"nil\":null,\"deep\":[[[{\"x\":[]}]]],\"e\":{}}");
    Object original;
    Reader::ReadObject(original, in);

    const std::string text = Write(original);
    std::istringstream again(text);
    Object reread;
    Reader::ReadObject(reread, again);
    // Equal values show that nothing was lost; equal text below shows that writing is repeatable,
    // including member order.
    EXPECT_EQ(reread, original);
    EXPECT_EQ(Write(reread), text);
}

}  // namespace
}  // namespace json
