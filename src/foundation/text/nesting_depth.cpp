#include "foundation/text/nesting_depth.h"

namespace kesto {

namespace {

// Index just past the string that opens at `open` (its closing quote), or the text's size.
template <typename Char>
size_t SkipJsonString(std::basic_string_view<Char> text, size_t open) {
    for (size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == Char('\\')) ++i;
        else if (text[i] == Char('"')) return i + 1;
    }
    return text.size();
}

template <typename Char>
bool JsonWithin(std::basic_string_view<Char> text, unsigned limit) {
    unsigned depth = 0;
    for (size_t i = 0; i < text.size();) {
        const Char c = text[i];
        if (c == Char('"')) {
            i = SkipJsonString(text, i);
            continue;
        }
        if ((c == Char('[') || c == Char('{')) && ++depth > limit) return false;
        if ((c == Char(']') || c == Char('}')) && depth > 0) --depth;
        ++i;
    }
    return true;
}

// Index just past `end` searched from `from`, or npos when the text ends first.
size_t After(std::string_view text, size_t from, std::string_view end) {
    const size_t at = text.find(end, from);
    return at == std::string_view::npos ? at : at + end.size();
}

// Index just past the '>' of the tag that opens at `open`, quoted attribute values skipped; npos
// when the text ends first. `selfClosing` tells whether the tag ended with "/>".
size_t AfterTag(std::string_view text, size_t open, bool& selfClosing) {
    char quote = 0;
    for (size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            selfClosing = text[i - 1] == '/';
            return i + 1;
        }
    }
    return std::string_view::npos;
}

}  // namespace

bool JsonNestingWithin(std::string_view text, unsigned limit) { return JsonWithin(text, limit); }
bool JsonNestingWithin(std::wstring_view text, unsigned limit) { return JsonWithin(text, limit); }

bool XmlNestingWithin(std::string_view text, unsigned limit) {
    unsigned depth = 0;
    size_t i = text.find('<');
    while (i != std::string_view::npos) {
        const std::string_view rest = text.substr(i);
        bool selfClosing = false;
        if (rest.starts_with("<!--")) {
            i = After(text, i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = After(text, i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = After(text, i + 2, "?>");
        } else if (rest.starts_with("<!")) {
            return false;  // a document type declaration
        } else if (rest.starts_with("</")) {
            if (depth > 0) --depth;
            i = After(text, i, ">");
        } else {
            i = AfterTag(text, i, selfClosing);
            if (!selfClosing && ++depth > limit) return false;
        }
        if (i != std::string_view::npos) i = text.find('<', i);
    }
    return true;
}

}  // namespace kesto
