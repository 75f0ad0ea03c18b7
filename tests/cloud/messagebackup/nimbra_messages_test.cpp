/*
 * Checks how the message service's XML requests and replies are written and read. Writing covers
 * list lengths, escaping and CDATA; reading covers strict numbers, repeated and unknown elements,
 * refused document types and a limit on nesting. A reply can keep its messages in a list or hand
 * each one to a callback during reading, and both ways must give the same messages. A separate
 * count made ahead of reading is compared with what the reader then finds.
 */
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
    // Two default messages are enough to show that a write uses up the list: the first write
    // states length 2, the next one length 0. A caller who needs the request again must keep the
    // text or refill the list.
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
    // This text opens a CDATA section without closing it, so it is escaped like ordinary text.
    // Written raw, it would swallow the markup after it.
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
    // Reading removes the CDATA wrapper, so ttl comes back shorter than it was set, while the
    // escaped extInfo comes back unchanged.
    EXPECT_EQ(back.msgList.front().ttl, "a & <b>");
    EXPECT_EQ(back.msgList.front().extInfo, message.extInfo);
}

TEST(NimbraMessages, RepliesRead) {
    // The code, description and counts are compared only for replies that must be read; parts is
    // the number of parts in the first message. A stated length does not decide the count: the
    // list with length 9 yields one message.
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
        {"<!DOCTYPE result><result/>", false, 0, "", 0, 0},
        {"<result><UniMsgSet><count> 7</count></UniMsgSet></result>", false, 0, "", 0, 0},
        {"<result><UniMsgSet><count>7<x/></count><msgLst><UniMsg/><UniMsg><sz>z</sz></UniMsg></msgLst>"
         "</UniMsgSet></result>",
         false, 0, "", 0, 0},
        {"<result><UniMsgSet><ctlgList><CatalogInfo><isShared>256</isShared></CatalogInfo></ctlgList>"
         "</UniMsgSet></result>",
         false, 0, "", 0, 0},
        {"<result/><result/>", false, 0, "", 0, 0},
        {"<result><Other><msgLst><UniMsg/></msgLst></Other><UniMsgSet><msgLst/><msgLst><UniMsg><sz>x</sz>"
         "<sz>1</sz></UniMsg></msgLst><msgLst><UniMsg/></msgLst></UniMsgSet></result>",
         false, 0, "", 0, 0},
        {"<result><Other><msgLst><UniMsg/></msgLst></Other><UniMsgSet><msgLst/><msgLst><UniMsg><sz>1</sz>"
         "</UniMsg></msgLst><msgLst><UniMsg/></msgLst></UniMsgSet></result>",
         true, 0, "", 2, 0},
    };
    // Numbers must fill their element exactly, so "1x", "x" and " 7" fail, and 256 is too large
    // for isShared. A repeated sz fails if either value is bad, even though the last one is good.
    // Several msgLst elements in the set add up, so an empty one and two with one message each
    // give two, while those below Other are skipped.
    for (const Case& c : cases) {
        getUniMsgResp reply;
        EXPECT_EQ(reply.FromXml(c.xml), c.ok) << c.xml;
        if (!c.ok) continue;
        EXPECT_EQ(reply.resultCode, c.code);
        EXPECT_EQ(reply.desc, c.desc);
        ASSERT_EQ(reply.set.msgLst.size(), c.messages);
        // Calling front on an empty list is undefined, so replies without messages skip the check
        // of the parts.
        if (c.messages) {
            EXPECT_EQ(reply.set.msgLst.front().ctnLst.size(), c.parts);
        }
    }
}

// What a field reads: its own text only (split by a child, in CDATA or with entities), the last
// of a repeated field, and a whole set handed over message by message as it would be kept.
TEST(NimbraMessages, FieldsReadTheirOwnTextAndStreamedMessagesMatchKeptOnes) {
    const std::string reply =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><result resultCode=\"0\" desc=\"a&amp;b\"><UniMsgSet>"
        "<count>3</count><msgLst length=\"3\">"
        "<UniMsg><msgID>1</msgID><ttl>he<b>x</b>llo</ttl><rcv><![CDATA[<10086>]]></rcv><drct>2</drct><drct>1</drct>"
        "<ctnLst><MsgCtn><sn>4</sn><name>n</name></MsgCtn></ctnLst><extInfo>type:1\n</extInfo></UniMsg>"
        "<UniMsg><msgID>2</msgID></UniMsg>"
        "<UniMsg><ttl>&lt;t&gt;</ttl><extInfo></extInfo><state>3</state></UniMsg>"
        "</msgLst></UniMsgSet></result>";
    getUniMsgResp kept;
    ASSERT_TRUE(kept.FromXml(reply));
    EXPECT_EQ(kept.desc, "a&b");
    ASSERT_EQ(kept.set.msgLst.size(), 3u);
    const UniMsg& first = kept.set.msgLst.front();
    // The child's "x" is left out, and the pieces of text before and after it are joined.
    EXPECT_EQ(first.ttl, "hello");
    EXPECT_EQ(first.rcv, "<10086>");
    // The element appears twice, with 2 and then 1, and the later value stays.
    EXPECT_EQ(first.drct, 1);
    ASSERT_EQ(first.ctnLst.size(), 1u);
    EXPECT_EQ(first.ctnLst.front().sn, 4);
    EXPECT_EQ(kept.set.msgLst.back().ttl, "<t>");

    // The message is taken by value, so ToXml works on a copy and the kept reply stays as it was
    // read.
    auto written = [](UniMsg message) {
        XmlWriter out;
        message.ToXml(out);
        return out.Out();
    };
    std::vector<std::string> expected;
    for (const UniMsg& message : kept.set.msgLst) expected.push_back(written(message));
    getUniMsgResp streamed;
    std::vector<std::string> handed;
    // With a callback set, messages go to it and the reply's own list stays empty, while the other
    // fields of the set are still filled in.
    streamed.onMessage = [&](UniMsg& message) {
        handed.push_back(written(message));
        return true;
    };
    ASSERT_TRUE(streamed.FromXml(reply));
    EXPECT_EQ(handed, expected);
    EXPECT_TRUE(streamed.set.msgLst.empty());
    EXPECT_EQ(streamed.set.count, 3);

    getUniMsgResp stopped;
    int calls = 0;
    // Returns true for the first message and false for the second. That stops the reading, makes
    // FromXml fail and leaves the third message unseen.
    stopped.onMessage = [&calls](UniMsg&) { return ++calls < 2; };
    EXPECT_FALSE(stopped.FromXml(reply));
    EXPECT_EQ(calls, 2);
}

