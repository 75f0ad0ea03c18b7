// The start-up report: the installation report goes out at every start, with only loopback up as
// well (the server's answer decides), and a missing "appconfig.ini" is created.

#include "shell/app/startup_report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/os/network_state.h"
#include "services/reports/statistics_report.h"
#include "support/fake_http/fake_http_server.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

namespace kesto::shell {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps "\r\n" as it is on disk, which the expected texts depend on.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StartupReportTest, EveryStartReportsAndCreatesTheSettingsFileOnlyWhenMissing) {
    struct Case {
        const char* name;
        bool online;
        const char* existing;  // null: no appconfig.ini before
        std::string expectedFile;
        std::size_t expectedReports;
    };
    // The line ends tell the outcomes apart: a created file has "\r\n", while the existing one is
    // written with "\n", so any rewrite of it would show in the comparison.
    const Case cases[] = {
        {"online, first start", true, nullptr, "[AppStates]\r\nInstallReported=false\r\n", 1},
        // The key is not consulted: a file saying "true" is kept and the report still goes out.
        {"online, reported before", true, "[AppStates]\nInstallReported=true\n",
         "[AppStates]\nInstallReported=true\n", 1},
        {"only loopback up", false, nullptr, "[AppStates]\r\nInstallReported=false\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kesto::test::FakeHttpServer server;
        server.route("/service/api/reportu", kesto::test::FakeResponse{200, {}, "{}"});
        // The network state is global to the process, so the previous one is kept here and put
        // back after the run.
        auto previous = platform::SetNetworkInfo(
            std::make_shared<platform::FixedNetworkInfo>(c.online, platform::MacAddress{1, 2, 3, 4, 5, 6}));
        kesto::test::TempDir program;
        if (c.existing) std::ofstream(program / "appconfig.ini") << c.existing;
        {
            kesto::services::ReportSettings settings;
            settings.serverAddress = server.url("");
            settings.signingConstant = "test_signing";
            // No phone is connected, so the report has to go out without one.
            settings.currentPhone = [] { return std::nullopt; };
            // The inner block on the next line ends the start-up thread object's life at once. The
            // request is then awaited by polling the server for up to 10 seconds, so the test does
            // not depend on when it arrives.
            kesto::services::StatisticsReport reports(settings);
            { StartupReportThread run(program.path(), reports); }
            test::WaitUntil([&] { return server.requestCount() >= c.expectedReports; },
                            std::chrono::seconds(10), std::chrono::milliseconds(5));
        }
        platform::SetNetworkInfo(previous);
        // A file that does not exist is compared as an empty string, so a run that failed to
        // create it is reported as a mismatch.
        EXPECT_EQ(fs::exists(program / "appconfig.ini") ? ReadFile(program / "appconfig.ini") : "",
                  c.expectedFile);
        // Has to be an assertion that stops the test, because requests()[0] below needs at least
        // one entry.
        ASSERT_EQ(server.requestCount(), c.expectedReports);
        if (c.expectedReports) {
            EXPECT_EQ(server.requests()[0].path, "/service/api/reportu");
        }
    }
}

}  // namespace
}  // namespace kesto::shell
