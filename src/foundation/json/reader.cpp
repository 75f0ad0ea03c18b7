#include "foundation/json/reader.h"
#include "foundation/json/utf8_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/json/escapes.h"
#include "foundation/json/object_access.h"
#include "platform/os/encoding.h"

namespace json {

namespace {

enum class TokenKind : unsigned char {
    kObjectBegin = 0,
    kObjectEnd = 1,
    kArrayBegin = 2,
    kArrayEnd = 3,
    kNextElement = 4,
    kMemberAssign = 5,
    kString = 6,
    kNumber = 7,
    kBoolean = 8,
    kNull = 9,
};

struct Token {
    TokenKind kind = TokenKind::kNull;
    std::size_t begin = 0;  // offset of the first byte
    std::size_t end = 0;    // offset just after the last byte
    std::string_view text;  // for strings: the decoded bytes (valid until the next string is scanned)
};

enum CharClass : unsigned char {
    kSpace = 1,       // skipped between tokens
    kNumberChar = 2,  // may appear in a number token
    kStringStop = 4,  // ends a run of plain string bytes
};

constexpr std::array<unsigned char, 256> MakeClasses() {
    std::array<unsigned char, 256> classes{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) classes[c] |= kSpace;
    for (unsigned char c : std::string_view("0123456789.eE-+")) classes[c] |= kNumberChar;
    classes[static_cast<unsigned char>('"')] |= kStringStop;
    classes[static_cast<unsigned char>('\\')] |= kStringStop;
    return classes;
}

constexpr std::array<unsigned char, 256> kClasses = MakeClasses();

inline bool Is(char c, CharClass cls) { return (kClasses[static_cast<unsigned char>(c)] & cls) != 0; }

// The byte a two-character escape stands for, or 0 where the escaped character stands for itself.
constexpr std::array<char, 256> kUnescapes = detail::MakeEscapeTable(true);

constexpr std::size_t kIndexThreshold = 16;  // objects larger than this check names through a hash set

// The hexadecimal value of up to four escape characters, read the way the C library's "%x" scan
// reads them: leading white space, an optional sign and an optional 0x prefix; stops at the first
// character that is not a hex digit; 0 when nothing is read.
unsigned ScanHex(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && Is(s[i], kSpace)) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) i += 2;
    unsigned value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            break;
        }
        value = value * 16 + digit;
    }
    return negative ? 0u - value : value;
}

// One UTF-16 unit as narrow "ANSI" bytes: nothing for 0, '?' for what the code page cannot take
// (each half of a surrogate pair included).
void AppendAnsiUnit(std::string& out, char16_t unit) {
    if (unit == 0) return;
    if (unit < 0x80) {
        out.push_back(static_cast<char>(unit));
        return;
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        out.push_back('?');
        return;
    }
    const wchar_t wide = static_cast<wchar_t>(unit);
    out += kesto::platform::EncodeFromWide(std::wstring_view(&wide, 1), kesto::platform::Charset::Gb18030);
}

// One character in UTF-8; \u0000 adds nothing and a lone half of a surrogate pair is '?'.
void AppendUtf8(std::string& out, char32_t c) {
    if (c == 0) return;
    if (c >= 0xD800 && c <= 0xDFFF) {
        out.push_back('?');
        return;
    }
    const wchar_t wide = static_cast<wchar_t>(c);
    out += kesto::platform::EncodeFromWide(std::wstring_view(&wide, 1), kesto::platform::Charset::Utf8);
}

// Where a number token stops being a number, following the standard stream extraction of a double:
// optional sign, digits with at most one full stop, then an optional exponent (e or E, optional
// sign, digits) once a digit has been seen.
std::size_t NumberExtent(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    bool digits = false, point = false, exponent = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point && !exponent) {
            point = true;
        } else if ((c == 'e' || c == 'E') && !exponent && digits) {
            exponent = true;
            if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) ++i;
        } else {
            break;
        }
    }
    return i;
}

