/*
 * Tests reading JSON text from streams into an Object or Array: error texts and positions,
 * escapes, numbers, nesting, and how the stream is consumed. Two helpers wrap a string in a stream
 * and let the reader's exceptions pass through to the test. A ScanException means the text cannot
 * be cut into tokens; it carries one position and leaves the target untouched. A ParseException
 * means a token is malformed or out of place; it carries a begin and an end, and the target keeps
 * what was read before it. The damage test adds the Writer to check that accepted text survives a
 * round trip.
 */
#include "foundation/json/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/json/writer.h"
#include "support/temp_dirs.h"

namespace json {
namespace {

// When the reader throws, the partly filled object is lost with this frame, so tests of partial
// results call the Reader directly.
Object ReadObjectText(const std::string& text) {
    Object object;
    std::istringstream in(text);
    Reader::ReadObject(object, in);
    return object;
}

Array ReadArrayText(const std::string& text) {
    Array array;
    std::istringstream in(text);
    Reader::ReadArray(array, in);
    return array;
}

// Selects the top-level call. Each accepts just its own kind, so "[1]" is an error when an object
// is asked for.
enum class Target { kObject, kArray };
enum class Failure { kScan, kParse };

// Offsets count bytes from 0, and the end is one past the token's last byte. The second "a" in
// {"a":1,"a":2} begins at 7 and ends at 10, quotes included.
struct ErrorCase {
    Target target;
    std::string input;
    Failure failure;
    std::string message;
    std::uint32_t beginOffset;  // ScanException: its position; ParseException: the token's begin
    std::uint32_t endOffset;    // ParseException only
};

TEST(JsonReader, ErrorsCarryTheirTextsAndPositions) {
    // When the text ends too early, the range is that of the last token, as with the colon at 4 to
    // 5 in {"a": and if there was no token, both offsets are the text's length. A malformed number
    // is cut as one token and refused by the parse, so [1.2.3] reports 1 to 6. In the scan, an
    // unexpected character is reported at its own offset, but a broken literal just after the byte
    // that differs: the U in [trUe] is at 3 and the position is 4.
    const ErrorCase cases[] = {
        {Target::kObject, "[1]", Failure::kParse, "Unexpected token: [", 0, 1},
        {Target::kObject, "{} {}", Failure::kParse, "Expected End of token stream; found {", 3, 4},
        {Target::kArray, "[] 5", Failure::kParse, "Expected End of token stream; found 5", 3, 4},
        {Target::kObject, "{\"a\":1,}", Failure::kParse, "Unexpected token: }", 7, 8},
        {Target::kArray, "[1,]", Failure::kParse, "Unexpected token: ]", 3, 4},
        {Target::kObject, "{\"a\":1,\"a\":2}", Failure::kParse, "Duplicate object member token: a", 7, 10},
        {Target::kObject, "{", Failure::kParse, "Unexpected end of token stream", 0, 1},
        {Target::kObject, "{\"a\":", Failure::kParse, "Unexpected end of token stream", 4, 5},
        {Target::kObject, "", Failure::kParse, "Unexpected end of token stream", 0, 0},
        {Target::kArray, " \n\t ", Failure::kParse, "Unexpected end of token stream", 4, 4},
        {Target::kObject, "{\"a\" 1}", Failure::kParse, "Unexpected token: 1", 5, 6},
        {Target::kObject, "{1:2}", Failure::kParse, "Unexpected token: 1", 1, 2},
        {Target::kArray, "[\"a\" \"b\"]", Failure::kParse, "Unexpected token: b", 5, 8},
        {Target::kArray, "[:]", Failure::kParse, "Unexpected token: :", 1, 2},
        {Target::kArray, "[1.2.3]", Failure::kParse, "Unexpected character in NUMBER token: .", 1, 6},
        {Target::kArray, "[1-2]", Failure::kParse, "Unexpected character in NUMBER token: -", 1, 4},
        {Target::kArray, "[1e5e3]", Failure::kParse, "Unexpected character in NUMBER token: e", 1, 6},
        {Target::kArray, "[-e5]", Failure::kParse, "Unexpected character in NUMBER token: e", 1, 4},
        {Target::kArray, "[-]", Failure::kParse, "Invalid NUMBER token: -", 1, 2},
        {Target::kArray, "[1e]", Failure::kParse, "Invalid NUMBER token: 1e", 1, 3},
        {Target::kArray, "[1e999]", Failure::kParse, "Invalid NUMBER token: 1e999", 1, 6},
        {Target::kArray, "[truex]", Failure::kScan, "Unexpected character in stream: x", 5, 0},
        {Target::kArray, "[nul", Failure::kScan, "Expected string: null", 4, 0},
        {Target::kArray, "[trUe]", Failure::kScan, "Expected string: true", 4, 0},
        {Target::kArray, "[+1]", Failure::kScan, "Unexpected character in stream: +", 1, 0},
        {Target::kArray, "[.5]", Failure::kScan, "Unexpected character in stream: .", 1, 0},
        {Target::kObject, "{'a':1}", Failure::kScan, "Unexpected character in stream: '", 1, 0},
        {Target::kArray, "[\"abc", Failure::kScan, "Expected string: \"", 5, 0},
        {Target::kArray, "[\"abc\\", Failure::kScan, "Expected string: \"", 6, 0},
        // A token the scan cannot cut anywhere in the text outranks an earlier parse error.
        {Target::kArray, "[1,] @", Failure::kScan, "Unexpected character in stream: @", 5, 0},
        {Target::kObject, "{} {} \"open", Failure::kScan, "Expected string: \"", 11, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // The two exceptions are caught separately because they expose different positions.
        // Checking the failure kind in each handler also catches an error of the wrong type.
        try {
            if (c.target == Target::kObject) {
                ReadObjectText(c.input);
            } else {
                ReadArrayText(c.input);
            }
            ADD_FAILURE() << "no exception";
        } catch (const Reader::ScanException& e) {
            EXPECT_EQ(c.failure, Failure::kScan);
            // The expected message is a std::string, so this compares the characters, not two
            // pointers.
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.position().offset, c.beginOffset);
        } catch (const Reader::ParseException& e) {
            EXPECT_EQ(c.failure, Failure::kParse);
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.begin().offset, c.beginOffset);
            EXPECT_EQ(e.end().offset, c.endOffset);
        }
    }
}

TEST(JsonReader, PositionsCountLinesAndColumnsInBytes) {
    try {
        // Lines and columns start at 0. The first two lines take 2 and 11 bytes, so the third
        // starts at offset 13, and the @ in its column 8 is at 13 + 8 = 21.
        ReadObjectText("{\n  \"a\" : 1,\n  \"b\" : @ }");
        ADD_FAILURE() << "no exception";
    } catch (const Reader::ScanException& e) {
        EXPECT_EQ(e.position().line, 2u);
        EXPECT_EQ(e.position().column, 8u);
        EXPECT_EQ(e.position().offset, 21u);
    }
    try {
        // The name is one character but three bytes, so with its quotes the token spans columns 0
        // to 5. The first line takes 10 bytes with its newline, which puts the repeated name at
        // offset 10.
        ReadObjectText("{\"\xE4\xB8\xAD\":1,\n\"\xE4\xB8\xAD\":2}");
        ADD_FAILURE() << "no exception";
    } catch (const Reader::ParseException& e) {
        EXPECT_EQ(e.begin().line, 1u);
        EXPECT_EQ(e.begin().column, 0u);
        EXPECT_EQ(e.end().column, 5u);
        EXPECT_EQ(e.begin().offset, 10u);
    }
}

TEST(JsonReader, AllReaderErrorsAreLibraryExceptions) {
    // One token out of place, one scan error and one early end: a caller that catches Exception
    // gets all three.
    for (const std::string text : {"[1]", "{@}", "{"}) {
        EXPECT_THROW(ReadObjectText(text), Exception) << text;
    }
}

TEST(JsonReader, ReadsEveryKindInDocumentOrder) {
    const Object object = ReadObjectText(
        " {\"s\":\"x\", \"n\" : -12.5 ,\"t\":true,\"f\":false,\"z\":null,\n"
        "\"o\":{\"inner\":[]},\"a\":[1,\"two\",[3],{}]} ");
    std::string names;
    for (auto it = object.Begin(); it != object.End(); ++it) names += it->name + ",";
    EXPECT_EQ(names, "s,n,t,f,z,o,a,");
    EXPECT_EQ(object["s"].AsConstString().Value(), "x");
    EXPECT_EQ(object["n"].AsConstNumber().Value(), -12.5);
    // AsBoolean is the mutable conversion and cannot be called through the const object, hence the
    // copy.
    Object copy = object;
    EXPECT_TRUE(copy["t"].AsBoolean().Value());
    EXPECT_FALSE(copy["f"].AsBoolean().Value());
    EXPECT_EQ(copy["z"], UnknownElement());
    EXPECT_TRUE(object["o"].AsConstObject()["inner"].AsConstArray().Empty());
    const Array& a = object["a"].AsConstArray();
    // Stops the test before the positions below could run past the end of a shorter array.
    ASSERT_EQ(a.Size(), 4u);
    EXPECT_EQ(a.Begin()->AsConstNumber().Value(), 1);
    EXPECT_EQ((a.Begin() + 1)->AsConstString().Value(), "two");
    EXPECT_EQ((a.Begin() + 2)->AsConstArray().Size(), 1u);
    EXPECT_TRUE((a.Begin() + 3)->AsConstObject().Empty());
}

TEST(JsonReader, StringEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {R"(\q)", "q"},
        {R"(\"\\\/)", "\"\\/"},
        {R"(\b\f\n\r\t)", "\b\f\n\r\t"},
        {R"(\u4E2D\u4e2d)", "\xD6\xD0\xD6\xD0"},  // U+4E2D in the ANSI code page, both hex cases
        {R"(a\u0000b)", "ab"},                    // U+0000 adds nothing
        {R"(\uD83D\uDE00)", "??"},                // each half of a surrogate pair is one UTF-16 unit
        {R"(\u0041\u00e9)", "A\xA8\xA6"},         // é is in GBK
        {R"(\u20AC)", "\xA2\xE3"},                // the euro sign is in GB18030
        {R"(\u41)", "A"},                         // fewer than four digits before the quote
        {R"(\u41\n)", "A\n"},                     // ... or before a backslash
        {R"(\u0x41)", "A"},                       // a 0x prefix is accepted
        {R"(\uzz41)", ""},                        // no hex digit: unit 0
        {R"(\u00411)", "A1"},                     // at most four digits are taken
        {"raw\x01\x1F\t\xD6\xD0", "raw\x01\x1F\t\xD6\xD0"},  // raw control and high bytes stay
        {"", ""},
    };
    for (const auto& [escaped, bytes] : cases) {
        SCOPED_TRACE(escaped);
        const Object object = ReadObjectText("{\"k\":\"" + escaped + "\"}");
        EXPECT_EQ(object["k"].AsConstString().Value(), bytes);
    }
    // Escapes in names too.
    const Object named = ReadObjectText(R"({"\u4E2D\n":1})");
    EXPECT_EQ(named.Begin()->name, "\xD6\xD0\n");
}

