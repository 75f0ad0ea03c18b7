#include "services/update/update_manger.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "foundation/text/digest.h"
#include "platform/os/network_state.h"
#include "services/reports/statistics_report.h"
#include "support/fake_http/fake_http_server.h"
#include "support/fake_https/test_ca.h"
#include "support/recording_bus.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

namespace kesto::services {
namespace {

namespace fs = std::filesystem;
using kesto::test::FakeHttpServer;
using kesto::test::PostedMessage;
using kesto::test::RecordingBus;

// A loopback port held without listening: a connection to it is refused at once.
class RefusingPort {
public:
    // The port in the address is 0, so bind lets the system pick a free one and getsockname reads
    // it back. listen is never called, which is what makes connections fail. If a step fails,
    // port_ stays 0.
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    // The descriptor is kept until here so that the port stays taken and no other program starts
    // listening on it.
    ~RefusingPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_;
    unsigned port_ = 0;
};

// Gives each test a temporary folder, an answering server and recorders for both windows.
class UpdateTest : public ::testing::Test {
protected:
    UpdateTest() {
        previousNetwork_ = kesto::platform::SetNetworkInfo(
            std::make_shared<kesto::platform::FixedNetworkInfo>(true, kesto::platform::MacAddress{1, 2, 3, 4, 5, 6}));
        kesto::connection::SetMainWindowPoster(&mainWindow_);
    }
    // The poster is cleared first, since mainWindow_ is destroyed after this body and must not be
    // reachable by then. The test switch is turned off so that the next test asks the normal
    // address.
    ~UpdateTest() override {
        kesto::connection::SetMainWindowPoster(nullptr);
        kesto::platform::SetNetworkInfo(previousNetwork_);
        SetUpdateTestSwitch(false);
    }

    // By default plain http is accepted, because server_ speaks nothing else. The target lies in a
    // "download" folder that is not created here.
    std::unique_ptr<UpdateManger> MakeManager(bool requireHttps = false, const fs::path& trustedCaFile = {}) {
        UpdateSettings settings;
        settings.serverAddress = server_.url("");
        settings.targetPath = dir_ / "download" / "KestoPCAssistant.exe";
        settings.requireHttps = requireHttps;
        settings.trustedCaFile = trustedCaFile;
        return std::make_unique<UpdateManger>(settings);
    }

    // The update answer offering `content` at /files/setup of `files` (default: the answering
    // server) with the given checksum.
    void Offer(const std::string& content, const std::string& checksum, const std::string& versionCode = "100300",
               FakeHttpServer* files = nullptr) {
        // Only the file can live on another server; the update answer itself is routed on server_
        // in either case.
        if (!files) files = &server_;
        files->file("/files/setup", content);
        const std::string url = files->url("/files/setup");
        std::string escaped;
        for (char c : url) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
        server_.route("/service/app/latest",
                      kesto::test::FakeResponse{200, {},
                                                "{\"version_code\":\"" + versionCode +
                                                    "\",\"version_name\":\"V2.4.0.0\",\"checksum\":\"" + checksum +
                                                    "\",\"url\":\"" + escaped + "\",\"upgrade_type\":\"1001\"}"});
    }

    // What the stand-in installer wrote to `marker` (the count of its arguments), once it ran.
    static std::string InstallerArguments(const fs::path& marker) {
        kesto::test::WaitUntil([&] { return fs::exists(marker); }, std::chrono::seconds(10),
                               std::chrono::milliseconds(10));
        // The shell creates the file for the redirection before echo writes to it, so existence
        // alone does not mean the line is there.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the line may still be on its way
        std::ifstream in(marker);
        std::string arguments;
        std::getline(in, arguments);
        return arguments;
    }

    // Counts over the whole life of server_, so tests that loop compare with a count taken
    // earlier. The query is kept apart from the path and does not affect the match.
    std::size_t RequestsFor(const std::string& path) const {
        std::size_t count = 0;
        for (const auto& request : server_.requests()) count += request.path == path;
        return count;
    }