// Converts a complete number text; false when it holds no value or overflows a double.
bool ConvertNumber(std::string_view s, double& value) {
    // Plain integers of up to 18 digits convert exactly (and correctly rounded) through 64 bits.
    std::size_t i = s[0] == '-' ? 1 : 0;
    if (s.size() - i <= 18 && s.size() > i) {
        std::uint64_t mantissa = 0;
        std::size_t j = i;
        for (; j < s.size(); ++j) {
            const unsigned digit = static_cast<unsigned char>(s[j]) - '0';
            if (digit > 9) break;
            mantissa = mantissa * 10 + digit;
        }
        if (j == s.size()) {
            value = static_cast<double>(mantissa);
            if (i == 1) value = -value;
            return true;
        }
    }
    const char* first = s.data();
    const char* last = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec == std::errc() && ptr == last) return true;
    if (ec != std::errc::result_out_of_range) return false;
    // Out of range: an overflow has no value, an underflow reads as the tiny value it rounds to.
    const std::string copy(s);
    char* stop = nullptr;
    errno = 0;
    value = std::strtod(copy.c_str(), &stop);
    return stop == copy.c_str() + copy.size() && !std::isinf(value);
}

// A stack whose items never move while it grows, and whose storage is kept until it is destroyed
// (so reading allocates only what the document keeps, and frees nothing on the way).
template <typename T>
class StableStack {
public:
    StableStack() = default;
    StableStack(const StableStack&) = delete;
    StableStack& operator=(const StableStack&) = delete;
    ~StableStack() { Truncate(0); }

    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return *Slot(i); }
    const T& operator[](std::size_t i) const { return *const_cast<StableStack*>(this)->Slot(i); }
    T& back() { return *Slot(size_ - 1); }

    template <typename... Args>
    T& emplace_back(Args&&... args) {
        if (size_ == chunks_.size() * kChunk) chunks_.push_back(std::make_unique<Storage[]>(kChunk));
        T* item = new (Slot(size_)) T(std::forward<Args>(args)...);
        ++size_;
        return *item;
    }

    void pop_back() { Truncate(size_ - 1); }

    void Truncate(std::size_t size) {
        while (size_ > size) Slot(--size_)->~T();
    }

private:
    static constexpr std::size_t kChunk = 256;
    struct alignas(T) Storage {
        unsigned char bytes[sizeof(T)];
    };

    T* Slot(std::size_t i) { return reinterpret_cast<T*>(&chunks_[i / kChunk][i % kChunk]); }

    std::vector<std::unique_ptr<Storage[]>> chunks_;
    std::size_t size_ = 0;
};

class Parser {
public:
    Parser(std::string_view input, Escapes escapes)
        : data_(input.data()), p_(input.data()), end_(input.data() + input.size()), escapes_(escapes) {}

private:
    // ---- errors ----

