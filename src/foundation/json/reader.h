#pragma once
// Reads JSON text from a stream into a document.
//
// Tolerant where the program's peers are sloppy: an unknown escape keeps its character, raw control
// bytes inside strings are taken as they are, numbers may have leading zeros. A \u escape is one
// UTF-16 unit converted on its own into the narrow "ANSI" text (so each half of a surrogate pair
// becomes '?', and \u0000 adds nothing). Nesting deeper than kMaxDepth is refused.
//
// Errors are exceptions. A ScanException (the text cannot be cut into tokens) leaves the target as
// it was; a ParseException keeps the members and elements read before the faulty token.

#include <cstdint>
#include <istream>
#include <string>

#include "foundation/json/elements.h"

namespace json {

class Reader {
public:
    static constexpr unsigned kMaxDepth = 512;

    // A place in the input, zero-based and counted in bytes.
    struct TextPosition {
        std::uint32_t line = 0;    // line feeds before it
        std::uint32_t column = 0;  // bytes since the last line feed
        std::uint32_t offset = 0;  // bytes since the start
    };

    // The text cannot be cut into tokens.
    class ScanException : public Exception {
    public:
        ScanException(const std::string& message, const TextPosition& position)
            : Exception(message), position_(position) {}
        const TextPosition& position() const { return position_; }

    private:
        TextPosition position_;
    };

    // The tokens do not form the expected document; the positions are those of the token concerned.
    class ParseException : public Exception {
    public:
        ParseException(const std::string& message, const TextPosition& begin, const TextPosition& end)
            : Exception(message), begin_(begin), end_(end) {}
        const TextPosition& begin() const { return begin_; }
        const TextPosition& end() const { return end_; }

    private:
        TextPosition begin_;
        TextPosition end_;
    };

    // Reads the whole stream as one JSON text whose outermost value is an object (an array), adding
    // its members (elements) to the given one.
    static void ReadObject(Object& object, std::istream& in);
    static void ReadArray(Array& array, std::istream& in);
    static void Read(Object& object, std::istream& in) { ReadObject(object, in); }
    static void Read(Array& array, std::istream& in) { ReadArray(array, in); }

    Reader() = delete;
};

}  // namespace json
