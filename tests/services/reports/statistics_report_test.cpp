/*
 * Checks what StatisticsReport sends by letting it post to a fake HTTP server and reading back the
 * recorded requests. The fixture fixes the network state and MAC address, routes the four report
 * paths and builds a report for a chosen phone or for none. Most tests queue their reports in an
 * inner scope, wait there for the expected number of requests, let the report be destroyed and
 * only then compare the recording, so a surplus request sent by then breaks the count. Signatures
 * are compared with fixed digests or recomputed from the received members.
 */
#include "services/reports/statistics_report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/fake_http/fake_http_server.h"
#include "foundation/json/reader.h"
#include "foundation/text/digest.h"
#include "platform/os/network_state.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

namespace kesto::services {
namespace {

using kesto::test::FakeHttpServer;
using kesto::test::RecordedRequest;

// The expected members and queries spell this address as 0A-1B-2C-3D-4E-5F, so the bytes and those
// literals have to change together.
constexpr kesto::platform::MacAddress kMac{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};

// The network info is shared by the whole process: the constructor swaps in a fixed one and keeps
// the old one for the destructor, so other tests do not inherit this MAC address.
class ReportsTest : public ::testing::Test {
protected:
    ReportsTest() {
        previous_ = kesto::platform::SetNetworkInfo(std::make_shared<kesto::platform::FixedNetworkInfo>(true, kMac));
        for (const char* path : {"/service/api/reportma", "/service/api/reportu", "/service/api/reportd",
                                 "/service/feedback/report"}) {
            server_.route(path, kesto::test::FakeResponse{200, {}, "{}"});
        }
    }
    ~ReportsTest() override { kesto::platform::SetNetworkInfo(previous_); }

    // Builds a report that posts to the fake server and signs with a fixed constant; nullopt
    // stands for no connected phone.
    std::unique_ptr<StatisticsReport> MakeReport(std::optional<PhoneIds> phone) {
        ReportSettings settings;
        settings.serverAddress = server_.url("");
        settings.signingConstant = "test_signing";
        // The phone is captured by value because the report asks for it after this function has
        // returned.
        settings.currentPhone = [phone] { return phone; };
        return std::make_unique<StatisticsReport>(settings);
    }

    // Polls every 5 ms for up to 10 s. The outcome of the wait is dropped: after a timeout the
    // callers' own size checks fail on the short recording.
    std::vector<RecordedRequest> WaitForRequests(std::size_t count) {
        kesto::test::WaitUntil([&] { return server_.requestCount() >= count; }, std::chrono::seconds(10),
                               std::chrono::milliseconds(5));
        return server_.requests();
    }

    // Flattens a JSON body into name and value pairs. A vector, not a map, keeps the order of the
    // members, so the comparisons cover order as well as content.
    static std::vector<std::pair<std::string, std::string>> Members(const std::string& body) {
        json::Object object;
        std::istringstream in(body);
        json::Reader::Read(object, in);
        std::vector<std::pair<std::string, std::string>> members;
        for (auto it = object.Begin(); it != object.End(); ++it) {
            std::string value;
            try {
                // A member that is not a string throws here and is then read as a Boolean, which
                // is how "connected" becomes "true" or "false".
                value = it->element.AsConstString().Value();
            } catch (const json::Exception&) {
                json::UnknownElement copy = it->element;
                value = copy.AsBoolean().Value() ? "true" : "false";
            }
            members.emplace_back(it->name, value);
        }
        return members;
    }

