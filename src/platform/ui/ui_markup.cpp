/*
 * Turns UTF-8 XML into a tree of XmlNode and remembers the trees of files it has loaded. ParseXml
 * strips a byte order mark, widens the text and hands it to a recursive descent Parser, whose
 * methods share one cursor, pos_, and one error text. CMarkupCache::Load answers from a map when
 * it can; otherwise it reads and parses the file and stores the result. One mutex guards the map
 * and the parse counter, and it is not held while a file is read or parsed.
 */
#include "platform/ui/ui_markup.h"

#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/os/files.h"

namespace DuiLib {

// Searches in document order, so of two attributes with the same name the first wins. The pointer
// leads into this node and is good only while the node and its attribute list stay unchanged.
const std::wstring* XmlNode::Attribute(std::wstring_view attr) const {
    for (const auto& [k, v] : attributes)
        if (k == attr) return &v;
    return nullptr;
}

namespace {

// The root has depth 0 and only a greater depth than this fails, so 65 nested levels pass and the
// 66th is refused.
constexpr int kMaxDepth = 64;

class Parser {
public:
    explicit Parser(std::wstring text) : s_(std::move(text)) {}

    std::shared_ptr<XmlNode> Run(std::string* error) {
        auto root = std::make_shared<XmlNode>();
        SkipMisc();
        if (!ParseElement(*root, 0)) {
            if (error) *error = error_.empty() ? "malformed XML" : error_;
            return nullptr;
        }
        SkipMisc();
        if (pos_ < s_.size()) {
            if (error) *error = "content after the root element";
            return nullptr;
        }
        return root;
    }

private:
    bool Fail(const char* what) {
        // Keeps the first message, so the innermost failure is the one reported. The offset counts
        // wide characters after any byte order mark, not bytes of the file.
        if (error_.empty()) error_ = std::string(what) + " at offset " + std::to_string(pos_);
        return false;
    }
    // Needs pos_ <= s_.size(), because compare throws for a start beyond the end; at the end
    // itself it simply answers false.
    bool Starts(std::wstring_view w) const { return s_.compare(pos_, w.size(), w) == 0; }
    void SkipWs() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n'))
            ++pos_;
    }
    // Skips white space, comments, processing instructions and a doctype.
    void SkipMisc() {
        for (;;) {
            SkipWs();
            if (Starts(L"<!--")) {
                size_t e = s_.find(L"-->", pos_ + 4);
                // Without a terminator the rest of the text is skipped, so every pass of the loop
                // either advances pos_ or returns.
                pos_ = e == std::wstring::npos ? s_.size() : e + 3;
            } else if (Starts(L"<?")) {
                size_t e = s_.find(L"?>", pos_ + 2);
                pos_ = e == std::wstring::npos ? s_.size() : e + 2;
            } else if (Starts(L"<!")) {
                size_t e = s_.find(L'>', pos_ + 2);
                pos_ = e == std::wstring::npos ? s_.size() : e + 1;
            } else {
                return;
            }
        }
    }
    static bool NameChar(wchar_t c) {
        return c > 0x7F || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.' || c == ':';
    }
    // Answers an empty string and leaves pos_ alone when no name starts here; the callers turn
    // that into an error.
    std::wstring Name() {
        size_t b = pos_;
        while (pos_ < s_.size() && NameChar(s_[pos_])) ++pos_;
        return s_.substr(b, pos_ - b);
    }
    // Replaces the five named entities and numeric references. Anything else after '&' stays as
    // written, so "a & b" and "&foo;" come out unchanged.
    std::wstring Decode(std::wstring_view raw) {
        std::wstring out;
        out.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            size_t semi = raw.find(L';', i);
            // At most nine characters may stand between '&' and ';'.
            if (semi == std::wstring_view::npos || semi - i > 10) {
                out += raw[i];
                continue;
            }
            std::wstring_view ent = raw.substr(i + 1, semi - i - 1);
            wchar_t c = 0;
            if (ent == L"lt") c = '<';
            else if (ent == L"gt") c = '>';
            else if (ent == L"amp") c = '&';
            else if (ent == L"quot") c = '"';
            else if (ent == L"apos") c = '\'';
            else if (!ent.empty() && ent[0] == '#') {
                unsigned long v = 0;
                bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
                for (size_t k = hex ? 2 : 1; k < ent.size(); ++k) {
                    wchar_t d = ent[k];
                    int dv = (d >= '0' && d <= '9') ? d - '0'
                             : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                             : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                           : -1;
                    if (dv < 0) { v = 0xFFFD; break; }
                    v = v * (hex ? 16 : 10) + dv;
                    // Checking after each digit keeps v from overflowing however many digits
                    // follow. "&#x41;" gives 4, then 4 * 16 + 1 = 65, the letter A.
                    if (v > 0x10FFFF) { v = 0xFFFD; break; }
                }
                // A reference to zero becomes the replacement character, because c == 0 below
                // means that no entity was recognised.
                c = static_cast<wchar_t>(v ? v : 0xFFFD);
            }
            if (c == 0) {
                out += raw[i];
                continue;
            }
            out += c;
            // Scanning resumes after the ';', so a decoded character is not decoded again:
            // "&amp;lt;" yields "&lt;", not '<'.
            i = semi;
        }
        return out;
    }
    // Expects pos_ at the '<' and leaves it just past the element. On failure the node stays
    // partly filled, and Run drops the whole tree.
    bool ParseElement(XmlNode& node, int depth) {
        if (depth > kMaxDepth) return Fail("elements nested too deep");
        if (pos_ >= s_.size() || s_[pos_] != '<') return Fail("expected an element");
        ++pos_;
        node.name = Name();
        if (node.name.empty()) return Fail("element without a name");
        for (;;) {
            SkipWs();
            if (pos_ >= s_.size()) return Fail("unexpected end");
            if (Starts(L"/>")) {
                pos_ += 2;
                return true;
            }
            if (s_[pos_] == '>') {
                ++pos_;
                break;
            }
            std::wstring an = Name();
            if (an.empty()) return Fail("bad attribute");
            SkipWs();
            if (pos_ >= s_.size() || s_[pos_] != '=') return Fail("attribute without value");
            ++pos_;
            SkipWs();
            if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) return Fail("unquoted attribute");
            wchar_t q = s_[pos_++];
            // Only the quote that opened the value ends it, so the other kind may appear inside.
            size_t e = s_.find(q, pos_);
            if (e == std::wstring::npos) return Fail("unterminated attribute");
            node.attributes.emplace_back(std::move(an), Decode(std::wstring_view(s_).substr(pos_, e - pos_)));
            pos_ = e + 1;
        }
        // Content.
        for (;;) {
            if (pos_ >= s_.size()) return Fail("unterminated element");
            // The tests for "</", comments and CDATA must stay ahead of the plain '<' test, which
            // would take them for a child element and fail on the name.
            if (Starts(L"</")) {
                pos_ += 2;
                std::wstring end = Name();
                if (end != node.name) return Fail("mismatched end tag");
                SkipWs();
                if (pos_ >= s_.size() || s_[pos_] != '>') return Fail("bad end tag");
                ++pos_;
                return true;
            }
            if (Starts(L"<!--") || Starts(L"<?")) {
                SkipMisc();
                continue;
            }
            if (Starts(L"<![CDATA[")) {
                size_t e = s_.find(L"]]>", pos_);
                if (e == std::wstring::npos) return Fail("unterminated CDATA");
                // 9 is the length of "<![CDATA[". The content is copied without Decode, so an '&'
                // in it stays literal.
                node.text += s_.substr(pos_ + 9, e - pos_ - 9);
                pos_ = e + 3;
                continue;
            }
            if (s_[pos_] == '<') {
                node.children.emplace_back();
                // The reference to back() holds during the recursion, since the nested call adds
                // to the child's own children and not to this vector.
                if (!ParseElement(node.children.back(), depth + 1)) return false;
                continue;
            }
            size_t e = s_.find(L'<', pos_);
            if (e == std::wstring::npos) e = s_.size();
            // Text around child elements is joined into one string: "a<b/>c" gives "ac".
            node.text += Decode(std::wstring_view(s_).substr(pos_, e - pos_));
            pos_ = e;
        }
    }

    std::wstring s_;
    size_t pos_ = 0;
    std::string error_;
};

