/*
 * Writes and reads the service's XML documents from constant tables that give each record's
 * element names and member accessors. WriteFields walks a table to write a record; DocumentReader
 * follows the same table while the parser runs and stores values straight into the members. List
 * entries are either appended to their list or handed one by one to a sink. Writing empties the
 * lists, so a filled document can be written once. ParseXmlDocument builds a general tree without
 * any table, and CountMessages estimates the size of a read reply without the parser.
 */
#include "cloud/messagebackup/nimbra_messages.h"

#include <expat.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

#include "foundation/log.h"
#include "foundation/text/nesting_depth.h"

namespace kesto::cloud {
namespace {

constexpr int kMaxDepth = 64;  // element levels below the document element
// 64 MiB, which also keeps a length within the int that XML_Parse takes.
constexpr std::size_t kMaxDocument = 64u << 20;

// Builds the element tree straight from the parser's events: no intermediate document object.
struct TreeBuilder {
    XmlNode* root;
    // These pointers stay valid while children are added: only the innermost open element gets new
    // children, so a container that grows holds closed elements alone.
    std::vector<XmlNode*> open;  // the elements not closed yet, the innermost last
    XML_Parser parser;
    bool tooDeep = false;

    static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* self = static_cast<TreeBuilder*>(data);
        XmlNode* node;
        if (self->open.empty()) {
            node = self->root;
        } else {
            // The document element is open.size() 1, so 65 open elements are the document element
            // and 64 levels below it. One more stops the parser.
            if (self->open.size() > kMaxDepth) {
                self->tooDeep = true;
                XML_StopParser(self->parser, XML_FALSE);
                return;
            }
            auto& children = self->open.back()->children;
            node = &children.emplace_back();
        }
        node->name = name;
        // The parser passes names and values in turn, ended by a null pointer.
        for (const XML_Char** at = attributes; *at; at += 2) node->attributes[at[0]] = at[1];
        self->open.push_back(node);
    }
    static void End(void* data, const XML_Char*) { static_cast<TreeBuilder*>(data)->open.pop_back(); }
    static void Characters(void* data, const XML_Char* text, int length) {
        auto* self = static_cast<TreeBuilder*>(data);
        // One text may arrive in several calls, so it is appended.
        if (!self->open.empty()) self->open.back()->text.append(text, static_cast<std::size_t>(length));
    }
};

// The whole text must be a number that fits T. An empty text, "12 " and "+5" all fail, since
// from_chars skips neither white space nor a plus sign. On failure value keeps what it had.
template <class T>
bool ParseNumber(std::string_view text, T& value) {
    T parsed{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
    if (ec != std::errc() || ptr != end) return false;
    value = parsed;
    return true;
}

using Kind = NimbraField::Kind;

// Takes a member pointer's type apart into the class and the member's type, which the functions
// below need to turn a void pointer back into a typed one.
template <class>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
    using Record = R;
    using Type = T;
};

// object must be the address of the whole record, not of a base class part, because a void pointer
// carries no type to correct it by. That is why the callers below pass dynamic_cast<void*>(this).
template <auto M>
void* At(void* object) {
    return &(static_cast<typename MemberOf<decltype(M)>::Record*>(object)->*M);
}

template <auto M>
constexpr NimbraField Text(const char* name) {
    static_assert(std::is_same_v<typename MemberOf<decltype(M)>::Type, std::string>);
    return {name, Kind::Text, &At<M>, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

// The member's type chooses the kind: int gives Int, and std::uint8_t gives Byte with its range
// check on reading. Another type does not compile.
template <auto M>
constexpr NimbraField Number(const char* name) {
    using T = typename MemberOf<decltype(M)>::Type;
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, std::uint8_t>);
    return {name, std::is_same_v<T, int> ? Kind::Int : Kind::Byte, &At<M>, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr};
}

// Append, Size, Front and PopFront hide the list's type, so that reader and writer can work on a
// void pointer. The list type needs pop_front, and Front and PopFront need a list that is not
// empty.
template <class L>
void* Append(void* list) {
    return &static_cast<L*>(list)->emplace_back();
}
template <class L>
std::size_t Size(void* list) {
    return static_cast<L*>(list)->size();
}
template <class L>
void* Front(void* list) {
    return &static_cast<L*>(list)->front();
}
template <class L>
void PopFront(void* list) {
    static_cast<L*>(list)->pop_front();
}

// name is the element around the list, entry the element around each of its records, and table
// describes one such record. The table is kept by address and must last as long as the field.
template <auto M>
constexpr NimbraField List(const char* name, const char* entry, const NimbraTable& table) {
    using L = typename MemberOf<decltype(M)>::Type;
    return {name, Kind::List, &At<M>, &table, entry, &Append<L>, &Size<L>, &Front<L>, &PopFront<L>};
}

template <auto M>
constexpr NimbraField Record(const char* name, const NimbraTable& table) {
    return {name, Kind::Record, &At<M>, &table, nullptr, nullptr, nullptr, nullptr, nullptr};
}

// Keeps a pointer to the array, so the array must live as long as the table; those below have
// static storage.
template <std::size_t N>
constexpr NimbraTable TableOf(const NimbraField (&fields)[N]) {
    return {fields, N};
}

// Every field back to its default (zero or empty), keeping the strings' room.
void ClearFields(const NimbraTable& table, void* object) {
    for (std::size_t i = 0; i < table.count; ++i) {
        const NimbraField& field = table.fields[i];
        void* member = field.member(object);
        switch (field.kind) {
            case Kind::Text:
                static_cast<std::string*>(member)->clear();
                break;
            case Kind::Int:
                *static_cast<int*>(member) = 0;
                break;
            case Kind::Byte:
                *static_cast<std::uint8_t*>(member) = 0;
                break;
            case Kind::List:
                while (field.size(member) != 0) field.popFront(member);
                break;
            case Kind::Record:
                ClearFields(*field.table, member);
                break;
        }
    }
}

// Streams the parser's events into a document: one frame per open element.
class DocumentReader {
public:
    // The parser holds the address of this object, so the reader must stay in place until Read
    // returns. sink and seen may be null.
    DocumentReader(XML_Parser parser, const char* root, const NimbraTable& table, void* document,
                   std::function<bool(const char* const*)> rootAttributes, const NimbraListSink* sink,
                   std::uint64_t* seen)
        : parser_(parser),
          root_(root),
          table_(table),
          document_(document),
          rootAttributes_(std::move(rootAttributes)),
          sink_(sink),
          seen_(seen) {
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &DocumentReader::Start, &DocumentReader::End);
        XML_SetCharacterDataHandler(parser, &DocumentReader::Characters);
        XML_SetStartDoctypeDeclHandler(parser, &DocumentReader::Doctype);
        // No external entity is ever loaded, and a document type is refused outright.
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
        frames_.reserve(16);
    }

    // Serves for one document, as rooted_ and failed_ are not reset. Members are filled while the
    // parser runs, so after false the document may be partly filled and a sink may already have
    // received entries.
    bool Read(const std::string& text) {
        const bool parsed =
            XML_Parse(parser_, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
        return parsed && !failed_ && frames_.empty() && rooted_;
    }

private:
    // The kind decides what becomes of an element's content: Record looks children up in its
    // table, List accepts its entry name alone, Leaf collects text for one member, and Skip drops
    // everything inside.
    enum class FrameKind : std::uint8_t { Record, List, Leaf, Skip };
    struct Frame {
        FrameKind kind;
        // Marks a record that fills the sink's reused entry and is delivered when its element
        // closes.
        bool sinkEntry = false;
        const NimbraField* field = nullptr;  // List and Leaf
        const NimbraTable* table = nullptr;  // Record
        void* object = nullptr;              // Record: the record; List: the list; Leaf: the member
        std::size_t next = 0;                // Record: where the next field is looked for first
    };

    void Fail() {
        failed_ = true;
        XML_StopParser(parser_, XML_FALSE);
    }

    // The field named `name`, looked for from where the last one was found: fields mostly come in
    // the table's order, so this is one comparison per element.
    static const NimbraField* Find(Frame& frame, const char* name) {
        // The search wraps round once. In the table of UniMsgSet, finding "count" at 0 sets next
        // to 1; if "msgLst" follows, places 1, 2 and 3 are tried and next becomes 0 again.
        // Elements out of order are still found, just with more comparisons.
        const NimbraTable& table = *frame.table;
        for (std::size_t n = 0; n < table.count; ++n) {
            std::size_t i = frame.next + n;
            if (i >= table.count) i -= table.count;
            if (std::strcmp(table.fields[i].name, name) == 0) {
                frame.next = i + 1 == table.count ? 0 : i + 1;
                return &table.fields[i];
            }
        }
        return nullptr;
    }

    // Pushes exactly one frame for an element unless it fails. Close pops one for each end tag, so
    // an unknown element needs a frame as well.
    void Open(const char* name, const char* const* attributes) {
        if (frames_.empty()) {
            // The document element must have the expected name, and rootAttributes_ may still
            // refuse it, for example over a resultCode that is not a number.
            if (rooted_ || std::strcmp(name, root_) != 0 || !rootAttributes_(attributes)) return Fail();
            rooted_ = true;
            frames_.push_back({FrameKind::Record, false, nullptr, &table_, document_});
            return;
        }
        if (frames_.size() > kMaxDepth) return Fail();
        Frame& top = frames_.back();
        switch (top.kind) {
            case FrameKind::Record: {
                const NimbraField* field = Find(top, name);
                if (!field) break;
                // Only children of the document element are recorded, each as the bit of its place
                // in the table. Places from 64 on are left out, as such a shift would be
                // undefined.
                if (seen_ && frames_.size() == 1) {
                    const auto index = static_cast<std::size_t>(field - table_.fields);
                    if (index < 64) *seen_ |= std::uint64_t{1} << index;
                }
                void* member = field->member(top.object);
                switch (field->kind) {
                    case Kind::Text:
                        // Clearing first makes a repeated element replace the earlier text, and an
                        // empty element give an empty string.
                        static_cast<std::string*>(member)->clear();
                        frames_.push_back({FrameKind::Leaf, false, field, nullptr, member});
                        return;
                    case Kind::Int:
                    case Kind::Byte:
                        // One buffer serves all numbers, because a leaf's child elements are
                        // skipped and so two leaves are never open at once.
                        number_.clear();
                        frames_.push_back({FrameKind::Leaf, false, field, nullptr, member});
                        return;
                    case Kind::List:
                        // The list is not cleared: new entries come after those it already holds.
                        frames_.push_back({FrameKind::List, false, field, nullptr, member});
                        return;
                    case Kind::Record:
                        frames_.push_back({FrameKind::Record, false, nullptr, field->table, member});
                        return;
                }
                break;
            }
            case FrameKind::List: {
                const NimbraField& field = *top.field;
                if (std::strcmp(name, field.entry) != 0) break;
                // The sink is matched by the list's address, so other lists of the same document
                // are still stored in full.
                if (sink_ && sink_->list == top.object) {
                    // The same entry object serves each record. Without this, a field missing from
                    // one message would keep the value of the message before.
                    ClearFields(*field.table, sink_->entry);
                    frames_.push_back({FrameKind::Record, true, nullptr, field.table, sink_->entry});
                } else {
                    frames_.push_back({FrameKind::Record, false, nullptr, field.table, field.append(top.object)});
                }
                return;
            }
            case FrameKind::Leaf:
            case FrameKind::Skip:
                break;
        }
        // Reached by unknown elements and by elements inside a leaf or a skipped one. For a leaf
        // the text before and after the child is joined, while the child's own text is dropped.
        frames_.push_back({FrameKind::Skip});
    }

    void Close() {
        // Copied, because a reference would not survive the pop.
        const Frame frame = frames_.back();
        frames_.pop_back();
        // A number is converted at the end tag, as its digits may arrive in pieces. An empty or
        // malformed number fails the whole document rather than leaving a default in place.
        if (frame.kind == FrameKind::Leaf && frame.field->kind != Kind::Text) {
            if (frame.field->kind == Kind::Int) {
                if (!ParseNumber(number_, *static_cast<int*>(frame.object))) Fail();
            } else {
                // Read as an int and then held to 0 to 255, so that 256 or -1 refuses the
                // document.
                int wide = 0;
                if (!ParseNumber(number_, wide) || wide < 0 || wide > 255) return Fail();
                *static_cast<std::uint8_t*>(frame.object) = static_cast<std::uint8_t>(wide);
            }
        } else if (frame.sinkEntry && !sink_->deliver()) {
            // A false from deliver ends the read, and ReadDocument then returns false even if the
            // XML is well formed.
            Fail();
        }
    }

    void Append(const char* text, int length) {
        if (frames_.empty()) return;
        const Frame& top = frames_.back();
        // Text directly in a record or list, such as the line breaks between elements, belongs to
        // no member.
        if (top.kind != FrameKind::Leaf) return;
        const auto size = static_cast<std::size_t>(length);
        if (top.field->kind == Kind::Text) {
            static_cast<std::string*>(top.object)->append(text, size);
        } else {
            number_.append(text, size);
        }
    }

    static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* self = static_cast<DocumentReader*>(data);
        // The parser may still report an end tag after XML_StopParser, so each of these handlers
        // checks failed_ before it touches the frames.
        if (!self->failed_) self->Open(name, attributes);
    }
    static void End(void* data, const XML_Char*) {
        auto* self = static_cast<DocumentReader*>(data);
        if (!self->failed_) self->Close();
    }
    static void Characters(void* data, const XML_Char* text, int length) {
        auto* self = static_cast<DocumentReader*>(data);
        if (!self->failed_) self->Append(text, length);
    }
    static void Doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<DocumentReader*>(data)->Fail();
    }

