#include "cloud/messagebackup/nimbra_messages.h"

#include <expat.h>

#include <charconv>
#include <memory>

#include "foundation/log.h"
#include "foundation/text/nesting_depth.h"

namespace kesto::cloud {
namespace {

constexpr int kMaxDepth = 64;  // element levels below the document element
constexpr std::size_t kMaxDocument = 64u << 20;

// Builds the element tree straight from the parser's events: no intermediate document object.
struct TreeBuilder {
    XmlNode* root;
    std::vector<XmlNode*> open;  // the elements not closed yet, the innermost last
    XML_Parser parser;
    bool tooDeep = false;

    static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* self = static_cast<TreeBuilder*>(data);
        XmlNode* node;
        if (self->open.empty()) {
            node = self->root;
        } else {
            if (self->open.size() > kMaxDepth) {
                self->tooDeep = true;
                XML_StopParser(self->parser, XML_FALSE);
                return;
            }
            auto& children = self->open.back()->children;
            node = &children.emplace_back();
        }
        node->name = name;
        for (const XML_Char** at = attributes; *at; at += 2) node->attributes[at[0]] = at[1];
        self->open.push_back(node);
    }
    static void End(void* data, const XML_Char*) { static_cast<TreeBuilder*>(data)->open.pop_back(); }
    static void Characters(void* data, const XML_Char* text, int length) {
        auto* self = static_cast<TreeBuilder*>(data);
        if (!self->open.empty()) self->open.back()->text.append(text, static_cast<std::size_t>(length));
    }
};

template <class T>
bool ParseNumber(const std::string& text, T& value) {
    T parsed{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
    if (ec != std::errc() || ptr != end) return false;
    value = parsed;
    return true;
}

NimbraField Text(const char* name, std::string& value) {
    return {name, [name, &value](XmlWriter& out) { out.Text(name, value); },
            [&value](const XmlNode& node) {
                value = node.text;
                return true;
            }};
}

template <class T>
NimbraField Number(const char* name, T& value) {
    return {name,
            [name, &value](XmlWriter& out) { out.Text(name, std::to_string(static_cast<long long>(value))); },
            [&value](const XmlNode& node) {
                if constexpr (sizeof(T) == 1) {
                    int wide = 0;
                    if (!ParseNumber(node.text, wide) || wide < 0 || wide > 255) return false;
                    value = static_cast<T>(wide);
                    return true;
                } else {
                    return ParseNumber(node.text, value);
                }
            }};
}

template <class T>
NimbraField List(const char* name, const char* entry, std::list<T>& list) {
    return {name,
            [name, entry, &list](XmlWriter& out) {
                out.Open(name, {{"length", std::to_string(list.size())}});
                while (!list.empty()) {
                    out.Open(entry);
                    list.front().ToXml(out);
                    out.Close(entry);
                    list.pop_front();
                }
                out.Close(name);
            },
            [entry, &list](const XmlNode& node) {
                for (const XmlNode& child : node.children) {
                    if (child.name != entry) continue;
                    T record;
                    if (!record.FromXml(child)) return false;
                    list.push_back(std::move(record));
                }
                return true;
            }};
}

template <class T>
NimbraField Record(const char* name, T& record) {
    return {name,
            [name, &record](XmlWriter& out) {
                out.Open(name);
                record.ToXml(out);
                out.Close(name);
            },
            [&record](const XmlNode& node) { return record.FromXml(node); }};
}

}  // namespace

bool ParseXmlDocument(const std::string& text, XmlNode& root) {
    if (text.empty() || text.size() > kMaxDocument) return false;
    // Refused before the DOM is built: building and destroying it recurse once per level.
    if (!XmlNestingWithin(text, kMaxDepth + 1)) return false;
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

void XmlWriter::Open(const std::string& name, const std::map<std::string, std::string>& attributes) {
    out_ += '<';
    out_ += name;
    for (const auto& [key, value] : attributes) out_ += " " + key + "=\"" + EscapeXml(value) + "\"";
    out_ += '>';
}

void XmlWriter::Close(const std::string& name) { out_ += "</" + name + ">"; }

void XmlWriter::Text(const std::string& name, const std::string& value) {
    const bool whole = cdata_ && value.size() >= 12 && value.rfind("<![CDATA[", 0) == 0 &&
                       value.compare(value.size() - 3, 3, "]]>") == 0;
    Open(name);
    out_ += whole ? value : EscapeXml(value);
    Close(name);
}

bool ReadFields(const NimbraFields& fields, const XmlNode& element) {
    for (const XmlNode& child : element.children) {
        for (const NimbraField& field : fields) {
            if (child.name == field.name) {
                if (!field.read(child)) return false;
                break;
            }
        }
    }
    return true;
}

void WriteFields(const NimbraFields& fields, XmlWriter& out) {
    for (const NimbraField& field : fields) field.write(out);
}

bool NimbraRecord::FromXml(const XmlNode& element) { return ReadFields(Fields(), element); }

bool NimbraRecord::ToXml(XmlWriter& out) {
    WriteFields(Fields(), out);
    return true;
}

bool NimbraDocument::FromXml(const std::string& text) {
    XmlNode root;
    if (!ParseXmlDocument(text, root) || root.name != Root()) return false;
    return ReadRootAttributes(root) && ReadFields(Fields(), root);
}

bool NimbraDocument::ToXml(std::string& text) {
    XmlWriter out(Cdata());
    out.Out() = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    out.Open(Root(), RootAttributes());
    WriteFields(Fields(), out);
    out.Close(Root());
    text = std::move(out.Out());
    return true;
}

std::map<std::string, std::string> NimbraResultDocument::RootAttributes() const {
    return {{"resultCode", std::to_string(resultCode)}, {"desc", desc}};
}

bool NimbraResultDocument::ReadRootAttributes(const XmlNode& root) {
    resultCode = 0;
    desc.clear();
    if (auto it = root.attributes.find("resultCode"); it != root.attributes.end()) {
        if (!ParseNumber(it->second, resultCode)) return false;
    }
    if (auto it = root.attributes.find("desc"); it != root.attributes.end()) desc = it->second;
    return true;
}

bool ThirdPartyLoginResp::FromXml(const std::string& text) {
    XmlNode root;
    if (!ParseXmlDocument(text, root) || root.name != Root()) return false;
    bool hasReturn = false;
    for (const XmlNode& child : root.children) hasReturn = hasReturn || child.name == "return";
    return hasReturn && ReadFields(Fields(), root);
}

NimbraFields MsgCtn::Fields() {
    return {Number("sn", sn), Text("name", name), Number("size", size), Number("type", type),
            Text("url", url), Text("cid", cid),   Number("ctn", ctn)};
}

NimbraFields UniMsg::Fields() {
    return {Text("msgID", msgID),
            Text("oID", oID),
            Text("usr", usr),
            Text("rcv", rcv),
            Text("snd", snd),
            Text("ttl", ttl),
            Number("mType", mType),
            Number("drct", drct),
            Number("lType", lType),
            Text("t", t),
            Number("sz", sz),
            Number("osz", osz),
            Number("flt", flt),
            Text("cc", cc),
            Text("bcc", bcc),
            Text("ctlg", ctlg),
            Text("txt", txt),
            Number("txtType", txtType),
            Text("mCls", mCls),
            Text("mdType", mdType),
            Text("pID", pID),
            Number("impt", impt),
            Number("dFlg", dFlg),
            Number("rdFlg", rdFlg),
            Number("rpFlg", rpFlg),
            Number("state", state),
            Number("fwdFlg", fwdFlg),
            Text("cmnt", cmnt),
            Number("cNum", cNum),
            Text("attachInfo", attachInfo),
            List("ctnLst", "MsgCtn", ctnLst),
            Number("duration", duration),
            Text("channel", channel),
            Text("extInfo", extInfo)};
}

NimbraFields CatalogInfo::Fields() {
    return {Text("catalogID", catalogID),
            Text("catalogName", catalogName),
            Number("catalogType", catalogType),
            Text("createTime", createTime),
            Text("updateTime", updateTime),
            Number("isShared", isShared),
            Number("catalogLevel", catalogLevel),
            Number("shareDoneeCount", shareDoneeCount),
            Number("ETagOprType", ETagOprType),
            Number("openType", openType),
            Text("parentCatalogId", parentCatalogId),
            Number("dirEtag", dirEtag),
            Number("tombstoned", tombstoned),
            Text("proxyID", proxyID),
            Number("moved", moved),
            Number("isFixedDir", isFixedDir)};
}

NimbraFields UniMsgSet::Fields() {
    return {Number("count", count), Number("unrdMsgSum", unrdMsgSum),
            List("ctlgList", "CatalogInfo", ctlgList), List("msgLst", "UniMsg", msgLst)};
}

NimbraFields SuccAddMsgRt::Fields() { return {Text("seq", seq)}; }
NimbraFields DupMsgRt::Fields() { return {Text("seq", seq)}; }
NimbraFields FailMsgRt::Fields() {
    return {Text("seq", seq), Text("errorCode", errorCode), Text("desc", desc)};
}

NimbraFields AddMultiMsgRt::Fields() {
    return {List("succMsgRtList", "SuccAddMsgRt", succMsgRtList),
            List("failMsgRtList", "FailMsgRt", failMsgRtList),
            List("dupMsgRtList", "DupMsgRt", dupMsgRtList)};
}

NimbraFields ThirdPartyLogin::Fields() {
    return {Text("msisdn", msisdn),
            Text("random", random),
            Text("secinfo", secinfo),
            Text("version", version),
            Text("clienttype", clienttype),
            Text("pintype", pintype),
            Text("dycpwd", dycpwd),
            Text("cpid", cpid),
            Text("verfycode", verfycode),
            Text("requestip", requestip),
            Text("mac", mac),
            Text("extInfo", extInfo),
            Text("UID", UID),
            Text("loginMode", loginMode)};
}

NimbraFields ThirdPartyLoginResp::Fields() {
    return {Number("return", returnCode),   Text("sbc", sbc),
            Text("imspwd", imspwd),         Text("token", token),
            Text("loginid", loginid),       Text("heartime", heartime),
            Text("userid", userid),         Text("domain", domain),
            Text("svnuser", svnuser),       Text("svnpwd", svnpwd),
            Text("svnlist", svnlist),       Text("htslist", htslist),
            Text("serverinfo", serverinfo), Text("extSecInfo", extSecInfo),
            Text("account", account),       Text("deviceid", deviceid),
            Text("expiretime", expiretime), Text("usrPwd", usrPwd),
            Text("expiryDate", expiryDate), Text("authToken", authToken),
            Text("areaCode", areaCode),     Text("userExtInfo", userExtInfo)};
}

NimbraFields addMultiMsg::Fields() {
    return {List("msgList", "UniMsg", msgList), Number("usrType", usrType)};
}

NimbraFields addMultiMsgResp::Fields() { return {Record("addMultiMsg", rt)}; }

NimbraFields getUniMsg::Fields() {
    return {Text("account", account),
            Text("ctlg", ctlg),
            Number("numFlg", numFlg),
            Number("mType", mType),
            Number("srt", srt),
            Text("lType", lType),
            Number("dFlg", dFlg),
            Number("srtDr", srtDr),
            Number("rdFlg", rdFlg),
            Number("bNum", bNum),
            Number("eNum", eNum),
            Text("snd", snd),
            Text("rcv", rcv),
            Text("bTime", bTime),
            Text("eTime", eTime),
            Number("impt", impt),
            Text("t", t),
            Text("channelList", channelList),
            Number("threadFlag", threadFlag),
            Number("state", state)};
}

NimbraFields getUniMsgResp::Fields() { return {Record("UniMsgSet", set)}; }

}  // namespace kesto::cloud
