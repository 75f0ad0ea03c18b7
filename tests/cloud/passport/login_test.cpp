/*
 * Tests signing in and out at the passport, the saved login file, the web pages opened for the
 * user, the portal login with digest and the reading of the settings file. A fake passport answers
 * the requests, a fixed clock makes ages exact, and a browser hook records addresses instead of
 * opening them. Clock, browser and cloud settings are shared by the whole program, so the fixture
 * sets them before each test and takes them back afterwards. A sign-in provides the identifiers
 * and the artifact from which later page addresses and their check codes are built.
 */
#include "cloud/passport/login.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "cloud/passport/talvo_portal.h"
#include "cloud/settings/cloud_settings.h"
#include "platform/os/encoding.h"
#include "platform/os/files.h"
#include "support/fake_cloud/fake_passport.h"
#include "support/temp_dirs.h"

namespace kesto::cloud {
namespace {

using kesto::test::FakePassport;

// A fixed time in milliseconds, so a saved login can be placed exactly on its age limit or one
// millisecond past it.
constexpr std::int64_t kNow = 1800000000000;

class LoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        passport.addUser("alice", {"secret12", "U1", "ID1", "P1", "13800000000", "a@x", "Alice"});
        CloudSettings settings;
        settings.assistantServer = passport.base();
        settings.passportWebHost = "https://passport.test";
        settings.passportCheckKey = "0123456789abcdef";
        settings.imDomain = "im.test";
        settings.savedLoginKey = "k3y-f0r-the-saved-login-0123456789";
        settings.talvoDigestUser = "digest-user";
        settings.talvoDigestPassword = "digest-password";
        SetCloudSettings(settings);
        CLogin::SetClock([] { return kNow; });
        CLogin::SetBrowser([this](const std::string& url) { opened.push_back(url); });
    }
    void TearDown() override {
        // The browser hook captures the fixture, so it must be removed before the fixture is gone;
        // a later call would reach a destroyed object.
        CLogin::SetClock(nullptr);
        CLogin::SetBrowser(nullptr);
        SetCloudSettings({});
    }
    std::string LoginInfo() {
        // A missing or unreadable file gives "?", while an emptied one gives "". The tests rely on
        // this difference to tell "not written" from "cleared".
        return platform::ReadRegularFile(platform::FsPath(CLogin::LoginInfoPath()), 1 << 20).value_or("?");
    }
    void WriteLoginInfo(const std::string& text) {
        ASSERT_TRUE(platform::WritePrivateFile(platform::FsPath(CLogin::LoginInfoPath()), text));
    }

    kesto::test::TempHome home;
    FakePassport passport{"im.test"};
    std::vector<std::string> opened;
};

TEST_F(LoginTest, SignInDetailsArtifactAndSignOut) {
    CLogin login;
    // The last argument asks for the login to be saved; with false, nothing is kept for the next
    // start.
    ASSERT_EQ(login.Login("alice", "secret12", false), 0);
    EXPECT_TRUE(login.IsLoggedIn());
    EXPECT_EQ(login.GetAuthResponse().userInfo->PassID, "P1");
    const auto details = login.GetUserInfo();
    ASSERT_TRUE(details && details->userInfo);
    EXPECT_EQ(details->ResultCode, 0);
    EXPECT_EQ(details->userInfo->RegionCode, "010");
    std::string artifact;
    EXPECT_EQ(login.GetArtifact("U1", "P1", artifact), 0);
    EXPECT_EQ(artifact, "ART-U1");
    EXPECT_TRUE(login.OpenBindPhonePage());
    ASSERT_EQ(opened.size(), 1u);
    std::string check;
    // The expected check code is made from the page's operation number, the pass id, the artifact
    // and the check key, in that order. The address must carry the same operation number, here 6.
    ASSERT_TRUE(MakeArtifactCheckCode("6", "P1", "ART-U1", "0123456789abcdef", check));
    EXPECT_EQ(
        opened[0],
        "https://passport.test/veqsso/notify?sourceid=101&optype=6&passid=P1&artifact=ART-U1&check=" + check);
    EXPECT_EQ(login.Logout(), 0);
    EXPECT_FALSE(login.IsLoggedIn());
    // Signing out drops the password but keeps the account name, which can be offered again at the
    // next sign-in.
    EXPECT_TRUE(login.GetPassword().empty());
    EXPECT_EQ(login.GetAccount(), "alice");
    EXPECT_EQ(passport.calls("LogoutRequest"), 1);
    for (const auto& problem : passport.problems()) ADD_FAILURE() << problem;
}

