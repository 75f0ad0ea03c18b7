#pragma once
// The documents and records of the cloud message service. Every class reads itself from XML and
// writes itself as XML; element names, order and types are the service's wire format.
//
// Reading never throws: a reply that is not well-formed, lacks its document element or holds a
// number that does not parse reads as false. Writing a list takes its entries off the list.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::cloud {

// One element of a parsed document.
struct XmlNode {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
    std::vector<XmlNode> children;
};

// Parses a whole document (no external entities, bounded depth); false when it is not well formed.
bool ParseXmlDocument(const std::string& text, XmlNode& root);

// Writes elements without indentation; `cdata` lets a text that is one whole CDATA section through.
class XmlWriter {
public:
    explicit XmlWriter(bool cdata = false) : cdata_(cdata) {}
    void Open(const std::string& name, const std::map<std::string, std::string>& attributes = {});
    void Close(const std::string& name);
    void Text(const std::string& name, const std::string& value);
    std::string& Out() { return out_; }

private:
    bool cdata_;
    std::string out_;
};

std::string EscapeXml(const std::string& text);

// The fields of a record or document type, bound to element names: one table per type, built at
// compile time, that both reads and writes. Reading streams straight from the parser's events into
// the records (no element tree in between); an element no field names is skipped with what it holds.
struct NimbraTable;
struct NimbraField {
    enum class Kind : std::uint8_t { Text, Int, Byte, List, Record };
    const char* name;
    Kind kind;
    void* (*member)(void* object);  // the field inside an object of the table's type
    const NimbraTable* table;       // List: the entries' table; Record: the record's table
    const char* entry;              // List: the element name of one entry
    void* (*append)(void* list);    // List: a new default entry at the end
    std::size_t (*size)(void* list);
    void* (*front)(void* list);
    void (*popFront)(void* list);
};
struct NimbraTable {
    const NimbraField* fields;
    std::size_t count;
};
void WriteFields(const NimbraTable& table, void* object, XmlWriter& out);

class NimbraRecord {
public:
    bool ToXml(XmlWriter& out);

protected:
    ~NimbraRecord() = default;
    virtual const NimbraTable& Table() const = 0;
};

// The entries of one list handed over one at a time instead of being kept in it: each is read into
// `entry` (cleared to its defaults before), then `deliver` runs; false from it stops the reading.
struct NimbraListSink {
    const void* list = nullptr;
    void* entry = nullptr;
    std::function<bool()> deliver;
};

class NimbraMsgBase {
public:
    virtual bool FromXml(const std::string& text) = 0;
    virtual bool ToXml(std::string& text) = 0;

protected:
    ~NimbraMsgBase() = default;
};

struct MsgCtn final : NimbraRecord {
    int sn = 0;
    std::string name;
    int size = 0;
    int type = 0;
    std::string url, cid;
    int ctn = 0;

protected:
    const NimbraTable& Table() const override;
};

struct UniMsg final : NimbraRecord {
    std::string msgID, oID, usr, rcv, snd, ttl;
    int mType = 0, drct = 0, lType = 0;
    std::string t;
    int sz = 0, osz = 0, flt = 0;
    std::string cc, bcc, ctlg, txt;
    int txtType = 0;
    std::string mCls, mdType, pID;
    int impt = 0, dFlg = 0, rdFlg = 0, rpFlg = 0, state = 0, fwdFlg = 0;
    std::string cmnt;
    int cNum = 0;
    std::string attachInfo;
    std::list<MsgCtn> ctnLst;
    int duration = 0;
    std::string channel, extInfo;

protected:
    const NimbraTable& Table() const override;
};

struct CatalogInfo final : NimbraRecord {
    std::string catalogID, catalogName;
    int catalogType = 0;
    std::string createTime, updateTime;
    std::uint8_t isShared = 0;
    int catalogLevel = 0, shareDoneeCount = 0, ETagOprType = 0, openType = 0;
    std::string parentCatalogId;
    std::int32_t dirEtag = 0;
    int tombstoned = 0;
    std::string proxyID;
    int moved = 0, isFixedDir = 0;

protected:
    const NimbraTable& Table() const override;
};

struct UniMsgSet final : NimbraRecord {
    int count = 0, unrdMsgSum = 0;
    std::list<CatalogInfo> ctlgList;
    std::list<UniMsg> msgLst;

protected:
    const NimbraTable& Table() const override;
};

