/*
 * Checks the XML messages and helper values of the passport client. A request is written as a SOAP
 * envelope and read back, while hand-written responses, good, refused and broken, go through
 * FromXml to see its verdict, ResultCode and userInfo together. The password digest is compared
 * with a SHA-1 from the test support code, and the system time is checked for its layout.
 */
#include "cloud/passport/passport_messages.h"

#include <gtest/gtest.h>

#include "cloud/passport/orv_veq_client.h"
#include "support/deep_nesting.h"
#include "support/fake_cloud/fake_passport.h"

namespace kesto::cloud {
namespace {

TEST(PassportMessages, RequestIsOneLineEnvelopeInFieldOrder) {
    AuthSelfClientRequest request;
    request.UserAccount = "a<b&c";
    request.AuthType = "10";
    request.MSGID = "m";
    std::string xml;
    ASSERT_TRUE(request.ToXml(xml));
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<soap:Envelope xmlns:soap=", 0), 0u);
    // The declaration takes 38 characters and the one allowed newline sits at index 38, so a
    // search from 40 covers the envelope after it.
    EXPECT_EQ(xml.find('\n', 40), std::string::npos) << xml;
    EXPECT_NE(xml.find("<AuthSelfClientRequest><UserAccount>a&lt;b&amp;c</UserAccount><AuthType>10</AuthType>"
                       "<Authdata/><UserIp/><Offset/><ExpandParams/><MSGID>m</MSGID>"),
              std::string::npos)
        << xml;
    AuthSelfClientRequest back;
    ASSERT_TRUE(back.FromXml(xml));
    EXPECT_EQ(back.UserAccount, "a<b&c");
}

TEST(PassportMessages, ResponsesReadAndRefuse) {
    const std::string head =
        "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"x\"><soap:Body><AuthSelfClientResponse>";
    const std::string tail = "</AuthSelfClientResponse></soap:Body></soap:Envelope>";
    const std::string user =
        "<UserInfo><UID>u</UID><UserID>i</UserID><PassID>p</PassID><MobileNumber>1</MobileNumber>"
        "<EmailAddress/><NickName>\xe5\xbc\xa0</NickName><LastChangeTime/><ExpandParams/></UserInfo>";
    struct Case {
        std::string xml;
        bool ok;
        int code;
        // Whether userInfo is filled. A refusal with code 1 and no UserInfo element still has a
        // record, while an unreadable code such as x1 leaves none and ResultCode at -1, even
        // though a full UserInfo came with it.
        bool record;
    } cases[] = {
        {head + user + "<InResponseTo>m</InResponseTo><SystemTime/><ResultCode>0</ResultCode>" + tail, true,
         0, true},
        {head + "<InResponseTo>m</InResponseTo><SystemTime/><ResultCode>1</ResultCode>" + tail, false, 1,
         true},
        {head + user + "<InResponseTo/><SystemTime/><ResultCode>x1</ResultCode>" + tail, false, -1, false},
        {"", false, -1, false},
        {"<not xml", false, -1, false},
        {"<?xml version=\"1.0\"?><s:Envelope><s:Body><AuthSelfClientResponse/></s:Body></s:Envelope>", false,
         -1, false},
    };
    for (const Case& c : cases) {
        AuthSelfClientResponse response;
        EXPECT_EQ(response.FromXml(c.xml), c.ok) << c.xml;
        EXPECT_EQ(response.ResultCode, c.code) << c.xml;
        EXPECT_EQ(response.userInfo.has_value(), c.record) << c.xml;
        if (c.ok) {
            EXPECT_EQ(response.userInfo->NickName, "\xe5\xbc\xa0");
        }
    }
}

TEST(PassportMessages, DeeplyNestedResponsesFail) {
    for (const std::size_t depth : test::kDeepNestings) {
        AuthSelfClientResponse response;
        EXPECT_FALSE(response.FromXml(test::DeepXml(depth, "<soap:Envelope><soap:Body>"))) << depth;
        // Passing only the first 3 * depth characters also tries input that stops in the middle of
        // the nesting.
        EXPECT_FALSE(response.FromXml(test::DeepXml(depth).substr(0, 3 * depth))) << depth;
        EXPECT_EQ(response.ResultCode, -1);
    }
}

TEST(PassportMessages, PasswordDigestCoversDomainColonPassword) {
    std::string digest;
    ASSERT_TRUE(MakePasswordDigest("dom", "pw", digest));
    EXPECT_EQ(digest, kesto::test::Sha1Hex("dom:pw"));
    EXPECT_EQ(digest.size(), 40u);
    EXPECT_EQ(digest.find_first_of("ABCDEF"), std::string::npos);
    std::string swapped, noColon;
    MakePasswordDigest("pw", "dom", swapped);
    ASSERT_TRUE(MakePasswordDigest("dom", ":pw", noColon));
    // The order of the arguments matters, as pw:dom must hash differently, and the dompw check
    // shows that the colon is part of the hashed text.
    EXPECT_NE(digest, swapped);
    EXPECT_NE(kesto::test::Sha1Hex("dompw"), digest);
}

TEST(PassportMessages, SystemTimeHasFiveDigitSeconds) {
    const std::string time = PassportSystemTime();
    ASSERT_EQ(time.size(), 17u);
    // Characters 12 to 16 hold the seconds. Seconds need two digits at most, so the first three
    // are zeros: 7 seconds ends in 00007.
    EXPECT_EQ(time.substr(12, 3), "000");
}

}  // namespace
}  // namespace kesto::cloud