TEST_F(LoginTest, RefusalsAndRepeatedSignIn) {
    CLogin login;
    // The refusal code 1 is both returned and kept in the stored response.
    EXPECT_EQ(login.Login("alice", "wrong", true), 1);
    EXPECT_FALSE(login.IsLoggedIn());
    EXPECT_EQ(login.GetAuthResponse().ResultCode, 1);
    EXPECT_EQ(login.Login("nobody", "secret12", true), 1);
    EXPECT_EQ(LoginInfo(), "?");    // a failed sign-in writes nothing
    EXPECT_EQ(login.Logout(), -1);  // nothing to end at the passport; ends locally
    ASSERT_EQ(login.Login("alice", "secret12", false), 0);
    // Signing in again first ends the session that is still open. This accounts for the single
    // LogoutRequest, as the earlier Logout had no session and sent none.
    ASSERT_EQ(login.Login("alice", "secret12", false), 0);
    EXPECT_EQ(passport.calls("LogoutRequest"), 1);
    EXPECT_TRUE(login.IsLoggedIn());
    // Signed out: the cached details come back unchanged instead of a new query.
    login.Logout();
    EXPECT_TRUE(login.GetUserInfo().has_value());
    EXPECT_EQ(passport.calls("UserInfoRequest"), 0);
    for (const auto& problem : passport.problems()) ADD_FAILURE() << problem;
}

TEST_F(LoginTest, UnreachablePassportSignsNothingIn) {
    CloudSettings settings = GetCloudSettings();
    settings.assistantServer = "http://127.0.0.1:1";
    SetCloudSettings(settings);
    CLogin login;
    // A passport that cannot be reached gives its own code, distinct from the 1 of a refused
    // sign-in.
    EXPECT_EQ(login.Login("alice", "secret12", true), kPassportTransferFailed);
    EXPECT_FALSE(login.IsLoggedIn());
}

