// A new user backs up the demo phone to the cloud from the summary page: "备份还原", then "备份".
// No one is signed in, so the sign-in dialog comes first; once the user has signed in, the backup
// dialog opens, and its start button sends the phone's contacts to the cloud address book and its
// messages to the message service. The passport, the address book (HTTPS under a test authority)
// and the message service listen in the program's network namespace on ports its cloud settings
// name. The dialog ends on its success page; its pages are kept as screens.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>

#include "phonesim/demo/demo_phone.h"
#include "program_walk.h"
#include "support/fake_cloud/fake_address_book.h"
#include "support/fake_cloud/fake_message_service.h"
#include "support/fake_cloud/fake_passport.h"
#include "support/fake_https/test_ca.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;

// The program's own loopback: private ports.
constexpr std::uint16_t kPassportPort = 18481, kAuthPort = 18482, kApiPort = 18483, kMessagesPort = 18484;
constexpr const char* kDomain = "im.example";
constexpr const char* kAccount = "13912345678";  // the user's mobile number signs in too
constexpr const char* kPassword = "s3cret-pw";
constexpr const char* kUid = "UID-40917";
constexpr const char* kAppKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kSigningSecret = "fedcba9876543210fedcba9876543210";
constexpr const char* kSalt = "Ab3*xyZ9*kLm2";

// Places in the main window and the dialogs (window coordinates).
constexpr int kBackupRestoreX = 518, kBackupRestoreY = 234;  // the summary page's "备份还原"
constexpr int kBackupItemX = 608, kBackupItemY = 219;        // its menu's "备份"
// The sign-in dialog (412 × 326): the account and password edits and "登 录".
constexpr int kLoginCentreX = 206, kAccountY = 92, kPasswordY = 138, kSignInY = 245;
// The backup dialog (452 × 346): "开始备份", the success page's cloud picture and "完成".
constexpr int kDialogButtonX = 226, kDialogButtonY = 270;
constexpr int kCloudPictureX = 66, kCloudPictureY = 252, kDoneX = 190, kDoneY = 296;
constexpr uint32_t kSuccessGreen = 0x8FC320, kFailureOrange = 0xF08C30;

std::string Loopback(const char* scheme, std::uint16_t port) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port);
}

class CloudBackupWalk : public ::testing::Test {
protected:
    void TearDown() override {
        walk_.End("cloud_backup.log");
        for (FakeHttpServer* server : {passport_ ? &passport_->server() : nullptr,
                                       book_ ? &book_->authServer() : nullptr, book_ ? &book_->apiServer() : nullptr,
                                       messages_ ? &messages_->server() : nullptr})
            if (server) server->stop();
    }

    // The program's private cloud settings (0600, as it insists): every host on its loopback.
    void WriteCloudSettings() {
        const auto folder = walk_.harness().home().configHome() / "KestoPCAssistant";
        std::filesystem::create_directories(folder);
        const auto file = folder / "cloud.ini";
        std::ofstream(file) << "[cloud]\n"
                            << "AssistantServer=" << Loopback("http", kPassportPort) << "\n"
                            << "PassportWebHost=https://passport.example\n"
                            << "PassportCheckKey=0123456789abcdef\n"
                            << "ImDomain=" << kDomain << "\n"
                            << "SavedLoginKey=k3y-f0r-the-saved-login-0123456789\n"
                            << "NimbraLoginHost=" << Loopback("http", kMessagesPort) << "\n"
                            << "NimbraMessageHost=" << Loopback("http", kMessagesPort) << "\n"
                            << "NimbraKeySalt=" << kSalt << "\n"
                            << "PernixAuthHost=" << Loopback("https", kAuthPort) << "\n"
                            << "PernixApiHost=" << Loopback("https", kApiPort) << "\n"
                            << "PernixAppKey=" << kAppKey << "\n"
                            << "PernixSigningSecret=" << kSigningSecret << "\n"
                            << "CaFile=" << ca_.caFile().string() << "\n";
        ::chmod(file.c_str(), 0600);
    }

    bool StartCloud() {
        return walk_.harness().RunInNetworkNamespace([this] {
            passport_ = std::make_unique<FakePassport>(kDomain, kPassportPort);
            passport_->addUser(kAccount, {kPassword, kUid, "user-1", "PASS-5521", kAccount, "", "小林"});
            book_ = std::make_unique<FakeAddressBook>(
                ca_.server(), FakeAddressBookConfig{kAppKey, kSigningSecret, kDomain, kAccount, kPassword}, kAuthPort,
                kApiPort);
            // The passport hands out "ART-" and the user's UID as the artifact.
            messages_ = std::make_unique<FakeMessageService>(std::string("ART-") + kUid, kSalt, "acc-1", "tok",
                                                             kMessagesPort);
        });
    }