    Reader::TextPosition PositionAt(std::size_t offset) const {
        Reader::TextPosition position;
        const char* at = data_ + offset;
        const char* lineStart = data_;
        std::uint32_t lines = 0;
        for (const char* p = data_; p < at; ++p) {
            p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(at - p)));
            if (p == nullptr) break;
            ++lines;
            lineStart = p + 1;
        }
        position.line = lines;
        position.column = static_cast<std::uint32_t>(at - lineStart);
        position.offset = static_cast<std::uint32_t>(offset);
        return position;
    }

    [[noreturn]] void ScanError(const std::string& message, std::size_t offset) const {
        throw Reader::ScanException(message, PositionAt(offset));
    }

    // A scan error anywhere in the text outranks a parse error: the rest is scanned first.
    [[noreturn]] void ParseError(const std::string& message, const Token& token) {
        ParseError(message, Extent{token.begin, token.end});
    }

    // Where a token lies; kept instead of a copy of the token, whose text the error does not need.
    struct Extent {
        std::size_t begin;
        std::size_t end;
    };

    [[noreturn]] void ParseError(const std::string& message, Extent extent) {
        const auto [begin, end] = extent;
        Token rest;
        while (Scan(rest)) {
        }
        throw Reader::ParseException(message, PositionAt(begin), PositionAt(end));
    }

    static Extent ExtentOf(const Token& token) { return Extent{token.begin, token.end}; }

    [[noreturn]] void EndOfTokens() const {
        const std::size_t size = static_cast<std::size_t>(end_ - data_);
        const std::size_t begin = anyToken_ ? lastBegin_ : size;
        const std::size_t end = anyToken_ ? lastEnd_ : size;
        throw Reader::ParseException("Unexpected end of token stream", PositionAt(begin), PositionAt(end));
    }

    // ---- scanning ----

    bool Scan(Token& token) {
        p_ = SkipWhile(p_, kSpace);
        if (p_ == end_) return false;
        const std::size_t begin = static_cast<std::size_t>(p_ - data_);
        switch (*p_) {
            case '{':
                ScanPunctuation(token, TokenKind::kObjectBegin, "{");
                break;
            case '}':
                ScanPunctuation(token, TokenKind::kObjectEnd, "}");
                break;
            case '[':
                ScanPunctuation(token, TokenKind::kArrayBegin, "[");
                break;
            case ']':
                ScanPunctuation(token, TokenKind::kArrayEnd, "]");
                break;
            case ',':
                ScanPunctuation(token, TokenKind::kNextElement, ",");
                break;
            case ':':
                ScanPunctuation(token, TokenKind::kMemberAssign, ":");
                break;
            case '"':
                ScanString(token);
                break;
            case 't':
                ScanWord(token, TokenKind::kBoolean, "true");
                break;
            case 'f':
                ScanWord(token, TokenKind::kBoolean, "false");
                break;
            case 'n':
                ScanWord(token, TokenKind::kNull, "null");
                break;
            default:
                if (*p_ != '-' && (*p_ < '0' || *p_ > '9'))
                    ScanError(std::string("Unexpected character in stream: ") + *p_, begin);
                ScanNumber(token);
        }
        token.begin = begin;
        token.end = static_cast<std::size_t>(p_ - data_);
        anyToken_ = true;
        lastBegin_ = token.begin;
        lastEnd_ = token.end;
        return true;
    }

    // The first byte from `p` on that is not of the class, or the end.
    const char* SkipWhile(const char* p, CharClass cls) const {
        while (p < end_ && Is(*p, cls)) ++p;
        return p;
    }

    // The first quote or backslash from `p` on, or the end; eight bytes at a time while they last.
    const char* PlainRunEnd(const char* p) const {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
        const auto zeroBytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
        while (std::endian::native == std::endian::little && end_ - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            // The lowest flag marks the first byte that is a quote or a backslash (little-endian).
            const std::uint64_t stops = zeroBytes(word ^ (kOnes * '"')) | zeroBytes(word ^ (kOnes * '\\'));
            if (stops != 0) return p + std::countr_zero(stops) / 8;
            p += 8;
        }
        while (p < end_ && !Is(*p, kStringStop)) ++p;
        return p;
    }

    void ScanPunctuation(Token& token, TokenKind kind, std::string_view text) {
        ++p_;
        token.kind = kind;
        token.text = text;
    }

    // A minus sign or a digit starts a number; it runs over every byte that may appear in one.
    void ScanNumber(Token& token) {
        const char* start = p_;
        p_ = SkipWhile(p_, kNumberChar);
        token.kind = TokenKind::kNumber;
        token.text = std::string_view(start, static_cast<std::size_t>(p_ - start));
    }

    // The word must follow character by character; a differing character is consumed before the error.
    void ScanWord(Token& token, TokenKind kind, std::string_view word) {
        for (char expected : word) {
            if (p_ == end_ || *p_++ != expected)
                ScanError("Expected string: " + std::string(word), static_cast<std::size_t>(p_ - data_));
        }
        token.kind = kind;
        token.text = word;
    }

    void ScanString(Token& token) {
        token.kind = TokenKind::kString;
        ++p_;
        const char* start = p_;
        p_ = PlainRunEnd(p_);
        if (p_ < end_ && *p_ == '"') {
            token.text = std::string_view(start, static_cast<std::size_t>(p_ - start));
            ++p_;
            return;
        }
        scratch_.assign(start, p_);
        for (;;) {
            const char* run = p_;
            p_ = PlainRunEnd(p_);
            scratch_.append(run, p_);
            if (p_ == end_) ScanError("Expected string: \"", static_cast<std::size_t>(p_ - data_));
            if (*p_ == '"') break;
            ++p_;  // the backslash
            if (p_ == end_) ScanError("Expected string: \"", static_cast<std::size_t>(p_ - data_));
            const char escaped = *p_++;
            if (escaped == 'u') {
                ScanUnicodeEscape();
            } else {  // quote, slash, backslash, and any unknown escape: the character itself
                const char byte = kUnescapes[static_cast<unsigned char>(escaped)];
                scratch_.push_back(byte != 0 ? byte : escaped);
            }
        }
        ++p_;
        token.text = scratch_;
    }

    // Up to four characters, stopping before a backslash or a quote and at the end of the input.
    char16_t ScanUnicodeUnit() {
        const char* start = p_;
        while (p_ < end_ && p_ - start < 4 && *p_ != '\\' && *p_ != '"') ++p_;
        return static_cast<char16_t>(ScanHex(std::string_view(start, static_cast<std::size_t>(p_ - start))) & 0xFFFF);
    }

    void ScanUnicodeEscape() {
        const char16_t unit = ScanUnicodeUnit();
        if (escapes_ == Escapes::kAnsi) {
            AppendAnsiUnit(scratch_, unit);
            return;
        }
        char32_t character = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == 'u') {
            // A first half takes the escape after it when that is the second half.
            const char* second = p_;
            p_ += 2;
            const char16_t low = ScanUnicodeUnit();
            if (low >= 0xDC00 && low <= 0xDFFF) {
                character = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
            } else {
                p_ = second;  // read again as an escape of its own
            }
        }
        AppendUtf8(scratch_, character);
    }

    // ---- token cursor ----

    const Token* PeekOrNull() {
        if (!hasNext_) {
            if (!Scan(next_)) return nullptr;
            hasNext_ = true;
        }
        return &next_;
    }

    const Token& Peek() {
        const Token* token = PeekOrNull();
        if (token == nullptr) EndOfTokens();
        return *token;
    }

    // Consumes the next token when it is the punctuation `c` and none is looked ahead at (the usual
    // case, taken without building a token); false when the general path must decide.
    bool TakePunctuation(char c) {
        if (hasNext_) return false;
        p_ = SkipWhile(p_, kSpace);
        if (p_ == end_ || *p_ != c) return false;
        anyToken_ = true;
        lastBegin_ = static_cast<std::size_t>(p_ - data_);
        lastEnd_ = lastBegin_ + 1;
        ++p_;
        return true;
    }

    // Consumes the next token; its text stays valid until the next token is scanned.
    std::string_view ExpectToken(TokenKind kind) {
        const Token& token = Peek();
        if (token.kind != kind) ParseError("Unexpected token: " + std::string(token.text), token);
        hasNext_ = false;
        return token.text;
    }

    // ---- parsing ----
    //
    // Elements are gathered on a stack while their array is read and moved into it in one piece at
    // its end, or when an error leaves it (what was read before the error stays).

