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

// The fields of a record or document, bound to element names.
struct NimbraField {
    const char* name;
    std::function<void(XmlWriter&)> write;
    std::function<bool(const XmlNode&)> read;  // false: the value does not parse
};
using NimbraFields = std::vector<NimbraField>;
bool ReadFields(const NimbraFields& fields, const XmlNode& element);
void WriteFields(const NimbraFields& fields, XmlWriter& out);

class NimbraRecord {
public:
    bool FromXml(const XmlNode& element);
    bool ToXml(XmlWriter& out);

protected:
    ~NimbraRecord() = default;
    virtual NimbraFields Fields() = 0;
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
    NimbraFields Fields() override;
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
    NimbraFields Fields() override;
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
    NimbraFields Fields() override;
};

struct UniMsgSet final : NimbraRecord {
    int count = 0, unrdMsgSum = 0;
    std::list<CatalogInfo> ctlgList;
    std::list<UniMsg> msgLst;

protected:
    NimbraFields Fields() override;
};

struct SuccAddMsgRt final : NimbraRecord {
    std::string seq;

protected:
    NimbraFields Fields() override;
};
struct DupMsgRt final : NimbraRecord {
    std::string seq;

protected:
    NimbraFields Fields() override;
};
struct FailMsgRt final : NimbraRecord {
    std::string seq, errorCode, desc;

protected:
    NimbraFields Fields() override;
};

struct AddMultiMsgRt final : NimbraRecord {
    std::list<SuccAddMsgRt> succMsgRtList;
    std::list<FailMsgRt> failMsgRtList;
    std::list<DupMsgRt> dupMsgRtList;

protected:
    NimbraFields Fields() override;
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
    virtual bool ReadRootAttributes(const XmlNode&) { return true; }
    virtual NimbraFields Fields() = 0;
};

class ThirdPartyLogin final : public NimbraDocument {
public:
    std::string msisdn, random, secinfo, version, clienttype, pintype, dycpwd, cpid, verfycode, requestip,
        mac, extInfo, UID, loginMode;

protected:
    const char* Root() const override { return "root"; }
    NimbraFields Fields() override;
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
    NimbraFields Fields() override;
};

class addMultiMsg final : public NimbraDocument {
public:
    std::list<UniMsg> msgList;
    int usrType = 0;

protected:
    const char* Root() const override { return "addMultiMsg"; }
    bool Cdata() const override { return true; }
    NimbraFields Fields() override;
};

class NimbraResultDocument : public NimbraDocument {
public:
    int resultCode = 0;
    std::string desc;

protected:
    ~NimbraResultDocument() = default;
    const char* Root() const override { return "result"; }
    std::map<std::string, std::string> RootAttributes() const override;
    bool ReadRootAttributes(const XmlNode& root) override;
};

class addMultiMsgResp final : public NimbraResultDocument {
public:
    AddMultiMsgRt rt;

protected:
    NimbraFields Fields() override;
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
    NimbraFields Fields() override;
};

class getUniMsgResp final : public NimbraResultDocument {
public:
    UniMsgSet set;

protected:
    NimbraFields Fields() override;
};

}  // namespace kesto::cloud
