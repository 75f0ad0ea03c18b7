// The Wi-Fi pairing QR dialog: the code's file (where, its mode, what it decodes to, its end with the
// dialog), no address, zint's escapes, and the companion app's call to the decoded URL.

#include "shell/dialogs/qr_code_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "connection/wifi/kesto_http_server.h"
#include "connection/wifi/pairing_port.h"
#include "foundation/folders/app_folders.h"
#include "phonesim/link/pairing_client.h"
#include "platform/os/encoding.h"
#include "platform/os/network_state.h"
#include "platform/os/process.h"
#include "platform/ui/ui_test_support.h"
#include "shell/dialogs/qr_code_image.h"
#include "support/log_capture.h"
#include "wizard_test_support.h"

using namespace DuiLib;
using namespace kesto::shell;
namespace fs = std::filesystem;

namespace kesto::test {
namespace {

// What zbarimg reads from a picture ("" when it finds no code).
std::string DecodeQr(const fs::path& picture) {
    // Without captureOutput there would be no text to read back, and the timeout keeps a stuck
    // zbarimg from hanging the test.
    platform::RunOptions options;
    options.captureOutput = true;
    options.timeout = std::chrono::seconds(20);
    auto result = platform::RunChildProcess({"zbarimg", "-q", "--raw", picture.string()}, options);
    // A failed start and a non-zero exit both end as "", so a caller comparing with a URL fails
    // there with a readable difference.
    if (!result || result->exitCode != 0) return {};
    // With --raw the code's text is followed by a line break, which has to go before the text can
    // equal a URL.
    std::string text = result->output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Looks at the folder's direct entries, not below them. The folder has to exist, since
// directory_iterator throws otherwise.
std::vector<fs::path> PngFilesIn(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".png") out.push_back(entry.path());
    return out;
}

class QrCodeDialogTest : public WizardTest {
protected:
    // Replaces the network information for the whole process, so it has to run before Open(),
    // during which the dialog picks its address.
    void UseAddresses(std::vector<std::string> addresses) {
        platform::SetNetworkInfo(
            std::make_shared<platform::FixedNetworkInfo>(true, std::nullopt, std::move(addresses)));
    }
    // Opens the dialog (without its modal loop) and lets it show its code.
    QRcodeDialog* Open() {
        // The tests don't delete this pointer: they end the dialog with DestroyWindow and Pump and
        // don't touch it afterwards.
        auto* dialog = new QRcodeDialog();
        // EXPECT rather than ASSERT, because gtest's fatal checks can't be used in a function that
        // returns a value.
        EXPECT_NE(
            dialog->Create(owner(), L"QRcodeDialog", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE), 0u);
        Pump();
        return dialog;
    }
    std::wstring QrImage(QRcodeDialog* dialog) {
        return dialog->GetPaintManager()->FindControl(L"QRcode")->GetBkImage();
    }
    fs::path DataRoot() const { return platform::FsPath(GetDataRootFolder()); }

