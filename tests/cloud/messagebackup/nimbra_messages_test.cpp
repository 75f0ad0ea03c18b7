#include "cloud/messagebackup/nimbra_messages.h"

#include <gtest/gtest.h>

#include "support/deep_nesting.h"

namespace kesto::cloud {
namespace {

TEST(NimbraMessages, EmptyUploadAndSecondWriteAreEmptyLists) {
    addMultiMsg request;
    std::string xml;
    ASSERT_TRUE(request.ToXml(xml));
    EXPECT_EQ(xml,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<addMultiMsg><msgList length=\"0\"></msgList>"
              "<usrType>0</usrType></addMultiMsg>");
    request.msgList.emplace_back();
    request.msgList.emplace_back();
    ASSERT_TRUE(request.ToXml(xml));
    EXPECT_NE(xml.find("<msgList length=\"2\"><UniMsg><msgID></msgID>"), std::string::npos);
    ASSERT_TRUE(request.ToXml(xml));
    EXPECT_NE(xml.find("<msgList length=\"0\"></msgList>"), std::string::npos);
}

TEST(NimbraMessages, CdataOnlyInUploadTextsThatAreWholeSections) {
    addMultiMsg request;
    UniMsg message;
    message.ttl = "<![CDATA[a & <b>]]>";
    message.extInfo = "{\"k\":\"a&<\"}";
    message.rcv = "<![CDATA[x";
    request.msgList.push_back(message);
    std::string xml;
    request.ToXml(xml);
    EXPECT_NE(xml.find("<ttl><![CDATA[a & <b>]]></ttl>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<extInfo>{&quot;k&quot;:&quot;a&amp;&lt;&quot;}</extInfo>"), std::string::npos);
    EXPECT_NE(xml.find("<rcv>&lt;![CDATA[x</rcv>"), std::string::npos);
    addMultiMsg back;
    ASSERT_TRUE(back.FromXml(xml));
    ASSERT_EQ(back.msgList.size(), 1u);
    EXPECT_EQ(back.msgList.front().ttl, "a & <b>");
    EXPECT_EQ(back.msgList.front().extInfo, message.extInfo);
}

TEST(NimbraMessages, RepliesRead) {
    struct Case {
        std::string xml;
        bool ok;
        int code;
        std::string desc;
        std::size_t messages;
        std::size_t parts;
    } cases[] = {
        {"<result><UniMsgSet><count>7</count></UniMsgSet></result>", true, 0, "", 0, 0},
        {"<result resultCode=\"12\" desc=\"d\"/>", true, 12, "d", 0, 0},
        {"<result><UniMsgSet><msgLst length=\"9\"><UniMsg><txt>a</txt><ctnLst length=\"3\"><MsgCtn><sn>1</sn>"
         "</MsgCtn><MsgCtn/></ctnLst></UniMsg><Other/></msgLst></UniMsgSet></result>",
         true, 0, "", 1, 2},
        {"<result><UniMsgSet><count>x</count></UniMsgSet></result>", false, 0, "", 0, 0},
        {"<result resultCode=\"1x\"/>", false, 0, "", 0, 0},
        {"<other/>", false, 0, "", 0, 0},
        {"<result><unclosed>", false, 0, "", 0, 0},
        {"<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><result desc=\"&e;\"/>", false, 0, "", 0,
         0},
    };
    for (const Case& c : cases) {
        getUniMsgResp reply;
        EXPECT_EQ(reply.FromXml(c.xml), c.ok) << c.xml;
        if (!c.ok) continue;
        EXPECT_EQ(reply.resultCode, c.code);
        EXPECT_EQ(reply.desc, c.desc);
        ASSERT_EQ(reply.set.msgLst.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(reply.set.msgLst.front().ctnLst.size(), c.parts);
        }
    }
}

TEST(NimbraMessages, LoginReplyNeedsReturnAndByteIsNumeric) {
    ThirdPartyLoginResp login;
    EXPECT_FALSE(login.FromXml("<root><account>a</account></root>"));
    ASSERT_TRUE(login.FromXml("<root><return>3</return><account>a</account><authToken>t</authToken></root>"));
    EXPECT_EQ(login.returnCode, 3);
    EXPECT_EQ(login.authToken, "t");
    CatalogInfo catalog;
    catalog.isShared = 1;
    XmlWriter out;
    catalog.ToXml(out);
    EXPECT_NE(out.Out().find("<isShared>1</isShared>"), std::string::npos);
}

// Refused before a document is built: building it and tearing it down both recurse per level.
TEST(NimbraMessages, DeeplyNestedDocumentsFail) {
    for (const std::size_t depth : test::kDeepNestings) {
        XmlNode root;
        EXPECT_FALSE(ParseXmlDocument(test::DeepXml(depth, "<?xml version=\"1.0\"?>"), root)) << depth;
        EXPECT_FALSE(ParseXmlDocument(test::DeepXml(depth).substr(0, 3 * depth), root)) << depth;
    }
    XmlNode root;
    EXPECT_TRUE(ParseXmlDocument(test::DeepXml(65), root));
    EXPECT_FALSE(ParseXmlDocument(test::DeepXml(66), root));
}

}  // namespace
}  // namespace kesto::cloud