    XML_Parser parser_;
    const char* root_;
    const NimbraTable& table_;
    void* document_;
    std::function<bool(const char* const*)> rootAttributes_;
    const NimbraListSink* sink_;
    std::uint64_t* seen_;
    std::vector<Frame> frames_;
    std::string number_;
    // At the end frames_ is empty both after a complete document and when no document element was
    // ever accepted; this flag tells the two apart.
    bool rooted_ = false;
    bool failed_ = false;
};

}  // namespace

// Builds a general tree for documents without a table. root is reset only once the size and
// nesting checks have passed and a parser exists; after a later failure it may hold part of a
// tree.
bool ParseXmlDocument(const std::string& text, XmlNode& root) {
    if (text.empty() || text.size() > kMaxDocument) return false;
    // Refused before the DOM is built: building and destroying it recurse once per level.
    if (!XmlNestingWithin(text, kMaxDepth + 1)) return false;
    // The smart pointer frees the parser on every return. With a null encoding the parser goes by
    // the document's own declaration.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                     &XML_ParserFree);
    if (!parser) return false;
    root = XmlNode{};
    TreeBuilder builder{&root, {}, parser.get()};
    XML_SetUserData(parser.get(), &builder);
    XML_SetElementHandler(parser.get(), &TreeBuilder::Start, &TreeBuilder::End);
    XML_SetCharacterDataHandler(parser.get(), &TreeBuilder::Characters);
    // No external entity is ever loaded; the nesting scan above has already refused a document type.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    const bool parsed = XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    return parsed && !builder.tooDeep && builder.open.empty() && !root.name.empty();
}

