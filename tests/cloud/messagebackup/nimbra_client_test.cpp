/*
 * Exercises the HTTP client of the message service: login, upload, paged reading and the forms of
 * its key and authorization header. A login reply yields an account and a token, which are
 * combined into the header that the client keeps for later requests. The tests separate two kinds
 * of failure: a call returns false when no usable reply arrives, while a refusal by the service
 * arrives as a code inside a reply that was read.
 */
#include "cloud/messagebackup/nimbra_client.h"

#include <gtest/gtest.h>

#include "cloud/settings/cloud_settings.h"
#include "support/fake_cloud/fake_message_service.h"

namespace kesto::cloud {
namespace {

class NimbraClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        CloudSettings settings;
        settings.nimbraLoginHost = service.base();
        settings.nimbraMessageHost = service.base();
        settings.nimbraKeySalt = "Ab3*xyZ9*kLm2";
        SetCloudSettings(settings);
    }
    void TearDown() override { SetCloudSettings({}); }

    // A login counts only if the call succeeds, the return code is 0 and an account came back. The
    // header is then written straight into the client, and on an earlier failure it stays
    // untouched.
    bool Login(NimbraClient& client, const std::string& artifact) {
        ThirdPartyLogin request;
        request.msisdn = "13800000000";
        ThirdPartyLoginResp reply;
        if (!client.DoLogin(request, reply, artifact) || reply.returnCode != 0 || reply.account.empty())
            return false;
        return NimbraClient::BuildAuthorization("pc", reply.account, reply.authToken, client.Authorization());
    }

    // The 80-character token makes a long header: "pc:acc-1:" and the token are 89 bytes, or 120
    // Base64 characters. An encoder that wraps its lines would put a line break into it, which
    // must not happen in an HTTP header.
    kesto::test::FakeMessageService service{"ARTIFACT-1", "Ab3*xyZ9*kLm2", "acc-1", std::string(80, 't')};
};

TEST_F(NimbraClientTest, LoginUploadAndRead) {
    NimbraClient client;
    ASSERT_TRUE(Login(client, "ARTIFACT-1"));
    EXPECT_EQ(client.Authorization().find('\n'), std::string::npos);
    addMultiMsg upload;
    for (int i = 0; i < 3; ++i) {
        UniMsg message;
        message.oID = std::to_string(i);
        message.txt = "<![CDATA[hi " + std::to_string(i) + "]]>";
        upload.msgList.push_back(message);
    }
    addMultiMsgResp uploaded;
    ASSERT_TRUE(client.AddMultiMsg(upload, uploaded));
    EXPECT_EQ(uploaded.rt.succMsgRtList.size(), 3u);
    getUniMsg read;
    // Positions count from 1 and include both ends, so 2 to 3 returns two messages. Their oIDs
    // count from 0, hence "2" for the last, and count gives all three stored messages, not the
    // page size.
    read.bNum = 2;
    read.eNum = 3;
    getUniMsgResp page;
    ASSERT_TRUE(client.GetUniMsg(read, page));
    EXPECT_EQ(page.set.count, 3);
    ASSERT_EQ(page.set.msgLst.size(), 2u);
    EXPECT_EQ(page.set.msgLst.back().oID, "2");
    EXPECT_TRUE(service.problems().empty()) << service.problems()[0];
}

TEST_F(NimbraClientTest, WrongOrMissingArtifactLeavesReplyUnread) {
    for (const std::string artifact : {"", "OTHER"}) {
        NimbraClient client;
        EXPECT_FALSE(Login(client, artifact));
        EXPECT_TRUE(client.Authorization().empty());
    }
    // Without a login the service refuses, and the reply is still read.
    NimbraClient client;
    getUniMsg read;
    getUniMsgResp page;
    // True means only that a reply was received and read. A caller must also look at resultCode to
    // learn that the service refused.
    EXPECT_TRUE(client.GetUniMsg(read, page));
    EXPECT_EQ(page.resultCode, 401);
}

TEST(NimbraKeys, KeyAndAuthorizationForms) {
    std::string key;
    ASSERT_TRUE(NimbraClient::GenerateKey(key, "abc", "salt"));
    EXPECT_EQ(key.size(), 32u);
    // None of the 32 characters may be a lower-case hexadecimal letter.
    EXPECT_EQ(key.find_first_of("abcdef"), std::string::npos);
    std::string header;
    NimbraClient::BuildAuthorization("pc", "a", "b", header);
    // The part after "Basic " is the Base64 form of "pc:a:b".
    EXPECT_EQ(header, "Authorization: Basic cGM6YTpi");
}

TEST(NimbraKeys, UnreachableServiceFails) {
    CloudSettings settings;
    settings.nimbraLoginHost = settings.nimbraMessageHost = "http://127.0.0.1:1";
    SetCloudSettings(settings);
    NimbraClient client;
    getUniMsg read;
    getUniMsgResp page;
    EXPECT_FALSE(client.GetUniMsg(read, page));
    // This test has no fixture, so it has to reset the global settings itself.
    SetCloudSettings({});
}

}  // namespace
}  // namespace kesto::cloud