public:
    void ReadObjectDocument(Object& target) {
        Object object;
        ReadDocument([&] { ParseObject(object, &target); },
                     [&] { detail::ObjectAccess::AppendAll(target, std::move(object)); });
    }

    void ReadArrayDocument(Array& target) {
        Array array;
        ReadDocument([&] { ParseArray(array); }, [&] { AppendElements(target, array); });
    }

private:
    // The whole text as one value; `keep` hands what was read to the caller, also when a parse error
    // ends the reading.
    template <typename Parse, typename Keep>
    void ReadDocument(Parse parse, Keep keep) {
        try {
            parse();
            if (const Token* left = PeekOrNull())
                ParseError("Expected End of token stream; found " + std::string(left->text), *left);
        } catch (const Reader::ParseException&) {
            keep();
            throw;
        }
        keep();
    }

    static void AppendElements(Array& target, Array& from) {
        Array::Elements& to = detail::ObjectAccess::Elements(target);
        Array::Elements& source = detail::ObjectAccess::Elements(from);
        if (to.empty()) {
            to.swap(source);
            return;
        }
        to.reserve(to.size() + source.size());
        for (UnknownElement& element : source) to.push_back(std::move(element));
    }

    // Consumes the opening bracket of a container one level deeper.
    void Enter(TokenKind opening) {
        const Extent token = ExtentOf(Peek());
        ExpectToken(opening);
        if (++depth_ > Reader::kMaxDepth)
            ParseError("Nesting deeper than " + std::to_string(Reader::kMaxDepth) + " levels", token);
    }

    // Reads the comma-separated items of a container up to and with its closing bracket.
    template <typename ReadItem>
    void ParseItems(TokenKind closing, ReadItem readItem) {
        const char closingChar = closing == TokenKind::kObjectEnd ? '}' : ']';
        const Token* next = PeekOrNull();
        bool more = next != nullptr && next->kind != closing;
        while (more) {
            readItem();
            if (TakePunctuation(',')) continue;
            next = PeekOrNull();
            more = next != nullptr && next->kind == TokenKind::kNextElement;
            if (more) hasNext_ = false;
        }
        if (!TakePunctuation(closingChar)) ExpectToken(closing);
    }

    void ParseElement(UnknownElement& element) {
        const Token& token = Peek();
        switch (token.kind) {
            case TokenKind::kObjectBegin:
                ParseObject(element.AsObject(), nullptr);
                break;
            case TokenKind::kArrayBegin:
                ParseArray(element.AsArray());
                break;
            case TokenKind::kString: {
                const std::string_view text = ExpectToken(TokenKind::kString);
                element.AsString().Value().assign(text.data(), text.size());
                break;
            }
            case TokenKind::kNumber:
                ParseNumber(element.AsNumber());
                break;
            case TokenKind::kBoolean:
                element.AsBoolean() = ExpectToken(TokenKind::kBoolean) == "true";
                break;
            case TokenKind::kNull:
                ExpectToken(TokenKind::kNull);
                element.AsNull();
                break;
            default:
                ParseError("Unexpected token: " + std::string(token.text), token);
        }
    }

    void ParseNumber(Number& number) {
        const Extent token = ExtentOf(Peek());
        const std::string_view text = ExpectToken(TokenKind::kNumber);
        const std::size_t extent = NumberExtent(text);
        if (extent < text.size())
            ParseError(std::string("Unexpected character in NUMBER token: ") + text[extent], token);
        double value = 0;
        if (!ConvertNumber(text, value)) ParseError("Invalid NUMBER token: " + std::string(text), token);
        number = value;
    }

    // `existing`: the caller's object, whose members the new ones must not repeat (top level only).
    // Each member is built in its place in the object's storage and counted once read whole.
    void ParseObject(Object& object, const Object* existing) {
        Enter(TokenKind::kObjectBegin);
        detail::SlabCutter& cutter = cutters_[std::min<std::size_t>(depth_, kCutters) - 1];
        detail::ObjectAccess::Block* block = nullptr;  // the object's newest block
        std::unordered_set<std::string_view> index;    // names of a large object
        ParseItems(TokenKind::kObjectEnd, [&] {
            const Extent nameToken = ExtentOf(Peek());
            const std::string_view name = ExpectToken(TokenKind::kString);
            // scans no string: `name` stays valid
            if (!TakePunctuation(':')) ExpectToken(TokenKind::kMemberAssign);
            Object::Member* member = new (cutter.MemberSlot(block)) Object::Member;
            try {
                member->name.assign(name.data(), name.size());
                ParseElement(member->element);
            } catch (...) {
                Abandon(member, block);
                throw;
            }
            if (IsDuplicate(object, member->name, existing, index)) {
                const std::string message = "Duplicate object member token: " + member->name;
                Abandon(member, block);
                ParseError(message, nameToken);
            }
            detail::ObjectAccess::Commit(object, block);
        });
        --depth_;
    }

    // Drops a member that was not read whole, and its block when that holds nothing else.
    static void Abandon(Object::Member* member, detail::ObjectAccess::Block*& block) noexcept {
        member->~Member();
        if (block->size == 0) {
            detail::ObjectAccess::FreeBlock(block);
            block = nullptr;
        }
    }

    // Whether `name` is taken in `object` or in the caller's object.
    static bool IsDuplicate(const Object& object, const std::string& name, const Object* existing,
                            std::unordered_set<std::string_view>& index) {
        if (existing != nullptr && existing->Find(name) != existing->End()) return true;
        if (object.Size() < kIndexThreshold) {
            for (auto it = object.Begin(); it != object.End(); ++it) {
                if (it->name == name) return true;
            }
            return false;
        }
        if (index.empty()) {
            for (auto it = object.Begin(); it != object.End(); ++it) index.insert(it->name);
        }
        return !index.insert(name).second;
    }

    void ParseArray(Array& array) {
        Enter(TokenKind::kArrayBegin);
        const std::size_t base = elements_.size();
        try {
            // Each element is appended before it is read, so an error keeps the part already read.
            ParseItems(TokenKind::kArrayEnd, [&] { ParseElement(elements_.emplace_back()); });
        } catch (const Reader::ParseException&) {
            MoveElements(array, base);
            throw;
        }
        MoveElements(array, base);
        --depth_;
    }

    void MoveElements(Array& array, std::size_t base) {
        const std::size_t count = elements_.size() - base;
        if (count == 0) return;
        Array::Elements& target = detail::ObjectAccess::Elements(array);
        target.reserve(target.size() + count);
        for (std::size_t i = base; i < elements_.size(); ++i) target.push_back(std::move(elements_[i]));
        elements_.Truncate(base);
    }

    const char* data_;
    const char* p_;
    const char* end_;
    Token next_;
    bool hasNext_ = false;
    bool anyToken_ = false;
    std::size_t lastBegin_ = 0;
    std::size_t lastEnd_ = 0;
    unsigned depth_ = 0;
    std::string scratch_;
    Escapes escapes_;
    // Objects cut their blocks by depth, so a container read inside an object's member leaves the
    // object's newest block free to grow; the deepest levels share the last cutter.
    static constexpr std::size_t kCutters = 8;
    std::array<detail::SlabCutter, kCutters> cutters_;
    // Elements of the arrays being read.
    StableStack<UnknownElement> elements_;
};