// A single pass over the input, so the ampersands it inserts are not escaped again. Quotes are
// replaced too, which makes the result fit for attribute values as well as element text. Bytes of
// multi-byte UTF-8 characters match none of the cases.
std::string EscapeXml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Attribute values are escaped here, while element and attribute names are written as they are and
// must already be valid XML names.
void XmlWriter::Open(const std::string& name, const std::map<std::string, std::string>& attributes) {
    out_ += '<';
    out_ += name;
    for (const auto& [key, value] : attributes) out_ += " " + key + "=\"" + EscapeXml(value) + "\"";
    out_ += '>';
}

void XmlWriter::Close(const std::string& name) { out_ += "</" + name + ">"; }

void XmlWriter::Text(const std::string& name, const std::string& value) {
    // A value that is already a CDATA section, as WrapCdata makes it, goes out unchanged if the
    // document allows it; escaping would turn the section marks into text. The marks are 9 and 3
    // characters long, so 12 is the least at which they do not overlap. Only the two ends are
    // checked: the inside must already be split where needed.
    const bool whole = cdata_ && value.size() >= 12 && value.rfind("<![CDATA[", 0) == 0 &&
                       value.compare(value.size() - 3, 3, "]]>") == 0;
    Open(name);
    out_ += whole ? value : EscapeXml(value);
    Close(name);
}