struct SuccAddMsgRt final : NimbraRecord {
    std::string seq;

protected:
    const NimbraTable& Table() const override;
};
struct DupMsgRt final : NimbraRecord {
    std::string seq;

protected:
    const NimbraTable& Table() const override;
};
struct FailMsgRt final : NimbraRecord {
    std::string seq, errorCode, desc;

protected:
    const NimbraTable& Table() const override;
};

struct AddMultiMsgRt final : NimbraRecord {
    std::list<SuccAddMsgRt> succMsgRtList;
    std::list<FailMsgRt> failMsgRtList;
    std::list<DupMsgRt> dupMsgRtList;

protected:
    const NimbraTable& Table() const override;
};

// Documents -------------------------------------------------------------------------------------

class NimbraDocument : public NimbraMsgBase {
public:
    bool FromXml(const std::string& text) override;
    bool ToXml(std::string& text) override;

protected:
    ~NimbraDocument() = default;
    virtual const char* Root() const = 0;
    virtual bool Cdata() const { return false; }
    // Attributes of the document element ("result" replies).
    virtual std::map<std::string, std::string> RootAttributes() const { return {}; }
    // The document element's attributes as the parser gives them: name, value, ..., null.
    virtual bool ReadRootAttributes(const char* const*) { return true; }
    virtual const NimbraTable& Table() const = 0;
    // Streams `text` into this document: false when it is not well formed, has a document type,
    // nests deeper than 64 levels below its element, names another document element or holds a
    // number that does not parse. `seen` gets one bit per field of the document element present.
    bool ReadDocument(const std::string& text, const NimbraListSink* sink = nullptr, std::uint64_t* seen = nullptr);
};

class ThirdPartyLogin final : public NimbraDocument {
public:
    std::string msisdn, random, secinfo, version, clienttype, pintype, dycpwd, cpid, verfycode, requestip,
        mac, extInfo, UID, loginMode;

protected:
    const char* Root() const override { return "root"; }
    const NimbraTable& Table() const override;
};

class ThirdPartyLoginResp final : public NimbraDocument {
public:
    bool FromXml(const std::string& text) override;
    int returnCode = 0;
    std::string sbc, imspwd, token, loginid, heartime, userid, domain, svnuser, svnpwd, svnlist, htslist,
        serverinfo, extSecInfo, account, deviceid, expiretime, usrPwd, expiryDate, authToken, areaCode,
        userExtInfo;

protected:
    const char* Root() const override { return "root"; }
    const NimbraTable& Table() const override;
};

class addMultiMsg final : public NimbraDocument {
public:
    std::list<UniMsg> msgList;
    int usrType = 0;

protected:
    const char* Root() const override { return "addMultiMsg"; }
    bool Cdata() const override { return true; }
    const NimbraTable& Table() const override;
};

class NimbraResultDocument : public NimbraDocument {
public:
    int resultCode = 0;
    std::string desc;

protected:
    ~NimbraResultDocument() = default;
    const char* Root() const override { return "result"; }
    std::map<std::string, std::string> RootAttributes() const override;
    bool ReadRootAttributes(const char* const* attributes) override;
};

class addMultiMsgResp final : public NimbraResultDocument {
public:
    AddMultiMsgRt rt;

protected:
    const NimbraTable& Table() const override;
};

class getUniMsg final : public NimbraDocument {
public:
    std::string account, ctlg;
    int numFlg = 0, mType = 0, srt = 0;
    std::string lType;
    int dFlg = 0, srtDr = 0, rdFlg = 0, bNum = 0, eNum = 0;
    std::string snd, rcv, bTime, eTime;
    int impt = 0;
    std::string t, channelList;
    int threadFlag = 0, state = 0;

protected:
    const char* Root() const override { return "getUniMsg"; }
    const NimbraTable& Table() const override;
};

class getUniMsgResp final : public NimbraResultDocument {
public:
    bool FromXml(const std::string& text) override;
    UniMsgSet set;
    // The number of messages a reply lists, guessed without reading it: the length attribute of
    // its first list tag when it has one, else a scan of the tags alone (no checks; right for a
    // well-formed reply without a document type). It lets the next page be asked for before this
    // one is read.
    static std::size_t CountMessages(std::string_view text);
    // When set, each message of set.msgLst is handed over as soon as it is read and not kept; the
    // message is reused for the next one. False from it fails the reading.
    std::function<bool(UniMsg&)> onMessage;

protected:
    const NimbraTable& Table() const override;
};

}  // namespace kesto::cloud