// The bytes left in a seekable buffer (a file), whatever it holds buffered already; -1 when it
// cannot tell. The position is left where it was.
std::streamsize SeekableRemainder(std::streambuf& buffer) {
    const std::streampos at = buffer.pubseekoff(0, std::ios::cur, std::ios::in);
    if (at == std::streampos(-1)) return -1;
    const std::streampos end = buffer.pubseekoff(0, std::ios::end, std::ios::in);
    if (buffer.pubseekpos(at, std::ios::in) != at || end == std::streampos(-1) || end < at) return -1;
    return end - at;
}

// Reads the rest of the buffer into `storage`: a file in one read of its remaining size (one byte
// more asked, to see its end), anything else in pieces that double.
void ReadRest(std::streambuf& buffer, std::string& storage) {
    constexpr std::size_t kChunk = 64 * 1024;
    std::streamsize expected = SeekableRemainder(buffer);
    if (expected < 0) expected = buffer.in_avail();
    std::size_t room = expected > 0 ? static_cast<std::size_t>(expected) + 1 : kChunk;
    for (;;) {
        const std::size_t old = storage.size();
        storage.resize(old + room);
        const std::streamsize got = buffer.sgetn(storage.data() + old, static_cast<std::streamsize>(room));
        const std::size_t read = got > 0 ? static_cast<std::size_t>(got) : 0;
        storage.resize(old + read);
        if (read < room) return;
        room = std::max(kChunk, storage.size());
    }
}