    ProgramWalk walk_;
    TestCertificateAuthority ca_;
    std::unique_ptr<FakePassport> passport_;
    std::unique_ptr<FakeAddressBook> book_;
    std::unique_ptr<FakeMessageService> messages_;
};

TEST_F(CloudBackupWalk, SignsInFromTheSummaryPageAndBacksUpThePhone) {
    WriteCloudSettings();
    ASSERT_TRUE(walk_.StartDemo()) << walk_.harness().Output();
    ASSERT_TRUE(StartCloud());
    ASSERT_TRUE(walk_.WaitForLog("the device sockets have been connected!", 60s)) << walk_.harness().Output();
    const X11Window& main = walk_.main();

    // "备份还原" opens its little menu; "备份" with no one signed in opens the sign-in dialog.
    walk_.Settle(0, 0, main.width, main.height);
    walk_.Click(kBackupRestoreX, kBackupRestoreY);
    walk_.Settle(0, 0, main.width, main.height);
    walk_.Keep("program_backup_menu.png");
    walk_.Click(kBackupItemX, kBackupItemY);
    const X11Window login = walk_.WaitForWindow("LoginDialog");
    ASSERT_NE(login.id, 0u) << "no sign-in dialog";
    walk_.Settle(login);
    walk_.ClickIn(login, kLoginCentreX, kAccountY);
    walk_.Type(kAccount);
    walk_.ClickIn(login, kLoginCentreX, kPasswordY);
    walk_.Type(kPassword);
    walk_.Settle(login);
    walk_.Keep("program_backup_login.png");
    walk_.ClickIn(login, kLoginCentreX, kSignInY);

    // Signed in, the backup dialog opens on its choice page.
    const X11Window dialog = walk_.WaitForWindow("BackupDialog", 20s);
    ASSERT_NE(dialog.id, 0u) << "no backup dialog";
    EXPECT_TRUE(walk_.WaitForNoWindow("LoginDialog"));
    EXPECT_EQ(passport_->calls("AuthSelfClientRequest"), 1);
    walk_.Settle(dialog);
    walk_.Keep("program_backup_choice.png");

    // The message service keeps its login waiting: the contacts pass is done, the bar at half way.
    messages_->hold(30s);
    walk_.ClickIn(dialog, kDialogButtonX, kDialogButtonY);
    EXPECT_TRUE(WaitUntil([&] { return messages_->logins() > 0; }, 30s)) << "the messages were not backed up";
    walk_.Settle(dialog);
    walk_.Keep("program_backup_progress.png");
    EXPECT_EQ(book_->imports().size(), (phonesim::kDemoContacts + 19) / 20u) << "the contacts go 20 at a time";
    messages_->release();

    // The success page: the green cloud, never the orange one.
    const auto cloud = [&] {
        return walk_.Grab(dialog.x - main.x + kCloudPictureX, dialog.y - main.y + kCloudPictureY, 60, 40);
    };
    EXPECT_TRUE(WaitUntil([&] { return cloud().Count(kSuccessGreen) > 400 || cloud().Count(kFailureOrange) > 0; }, 30s));
    walk_.Settle(dialog);
    walk_.Keep("program_backup_success.png");
    EXPECT_EQ(cloud().Count(kFailureOrange), 0) << "the backup failed";
    EXPECT_EQ(messages_->stored().size(), static_cast<size_t>(phonesim::kDemoMessages));
    EXPECT_TRUE(book_->problems().empty()) << book_->problems().front();
    EXPECT_TRUE(messages_->problems().empty()) << messages_->problems().front();
    EXPECT_TRUE(passport_->problems().empty()) << passport_->problems().front();
    EXPECT_TRUE(walk_.WaitForLog("BackupDialog::Backup end", 10s));
    EXPECT_EQ(walk_.CountInLog(kAccount), 0u) << "the account number was logged";

    // "完成" closes the dialog.
    walk_.ClickIn(dialog, kDoneX, kDoneY);
    EXPECT_TRUE(walk_.WaitForNoWindow("BackupDialog"));
}

}  // namespace
}  // namespace kesto::test