// The count told ahead of reading: the list's stated length, else its message tags, past texts,
// comments, instructions and quoted '>' that hold what looks like one.
TEST(NimbraMessages, MessagesCountedAheadAsReadingFindsThem) {
    // The third document counts 4: three messages in the first list and one in the second. The
    // tags inside CDATA, the comment, the instruction, the nested UniMsg, the Other element and
    // the list outside UniMsgSet do not count.
    const struct {
        std::string xml;
        std::size_t count;
    } cases[] = {
        {"<result><UniMsgSet><msgLst length=\"2\"><UniMsg/><UniMsg></UniMsg></msgLst></UniMsgSet></result>", 2},
        {"<result><UniMsgSet><ctlgList length=\"0\"/><msgLst length=\"0\"/></UniMsgSet></result>", 0},
        {"<?xml version=\"1.0\"?><result><UniMsgSet><msgLst><UniMsg/><UniMsg><ttl><![CDATA[<UniMsg></UniMsg>]]>"
         "</ttl><UniMsg/></UniMsg><!-- <UniMsg> --><?pi <UniMsg>?><UniMsg a='>'></UniMsg></msgLst><msgLst>"
         "<UniMsg/></msgLst><Other><UniMsg/></Other></UniMsgSet><msgLst><UniMsg/></msgLst></result>",
         4},
        {"<result><UniMsgSet><msgLst\nlength=\"1\"><UniMsg/></msgLst></UniMsgSet></result>", 1},
    };
    for (const auto& c : cases) {
        std::size_t read = 0;
        getUniMsgResp reply;
        // The result is true for each message, so the callback counts without stopping the reader.
        reply.onMessage = [&read](UniMsg&) { return ++read > 0; };
        ASSERT_TRUE(reply.FromXml(c.xml)) << c.xml;
        EXPECT_EQ(read, c.count) << c.xml;
        EXPECT_EQ(getUniMsgResp::CountMessages(c.xml), c.count) << c.xml;
    }
    // A stated length is taken at its word: reading the page is what counts.
    EXPECT_EQ(getUniMsgResp::CountMessages("<result><UniMsgSet><msgLst length=\"200\"/></UniMsgSet></result>"), 200u);
    // The last tag is cut off before its end, so it is not counted as a message.
    EXPECT_EQ(getUniMsgResp::CountMessages("<result><UniMsgSet><msgLst><UniMsg"), 0u);
}

TEST(NimbraMessages, LoginReplyNeedsReturnAndByteIsNumeric) {
    ThirdPartyLoginResp login;
    EXPECT_FALSE(login.FromXml("<root><account>a</account></root>"));
    // The return element has to be a direct child of the root; one nested deeper does not satisfy
    // the check.
    EXPECT_FALSE(login.FromXml("<root><x><return>3</return></x></root>"));
    ASSERT_TRUE(login.FromXml("<root><return>3</return><account>a</account><authToken>t</authToken></root>"));
    EXPECT_EQ(login.returnCode, 3);
    EXPECT_EQ(login.authToken, "t");
    CatalogInfo catalog;
    // The field holds a small number in a byte. It must be written as the digit "1", not as the
    // character with code 1.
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
    // The two depths sit on either side of the limit: 65 nested levels are accepted and 66 are
    // refused.
    EXPECT_TRUE(ParseXmlDocument(test::DeepXml(65), root));
    EXPECT_FALSE(ParseXmlDocument(test::DeepXml(66), root));
    // Read straight into a reply: the same limit below the document element.
    auto nested = [](std::size_t levels) { return test::DeepXml(levels, "<result>", "</result>"); };
    // The result element itself is one level, so 64 levels inside it reach the same total of 65.
    EXPECT_TRUE(getUniMsgResp().FromXml(nested(64)));
    EXPECT_FALSE(getUniMsgResp().FromXml(nested(65)));
    for (const std::size_t depth : test::kDeepNestings) EXPECT_FALSE(getUniMsgResp().FromXml(nested(depth))) << depth;
}

}  // namespace
}  // namespace kesto::cloud