// Writes every field of the table in order, including those that are zero or empty. Records and
// list entries are written by calling this function again with their own table.
void WriteFields(const NimbraTable& table, void* object, XmlWriter& out) {
    for (std::size_t i = 0; i < table.count; ++i) {
        const NimbraField& field = table.fields[i];
        void* member = field.member(object);
        switch (field.kind) {
            case Kind::Text:
                out.Text(field.name, *static_cast<const std::string*>(member));
                break;
            case Kind::Int:
                out.Text(field.name, std::to_string(static_cast<long long>(*static_cast<const int*>(member))));
                break;
            case Kind::Byte:
                out.Text(field.name,
                         std::to_string(static_cast<long long>(*static_cast<const std::uint8_t*>(member))));
                break;
            case Kind::List:
                // The length must be taken before the loop, which empties the list.
                out.Open(field.name, {{"length", std::to_string(field.size(member))}});
                while (field.size(member) != 0) {
                    out.Open(field.entry);
                    WriteFields(*field.table, field.front(member), out);
                    out.Close(field.entry);
                    // Each entry is released as soon as it is written, so a long list and its
                    // whole XML text are not held together. The list is empty afterwards.
                    field.popFront(member);
                }
                out.Close(field.name);
                break;
            case Kind::Record:
                out.Open(field.name);
                WriteFields(*field.table, member, out);
                out.Close(field.name);
                break;
        }
    }
}

// Writes the fields without an element around them; the caller opens and closes that.
bool NimbraRecord::ToXml(XmlWriter& out) {
    WriteFields(Table(), dynamic_cast<void*>(this), out);
    return true;
}

// Fills the document from text. Bits are only ever added to seen, so the caller must set it to 0
// first. The nesting limit is enforced by the reader itself, without a scan beforehand.
bool NimbraDocument::ReadDocument(const std::string& text, const NimbraListSink* sink, std::uint64_t* seen) {
    if (text.empty() || text.size() > kMaxDocument) return false;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                     &XML_ParserFree);
    if (!parser) return false;
    DocumentReader reader(
        parser.get(), Root(), Table(), dynamic_cast<void*>(this),
        [this](const char* const* attributes) { return ReadRootAttributes(attributes); }, sink, seen);
    return reader.Read(text);
}

bool NimbraDocument::FromXml(const std::string& text) { return ReadDocument(text); }

// The lists are empty after this call, and a second call would write them with length 0. To send
// the same document again, keep the text or fill the document anew.
bool NimbraDocument::ToXml(std::string& text) {
    XmlWriter out(Cdata());
    out.Out() = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    out.Open(Root(), RootAttributes());
    WriteFields(Table(), dynamic_cast<void*>(this), out);
    out.Close(Root());
    text = std::move(out.Out());
    return true;
}

