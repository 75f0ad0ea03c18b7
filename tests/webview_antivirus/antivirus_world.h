#pragma once
// The anti-virus page's world in the web tests: the simulated phone with its apps, a scan service
// and an adb server on loopback, a virus-scan manager over them installed for the page, and the
// main-window stand-in with the real tab pages. Pushes the page receives are recorded in the
// page (window.pushes) and read back as one summary line each.

#include <memory>
#include <string>
#include <vector>

#include "connection/link_fixture.h"
#include "phonesim/apps/apps_model.h"
#include "services/virusscan/anti_virus_mrg.h"
#include "support/fake_adb_server.h"
#include "support/scan_fakes.h"
#include "support/temp_dirs.h"
#include "tab_pages_host.h"

namespace kesto::test {

// The scan page's address without its query.
inline const std::string kScanPage = "kesto://app/antivirus/index.html";

class AntiVirusWorld : public LinkTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs user apps "com.example.a1" ... "com.example.a<count>" (labels "应用1" ...).
    void InstallApps(int count);
    // Connects the phone and loads the manager's app list.
    void ConnectAndLoad();
    // Builds the host, selects the anti-virus tab, waits for the scan page and starts recording.
    CefRefPtr<CefBrowser> OpenPage();

    // One line per push of that name the page received: "<status> p=<progress> ..." with the
    // app, the virus entry or list, "total" and "kill" as present; "status=<n>" for a bare status.
    std::vector<std::string> Pushes(const std::string& name);
    // Waits until `count` pushes of that name arrived (and a moment more, for any extra one).
    std::vector<std::string> WaitForPushes(const std::string& name, size_t count);
    // Runs script in the page (true when it evaluated to true).
    bool Run(const std::string& script);
    // The "shell:" requests the adb server got.
    std::vector<std::string> ShellRequests() const;

    static std::string Package(int n) { return "com.example.a" + std::to_string(n); }

    TempHome home;
    kesto::phonesim::AppsModel apps;
    FakeScanService service;
    FakeAdbServer adb;
    std::unique_ptr<kesto::services::AntiVirusMrg> virus;
    std::unique_ptr<TabPagesHost> host;
    CefRefPtr<CefBrowser> browser;
};

}  // namespace kesto::test