TEST_F(LoginTest, SavedLoginIsPrivateAndRoundTrips) {
    CLogin login;
    ASSERT_EQ(login.Login("alice", "secret12", true), 0);
    const std::string text = LoginInfo();
    // The file has three lines: account, encrypted password and time. "alice" and its line break
    // take six characters, so the password starts at 6. Its eight bytes grow to sixteen with
    // padding, which makes 32 hexadecimal digits.
    EXPECT_EQ(text, "alice\n" + text.substr(6, 32) + "\n" + std::to_string(kNow) + "\n");
    EXPECT_EQ(text.substr(6, 32).find_first_not_of("0123456789ABCDEF"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(CLogin::LoginInfoPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    CLogin other;
    // A second object loads the login, so the values must come from the file and not from the
    // memory of the first.
    ASSERT_TRUE(other.LoadLoginInfo());
    EXPECT_EQ(other.GetAccount(), "alice");
    EXPECT_EQ(other.GetPassword(), "secret12");
    // Signing in without saving also clears what was saved before: the file stays, but empty.
    ASSERT_EQ(login.Login("alice", "secret12", false), 0);
    EXPECT_EQ(LoginInfo(), "");
}

TEST_F(LoginTest, SavedLoginAgeAndShape) {
    std::string hex;
    // One valid encrypted password serves all the cases, so they differ only in account and time.
    ASSERT_TRUE(EncryptLoginPassword("k3y-f0r-the-saved-login-0123456789", "pw", hex));
    struct Case {
        std::string account;
        std::int64_t written;
        bool offered;
        bool emptied;
    } cases[] = {
        {"bob", kNow - CLogin::kLoginInfoMaxAgeMs, true, false},
        {"bob", kNow - CLogin::kLoginInfoMaxAgeMs - 1, false, true},
        {"bob", kNow + 100000, true, false},
        {"bob smith", kNow, true, false},
        {"bob", 0, false, true},
    };
    // A login exactly at the age limit is still offered, and one a millisecond older is refused
    // and its file emptied. A time 100 seconds in the future is accepted. A space in the account
    // does no harm, because the fields are separated by lines.
    for (const Case& c : cases) {
        const std::string file = c.account + "\n" + hex + "\n" + std::to_string(c.written) + "\n";
        WriteLoginInfo(file);
        CLogin login;
        EXPECT_EQ(login.LoadLoginInfo(), c.offered) << c.written;
        EXPECT_EQ(login.GetAccount(), c.offered ? c.account : "");
        EXPECT_EQ(LoginInfo(), c.emptied ? "" : file);
    }
    // "ZZ" is not hexadecimal, so the password cannot be decrypted. The whole login is refused
    // even though its time is current.
    WriteLoginInfo("bob\nZZ\n" + std::to_string(kNow) + "\n");
    CLogin damaged;
    EXPECT_FALSE(damaged.LoadLoginInfo());
    EXPECT_TRUE(damaged.GetPassword().empty());
}

TEST(SavedLoginCipher, PaddingSizes) {
    // Only the first eight bytes of the key take part, which is why another key with the same
    // beginning decrypts the text below.
    const std::string key = "abcdefgh-rest-is-not-used-xxxxxxxx";
    struct Case {
        std::string password;
        std::size_t hexLength;
    } cases[] = {{"", 16}, {"1234567", 16}, {"12345678", 32}, {"\xe5\xaf\x86\xe7\xa0\x81", 16}};
    // Padding is added even to a full block of eight bytes. Zero, six or seven bytes therefore
    // give one block, or 16 digits, and eight bytes give two blocks, or 32.
    for (const Case& c : cases) {
        std::string hex, back;
        ASSERT_TRUE(EncryptLoginPassword(key, c.password, hex));
        EXPECT_EQ(hex.size(), c.hexLength);
        ASSERT_TRUE(DecryptLoginPassword("abcdefghDIFFERENT", hex, back));  // only 8 bytes count
        EXPECT_EQ(back, c.password);
    }
    std::string out;
    // A key of five bytes cannot supply the eight that are needed, so encryption fails.
    EXPECT_FALSE(EncryptLoginPassword("short", "pw", out));
}

TEST_F(LoginTest, RegisterPageQuery) {
    CLogin login;
    EXPECT_TRUE(login.OpenRegisterPage());
    ASSERT_EQ(opened.size(), 1u);
    // The inner digest covers the operation number 2 followed by the source id 101. Its
    // hexadecimal text and the check key are then hashed together. No pass id or artifact goes in,
    // as nobody needs to be signed in to register.
    const std::string check = kesto::test::Md5Hex(kesto::test::Md5Hex("2101") + "0123456789abcdef");
    EXPECT_EQ(opened[0], "https://passport.test/veqsso/notify?sourceid=101&optype=2&check=" + check);
    EXPECT_FALSE(login.OpenChangePasswordPage());  // nobody signed in
    EXPECT_EQ(opened.size(), 1u);
}

// Without the passport's check key no page address can be made: the registration and
// forgotten-password pages say so (false) and open nothing, so the caller can tell the user.
TEST_F(LoginTest, PassportPagesWithoutACheckKeyOpenNothingAndSaySo) {
    CloudSettings settings = GetCloudSettings();
    settings.passportCheckKey.clear();
    SetCloudSettings(settings);
    CLogin login;
    EXPECT_FALSE(login.OpenRegisterPage());
    EXPECT_FALSE(login.OpenForgetPasswordPage());
    EXPECT_TRUE(opened.empty());
}

// Values from the passport travel percent-encoded in the page address; the check code covers them
// as they came.
TEST_F(LoginTest, PageQueryValuesArePercentEncoded) {
    // The user id and pass id contain characters with a meaning in a query. Sent as they are, a
    // plus would be read as a space and an equals sign could be taken for a separator.
    passport.addUser("carol", {"pw", "U+3/=", "ID3", "P 3/x", "", "", "Carol"});
    CLogin login;
    ASSERT_EQ(login.Login("carol", "pw", false), 0);
    ASSERT_TRUE(login.OpenChangePasswordPage());
    ASSERT_EQ(opened.size(), 1u);
    std::string check;
    // The check code is built from the unencoded values. In the address the space becomes "+", the
    // slash "%2F", the plus "%2B" and the equals sign "%3D".
    ASSERT_TRUE(MakeArtifactCheckCode("12", "P 3/x", "ART-U+3/=", "0123456789abcdef", check));
    EXPECT_EQ(opened[0],
              "https://passport.test/veqsso/notify?sourceid=101&optype=12&passid=P+3%2Fx"
              "&artifact=ART-U%2B3%2F%3D&check=" +
                  check);
}

TEST_F(LoginTest, PortalLoginWithDigest) {
    struct Case {
        std::string reply;
        std::string user;
        int code;
        std::wstring url;
    } cases[] = {
        {R"({"code":10000,"phone":"138","url":"http://im.test/page?x=1"})", "digest-user", 10000,
         L"http://im.test/page?x=1"},
        {R"({"code":10002})", "digest-user", 10002, L"old"},
        {R"({"code":10000,"phone":"138","url":"u"})", "someone-else", 10003, L"old"},
    };
    // The address is replaced only in the case with code 10000 and the right digest user. Code
    // 10002 reaches the status but leaves the address alone. With the wrong user the call returns
    // 10003, and the status keeps its -1.
    for (const Case& c : cases) {
        passport.setTalvo(c.user, "digest-password", c.reply);
        std::wstring url = L"old";
        int status = -1;
        EXPECT_EQ(TalvoPortalLogin(url, "13800000000", &status), c.code) << c.reply;
        EXPECT_EQ(url, c.url);
        EXPECT_EQ(status, c.user == "digest-user" ? c.code : -1);
    }
    CloudSettings settings = GetCloudSettings();
    settings.assistantServer = "http://127.0.0.1:1";
    SetCloudSettings(settings);
    // The status starts at the success value and keeps it when the service cannot be reached, so a
    // caller must judge by the returned code and not by the status.
    int status = 10000;
    std::wstring url;
    EXPECT_EQ(TalvoPortalLogin(url, "1", &status), kTalvoFailed);
    EXPECT_EQ(status, 10000);
}

TEST(CloudSettingsFile, RefusedWhenOthersMayRead) {
    kesto::test::TempHome home;
    const auto file = CloudSettingsFile();
    std::filesystem::create_directories(file.parent_path());
    { std::ofstream(file) << "[cloud]\nAssistantServer = http://h:1/\nImDomain=d\n"; }
    CloudSettings read;
    // Read permission for others is enough to have the file refused. The same content loads once
    // only the owner has access.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::others_read);
    EXPECT_FALSE(LoadCloudSettings(file, read));
    std::filesystem::permissions(file,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(LoadCloudSettings(file, read));
    // The slash at the end of the server address is dropped on loading. The two entries also show
    // that spaces around the equals sign are optional.
    EXPECT_EQ(read.assistantServer, "http://h:1");
    EXPECT_EQ(read.imDomain, "d");
}

}  // namespace
}  // namespace kesto::cloud