    void TearDown() override {
        // The pairing port outlives a test, and two tests change it, so the default is put back
        // for whichever runs next.
        connection::SetWifiPairingPort(connection::kWifiPairingPort);
        WizardTest::TearDown();
    }
};

TEST_F(QrCodeDialogTest, TheCodeCarriesTheFirstLanAddressAndTheEndpointsPortAndGoesWithTheDialog) {
    struct Case {
        std::vector<std::string> addresses;
        uint16_t port;
        std::string url;
    };
    // The first case skips both 127.x addresses and takes 192.168.31.20. The second takes the
    // earlier of two usable addresses, and the third falls back to loopback because nothing else
    // is there.
    const Case cases[] = {
        {{"127.0.0.1", "127.0.1.1", "192.168.31.20"}, 8281, "http://192.168.31.20:8281/wifi/server/location"},
        {{"10.1.2.3", "192.168.0.7"}, 18281, "http://10.1.2.3:18281/wifi/server/location"},
        {{"127.0.1.1"}, 8281, "http://127.0.1.1:8281/wifi/server/location"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        UseAddresses(c.addresses);
        connection::SetWifiPairingPort(c.port);
        QRcodeDialog* dialog = Open();
        const fs::path picture = platform::FsPath(dialog->ImagePath());
        // Fatal, because the file checks below make no sense on an empty path and fs::equivalent
        // would throw.
        ASSERT_FALSE(picture.empty());
        EXPECT_TRUE(fs::equivalent(picture.parent_path(), DataRoot()));
        EXPECT_TRUE(std::regex_match(picture.filename().string(), std::regex("-?[0-9]+\\.png")));
        EXPECT_EQ(QrImage(dialog), dialog->ImagePath());
        struct stat info {};
        // Masking with 0777 drops the file type bits, leaving 0600: the owner may read and write,
        // group and others nothing.
        ASSERT_EQ(::stat(picture.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(DecodeQr(picture), c.url);

        // The path was copied into `picture` beforehand, so it can still be checked once the
        // dialog has gone.
        DestroyWindow(dialog->GetHWND());
        Pump();
        EXPECT_FALSE(fs::exists(picture));
    }
}

TEST_F(QrCodeDialogTest, WithoutAnAddressTheSkinsPictureStays) {
    UseAddresses({});
    // Has to exist before Open(), since the message is logged while the dialog tries to show its
    // code.
    LogCapture log;
    QRcodeDialog* dialog = Open();
    EXPECT_TRUE(dialog->ImagePath().empty());
    EXPECT_EQ(QrImage(dialog), L"wizard_qr_placeholder.png");
    EXPECT_TRUE(log.Contains("failed to get IP address!"));
    EXPECT_TRUE(PngFilesIn(DataRoot()).empty());
    DestroyWindow(dialog->GetHWND());
    Pump();
}

TEST_F(QrCodeDialogTest, APathLongerThanZintsFileNameIsRefusedWithoutAFile) {
    // 240 characters fit in one Linux path component (at most 255 bytes), so the folder can be
    // created. The root before it and "/1.png" after it make the whole path too long.
    const fs::path folder = home_.root() / std::string(240, 'q');
    fs::create_directories(folder);
    EXPECT_FALSE(GenerateQRCode((folder / "1.png").c_str()));
    EXPECT_FALSE(GenerateQRCode(nullptr));
    EXPECT_TRUE(PngFilesIn(folder).empty());
}

TEST(QrCodeText, ZintEscapesBecomeTheirBytes) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    // The escapes are case-sensitive: \e gives 0x1B but \E gives 0x04, \r gives 0x0D but \R gives
    // 0x1E. The expected bytes start with a NUL, so the length 12 is passed explicitly; without it
    // the string would end at once and be empty.
    const Case cases[] = {
        {"http://192.168.1.2:8281/wifi/server/location", "http://192.168.1.2:8281/wifi/server/location"},
        {R"(\0\E\a\b\t\n\v\f\r\e\G\R)", std::string("\x00\x04\x07\x08\x09\x0A\x0B\x0C\x0D\x1B\x1D\x1E", 12)},
        {R"(a\\b)", R"(a\b)"},
        {R"(\q\)", R"(\q\)"},  // unknown escapes and a last backslash stay
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveZintEscapes(c.text), c.bytes) << c.text;
}

// The companion app calls the URL it read from the code, and the pairing endpoint hears it.
TEST_F(QrCodeDialogTest, ThePhonesCallToTheDecodedUrlReachesTheEndpoint) {
    // The mutex and the atomic counter let the endpoint call back from a thread other than the
    // test's. The recorder is declared before the endpoint and so is destroyed after it.
    struct Recorder : connection::IWifiServerLocationRequestHandlerCallback {
        void OnServerLocation(std::string host, int32_t port) override {
            std::lock_guard lock(mutex);
            locations.emplace_back(std::move(host), port);
        }
        void OnServerLocationFailed() override { ++failures; }
        std::mutex mutex;
        std::vector<std::pair<std::string, int>> locations;
        std::atomic<int> failures{0};
    } recorder;
    // Port 0 lets the system choose a free port, which is why the pairing port is set from Port()
    // further down.
    connection::KestoHttpServer endpoint(0, "127.0.0.1");
    ASSERT_TRUE(endpoint.IsValid());
    // Set before Start(), so that no request can arrive without a receiver.
    endpoint.SetRequestHandlerCallback(&recorder);
    endpoint.Start();
    connection::SetWifiPairingPort(endpoint.Port());
    UseAddresses({"127.0.0.1"});

    QRcodeDialog* dialog = Open();
    // Decoded while the dialog is open, because the picture is deleted with it.
    const std::string url = DecodeQr(platform::FsPath(dialog->ImagePath()));
    DestroyWindow(dialog->GetHWND());
    Pump();
    std::smatch parts;
    // Splits the URL into host, port and path, so the call below uses what the code says and not
    // values the test already knows.
    ASSERT_TRUE(std::regex_match(url, parts, std::regex("http://([0-9.]+):([0-9]+)(/.*)"))) << url;
    // The phone reports its own address and port as text; 26187 has to come out at the recorder as
    // a number.
    const auto answer = phonesim::PostPairing(parts[1], static_cast<uint16_t>(std::stoi(parts[2])),
                                              "127.0.0.1", "26187", false, parts[3]);
    EXPECT_EQ(answer.body, "ok");
    endpoint.Stop();
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.locations, (std::vector<std::pair<std::string, int>>{{"127.0.0.1", 26187}}));
}

}  // namespace
}  // namespace kesto::test