std::map<std::string, std::string> NimbraResultDocument::RootAttributes() const {
    return {{"resultCode", std::to_string(resultCode)}, {"desc", desc}};
}

// Both values are reset first, so a reply object used again does not show the earlier result. A
// missing resultCode stays 0, one that is not a whole number refuses the document, and unknown
// attributes are ignored.
bool NimbraResultDocument::ReadRootAttributes(const char* const* attributes) {
    resultCode = 0;
    desc.clear();
    for (const char* const* at = attributes; *at; at += 2) {
        if (std::strcmp(at[0], "resultCode") == 0) {
            if (!ParseNumber(std::string_view(at[1]), resultCode)) return false;
        } else if (std::strcmp(at[0], "desc") == 0) {
            desc = at[1];
        }
    }
    return true;
}

// Tables ----------------------------------------------------------------------------------------

namespace {

// In this and the following tables the order is the order in which elements are written, and
// reading is quickest when replies keep to it. Names are compared exactly, with their letter case.
// A member without a line here is not written, and its element is skipped on reading.
constexpr NimbraField kMsgCtnFields[] = {
    Number<&MsgCtn::sn>("sn"),     Text<&MsgCtn::name>("name"), Number<&MsgCtn::size>("size"),
    Number<&MsgCtn::type>("type"), Text<&MsgCtn::url>("url"),   Text<&MsgCtn::cid>("cid"),
    Number<&MsgCtn::ctn>("ctn")};
constexpr NimbraTable kMsgCtn = TableOf(kMsgCtnFields);

// Uploads and reads share this table, so a change alters both the addMultiMsg request and the
// getUniMsgResp reply.
constexpr NimbraField kUniMsgFields[] = {Text<&UniMsg::msgID>("msgID"),
                                         Text<&UniMsg::oID>("oID"),
                                         Text<&UniMsg::usr>("usr"),
                                         Text<&UniMsg::rcv>("rcv"),
                                         Text<&UniMsg::snd>("snd"),
                                         Text<&UniMsg::ttl>("ttl"),
                                         Number<&UniMsg::mType>("mType"),
                                         Number<&UniMsg::drct>("drct"),
                                         Number<&UniMsg::lType>("lType"),
                                         Text<&UniMsg::t>("t"),
                                         Number<&UniMsg::sz>("sz"),
                                         Number<&UniMsg::osz>("osz"),
                                         Number<&UniMsg::flt>("flt"),
                                         Text<&UniMsg::cc>("cc"),
                                         Text<&UniMsg::bcc>("bcc"),
                                         Text<&UniMsg::ctlg>("ctlg"),
                                         Text<&UniMsg::txt>("txt"),
                                         Number<&UniMsg::txtType>("txtType"),
                                         Text<&UniMsg::mCls>("mCls"),
                                         Text<&UniMsg::mdType>("mdType"),
                                         Text<&UniMsg::pID>("pID"),
                                         Number<&UniMsg::impt>("impt"),
                                         Number<&UniMsg::dFlg>("dFlg"),
                                         Number<&UniMsg::rdFlg>("rdFlg"),
                                         Number<&UniMsg::rpFlg>("rpFlg"),
                                         Number<&UniMsg::state>("state"),
                                         Number<&UniMsg::fwdFlg>("fwdFlg"),
                                         Text<&UniMsg::cmnt>("cmnt"),
                                         Number<&UniMsg::cNum>("cNum"),
                                         Text<&UniMsg::attachInfo>("attachInfo"),
                                         List<&UniMsg::ctnLst>("ctnLst", "MsgCtn", kMsgCtn),
                                         Number<&UniMsg::duration>("duration"),
                                         Text<&UniMsg::channel>("channel"),
                                         Text<&UniMsg::extInfo>("extInfo")};
constexpr NimbraTable kUniMsg = TableOf(kUniMsgFields);

constexpr NimbraField kCatalogInfoFields[] = {Text<&CatalogInfo::catalogID>("catalogID"),
                                              Text<&CatalogInfo::catalogName>("catalogName"),
                                              Number<&CatalogInfo::catalogType>("catalogType"),
                                              Text<&CatalogInfo::createTime>("createTime"),
                                              Text<&CatalogInfo::updateTime>("updateTime"),
                                              Number<&CatalogInfo::isShared>("isShared"),
                                              Number<&CatalogInfo::catalogLevel>("catalogLevel"),
                                              Number<&CatalogInfo::shareDoneeCount>("shareDoneeCount"),
                                              Number<&CatalogInfo::ETagOprType>("ETagOprType"),
                                              Number<&CatalogInfo::openType>("openType"),
                                              Text<&CatalogInfo::parentCatalogId>("parentCatalogId"),
                                              Number<&CatalogInfo::dirEtag>("dirEtag"),
                                              Number<&CatalogInfo::tombstoned>("tombstoned"),
                                              Text<&CatalogInfo::proxyID>("proxyID"),
                                              Number<&CatalogInfo::moved>("moved"),
                                              Number<&CatalogInfo::isFixedDir>("isFixedDir")};
constexpr NimbraTable kCatalogInfo = TableOf(kCatalogInfoFields);

// "msgLst" and "UniMsg" are also spelled out in getUniMsgResp::CountMessages, which does not use
// the tables; a renamed element must be changed in both places.
constexpr NimbraField kUniMsgSetFields[] = {Number<&UniMsgSet::count>("count"),
                                            Number<&UniMsgSet::unrdMsgSum>("unrdMsgSum"),
                                            List<&UniMsgSet::ctlgList>("ctlgList", "CatalogInfo", kCatalogInfo),
                                            List<&UniMsgSet::msgLst>("msgLst", "UniMsg", kUniMsg)};
constexpr NimbraTable kUniMsgSet = TableOf(kUniMsgSetFields);

constexpr NimbraField kSuccAddMsgRtFields[] = {Text<&SuccAddMsgRt::seq>("seq")};
constexpr NimbraTable kSuccAddMsgRt = TableOf(kSuccAddMsgRtFields);
constexpr NimbraField kDupMsgRtFields[] = {Text<&DupMsgRt::seq>("seq")};
constexpr NimbraTable kDupMsgRt = TableOf(kDupMsgRtFields);
constexpr NimbraField kFailMsgRtFields[] = {Text<&FailMsgRt::seq>("seq"), Text<&FailMsgRt::errorCode>("errorCode"),
                                            Text<&FailMsgRt::desc>("desc")};
constexpr NimbraTable kFailMsgRt = TableOf(kFailMsgRtFields);

// The outcome of an upload comes as three separate lists. Entries of the failed list carry an
// error code and a description besides seq; the other two carry seq alone.
constexpr NimbraField kAddMultiMsgRtFields[] = {
    List<&AddMultiMsgRt::succMsgRtList>("succMsgRtList", "SuccAddMsgRt", kSuccAddMsgRt),
    List<&AddMultiMsgRt::failMsgRtList>("failMsgRtList", "FailMsgRt", kFailMsgRt),
    List<&AddMultiMsgRt::dupMsgRtList>("dupMsgRtList", "DupMsgRt", kDupMsgRt)};
constexpr NimbraTable kAddMultiMsgRt = TableOf(kAddMultiMsgRtFields);

constexpr NimbraField kThirdPartyLoginFields[] = {Text<&ThirdPartyLogin::msisdn>("msisdn"),
                                                  Text<&ThirdPartyLogin::random>("random"),
                                                  Text<&ThirdPartyLogin::secinfo>("secinfo"),
                                                  Text<&ThirdPartyLogin::version>("version"),
                                                  Text<&ThirdPartyLogin::clienttype>("clienttype"),
                                                  Text<&ThirdPartyLogin::pintype>("pintype"),
                                                  Text<&ThirdPartyLogin::dycpwd>("dycpwd"),
                                                  Text<&ThirdPartyLogin::cpid>("cpid"),
                                                  Text<&ThirdPartyLogin::verfycode>("verfycode"),
                                                  Text<&ThirdPartyLogin::requestip>("requestip"),
                                                  Text<&ThirdPartyLogin::mac>("mac"),
                                                  Text<&ThirdPartyLogin::extInfo>("extInfo"),
                                                  Text<&ThirdPartyLogin::UID>("UID"),
                                                  Text<&ThirdPartyLogin::loginMode>("loginMode")};
constexpr NimbraTable kThirdPartyLogin = TableOf(kThirdPartyLoginFields);

// "return" first: a reply without it is refused.
constexpr NimbraField kThirdPartyLoginRespFields[] = {Number<&ThirdPartyLoginResp::returnCode>("return"),
                                                      Text<&ThirdPartyLoginResp::sbc>("sbc"),
                                                      Text<&ThirdPartyLoginResp::imspwd>("imspwd"),
                                                      Text<&ThirdPartyLoginResp::token>("token"),
                                                      Text<&ThirdPartyLoginResp::loginid>("loginid"),
                                                      Text<&ThirdPartyLoginResp::heartime>("heartime"),
                                                      Text<&ThirdPartyLoginResp::userid>("userid"),
                                                      Text<&ThirdPartyLoginResp::domain>("domain"),
                                                      Text<&ThirdPartyLoginResp::svnuser>("svnuser"),
                                                      Text<&ThirdPartyLoginResp::svnpwd>("svnpwd"),
                                                      Text<&ThirdPartyLoginResp::svnlist>("svnlist"),
                                                      Text<&ThirdPartyLoginResp::htslist>("htslist"),
                                                      Text<&ThirdPartyLoginResp::serverinfo>("serverinfo"),
                                                      Text<&ThirdPartyLoginResp::extSecInfo>("extSecInfo"),
                                                      Text<&ThirdPartyLoginResp::account>("account"),
                                                      Text<&ThirdPartyLoginResp::deviceid>("deviceid"),
                                                      Text<&ThirdPartyLoginResp::expiretime>("expiretime"),
                                                      Text<&ThirdPartyLoginResp::usrPwd>("usrPwd"),
                                                      Text<&ThirdPartyLoginResp::expiryDate>("expiryDate"),
                                                      Text<&ThirdPartyLoginResp::authToken>("authToken"),
                                                      Text<&ThirdPartyLoginResp::areaCode>("areaCode"),
                                                      Text<&ThirdPartyLoginResp::userExtInfo>("userExtInfo")};
constexpr NimbraTable kThirdPartyLoginResp = TableOf(kThirdPartyLoginRespFields);

constexpr NimbraField kAddMultiMsgFields[] = {List<&addMultiMsg::msgList>("msgList", "UniMsg", kUniMsg),
                                              Number<&addMultiMsg::usrType>("usrType")};
constexpr NimbraTable kAddMultiMsg = TableOf(kAddMultiMsgFields);

// The result record arrives in an element called addMultiMsg, the same name as the request's type,
// and not under the name of its own type.
constexpr NimbraField kAddMultiMsgRespFields[] = {Record<&addMultiMsgResp::rt>("addMultiMsg", kAddMultiMsgRt)};
constexpr NimbraTable kAddMultiMsgResp = TableOf(kAddMultiMsgRespFields);

// WriteFields leaves nothing out, so each of these elements is in the request even when the caller
// has not set the member.
constexpr NimbraField kGetUniMsgFields[] = {Text<&getUniMsg::account>("account"),
                                            Text<&getUniMsg::ctlg>("ctlg"),
                                            Number<&getUniMsg::numFlg>("numFlg"),
                                            Number<&getUniMsg::mType>("mType"),
                                            Number<&getUniMsg::srt>("srt"),
                                            Text<&getUniMsg::lType>("lType"),
                                            Number<&getUniMsg::dFlg>("dFlg"),
                                            Number<&getUniMsg::srtDr>("srtDr"),
                                            Number<&getUniMsg::rdFlg>("rdFlg"),
                                            Number<&getUniMsg::bNum>("bNum"),
                                            Number<&getUniMsg::eNum>("eNum"),
                                            Text<&getUniMsg::snd>("snd"),
                                            Text<&getUniMsg::rcv>("rcv"),
                                            Text<&getUniMsg::bTime>("bTime"),
                                            Text<&getUniMsg::eTime>("eTime"),
                                            Number<&getUniMsg::impt>("impt"),
                                            Text<&getUniMsg::t>("t"),
                                            Text<&getUniMsg::channelList>("channelList"),
                                            Number<&getUniMsg::threadFlag>("threadFlag"),
                                            Number<&getUniMsg::state>("state")};
constexpr NimbraTable kGetUniMsg = TableOf(kGetUniMsgFields);

constexpr NimbraField kGetUniMsgRespFields[] = {Record<&getUniMsgResp::set>("UniMsgSet", kUniMsgSet)};
constexpr NimbraTable kGetUniMsgResp = TableOf(kGetUniMsgRespFields);

}  // namespace