TEST(JsonReader, Numbers) {
    // Values are compared exactly, so the reader must round as the compiler does for the same
    // literal. Leading zeros, "1." and "-.5" are accepted although the JSON grammar forbids them,
    // while ".5" without a sign is a scan error in the table above. Underflow gives zero, but
    // overflow such as 1e999 is an error.
    const std::pair<std::string, double> cases[] = {
        {"-0.5e1", -5},
        {"007", 7},
        {"0", 0},
        {"1E3", 1000},
        {"1e+2", 100},
        {"25e-1", 2.5},
        {"1.", 1},
        {"-.5", -0.5},
        {"0.1", 0.1},
        {"1414141414141", 1414141414141.0},
        {"123456789012345678", 123456789012345678.0},
        {"12345678901234567890123", 12345678901234567890123.0},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"1e-400", 0},  // underflow reads as zero
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        const Array array = ReadArrayText("[" + text + "]");
        EXPECT_EQ(array.Begin()->AsConstNumber().Value(), value);
    }
    const Array negativeZero = ReadArrayText("[-0]");
    // -0.0 compares equal to 0.0, so the sign bit is the one thing that tells them apart.
    EXPECT_TRUE(std::signbit(negativeZero.Begin()->AsConstNumber().Value()));
}

// Depth counts the brackets: 1 gives [] and 2 gives [[]].
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonReader, NestingIsBounded) {
    // The deepest nesting that is still accepted; the outer array holds one element, the next
    // level.
    EXPECT_EQ(ReadArrayText(Nested(Reader::kMaxDepth)).Size(), 1u);

    const std::string tooDeep = Nested(Reader::kMaxDepth + 1);
    try {
        ReadArrayText(tooDeep);
        ADD_FAILURE() << "no exception";
    } catch (const Reader::ParseException& e) {
        EXPECT_STREQ(e.what(), "Nesting deeper than 512 levels");
        // Offsets start at 0, so the first bracket beyond the limit, number 513, stands at offset
        // 512.
        EXPECT_EQ(e.begin().offset, Reader::kMaxDepth);
    }
    // Far deeper than any stack would take if every level recursed: still a clean error.
    EXPECT_THROW(ReadArrayText(std::string(1'000'000, '[')), Reader::ParseException);
    // The limit has to hold for nesting through member values as well as through array elements.
    std::string objects;
    for (int i = 0; i < 100'000; ++i) objects += "{\"a\":";
    EXPECT_THROW(ReadObjectText(objects), Reader::ParseException);
}

TEST(JsonReader, ScanErrorLeavesTheTargetAsItWas) {
    Object object;
    // A member that was there before shows that the target is neither cleared nor added to. The
    // bad character comes after two complete members, so storing members while still scanning
    // would be noticed.
    object["keep"] = UnknownElement(Number(1));
    std::istringstream in("{\"a\":1,\"b\":[2,3], \"c\": @}");
    EXPECT_THROW(Reader::ReadObject(object, in), Reader::ScanException);
    ASSERT_EQ(object.Size(), 1u);
    EXPECT_EQ(object.Begin()->name, "keep");

    Array array;
    std::istringstream arrayIn("[1,2,3,#]");
    EXPECT_THROW(Reader::ReadArray(array, arrayIn), Reader::ScanException);
    EXPECT_TRUE(array.Empty());
}

TEST(JsonReader, ParseErrorKeepsWhatWasReadBeforeIt) {
    Object object;
    // The inner array is closed by a brace, so the error strikes two levels inside b. A member is
    // inserted once its value is complete, which is why b is dropped along with its x.
    std::istringstream in("{\"a\":1,\"b\":{\"x\":[1,2}}");
    EXPECT_THROW(Reader::ReadObject(object, in), Reader::ParseException);
    ASSERT_EQ(object.Size(), 1u);  // b was being read: it is not kept
    EXPECT_EQ(object.Begin()->name, "a");

    Array array;
    std::istringstream arrayIn("[1,{\"x\":2,\"y\":}]");
    EXPECT_THROW(Reader::ReadArray(array, arrayIn), Reader::ParseException);
    ASSERT_EQ(array.Size(), 2u);  // elements are appended before they are read
    EXPECT_EQ((array.Begin() + 1)->AsConstObject().Size(), 1u);

    Object duplicate;
    // The third member is refused and the value read first stays, so a is 1 and not 3.
    std::istringstream dupIn("{\"a\":1,\"b\":2,\"a\":3}");
    EXPECT_THROW(Reader::ReadObject(duplicate, dupIn), Reader::ParseException);
    EXPECT_EQ(duplicate.Size(), 2u);
    EXPECT_EQ(duplicate["a"].AsConstNumber().Value(), 1);

    Object filled;
    // Names already in the target count as taken, so reading into a filled object can clash even
    // when the text itself has no repeats.
    filled["a"] = UnknownElement(String("mine"));
    std::istringstream againIn("{\"b\":2,\"a\":1}");
    EXPECT_THROW(Reader::ReadObject(filled, againIn), Reader::ParseException);
    ASSERT_EQ(filled.Size(), 2u);  // b was read before the clash
    EXPECT_EQ(filled["a"].AsConstString().Value(), "mine");
}

TEST(JsonReader, DuplicateNamesAreFoundInLargeObjects) {
    std::string text = "{";
    for (int i = 0; i < 1000; ++i) text += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    const Object object = ReadObjectText(text + "\"last\":0}");
    EXPECT_EQ(object.Size(), 1001u);
    EXPECT_EQ(object["m999"].AsConstNumber().Value(), 999);
    try {
        // The repeated name comes 997 members after the first m3, so a check against nearby
        // members alone would miss it.
        ReadObjectText(text + "\"m3\":0}");
        ADD_FAILURE() << "no exception";
    } catch (const Reader::ParseException& e) {
        EXPECT_STREQ(e.what(), "Duplicate object member token: m3");
    }
}

// Objects read together share their storage; each part still lives and changes on its own.
TEST(JsonReader, PartsOfADocumentOutliveItAndChangeOnTheirOwn) {
    std::string text = "[";
    // The text holds 3000 small objects and then one with 1001 members, 3001 elements in all.
    for (int i = 0; i < 3000; ++i) text += "{\"i\":" + std::to_string(i) + ",\"o\":{\"k\":\"v\"}},";
    text += "{";  // an object too large to share
    for (int i = 0; i < 1000; ++i) text += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"last\":0}]";
    std::vector<Object> kept;
    {
        // The array lives in this inner block alone, so the objects moved out of it are examined
        // after the rest of the document is gone.
        Array array = ReadArrayText(text);
        ASSERT_EQ(array.Size(), 3001u);
        // Steps over 0, 1000, 2000 and 3000: three of the small objects and, last, the large one.
        for (std::size_t i = 0; i < array.Size(); i += 1000)
            kept.push_back(std::move((array.Begin() + i)->AsObject()));
    }
    ASSERT_EQ(kept.size(), 4u);
    for (std::size_t k = 0; k < 3; ++k) {
        Object& object = kept[k];
        // Inserts in front and then changes the nested object, so a kept part is edited at both
        // levels after its document has been destroyed. The number i, 1000 times k, shows that
        // each part still holds its own data.
        object.Insert(Object::Member("first", UnknownElement(Number(-1))), object.Begin());
        object["o"].AsObject()["added"] = UnknownElement(Number(1));
        std::string order;
        for (auto it = object.Begin(); it != object.End(); ++it) order += it->name + ",";
        EXPECT_EQ(order, "first,i,o,");
        EXPECT_EQ(object["i"].AsConstNumber().Value(), 1000.0 * k);
        EXPECT_EQ(object["o"].AsConstObject().Size(), 2u);
    }
    EXPECT_EQ(kept[3].Size(), 1001u);
    EXPECT_EQ(kept[3]["m999"].AsConstNumber().Value(), 999);
    std::thread([moved = std::move(kept)] {}).join();  // the last share may go on another thread
}

TEST(JsonReader, ReadsFromWhereTheStreamStands) {
    std::istringstream in("xx{\"a\":1}");
    // The two skipped bytes are not JSON, so a reader that went back to the start would fail on
    // them.
    in.ignore(2);
    Object object;
    Reader::ReadObject(object, in);
    EXPECT_EQ(object["a"].AsConstNumber().Value(), 1);

    std::stringstream both;
    both << "[1,2,";
    both << "3]";
    Array array;
    Reader::ReadArray(array, both);
    EXPECT_EQ(array.Size(), 3u);

    // A file stream, from its start and from where it stands.
    kesto::test::TempDir dir;
    std::string text = "[";
    for (int i = 0; i < 30'000; ++i) text += "{\"n\":" + std::to_string(i) + "},\n";
    text += "\"end\"]";
    // Binary on both sides, so that newlines are not translated. The unnamed stream is destroyed
    // at the end of the statement, which flushes and closes the file before it is read.
    std::ofstream(dir / "in.json", std::ios::binary) << text;
    std::ifstream file(dir / "in.json", std::ios::binary);
    Array fromFile;
    Reader::ReadArray(fromFile, file);
    ASSERT_EQ(fromFile.Size(), 30'001u);
    EXPECT_EQ((fromFile.Begin() + 29'999)->AsConstObject()["n"].AsConstNumber().Value(), 29'999);

    std::ifstream bad(dir / "in.json", std::ios::binary);
    // The bracket and rows 0 to 999 take 10,891 bytes and the next rows 12 each, so byte 100,000
    // is the closing brace of the row for 8425. The reader must start there and refuse it; going
    // back to the start would read a valid array.
    bad.ignore(100'000);
    Array rest;
    try {
        Reader::ReadArray(rest, bad);
        ADD_FAILURE() << "no exception";
    } catch (const Reader::ParseException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Unexpected token: ", 0), 0u);
    }
}

TEST(JsonReader, DamagedTextGivesALibraryErrorOrADocumentThatWritesBack) {
    const std::string sample =
        "{\"index\":{\"id\":12,\"display_name\":\"\\u5f20 \\\"x\\\"\"},\"phonedata\":[{\"type\":2,"
        "\"data\":\"13800000000\",\"pref\":true},{\"type\":-1.5e3,\"label\":null}],\"e\":[[],{}]}";
    // The fixed seed gives the same edits on every run, so a failing text can be reproduced.
    std::mt19937 random(7);
    const std::string alphabet = "{}[],:\"\\u0123456789.eE-+ tfnlrsa\n\x01\xD6";
    for (int round = 0; round < 5000; ++round) {
        std::string text = sample;
        const int edits = 1 + static_cast<int>(random() % 4);
        // An erase can empty the text, and the modulo by its size below would then divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = random() % text.size();
            switch (random() % 3) {
                case 0:
                    text[at] = alphabet[random() % alphabet.size()];
                    break;
                case 1:
                    // Asks for 1 to 3 bytes; erase stops at the end of the string, so a position
                    // near the end needs no check.
                    text.erase(at, 1 + random() % 3);
                    break;
                default:
                    text.insert(at, 1, alphabet[random() % alphabet.size()]);
                    break;
            }
        }
        Object object;
        std::istringstream in(text);
        try {
            Reader::ReadObject(object, in);
        } catch (const Exception&) {
            continue;
        }
        std::ostringstream out;
        Writer::WriteObject(object, out);
        Object again;
        std::istringstream written(out.str());
        // Outside the try on purpose: what the Writer produced from an accepted document has to be
        // readable, so an exception here fails the test.
        Reader::ReadObject(again, written);
        ASSERT_EQ(again, object) << text;
    }
}

// A buffer over a text that shows it through a small window, as a file buffer does, and counts
// the reads asked of it; seekable like a file, or not like a pipe.
class CountingBuffer : public std::streambuf {
public:
    // The window points into text_, so it can be set only once the string has been moved into the
    // member.
    CountingBuffer(std::string text, bool seekable) : text_(std::move(text)), seekable_(seekable) { Show(0); }
    // Counts bulk reads through xsgetn; characters taken one by one from the window do not add to
    // it.
    int reads = 0;

protected:
    // The base version copies from the window and calls underflow whenever it runs out, so one
    // request may cross many windows and still counts once.
    std::streamsize xsgetn(char* out, std::streamsize count) override {
        ++reads;
        return std::streambuf::xsgetn(out, count);
    }
    // Runs when the window is used up and opens the next one at the current position. to_int_type
    // keeps a 0xFF byte from being mistaken for the end of the text.
    int_type underflow() override {
        if (Position() == text_.size()) return traits_type::eof();
        Show(Position());
        return traits_type::to_int_type(*gptr());
    }
    // Turns each direction into an absolute position and leaves the checks to seekpos. A query for
    // the current position therefore also fails when the buffer is not seekable, as it does on a
    // pipe.
    pos_type seekoff(off_type offset, std::ios::seekdir way, std::ios::openmode) override {
        const off_type base = way == std::ios::beg   ? 0
                              : way == std::ios::cur ? off_type(Position())
                                                     : off_type(text_.size());
        return seekpos(pos_type(base + offset), std::ios::in);
    }
    pos_type seekpos(pos_type position, std::ios::openmode) override {
        // A position of -1 is how a stream buffer reports a failed seek. The text's length itself
        // is allowed, so that a caller can seek to the end to learn the size.
        if (!seekable_ || position < 0 || position > off_type(text_.size())) return pos_type(off_type(-1));
        Show(static_cast<size_t>(position));
        return position;
    }

private:
    static constexpr size_t kWindow = 4096;
    // Measured from the start of the text, not of the window, because the window's start moves
    // with each Show.
    size_t Position() const { return static_cast<size_t>(gptr() - text_.data()); }
    // Needs a position no greater than the text's length. The window starts at the current
    // character, so nothing is kept for putting characters back.
    void Show(size_t at) {
        char* base = text_.data();
        setg(base + at, base + at, base + std::min(text_.size(), at + kWindow));
    }

    // The get pointers refer into this string, so it must not change while the buffer is in use.
    std::string text_;
    bool seekable_;
};

// Whatever stream it is handed, the reader takes a seekable one's rest in one read.
TEST(JsonReader, TakesASeekableStreamInOneRead) {
    std::string text = "xx[";
    // The text comes to about 229,000 bytes, or 56 windows, so a reader that fetched it piece by
    // piece would need more than one read.
    for (int i = 0; i < 40'000; ++i) text += std::to_string(i) + ",";
    text += "0]";
    for (const bool seekable : {true, false}) {
        CountingBuffer buffer(text, seekable);
        std::istream in(&buffer);
        // Takes the two leading bytes one at a time from the window, so this does not count as a
        // read.
        in.ignore(2);
        Array array;
        Reader::ReadArray(array, in);
        EXPECT_EQ(array.Size(), 40'001u);
        EXPECT_TRUE(in.eof());
        // Without seeking, the length cannot be known in advance, so the number of reads is left
        // open for that case.
        if (seekable) {
            EXPECT_EQ(buffer.reads, 1);
        }
    }
}

TEST(JsonReader, ReadsTheWholeStream) {
    std::string big = "[";
    for (int i = 0; i < 50'000; ++i) big += "\"element number " + std::to_string(i) + "\",";
    big += "0]";
    std::istringstream in(big);
    Array array;
    // The overload is chosen by the target's type: an Array here, an Object below.
    Reader::Read(array, in);
    EXPECT_EQ(array.Size(), 50'001u);
    EXPECT_TRUE(in.eof());

    std::istringstream failed("{}");
    // The text itself is valid, but a stream that has already failed yields no characters. The
    // reader must report that instead of returning an empty object.
    failed.setstate(std::ios::failbit);
    Object object;
    EXPECT_THROW(Reader::Read(object, failed), Reader::ParseException);
}

}  // namespace
}  // namespace json
