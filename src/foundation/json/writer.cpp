/*
 * Turns a tree of JSON values into text, either indented or compact. The visiting methods append
 * to one string, and containers recurse through their items. When the target is an empty string
 * stream, that string is moved into the stream's buffer at the end; for other targets it goes out
 * in pieces at line ends. Finish must come last, since it hands over whatever is still held.
 */
#include "foundation/json/writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "foundation/json/escapes.h"
#include "foundation/json/number_text.h"

namespace json {
namespace {

// The two-character escape of a byte, or 0 when the byte is written as it is.
constexpr std::array<char, 256> kEscapes = detail::MakeEscapeTable(false);

}  // namespace

// Whole values below 1e15 in magnitude fit a 64-bit integer and are written without point or
// exponent. Others get up to 20 significant digits, so 0.1 becomes 0.10000000000000000555. The
// longest such text, with sign, point and a three-digit exponent, is 27 bytes, well within the
// buffer.
void AppendNumber(std::string& text, double value) {
    char buffer[48];
    std::to_chars_result result;
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        // The integer conversion below would lose the sign of negative zero.
        if (value == 0 && std::signbit(value)) {
            text += "-0";
            return;
        }
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
    } else {
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 20);
    }
    text.append(buffer, result.ptr);
}

// The length of what AppendNumber writes for the same value; the two must keep the same branches
// and precision. For -120 the count starts at 2 (sign and one digit), and 120, 12, 1 adds two
// more, giving 4.
size_t NumberTextLength(double value) {
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        if (value == 0) return std::signbit(value) ? 2 : 1;
        const auto whole = static_cast<std::int64_t>(value);
        uint64_t rest = static_cast<uint64_t>(whole < 0 ? -whole : whole);
        size_t length = whole < 0 ? 2 : 1;
        for (; rest >= 10; rest /= 10) ++length;
        return length;
    }
    char buffer[48];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 20);
    return static_cast<size_t>(result.ptr - buffer);
}

namespace {

// A stream's default float form ("%g"): whole numbers in decimal, others with up to 6 significant
// digits and no trailing zeros.
void AppendCompactNumber(std::string& text, double value) {
    // Six significant digits would turn 1234567 into 1.23457e+06, so whole numbers take the
    // integer path; 0.1234567 becomes 0.123457.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        AppendNumber(text, value);
        return;
    }
    char buffer[32];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    text.append(buffer, result.ptr);
}

// "\u00XX" for a control byte without a two-character escape.
void AppendUnicodeEscape(std::string& text, unsigned char byte) {
    constexpr char kHex[] = "0123456789abcdef";
    const char escape[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
    text.append(escape, 6);
}

// An upper bound of the bytes written for a value at a given indentation level, so that text meant
// for an empty string stream is gathered in one allocation.
class SizeBound : public ConstVisitor {
public:
    explicit SizeBound(unsigned level) : level_(level) {}
    std::size_t bytes = 0;

    void VisitNull(const Null&) override { bytes += 4; }
    void VisitBoolean(const Boolean&) override { bytes += 5; }
    // Two quotes, and each byte at most doubled by a two-character escape. This holds for the
    // indented layout only: compact text can need six bytes for a control byte.
    void VisitString(const String& value) override { bytes += 2 + 2 * value.Value().size(); }
    void VisitNumber(const Number&) override { bytes += 32; }
    void VisitObject(const Object& object) override {
        VisitContainer(object, [this](const Object::Member& member) {
            bytes += 2 * member.name.size() + 3 + 2;
            member.element.Accept(*this);
        });
    }
    void VisitArray(const Array& array) override {
        VisitContainer(array, [this](const UnknownElement& element) { element.Accept(*this); });
    }
    void Visit(const Object& object) { VisitObject(object); }
    void Visit(const Array& array) { VisitArray(array); }

private:
    // Brackets and line ends of the container, then each item on its own indented line.
    template <typename Container, typename CountItem>
    void VisitContainer(const Container& container, CountItem countItem) {
        // Both brackets, the line feed after the opening one and the closing line's indent, at one
        // byte per level. Each item then adds its indent, a comma and a line feed, so an array
        // holding one null at level 0 counts 3 + 3 + 4 = 10.
        bytes += 3 + level_;
        ++level_;
        for (auto it = container.Begin(); it != container.End(); ++it) {
            bytes += level_ + 2;
            countItem(*it);
        }
        --level_;
    }

    unsigned level_;
};

}  // namespace

constexpr std::size_t kPieceSize = 64 * 1024;

Writer::Writer(std::ostream& out, Layout layout) : out_(out), compact_(layout == Layout::Compact) {
    auto* strings = dynamic_cast<std::stringbuf*>(out.rdbuf());
    // Adopting replaces the buffer's contents, so it is done only when there is nothing in it to
    // lose.
    if (strings != nullptr && out.good() && strings->view().empty()) {
        adopter_ = strings;
    } else {
        // The margin leaves room for the line that crosses the piece size, as the size is checked
        // only at line ends.
        text_.reserve(kPieceSize + 4096);
    }
}