// Each record type returns the table of its own members. The accessors cast the object's address
// to the type named in the table, so returning another type's table would read and write the wrong
// memory.
const NimbraTable& MsgCtn::Table() const { return kMsgCtn; }
const NimbraTable& UniMsg::Table() const { return kUniMsg; }
const NimbraTable& CatalogInfo::Table() const { return kCatalogInfo; }
const NimbraTable& UniMsgSet::Table() const { return kUniMsgSet; }
const NimbraTable& SuccAddMsgRt::Table() const { return kSuccAddMsgRt; }
const NimbraTable& DupMsgRt::Table() const { return kDupMsgRt; }
const NimbraTable& FailMsgRt::Table() const { return kFailMsgRt; }
const NimbraTable& AddMultiMsgRt::Table() const { return kAddMultiMsgRt; }
const NimbraTable& ThirdPartyLogin::Table() const { return kThirdPartyLogin; }
const NimbraTable& ThirdPartyLoginResp::Table() const { return kThirdPartyLoginResp; }
const NimbraTable& addMultiMsg::Table() const { return kAddMultiMsg; }
const NimbraTable& addMultiMsgResp::Table() const { return kAddMultiMsgResp; }
const NimbraTable& getUniMsg::Table() const { return kGetUniMsg; }
const NimbraTable& getUniMsgResp::Table() const { return kGetUniMsgResp; }

