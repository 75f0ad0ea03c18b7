/*
 * Exercises the cloud driver list and the driver lookup against a fake HTTP server: which replies
 * replace the list file on disk, which leave it alone, and what a lookup returns. The fixture
 * points the program's assistant address at the server and clears it afterwards. Most tests write
 * a local list, set a route, build a manager on that file, call it, and compare the result with
 * the file's bytes and the keys in memory. The refresh and special-list tests go through
 * process-wide objects instead, so they put back the network info or list path they swapped.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "connection/driver/cloud_driver_manager.h"
#include "connection/driver/usb_driver_manager.h"
#include "platform/os/network_state.h"
#include "support/deep_nesting.h"
#include "support/fake_http/fake_http_server.h"
#include "support/temp_dirs.h"
#include "support/wait_until.h"

namespace fs = std::filesystem;
using kesto::connection::CCloudDriverManager;
using kesto::test::FakeHttpServer;
using kesto::test::FakeResponse;

namespace {

// Nothing is escaped, so vid and pid must be plain text. ListBody(5, "18D1", "4EE2") gives status
// 1000, version 5 and one driver; passing 1001 as status makes a reply that SyncList must refuse.
std::string ListBody(int version, const std::string& vid, const std::string& pid, int status = 1000) {
    return "{\"status\":" + std::to_string(status) + ",\"version\":" + std::to_string(version) +
           ",\"drivers\":[{\"vid\":\"" + vid + "\",\"pid\":\"" + pid + "\"}]}";
}

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string instead of failing the test.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CloudDriverList : public ::testing::Test {
protected:
    void SetUp() override {
        kesto::connection::SetAssistantServerAddress(server_.url(""));
        // An ofstream does not create missing folders, so without this WriteLocal would silently
        // write nothing.
        fs::create_directories(dir_ / "driverfile");
    }
    // The address is process-wide; left set, it would lead later tests to a server that is
    // destroyed with this fixture.
    void TearDown() override { kesto::connection::SetAssistantServerAddress(""); }
    // The temporary stream closes at the end of the statement, so the whole body is on disk before
    // a manager reads it. An earlier list is truncated, not appended to.
    void WriteLocal(const std::string& body) { std::ofstream(listFile(), std::ios::binary) << body; }
    fs::path listFile() const { return dir_ / "driverfile" / "specialdriverlist.conf"; }

    kesto::test::TempDir dir_;
    FakeHttpServer server_;
};

}  // namespace

// Only a strictly higher remote version wins: 3 against 5 replaces the list, while 7 against 7 and
// 8 against 7 keep it. SyncList returns true in all three cases, so true means a usable answer,
// not a changed file.
TEST_F(CloudDriverList, ANewerServerListIsStoredAndReloadedAnEqualOneIsNot) {
    struct Case {
        int local;
        int remote;
        bool replaced;
    } cases[] = {{3, 5, true}, {7, 7, false}, {8, 7, false}};
    for (const auto& c : cases) {
        const std::string localBody = ListBody(c.local, "1111", "2222");
        const std::string remoteBody = ListBody(c.remote, "18D1", "4EE2");
        WriteLocal(localBody);
        server_.route("/service/driver/efdrlist", FakeResponse{200, {}, remoteBody});
        CCloudDriverManager manager(listFile());
        // No load call comes before this, so building the manager on a path must be enough to make
        // the file's version available.
        ASSERT_EQ(manager.version(), c.local);
        // The server lives through all the cases and its count keeps growing, so each case
        // measures the difference.
        const auto before = server_.requestCount();
        EXPECT_TRUE(manager.SyncList());
        ASSERT_EQ(server_.requestCount(), before + 1);
        EXPECT_EQ(server_.requests().back().query, "version=" + std::to_string(c.local));
        // The reply must be stored byte for byte; parsing it and writing it out again could change
        // the text and fail here.
        EXPECT_EQ(ReadAll(listFile()), c.replaced ? remoteBody : localBody) << c.local << "/" << c.remote;
        EXPECT_EQ(manager.version(), c.replaced ? c.remote : c.local);
        EXPECT_EQ(manager.Contains("18D1_4EE2"), c.replaced);
        EXPECT_EQ(manager.Contains("1111_2222"), !c.replaced);
    }
}

// The 500 and the 1001 replies both carry a well-formed version 9 list, which would beat version 2
// if the HTTP status or the status field were ignored. The other two cases have nothing to parse
// or broken JSON.
TEST_F(CloudDriverList, ServerFailuresKeepTheOldList) {
    const std::string localBody = ListBody(2, "1111", "2222");
    struct Case {
        FakeResponse response;
    } cases[] = {{{500, {}, ListBody(9, "18D1", "4EE2")}},
                 {{200, {}, ""}},
                 {{200, {}, ListBody(9, "18D1", "4EE2", 1001)}},
                 {{200, {}, "{not json"}}};
    for (const auto& c : cases) {
        WriteLocal(localBody);
        server_.route("/service/driver/efdrlist", c.response);
        CCloudDriverManager manager(listFile());
        EXPECT_FALSE(manager.SyncList()) << c.response.status << " " << c.response.body;
        EXPECT_EQ(ReadAll(listFile()), localBody);
        EXPECT_TRUE(manager.Contains("1111_2222"));
        EXPECT_EQ(manager.version(), 2);
    }
}

TEST_F(CloudDriverList, ABadLocalFileLeavesAnEmptyList) {
    // The bodies are an empty file, a cut-off object, a version of the wrong type and a missing
    // drivers member. None may leave a partly filled list.
    for (const char* body : {"", "{", "{\"version\":\"x\",\"drivers\":[]}", "{\"version\":1}"}) {
        WriteLocal(body);
        CCloudDriverManager manager(listFile());
        EXPECT_TRUE(manager.Empty()) << body;
        EXPECT_FALSE(manager.LoadLocalList()) << body;
    }
}

TEST_F(CloudDriverList, DeeplyNestedListsAreRefusedAndTheOldListKept) {
    const std::string localBody = ListBody(2, "1111", "2222");
    for (const std::size_t depth : kesto::test::kDeepNestings) {
        WriteLocal(R"({"version":3,"drivers":)" + kesto::test::DeepJson(depth) + "}");
        EXPECT_FALSE(CCloudDriverManager(listFile()).LoadLocalList()) << depth;
        // The good list goes back before the server half, so the next manager starts from version
        // 2 and has something to keep.
        WriteLocal(localBody);
        server_.route("/service/driver/efdrlist",
                      FakeResponse{200, {}, R"({"status":1000,"version":9,"x":)" + kesto::test::DeepJson(depth) + "}"});
        CCloudDriverManager manager(listFile());
        EXPECT_FALSE(manager.SyncList()) << depth;
        EXPECT_EQ(ReadAll(listFile()), localBody);
        EXPECT_TRUE(manager.Contains("1111_2222"));
    }
}

// Result 0 means a URL was found, 1 an HTTP status such as 500 or 404, 2 an empty 200 body, and 99
// a body that is unusable: another code, no data, a url that is a number, or no JSON. The url
// stays empty for every non-zero result.
TEST_F(CloudDriverList, FindDriverSendsTheExactQueryAndMapsFailures) {
    struct Case {
        FakeResponse response;
        int result;
        const char* url;
    } cases[] = {
        {{200, {}, R"({"code":1000,"data":{"url":"http://d/x.zip","version":"1.2"}})"}, 0, "http://d/x.zip"},
        {{500, {}, "oops"}, 1, ""},
        {{404, {}, ""}, 1, ""},
        {{200, {}, ""}, 2, ""},
        {{200, {}, R"({"code":1001})"}, 99, ""},
        {{200, {}, R"({"code":1000})"}, 99, ""},
        {{200, {}, R"({"code":1000,"data":{"url":7,"version":"1"}})"}, 99, ""},
        {{200, {}, "not json"}, 99, ""},
    };
    CCloudDriverManager manager(listFile());
    for (const auto& c : cases) {
        server_.route("/service/driver/findbyversion", c.response);
        // Fresh strings for each case, so the URL found in the first one cannot show up in a later
        // failure.
        std::string url = "", version = "";
        EXPECT_EQ(manager.FindDriver("18D1", "4EE7", url, version), c.result) << c.response.body;
        EXPECT_EQ(url, c.url);
        const auto request = server_.requests().back();
        EXPECT_EQ(request.path, "/service/driver/findbyversion");
        EXPECT_EQ(request.query, "version=0&vid=18D1&pid=4EE7&arch=" +
                                     std::to_string(kesto::connection::ProcessorArchitectureNumber()) + "&os=");
    }
    server_.route("/service/driver/findbyversion", FakeResponse{200, {}, R"({"code":1000})"});
    std::string url, version;
    // Values are form-encoded: "a&b" becomes a%26b, so it cannot split into a second parameter,
    // and the space in "1 2" becomes a plus sign.
    EXPECT_EQ(manager.FindDriver("a&b", "1 2", url, version), 99);
    EXPECT_EQ(server_.requests().back().query, "version=0&vid=a%26b&pid=1+2&arch=" +
                                                   std::to_string(kesto::connection::ProcessorArchitectureNumber()) + "&os=");
}

TEST_F(CloudDriverList, TheRefreshAsksTheServerWithOnlyLoopbackUp) {
    server_.route("/service/driver/efdrlist", FakeResponse{200, {}, ListBody(0, "18D1", "4EE2")});
    auto previous = kesto::platform::SetNetworkInfo(std::make_shared<kesto::platform::FixedNetworkInfo>(false, std::nullopt));
    // Removes any online check set elsewhere in the process, so that it does not decide this
    // test's outcome.
    kesto::connection::SetNetworkOnlineCheck(nullptr);
    auto& usb = kesto::connection::CUsbAdbDriverManager::getInstance();
    const auto asked = [&] {
        std::size_t count = 0;
        // Adds 1 for each request on the list route only, so other traffic does not count.
        for (const auto& request : server_.requests()) count += request.path == "/service/driver/efdrlist";
        return count;
    };
    // The manager's first refresh (at its making) may land after this count, as well as the one
    // asked here: either was made with only loopback up.
    const std::size_t before = asked();
    usb.SyncSpecialDriverList();
    // The request may arrive after the call has returned, so the count is polled every 5 ms for up
    // to ten seconds.
    EXPECT_TRUE(kesto::test::WaitUntil([&] { return asked() >= before + 1; }, std::chrono::seconds(10),
                                       std::chrono::milliseconds(5)));
    kesto::platform::SetNetworkInfo(previous);
}

TEST_F(CloudDriverList, WithoutAServerNothingIsSent) {
    kesto::connection::SetAssistantServerAddress("");
    CCloudDriverManager manager(listFile());
    std::string url, version;
    // Having no server address gives the same result as an HTTP error, 1, and the count below
    // shows that no request was made.
    EXPECT_EQ(manager.FindDriver("18D1", "4EE7", url, version), 1);
    EXPECT_FALSE(manager.SyncList());
    EXPECT_EQ(server_.requestCount(), 0u);
}

// The key is tried in all lower case, then in all upper case. 18d1/4ee2 misses in lower case and
// hits 18D1_4EE2 in upper; 12AB/CD34 hits 12ab_cd34 in lower. The mixed entry 18d1_4EE3 equals
// neither form, so even its exact spelling is not found.
TEST_F(CloudDriverList, SpecialListLookupIsWholeKeyLowerThenUpper) {
    WriteLocal("{\"status\":1000,\"version\":1,\"drivers\":[{\"vid\":\"18D1\",\"pid\":\"4EE2\"},"
               "{\"vid\":\"12ab\",\"pid\":\"cd34\"},{\"vid\":\"18d1\",\"pid\":\"4EE3\"}]}");
    auto& cloud = CCloudDriverManager::getInstance();
    const auto saved = cloud.listPath();
    // The lookup is static and reads the shared manager, so that manager has to be pointed at this
    // test's file and returned to its old path at the end.
    cloud.SetListPath(listFile());
    using kesto::connection::CUsbAdbDriverManager;
    struct Case {
        const char* vid;
        const char* pid;
        bool listed;
    } cases[] = {{"18D1", "4EE2", true}, {"18d1", "4ee2", true}, {"12AB", "CD34", true},
                 {"18d1", "4EE3", false}, {"18D1", "4EE3", false}, {"0000", "0000", false}};
    for (const auto& c : cases) EXPECT_EQ(CUsbAdbDriverManager::IsInSpecialDriverList(c.vid, c.pid), c.listed) << c.vid << c.pid;
    cloud.SetListPath(saved);
}
