// The address-book client against the HTTPS fake: signed requests, batches, restore with group
// names, refusal codes, certificate trust and the form of the request bodies.
#include "cloud/addressbook/pernix_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cloud/settings/cloud_settings.h"
#include "foundation/text/text_convert.h"
#include "support/fake_cloud/fake_address_book.h"
#include "support/fake_https/test_ca.h"
#include "support/temp_dirs.h"

namespace kesto::cloud {
namespace {

using phonedata::Token;
using test::FakeAddressBook;

constexpr char kAppKey[] = "0123456789abcdef0123456789abcdef";
constexpr char kSecret[] = "fedcba9876543210fedcba9876543210";
// An account whose characters must be form-encoded while the signature covers them as they are.
constexpr char kAccount[] = "tom+1&x=y z";
// Like the account, it has characters that form encoding changes.
constexpr char kPassword[] = "p@ss word";

// The client's functions are static and take hosts, keys and CA file from the process-wide cloud
// settings. The fixture therefore points those settings at the fake before each test, and the
// tests pass only per-call values.
class PernixClientTest : public ::testing::Test {
protected:
    void SetUp() override { UseSettings(ca_.caFile().string(), book_.authBase(), book_.apiBase()); }
    // Goes back to default settings, so a later test in the same process does not see this fake's
    // hosts or CA file.
    void TearDown() override { SetCloudSettings({}); }

    // Fills a fresh settings object and installs it as a whole. A test may call it again to swap
    // the CA file or a host while keys and domain stay the same.
    void UseSettings(const std::string& caFile, const std::string& auth, const std::string& api) {
        CloudSettings settings;
        settings.imDomain = "im.example";
        settings.pernixAuthHost = auth;
        settings.pernixApiHost = api;
        settings.pernixAppKey = kAppKey;
        settings.pernixSigningSecret = kSecret;
        settings.caFile = caFile;
        SetCloudSettings(settings);
    }

    // Login and token; the access token and secret.
    std::pair<std::string, std::string> SignIn() {
        PXLoginResponse login;
        EXPECT_TRUE(CPernixClient::Login(kAccount, kPassword, login));
        EXPECT_EQ(login.error_code, "0");
        PXGetTokenResponse token;
        // The order is fixed: the token request needs the st from the login reply, and the later
        // calls need the access token and secret from this one.
        EXPECT_TRUE(CPernixClient::GetToken(login.st, token));
        EXPECT_EQ(token.error_code, "0");
        return {token.access_token, token.access_secret};
    }