// Bit 0 stands for the first field of the table, "return". A reply with "return" and "token",
// places 0 and 3, sets seen to 9, and 9 & 1 is 1. Without this test a missing code could not be
// told from one that equals the member's earlier value. Moving "return" in the table means
// changing the mask here.
bool ThirdPartyLoginResp::FromXml(const std::string& text) {
    std::uint64_t seen = 0;
    return ReadDocument(text, nullptr, &seen) && (seen & 1) != 0;
}

// Gives the number of messages in a raw reply without building any of them. A readable length on
// the list decides at once; otherwise the text is scanned tag by tag. The scan does not check that
// the XML is well formed: where it cannot go on, it returns the count reached so far.
std::size_t getUniMsgResp::CountMessages(std::string_view text) {
    // The length the service writes on the list, when its first list tag has one.
    for (std::size_t list = text.find("<msgLst"); list != std::string_view::npos;) {
        // The loop body runs at most once, since each path through it returns or breaks. The
        // character after the name must be white space: a closing mark means there are no
        // attributes, and a letter means a longer element name.
        const std::size_t close = text.find('>', list);
        if (close == std::string_view::npos || !std::strchr(" \t\r\n", text[list + 7])) break;
        const std::string_view tag = text.substr(list, close - list);
        // The leading space keeps a longer attribute name that ends in "length" from matching. The
        // pattern has 9 characters, hence the 9 below.
        const std::size_t length = tag.find(" length=\"");
        if (length == std::string_view::npos) break;
        const std::string_view digits = tag.substr(length + 9);
        std::size_t value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The digits must run right up to the closing quote: "200" gives 200, while "20x" or an
        // empty value leads to the scan below.
        if (error == std::errc() && end < digits.data() + digits.size() && *end == '"') return value;
        break;
    }
    // Else the tags are counted.
    // The path of a message: result / UniMsgSet / msgLst / UniMsg.
    static constexpr std::string_view kPath[] = {"result", "UniMsgSet", "msgLst", "UniMsg"};
    std::size_t count = 0;
    std::size_t depth = 0;    // open elements
    std::size_t matched = 0;  // how many of the open elements follow the path from the top
    std::size_t at = 0;
    // If the end mark is missing, this moves to the end of the text, which also ends the scan.
    auto skipPast = [&text, &at](std::string_view end) {
        const std::size_t found = text.find(end, at);
        at = found == std::string_view::npos ? text.size() : found + end.size();
    };
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = text.substr(at);
        // Sections, comments and instructions are passed over whole, so a message body that
        // contains something like a UniMsg tag adds nothing to the count.
        if (rest.substr(0, 9) == "<![CDATA[") {
            skipPast("]]>");
        } else if (rest.substr(0, 4) == "<!--") {
            skipPast("-->");
        } else if (rest.substr(0, 2) == "<?") {
            skipPast("?>");
        } else if (rest.substr(0, 2) == "<!") {
            return count;  // a document type: no guess past it
        } else if (rest.substr(0, 2) == "</") {
            if (depth == 0) return count;
            // matched equals depth only if every open element is on the path, so closing the
            // innermost one shortens the match too. Otherwise the closed element was off the path
            // and matched stays.
            if (matched == depth) --matched;
            --depth;
            skipPast(">");
        } else {
            std::size_t end = 1;
            while (end < rest.size() && !std::strchr(" \t\r\n/>", rest[end])) ++end;
            const std::string_view name = rest.substr(1, end - 1);
            // The tag's end, past quoted attribute values (they may hold '>').
            char quote = 0;
            for (; end < rest.size() && (quote || rest[end] != '>'); ++end) {
                // A quote opens a value, and only the same character closes it, so an apostrophe
                // inside double quotes has no effect.
                if (quote ? rest[end] == quote : (rest[end] == '"' || rest[end] == '\'')) quote = quote ? 0 : rest[end];
            }
            if (end == rest.size()) return count;
            const bool empty = rest[end - 1] == '/';
            at += end + 1;
            // An element is on the path if all its ancestors are and its name fits its depth. A
            // UniMsg directly under result is compared with "UniMsgSet" and fails; matched then
            // stays 1 while depth becomes 2, so nothing inside it can match either.
            const bool onPath = matched == depth && depth < std::size(kPath) && name == kPath[depth];
            if (onPath && depth == std::size(kPath) - 1) ++count;
            // An element closed in its own tag has no end tag to come, so it must not add to the
            // depth; a message written that way has still been counted.
            if (!empty) {
                // 65 open elements are the document element and 64 levels below it, the same limit
                // that DocumentReader applies.
                if (++depth > 65) return count;
                if (onPath) ++matched;
            }
        }
    }
    return count;
}

// With onMessage set, messages are not collected: each goes to the handler as its element closes,
// and set.msgLst gets no entries from this reply. The other fields of the set are stored as usual.
// Without a handler the whole list is kept.
bool getUniMsgResp::FromXml(const std::string& text) {
    if (!onMessage) return ReadDocument(text);
    UniMsg message;
    NimbraListSink sink;
    sink.list = &set.msgLst;
    sink.entry = &message;
    // The same object is cleared and filled again for the next message, so the handler must take
    // what it needs during the call. If it returns false, the rest of the reply is not read and
    // FromXml returns false.
    sink.deliver = [this, &message] { return onMessage(message); };
    return ReadDocument(text, &sink);
}

}  // namespace kesto::cloud