template <typename Value>
void Writer::Write(const Value& value, std::ostream& out, Layout layout) {
    Writer writer(out, layout);
    // Only an adopted buffer keeps the whole text in memory until the end, so only then is the
    // full size reserved.
    if (writer.adopter_ != nullptr && !writer.compact_) {
        SizeBound bound(0);
        bound.Visit(value);
        writer.text_.reserve(bound.bytes);
    }
    writer.Visit(value);
    writer.Finish();
}

void Writer::WriteObject(const Object& object, std::ostream& out, Layout layout) { Write(object, out, layout); }

void Writer::WriteArray(const Array& array, std::ostream& out, Layout layout) { Write(array, out, layout); }

std::string Writer::CompactText(const Object& object) {
    std::ostringstream out;
    Write(object, out, Layout::Compact);
    return std::move(out).str();
}

std::string Writer::CompactText(const Array& array) {
    std::ostringstream out;
    Write(array, out, Layout::Compact);
    return std::move(out).str();
}

// Compact text gets no line feed, but this is still the point where a full piece is sent out. A
// single long string is therefore held whole, whatever its size.
void Writer::LineEnd() {
    if (!compact_) text_ += '\n';
    if (adopter_ == nullptr && text_.size() >= kPieceSize) {
        out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }
}

void Writer::Finish() {
    if (wroteNumber_) out_.precision(compact_ ? 6 : 20);  // numbers leave the stream at the precision they were written with
    if (adopter_ != nullptr) {
        adopter_->str(std::move(text_));
        // Setting the contents leaves the write position at the start, where later output would
        // overwrite the text.
        adopter_->pubseekoff(0, std::ios::end, std::ios::out);  // further output goes after the text
    } else {
        out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    }
    out_.flush();
}

void Writer::VisitNull(const Null&) { text_ += "null"; }

void Writer::VisitBoolean(const Boolean& value) { text_ += value.Value() ? "true" : "false"; }

void Writer::VisitNumber(const Number& value) {
    wroteNumber_ = true;
    if (compact_) {
        AppendCompactNumber(text_, value.Value());
    } else {
        AppendNumber(text_, value.Value());
    }
}

void Writer::VisitString(const String& value) { WriteString(value.Value()); }

void Writer::WriteString(const std::string& value) { AppendString(text_, value, compact_); }

void AppendString(std::string& text, const std::string& value, bool escapeControls) {
    text += '"';
    const char* p = value.data();
    const char* end = p + value.size();
    while (p < end) {
        const char* run = p;
        // Bytes that need no escape are copied as one run: a"b gives the run a, the pair \" and
        // the run b. The cast keeps bytes above 127 from becoming negative indexes.
        while (p < end && kEscapes[static_cast<unsigned char>(*p)] == 0 &&
               !(escapeControls && static_cast<unsigned char>(*p) < 0x20))
            ++p;
        text.append(run, p);
        if (p == end) break;
        const auto byte = static_cast<unsigned char>(*p);
        // The table goes first, so a control byte with a two-character escape uses it in both
        // layouts.
        if (kEscapes[byte] != 0) {
            const char pair[2] = {'\\', kEscapes[byte]};
            text.append(pair, 2);
        } else {
            AppendUnicodeEscape(text, byte);
        }
        ++p;
    }
    text += '"';
}

template <typename Container, typename WriteItem>
void Writer::WriteContainer(const Container& container, char open, char close, WriteItem writeItem) {
    // An empty container stays on one line as a bare pair of brackets.
    if (container.Empty()) {
        text_ += open;
        text_ += close;
        return;
    }
    text_ += open;
    LineEnd();
    ++indent_;
    for (auto it = container.Begin(); it != container.End();) {
        WriteIndent();
        writeItem(*it);
        // The iterator advances here, after the item is written, so that the last item gets no
        // comma.
        if (++it != container.End()) text_ += ',';
        LineEnd();
    }
    // Stepping back first lines the closing bracket up with its container's own level. No line end
    // follows it: the enclosing container adds that, and the outermost text ends at its bracket.
    --indent_;
    WriteIndent();
    text_ += close;
}

void Writer::VisitArray(const Array& array) {
    WriteContainer(array, '[', ']', [this](const UnknownElement& element) { WriteElement(element); });
}

void Writer::VisitObject(const Object& object) {
    WriteContainer(object, '{', '}', [this](const Object::Member& member) {
        WriteString(member.name);
        text_ += compact_ ? ":" : " : ";
        WriteElement(member.element);
    });
}

}  // namespace json