struct CacheEntry {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type time;
    std::shared_ptr<const XmlNode> tree;
};

std::mutex g_cacheMutex;
std::map<std::string, CacheEntry>& Cache() {
    // Allocated once and not destroyed, so it can still be used while other static objects are
    // torn down at exit.
    static auto* cache = new std::map<std::string, CacheEntry>();
    return *cache;
}
size_t g_parseCount = 0;

}  // namespace

std::shared_ptr<const XmlNode> ParseXml(std::string_view utf8, std::string* error) {
    // Left in place, the mark would be the first character and ParseElement would fail for want of
    // a '<'.
    if (utf8.size() >= 3 && static_cast<unsigned char>(utf8[0]) == 0xEF &&
        static_cast<unsigned char>(utf8[1]) == 0xBB && static_cast<unsigned char>(utf8[2]) == 0xBF)
        utf8.remove_prefix(3);
    Parser parser(Utf8ToWide(utf8));
    return parser.Run(error);
}

std::shared_ptr<const XmlNode> CMarkupCache::Load(const std::filesystem::path& file, std::string* error) {
    const std::string& key = file.native();
    {
        std::lock_guard<std::mutex> lock(g_cacheMutex);
        auto it = Cache().find(key);
        if (it != Cache().end()) return it->second.tree;  // read again only after Clear (skin reload)
    }
    std::error_code ec;
    auto time = std::filesystem::last_write_time(file, ec);
    constexpr std::size_t kMaxSkinBytes = 8u << 20;
    kesto::platform::FileRefusal refusal = kesto::platform::FileRefusal::kNone;
    const std::optional<std::string> text =
        kesto::platform::ReadRegularFile(file, kMaxSkinBytes, kesto::platform::LinkAtName::kFollow, &refusal);
    // Tests whether the read succeeded, not whether there is text; an empty file goes on to
    // ParseXml and fails there.
    if (!text) {
        if (error)
            *error = (refusal == kesto::platform::FileRefusal::kTooLarge ? "skin file too large: "
                                                                         : "cannot read ") +
                     file.string();
        return nullptr;
    }
    const std::uintmax_t size = text->size();
    auto tree = ParseXml(*text, error);
    // Failures are not cached, so the next Load of the same path reads the file again.
    if (!tree) return nullptr;
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    ++g_parseCount;
    // Two threads that miss together both parse, and the later one replaces the entry; the earlier
    // tree lives on with whoever holds it.
    Cache()[key] = CacheEntry{size, time, tree};
    return tree;
}

void CMarkupCache::Clear() {
    // Trees already handed out survive through their shared pointers, and the parse count is not
    // reset.
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    Cache().clear();
}

size_t CMarkupCache::ParseCount() {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    return g_parseCount;
}

}  // namespace DuiLib
