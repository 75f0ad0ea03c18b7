// One set of desktop services answers for the platform, the export worker and the passport pages.

#include "cloud/passport/login.h"
#include "cloud/settings/cloud_settings.h"
#include "phonedata/export/backup_thread.h"
#include "shell/app/desktop_hooks.h"
#include "support/fake_desktop_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Installs one fake desktop and shows that both the platform's Desktop() and the passport register
// page reach that same object, the page by way of a recorded "open" call.
TEST(DesktopHooks, OneInstallServesThePlatformAndThePassportPages) {
    kesto::test::FakeDesktopServices desktop;
    kesto::platform::SetDesktopServices(nullptr);
    kesto::shell::InstallDesktopServices(desktop);
    EXPECT_EQ(&kesto::platform::Desktop(), &desktop);

    kesto::cloud::CloudSettings settings;
    settings.passportWebHost = "https://passport.example.test";
    settings.passportCheckKey = "0123456789abcdef";
    kesto::cloud::SetCloudSettings(settings);
    kesto::cloud::CLogin::GetInstance().OpenRegisterPage();
    const std::vector<std::wstring> calls = desktop.Calls();
    ASSERT_EQ(calls.size(), 1u);
    // rfind from position 0 is a prefix test, so the query after the question mark is left open.
    EXPECT_EQ(calls[0].rfind(L"open https://passport.example.test/veqsso/notify?", 0), 0u) << DuiLib::WideToUtf8(calls[0]);

    // These hooks and settings are process-wide; emptying them keeps later tests from using this
    // test's values.
    kesto::cloud::CLogin::SetBrowser({});
    kesto::phonedata::SetDesktopOpener({});
    kesto::cloud::SetCloudSettings({});
}

}  // namespace