    FakeHttpServer server_;
    std::shared_ptr<kesto::platform::INetworkInfo> previous_;
};

TEST_F(ReportsTest, UsageReportsArriveInOrderWithTheirMembersAndSignature) {
    using MemberList = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::string path;
        MemberList members;
    };
    // Listed in the order the reports are queued below. An empty pc_os is still a member, the
    // Android version gets the prefix "Android: ", and md5 comes last.
    const std::vector<Case> expected{
        {"/service/api/reportu",
         {{"pc_os", ""}, {"mac", "0A-1B-2C-3D-4E-5F"}, {"kesto_version", "V2.3.0.0"},
          {"md5", "0D9236DB327D7DFADA836ACAFC487A1E"}}},
        {"/service/api/reportma",
         {{"pc_os", ""}, {"mac", "0A-1B-2C-3D-4E-5F"}, {"kesto_version", "V2.3.0.0"}, {"module", "contacts"},
          {"module_subtag", "import"}, {"md5", "15F0ECEE01897F9146C2D606F7474490"}}},
        {"/service/api/reportd",
         {{"pc_os", ""}, {"mac", "0A-1B-2C-3D-4E-5F"}, {"kesto_version", "V2.3.0.0"},
          {"android_os", "Android: 4.4.2"}, {"pid", "6001"}, {"vid", "1d6b"}, {"connected", "true"},
          {"md5", "862467A7A72A9399DEE70697A43FAC34"}}},
    };
    {
        auto report = MakeReport(PhoneIds{"6001", "1d6b"});
        report->ReportUser();
        report->ReportModuleAction("contacts", "import");
        // Set before ReportDevice, whose body is expected to carry it as "Android: 4.4.2".
        report->SetAndroidVersion("4.4.2");
        report->ReportDevice(true);
        WaitForRequests(expected.size());
    }
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].path, expected[i].path);
        EXPECT_EQ(Members(requests[i].body), expected[i].members);
    }
}

// Without a phone, pid and vid stay in the body as empty strings, so the member count is still
// eight and the positions checked below do not shift.
TEST_F(ReportsTest, DeviceReportWithoutPhoneSignsOnlyMacAndConstant) {
    {
        auto report = MakeReport(std::nullopt);
        report->ReportDevice(false);
        WaitForRequests(1);
    }
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto members = Members(requests[0].body);
    ASSERT_EQ(members.size(), 8u);
    EXPECT_EQ(members[4], std::make_pair(std::string("pid"), std::string()));
    EXPECT_EQ(members[5], std::make_pair(std::string("vid"), std::string()));
    EXPECT_EQ(members[6].second, "false");
    EXPECT_EQ(members[7].second, "2DF69665E5831578C8349358BB78D95C");
}

// The phone's ids are form-encoded in the query: "1&x=2" arrives as 1%26x%3D2 and "a b" as a+b, so
// an id cannot add a parameter of its own. The error text travels unchanged as the body.
TEST_F(ReportsTest, ErrorReportCarriesEncodedQueryAndTextBody) {
    struct Case {
        PhoneIds phone;
        int32_t code;
        std::string query;
    };
    const std::vector<Case> cases{
        {{"6001", "1d6b"}, 106,
         "pid=6001&vid=1d6b&ua=ua&os=windows&app_ver=100217&err_code=106&driver_info=unknown&mac=0A-1B-2C-3D-4E-5F"},
        {{"1&x=2", "a b"}, -1,
         "pid=1%26x%3D2&vid=a+b&ua=ua&os=windows&app_ver=100217&err_code=-1&driver_info=unknown&mac=0A-1B-2C-3D-4E-5F"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto report = MakeReport(cases[i].phone);
        // A null text sends nothing: each pass makes two calls but adds one request.
        report->ReportErrorToServer(cases[i].code, nullptr);
        report->ReportErrorToServer(cases[i].code, "error message: socket error");
        // The server's recording spans both passes, so the second one waits for a total of 2.
        WaitForRequests(i + 1);
    }
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(requests[i].path, "/service/feedback/report");
        EXPECT_EQ(requests[i].query, cases[i].query);
        EXPECT_EQ(requests[i].body, "error message: socket error");
    }
}

// An error report needs a phone, unlike the usage and device reports, which are also sent without
// one.
TEST_F(ReportsTest, ErrorReportWithoutCurrentPhoneIsNotSent) {
    {
        auto report = MakeReport(std::nullopt);
        report->ReportErrorToServer(101, "error message: failed to query driver");
        report->ReportUser();  // queued after the error report: once it arrives, nothing else came
        WaitForRequests(1);
    }
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/service/api/reportu");
}