// The rest of the stream. A string stream's buffer is read in place.
std::string_view RemainingText(std::istream& in, std::string& storage) {
    const std::istream::sentry ok(in, true);
    if (!ok) return {};
    std::streambuf* buffer = in.rdbuf();
    if (auto* strings = dynamic_cast<std::stringbuf*>(buffer)) {
        const std::string_view all = strings->view();
        const std::streamoff at = strings->pubseekoff(0, std::ios::cur, std::ios::in);
        if (at >= 0 && static_cast<std::size_t>(at) <= all.size()) {
            strings->pubseekoff(0, std::ios::end, std::ios::in);
            in.setstate(std::ios::eofbit);
            return all.substr(static_cast<std::size_t>(at));
        }
    }
    ReadRest(*buffer, storage);
    in.setstate(std::ios::eofbit);
    return storage;
}

}  // namespace

void Reader::ReadObject(Object& object, std::istream& in) {
    std::string storage;
    Parser(RemainingText(in, storage), Escapes::kAnsi).ReadObjectDocument(object);
}

void Reader::ReadArray(Array& array, std::istream& in) {
    std::string storage;
    Parser(RemainingText(in, storage), Escapes::kAnsi).ReadArrayDocument(array);
}

void ReadUtf8Object(Object& object, std::istream& in) {
    std::string storage;
    Parser(RemainingText(in, storage), Escapes::kUtf8).ReadObjectDocument(object);
}

void ReadUtf8Array(Array& array, std::istream& in) {
    std::string storage;
    Parser(RemainingText(in, storage), Escapes::kUtf8).ReadArrayDocument(array);
}

}  // namespace json