    kesto::test::TempDir dir_;
    FakeHttpServer server_;
    RecordingBus mainWindow_;
    RecordingBus progressWindow_;
    std::shared_ptr<kesto::platform::INetworkInfo> previousNetwork_;
};

// Leading blanks and a sign are accepted, reading stops at the first character that is not a
// digit, and text without leading digits gives 0.
TEST(VersionNumberTest, ParsesLikeTheDecimalConversion) {
    const std::vector<std::pair<std::wstring, long>> cases{
        {L"100300", 100300}, {L"100300a", 100300}, {L"  +42", 42}, {L"-7x", -7}, {L"abc", 0}, {L"", 0},
    };
    // Narrowing character by character is enough for the failure text, as the cases are plain
    // ASCII.
    for (const auto& [text, value] : cases) EXPECT_EQ(VersionNumber(text), value) << std::string(text.begin(), text.end());
}

// An offer needs a usable URL and either a high enough version or the test switch. "100300a" still
// counts as 100300, "next" reads as 0, and 100217 is offered only with the switch on, which also
// changes the path asked.
TEST_F(UpdateTest, CheckOffersANewerBuildOnlyWhenDue) {
    struct Case {
        std::string answer;
        bool testSwitch;
        bool offered;
        std::string path;
    };
    const std::string url = "\"url\":\"https:\\/\\/example.invalid\\/setup\"";
    const std::vector<Case> cases{
        {"{\"version_code\":\"100300\"," + url + "}", false, true, "/service/app/latest"},
        {"{\"version_code\":\"100300a\"," + url + "}", false, true, "/service/app/latest"},
        {"{\"version_code\":\"100217\"," + url + "}", false, false, "/service/app/latest"},
        {"{\"version_code\":\"100217\"," + url + "}", true, true, "/service/app/latestformall"},
        {"{\"version_code\":\"next\"," + url + "}", false, false, "/service/app/latest"},
        {"{\"version_code\":\"100300\",\"url\":\"\"}", false, false, "/service/app/latest"},
        {"{\"version_code\":\"100300\"}", false, false, "/service/app/latest"},
        {"not json", false, false, "/service/app/latest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // The recorder lives across the rounds, so an offer from an earlier case would otherwise
        // be counted again.
        mainWindow_.Clear();
        SetUpdateTestSwitch(c.testSwitch);
        const std::size_t before = RequestsFor(c.path);
        server_.route(c.path, kesto::test::FakeResponse{200, {}, c.answer});
        auto manager = MakeManager();
        // hasUpdate does its work before it returns, so the request and the message are checked
        // without waiting.
        manager->hasUpdate();
        EXPECT_EQ(RequestsFor(c.path), before + 1);
        EXPECT_EQ(server_.requests().back().query, "old_ver=2&os=windows7");
        EXPECT_EQ(mainWindow_.Messages(WM_UPDATE_CHECK_RESULT).size(), c.offered ? 1u : 0u);
    }
}

TEST_F(UpdateTest, AnswerFieldsAreReadAsJson) {
    server_.route("/service/app/latest",
                  kesto::test::FakeResponse{200, {},
                                            "{\"description\":\"os \\\"new\\\"\",\"version_code\":\"100300\","
                                            "\"version_name\":\"V2.4.0.0\",\"url\":\"https:\\/\\/h\\/a b\","
                                            "\"upgrade_type\":\"1002\",\"os\":\"linux\"}"});
    auto manager = MakeManager();
    VersionInfo info;
    // The answer is split: version code and name go into info, while address, description and
    // upgrade type are read from the manager.
    manager->QueryServer(info);
    EXPECT_EQ(info.GetVersionCode(), L"100300");
    EXPECT_EQ(info.GetVersionName(), L"V2.4.0.0");
    EXPECT_EQ(manager->GetUrl(), L"https://h/a b");
    EXPECT_EQ(manager->GetDescription(), L"os \"new\"");
    EXPECT_EQ(manager->GetUpgradeType(), L"1002");
}

// With only loopback up the check still asks, and a server that does not answer offers nothing.
TEST_F(UpdateTest, TheServersAnswerDecidesNotTheInterfaces) {
    struct Case {
        bool interfacesOnline;
        bool serverAnswers;
    };
    // All four combinations are tried; the expectations below depend on serverAnswers alone.
    const Case cases[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    // Only the check runs in this test, so the checksum "0" is never compared with the content.
    Offer("installer", "0", "100300");
    // Declared outside the loop so that the port stays held for both rounds that use it.
    RefusingPort silent;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "online " << c.interfacesOnline << ", answers " << c.serverAnswers);
        mainWindow_.Clear();
        // The returned info is ignored: previousNetwork_ already holds the original that the
        // destructor puts back.
        kesto::platform::SetNetworkInfo(
            std::make_shared<kesto::platform::FixedNetworkInfo>(c.interfacesOnline, std::nullopt));
        const std::size_t before = RequestsFor("/service/app/latest");
        UpdateSettings settings;
        settings.serverAddress = c.serverAnswers ? server_.url("") : silent.url();
        settings.targetPath = dir_ / "download" / "KestoPCAssistant.exe";
        UpdateManger manager(settings);
        manager.hasUpdate();
        EXPECT_EQ(RequestsFor("/service/app/latest"), before + (c.serverAnswers ? 1u : 0u));
        EXPECT_EQ(mainWindow_.Messages(WM_UPDATE_CHECK_RESULT).size(), c.serverAnswers ? 1u : 0u);
    }
}

// The complete path from check to start. Each step waits for the message of the one before: the
// download needs the address from the check, and RunInstaller needs a file that passed its
// checksum.
TEST_F(UpdateTest, CheckedInstallerIsOfferedAndStartedWithAnArgv) {
    const fs::path marker = dir_ / "installer-ran";
    // The installer is a shell script that writes the number of its arguments to the marker, which
    // shows both that it ran and how it was called.
    const std::string script = "#!/bin/sh\necho \"$#\" > '" + marker.string() + "'\n";
    Offer(script, Md5Hex(script, HexCase::kUpper));
    auto manager = MakeManager();
    manager->StartCheckUpdate();
    ASSERT_TRUE(mainWindow_.WaitForMessage(WM_UPDATE_CHECK_RESULT, 0));

    manager->getUpdateFile(&progressWindow_);
    ASSERT_TRUE(mainWindow_.WaitForMessage(WM_UPDATE_DOWNLOADED, 0));
    ASSERT_TRUE(progressWindow_.WaitForMessage(WM_UPDATE_CLOSE, 0));
    EXPECT_TRUE(progressWindow_.WaitForMessage(WM_UPDATE_DOWNLOAD_PROGRESS, 100));
    EXPECT_TRUE(mainWindow_.Messages(WM_UPDATE_DOWNLOAD_FAILED).empty());
    // The mask covers all permission bits, so the saved file must have exactly mode 0700: the
    // owner can run it, and group and others have no access.
    EXPECT_EQ(fs::status(manager->TargetPath()).permissions() & fs::perms::all, fs::perms::owner_all);

    manager->RunInstaller();
    ASSERT_TRUE(mainWindow_.WaitForMessage(WM_UPDATE_CLOSE, 0));
    EXPECT_EQ(InstallerArguments(marker),
              "0");  // run as the program itself, no arguments, no shell command line
}

// An MD5 of other content, a missing checksum and one of the wrong length all count as failure, so
// a file that cannot be checked is treated like one that does not match.
TEST_F(UpdateTest, UnfitInstallersAreRemovedAndReportedAsFailed) {
    struct Case {
        const char* name;
        std::string checksum;
    };
    const std::string content = "#!/bin/sh\nexit 0\n";
    const std::vector<Case> cases{
        {"wrong md5", Md5Hex("other", HexCase::kUpper)},
        {"empty checksum", ""},
        {"unknown form", "1234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mainWindow_.Clear();
        Offer(content, c.checksum);
        auto manager = MakeManager();
        manager->hasUpdate();
        manager->getUpdateFile(&progressWindow_);
        ASSERT_TRUE(mainWindow_.WaitForMessage(WM_UPDATE_DOWNLOAD_FAILED, 0));
        // The manager is gone before the folder and the messages are examined, so they show the
        // state it leaves behind.
        manager.reset();
        EXPECT_FALSE(fs::exists(dir_ / "download" / "KestoPCAssistant.exe"));
        EXPECT_TRUE(mainWindow_.Messages(WM_UPDATE_DOWNLOADED).empty());
    }
}

// The checksum is right, so only the http address can be the reason for the failure. The refusal
// comes before any request for the file, and the progress window is closed all the same.
TEST_F(UpdateTest, PlainHttpInstallerAddressIsRefused) {
    const std::string content = "#!/bin/sh\nexit 0\n";
    Offer(content, Md5Hex(content, HexCase::kUpper));
    auto manager = MakeManager(/*requireHttps=*/true);
    manager->hasUpdate();
    manager->getUpdateFile(&progressWindow_);
    ASSERT_TRUE(mainWindow_.WaitForMessage(WM_UPDATE_DOWNLOAD_FAILED, 0));
    EXPECT_EQ(RequestsFor("/files/setup"), 0u);
    EXPECT_TRUE(progressWindow_.WaitForMessage(WM_UPDATE_CLOSE, 0));
}

// A file at the target path is not enough: this manager has downloaded nothing, so RunInstaller
// reports a failure and does not ask the main window to close.
TEST_F(UpdateTest, InstallerIsNotStartedUnlessDownloadedAndChecked) {
    auto manager = MakeManager();
    // No download has run that could have made the folder.
    fs::create_directories(manager->TargetPath().parent_path());
    std::ofstream(manager->TargetPath()) << "#!/bin/sh\nexit 0\n";
    manager->RunInstaller();
    EXPECT_TRUE(mainWindow_.WaitForMessage(WM_UPDATE_INSTALL_FAILED, 0));
    EXPECT_TRUE(mainWindow_.Messages(WM_UPDATE_CLOSE).empty());
}

// The second call arrives while the first download is running and must not start another one.
TEST_F(UpdateTest, UpgradePressedTwiceDownloadsOnce) {
    const std::string content(64 * 1024, 'x');
    Offer(content, Md5Hex(content, HexCase::kUpper));
    // Slows the transfer down so that the first download is still under way at the second call.
    server_.setThrottle(128 * 1024);
    auto manager = MakeManager();
    manager->hasUpdate();
    manager->getUpdateFile(&progressWindow_);
    manager->getUpdateFile(&progressWindow_);
    ASSERT_TRUE(mainWindow_.WaitForMessage(WM_UPDATE_DOWNLOADED, 0));
    // Counting after the manager is gone also catches a second download that started late.
    manager.reset();
    EXPECT_EQ(RequestsFor("/files/setup"), 1u);
    EXPECT_EQ(mainWindow_.Messages(WM_UPDATE_DOWNLOADED).size(), 1u);
}

// Over https the installer comes only from a peer whose certificate a trusted authority signed:
// the test authority is trusted through the setting, and the system's store knows neither.
TEST_F(UpdateTest, HttpsInstallerFromATrustedPeerIsCheckedAndStarted) {
    const kesto::test::TestCertificateAuthority trusted("Kesto Test CA");
    const kesto::test::TestCertificateAuthority other("Other Test CA");
    struct Case {
        const char* name;
        const kesto::test::TestCertificateAuthority* serverAuthority;
        fs::path trustedCaFile;
        bool accepted;
    };
    // Both the signing authority and the configured file matter: the last case has a server the
    // first one accepts, but no authority file, and is refused.
    const Case cases[] = {
        {"server signed by the trusted test authority", &trusted, trusted.caFile(), true},
        {"server signed by another authority", &other, trusted.caFile(), false},
        {"no authority configured", &trusted, {}, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainWindow_.Clear();
        // A marker name of its own for each round, so a file left by an earlier installer cannot
        // pass for this one.
        const fs::path marker = dir_ / ("installer-ran-" + std::to_string(++round));
        const std::string script = "#!/bin/sh\necho \"$#\" > '" + marker.string() + "'\n";
        // Declared before the manager, so the file server outlives it in each round.
        FakeHttpServer files(c.serverAuthority->server());
        // The checksum is correct in each case, which leaves the certificate as the only
        // difference between them.
        Offer(script, Md5Hex(script, HexCase::kUpper), "100300", &files);
        auto manager = MakeManager(/*requireHttps=*/true, c.trustedCaFile);
        // The check goes to server_ over plain http even though requireHttps is set; the setting
        // binds the installer's address.
        manager->hasUpdate();
        ASSERT_TRUE(mainWindow_.WaitForMessage(WM_UPDATE_CHECK_RESULT, 0));
        manager->getUpdateFile(&progressWindow_);
        if (!c.accepted) {
            ASSERT_TRUE(mainWindow_.WaitForMessage(WM_UPDATE_DOWNLOAD_FAILED, 0));
            manager.reset();
            EXPECT_FALSE(fs::exists(dir_ / "download" / "KestoPCAssistant.exe"));
            EXPECT_TRUE(mainWindow_.Messages(WM_UPDATE_DOWNLOADED).empty());
            continue;
        }
        ASSERT_TRUE(mainWindow_.WaitForMessage(WM_UPDATE_DOWNLOADED, 0));
        EXPECT_EQ(RequestsFor("/files/setup"), 0u);  // the answering server served no file
        manager->RunInstaller();
        ASSERT_TRUE(mainWindow_.WaitForMessage(WM_UPDATE_CLOSE, 0));
        EXPECT_EQ(InstallerArguments(marker),
                  "0");  // the saved file itself, started with an argv and no arguments
    }
}

// An absolute path is taken as written, a relative one is placed below the program folder, and
// without the entry the path stays empty.
TEST(UpdateSettingsTest, TrustedAuthorityFileComesFromTheProgramFolder) {
    struct Case {
        const char* file;
        fs::path expected;  // relative: below the program folder
    };
    const Case cases[] = {
        {"[Update]\nTrustedCaFile=/etc/kesto/ca.pem\n", "/etc/kesto/ca.pem"},
        {"[Update]\nTrustedCaFile=certs/ca.pem\n", "certs/ca.pem"},
        {"[Update]\nRequireHttps=1\n", ""},
    };
    for (const Case& c : cases) {
        kesto::test::TempDir folder;
        std::ofstream(folder / "services.ini") << c.file;
        const UpdateSettings settings = LoadUpdateSettings(folder.path());
        // The empty path is kept apart because joining it to the folder would give the folder
        // itself, not an empty path.
        const fs::path expected =
            c.expected.empty() || c.expected.is_absolute() ? c.expected : folder.path() / c.expected;
        EXPECT_EQ(settings.trustedCaFile, expected) << c.file;
    }
}

}  // namespace
}  // namespace kesto::services