    // Must be declared before book_, whose initializer calls ca_.server(). Members are built in
    // declaration order and destroyed in reverse, so the CA also outlives the fake.
    test::TestCertificateAuthority ca_;
    // Gets the same key, secret, domain and account data that the settings and SignIn use; a
    // difference would make the fake see other values than it expects.
    FakeAddressBook book_{ca_.server(), {kAppKey, kSecret, "im.example", kAccount, kPassword}};
};

// Varies the optional fields by different divisors of the index, so that many combinations occur.
// Contact 0 has a note, email, IM, address and organization; contact 1 has a Chinese name, a
// second number and none of those.
std::vector<CContact> MakeContacts(int count) {
    const char* groups[] = {"家人", "同事", "Friends"};
    std::vector<CContact> contacts;
    for (int i = 0; i < count; ++i) {
        CContact c;
        c.SetName(Utf8ToAnsi(i % 2 ? "张三" + std::to_string(i) : "Tom : " + std::to_string(i)));
        // Tab and line feed are here for the upload check, which demands that neither appears raw
        // in the JSON.
        c.SetNote(i % 3 ? "" : "note : with\ttab\nand line " + std::to_string(i));
        // The type 2 number has to be added first: ExpectSameContacts reads it at index 0. Adding
        // the index to 1000 keeps the numbers distinct and equally long.
        c.AddNumber(new Token(2, "", "1380013" + std::to_string(1000 + i), false));
        if (i % 2) c.AddNumber(new Token(3, "", "010-" + std::to_string(i), false));
        if (i % 4 == 0) c.AddEmail(new Token(1, "", "u" + std::to_string(i) + "@x.org", false));
        if (i % 5 == 0) c.AddIm(new Token(4, "", std::to_string(10000 + i), false));
        if (i % 6 == 0) c.AddAddress(new Token(1, "", Utf8ToAnsi("北京市 1号"), false));
        if (i % 7 == 0) c.AddOrganization(new Token(1, "", "Acme Ltd", false));
        // The three names share the id 1, so a correct restore can only depend on the names, not
        // on this id.
        c.AddGroup(1, Utf8ToAnsi(groups[i % 3]));
        contacts.push_back(std::move(c));
    }
    return contacts;
}

// Group names and the type of the first number are compared separately, so the check does not rely
// on IsSameAs covering them. A failed ASSERT leaves only this helper, not the calling test.
void ExpectSameContacts(const std::vector<CContact>& got, const std::vector<CContact>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(got[i].IsSameAs(want[i]));
        // Guards the indexing below, where both group lists are read with the same index.
        ASSERT_EQ(got[i].GetGroups().size(), want[i].GetGroups().size());
        for (std::size_t g = 0; g < want[i].GetGroups().size(); ++g)
            EXPECT_EQ(got[i].GetGroups()[g].groupName, want[i].GetGroups()[g].groupName);
        EXPECT_EQ(got[i].GetNumbers().at(0)->type, 2);
    }
}

TEST_F(PernixClientTest, BackupInBatchesThenRestoreWithGroupNames) {
    const auto [accessToken, accessSecret] = SignIn();
    const std::vector<CContact> contacts = MakeContacts(45);
    // 45 contacts give batches starting at 0, 20 and 40; the min cuts the last one at 45, which
    // leaves 5.
    for (std::size_t first = 0; first < contacts.size(); first += 20) {
        const std::vector<CContact> batch(contacts.begin() + first,
                                          contacts.begin() + std::min(first + 20, contacts.size()));
        PXImportContactsResponse reply;
        ASSERT_TRUE(CPernixClient::ImportContacts(batch, accessToken, accessSecret, reply));
        EXPECT_EQ(reply.error_code, "0");
        EXPECT_EQ(reply.successCount, static_cast<int32_t>(batch.size()));
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(book_.problems().empty()) << book_.problems().front();

    // Each batch arrived as compact UTF-8 JSON that decodes back to the same contacts.
    const auto imports = book_.imports();
    ASSERT_EQ(imports.size(), 3u);
    std::vector<CContact> uploaded;
    std::vector<std::size_t> sizes;
    for (const auto& items : imports) {
        // The notes contain tabs and line feeds, so this holds only if they travel as escapes.
        EXPECT_EQ(items.find_first_of("\t\n\r"), std::string::npos);
        std::vector<CContact> batch;
        // The items arrive in UTF-8, while the decoder is given converted text, as elsewhere in
        // these tests.
        ASSERT_TRUE(DecodeCloudContacts(Utf8ToAnsi(items), {}, batch));
        sizes.push_back(batch.size());
        uploaded.insert(uploaded.end(), batch.begin(), batch.end());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{20, 20, 5}));
    ASSERT_EQ(uploaded.size(), contacts.size());
    for (std::size_t i = 0; i < contacts.size(); ++i) EXPECT_TRUE(uploaded[i].IsSameAs(contacts[i])) << i;

    // The restore reads them back; the fake numbered the groups, the group list names them.
    book_.addGroup("team-x", "not a number");
    PXGetContactsResponse restored;
    ASSERT_TRUE(CPernixClient::GetContacts(accessToken, accessSecret, QueryConditions(), restored));
    EXPECT_EQ(restored.error_code, "0");
    // The reply outlives the call, so a pointer left to a list that lived only during the call
    // would dangle.
    EXPECT_EQ(restored.groupNames, nullptr);
    ExpectSameContacts(restored.contacts, contacts);
    EXPECT_TRUE(book_.problems().empty()) << book_.problems().front();
}

TEST_F(PernixClientTest, RequestsAreSignedOverRawValuesAndSentEncoded) {
    const auto [accessToken, accessSecret] = SignIn();
    PXGetContactsResponse restored;
    ASSERT_TRUE(CPernixClient::GetContacts(accessToken, accessSecret, QueryConditions(), restored));

    const auto forms = book_.forms();
    // One GetContacts call accounts for two of these, since it also fetches the group list that
    // turns ids into names.
    ASSERT_EQ(forms.size(), 4u);  // login, token, contacts, groups
    EXPECT_EQ(forms[0].at("account"), kAccount);
    EXPECT_EQ(forms[2].at("path"), "/item/getList.json");
    // Empty conditions still send an object, and its line feed belongs to the value; on the wire
    // it becomes %0A.
    EXPECT_EQ(forms[2].at("items"), "{}\n");
    // This list holds only what reached the API server, so the contacts request is at index 1 here
    // but at index 2 in the forms.
    const auto requests = book_.apiServer().requests();
    EXPECT_NE(requests.at(1).body.find("&items=%7B%7D%0A&"), std::string::npos);
    // In form encoding a blank becomes "+", so the real plus sign of the account has to become %2B
    // to stay distinct.
    EXPECT_NE(book_.authServer().requests().at(0).body.find("account=tom%2B1%26x%3Dy+z&"), std::string::npos);

    // Known signature: the base is every key=value in order, the signing secret, the access secret.
    const PernixParams params{{"b", "2 &"}, {"a", "1"}};
    std::string signature, query;
    ASSERT_TRUE(CPernixClient::Sign(params, "S", "T", signature));
    // "ST" is the signing secret "S" followed by the access secret "T". The value is signed as "2
    // &", before encoding.
    EXPECT_EQ(signature, FakeAddressBook::Signature({{"a", "1"}, {"b", "2 &"}}, "ST"));
    ASSERT_TRUE(CPernixClient::BuildSignedQuery(params, "S", "T", query));
    // The parameters come out sorted although b was given first, the values are encoded only here,
    // and the signature goes last.
    EXPECT_EQ(query, "a=1&b=2+%26&signature=" + signature);
}

// A refusal is still a completed call: Login returns true and the reason is in error_code. A false
// result is left for exchanges that gave no usable reply, as in the next test.
TEST_F(PernixClientTest, LoginCodesSurfaceInTheReply) {
    // The code set on the fake and the expected one differ when the password is wrong: the fake is
    // set to "0" but answers 1110.
    struct Case {
        const char* code;
        const char* password;
        const char* expected;
        const char* rndCode;
    } cases[] = {
        {"1114", kPassword, "1114", "x7k2"},
        {"0", "wrong", "1110", ""},
        {"0", kPassword, "0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Set for each row, so the 1114 of the first does not carry over to the next.
        book_.setLoginCode(c.code);
        PXLoginResponse login;
        ASSERT_TRUE(CPernixClient::Login(kAccount, c.password, login));
        EXPECT_EQ(login.error_code, c.expected);
        EXPECT_EQ(login.rndCode, c.rndCode);
        // The st is there exactly when the code is "0". The std::string is needed because
        // comparing two char pointers would compare addresses.
        EXPECT_EQ(login.st.empty(), std::string(c.expected) != "0");
    }
    EXPECT_TRUE(book_.problems().empty());
}

TEST_F(PernixClientTest, UntrustedOrPlainHostsFail) {
    // A second authority that did not issue the fake's certificate, so trusting it alone must not
    // be enough.
    test::TestCertificateAuthority other("Other Test CA");
    test::FakeHttpServer plain;
    struct Case {
        const char* name;
        std::string caFile;
        std::string auth;
    } cases[] = {
        {"certificate of an unknown CA", other.caFile().string(), book_.authBase()},
        {"system store only", "", book_.authBase()},
        {"plain http host", ca_.caFile().string(), plain.url("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseSettings(c.caFile, c.auth, book_.apiBase());
        PXLoginResponse login;
        EXPECT_FALSE(CPernixClient::Login(kAccount, kPassword, login));
        // An empty code tells a failed connection from a refusal, which would carry the service's
        // code.
        EXPECT_EQ(login.error_code, "");
    }
    // Counting requests shows that the failure came before anything was sent, so account and
    // password did not leave the client.
    EXPECT_EQ(book_.authServer().requestCount(), 0u);
    EXPECT_EQ(plain.requestCount(), 0u);
}

TEST_F(PernixClientTest, ContactListReplyThatIsNotJsonFails) {
    const auto [accessToken, accessSecret] = SignIn();
    // Valid up to the comma after the first contact. Neither the code "0" nor the contact already
    // readable may make the call succeed.
    book_.setContactsReply(R"({"error_code":"0","contacts":[{"name":"A"},]})");
    PXGetContactsResponse reply;
    EXPECT_FALSE(CPernixClient::GetContacts(accessToken, accessSecret, QueryConditions(), reply));
    EXPECT_TRUE(reply.contacts.empty());
}

TEST(PernixSettings, ReadFromThePrivateSettingsFile) {
    // Comes before the path is asked for, so that the file is looked up while the temporary home
    // is in force.
    test::TempHome home;
    const auto file = CloudSettingsFile();
    std::filesystem::create_directories(file.parent_path());
    {
        // The stream is a temporary, closed at the end of the statement, so the text is on file
        // before the mode is set and the file is read.
        std::ofstream(file)
            << "[cloud]\nPernixAuthHost = https://auth.example/\nPernixApiHost=https://api.example:8443\n"
               "PernixAppKey="
            << kAppKey << "\nPernixSigningSecret=" << kSecret << "\n";
    }
    // Set explicitly, because the mode of a new file otherwise depends on the umask of the run.
    std::filesystem::permissions(file,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    CloudSettings read;
    ASSERT_TRUE(LoadCloudSettings(file, read));
    // The slash at the end of the host is dropped and the blanks around the equals sign are
    // ignored; the port of the other host is kept.
    EXPECT_EQ(read.pernixAuthHost, "https://auth.example");
    EXPECT_EQ(read.pernixApiHost, "https://api.example:8443");
    EXPECT_EQ(read.pernixAppKey, kAppKey);
    EXPECT_EQ(read.pernixSigningSecret, kSecret);
}

}  // namespace
}  // namespace kesto::cloud