// The request answered with 500 is recorded too and is not repeated, so exactly two requests
// arrive, the failed one first.
TEST_F(ReportsTest, FailedReportDoesNotBlockTheNext) {
    server_.injectStatus(500, 1);
    {
        auto report = MakeReport(std::nullopt);
        report->ReportModuleAction("music", "music");
        report->ReportUser();
        WaitForRequests(2);
    }
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/service/api/reportma");
    EXPECT_EQ(requests[1].path, "/service/api/reportu");
}

// The free function in kesto::connection finds the report through InstallAsErrorReporter. The call
// after the scope shows that destruction also withdraws the report, so no call goes to a dead
// object.
TEST_F(ReportsTest, PhoneLinkErrorsReachTheInstalledReporter) {
    {
        auto report = MakeReport(PhoneIds{"6001", "1d6b"});
        report->InstallAsErrorReporter();
        kesto::connection::ReportErrorToServer(106, "error value: 111 error message: refused");
        WaitForRequests(1);
    }
    // The destroyed reporter is no longer installed.
    kesto::connection::ReportErrorToServer(106, "late");
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, "error value: 111 error message: refused");
}

// At program shutdown the sender stops for good: its thread is joined, so nothing queued later
// can go out, and the phone link no longer reaches it.
TEST_F(ReportsTest, StoppedSenderSendsNothingMore) {
    auto report = MakeReport(PhoneIds{"6001", "1d6b"});
    report->InstallAsErrorReporter();
    report->Stop();
    report->ReportUser();
    kesto::connection::ReportErrorToServer(106, "late");
    // Stopping twice is allowed, and the destructor then meets a sender that has already stopped.
    // With the thread joined, the request count can be read at once.
    report->Stop();
    report.reset();
    EXPECT_EQ(server_.requestCount(), 0u);
}

// Four threads queue five reports each on one report object, and all 20 must arrive whole. Each
// thread uses its own module name, so members mixed between reports would no longer match their
// digest.
TEST_F(ReportsTest, ReportsFromManyThreadsAreEachComplete) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 5;
    {
        auto report = MakeReport(std::nullopt);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is copied because the loop goes on changing it; report is only referred to and
            // outlives the threads, which are joined before the scope ends.
            threads.emplace_back([&report, t] {
                for (int i = 0; i < kPerThread; ++i) report->ReportModuleAction("m" + std::to_string(t), "s");
            });
        }
        for (auto& thread : threads) thread.join();
        WaitForRequests(kThreads * kPerThread);
    }
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), static_cast<std::size_t>(kThreads * kPerThread));
    for (const auto& request : requests) {
        const auto members = Members(request.body);
        ASSERT_EQ(members.size(), 6u);
        EXPECT_EQ(members[1].second, "0A-1B-2C-3D-4E-5F");
        // The signed text is module, subtag, MAC address and constant without separators, for
        // thread 0 "m0s0A-1B-2C-3D-4E-5Ftest_signing".
        EXPECT_EQ(members[5].second, Md5Hex(members[3].second + "s0A-1B-2C-3D-4E-5Ftest_signing", HexCase::kUpper));
    }
}

TEST(ReportSettingsTest, SigningConstantComesFromTheProgramFolder) {
    kesto::test::TempDir dir;
    {
        // The inner scope closes the file before the settings are read from it.
        std::ofstream out(dir / "services.ini");
        out << "[Reports]\nSigningConstant=abc_def_1234\n";
    }
    EXPECT_EQ(LoadReportSettings(dir.path()).signingConstant, "abc_def_1234");
    EXPECT_EQ(LoadReportSettings(kesto::test::StagedProgramDir()).signingConstant, "kesto_report");
}

}  // namespace
}  // namespace kesto::services
