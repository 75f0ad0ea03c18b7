// The app-store bridge's texts: requests read into task records, replies and pushes written in
// their member order; awkward texts round-trip; text that is not JSON is no request.
#include "webview/app_store_json.h"

#include <gtest/gtest.h>

#include <sstream>

#include "foundation/json/reader.h"
#include "foundation/text/text_convert.h"

namespace kesto::webview {
namespace {

// Sets versionCode, the number the replies report, and leaves offerVersionCode, where the parsers
// put a request's version, at its default. Members not passed in, such as title, size and cookies,
// also keep their defaults.
DownloadTaskInfo Task(const std::string& package, const std::string& contentId, int status, int type,
                      float progress, int versionCode) {
    DownloadTaskInfo task;
    auto app = std::make_shared<AppInfo>();
    app->packageName = package;
    app->versionCode = versionCode;
    task.app = app;
    task.contentId = contentId;
    task.status = status;
    task.progressType = type;
    task.progress = progress;
    return task;
}

// A name with a quotation mark, a backslash, a control character and Chinese text, in UTF-8.
const std::string kAwkward = std::string("a\"b\\c") + '\x01' + "应用";
const std::string kAwkwardJson = "a\\\"b\\\\c\\u0001应用";

TEST(AppStoreJson, CheckRequestFillsTheTaskAndMissingMembersReadEmpty) {
    // Members of the wrong type read like missing ones: package 7 gives an empty string and
    // versioncode "x" gives 0. Numbers are cut to fit an int: 120.9 loses its fraction and becomes
    // 120, while 1e20 stops at the largest int, 2147483647. An object without appinfo still yields
    // a task with an app record.
    const struct {
        const char* text;
        const char* package;
        int versionCode;
        const char* contentId;
    } cases[] = {
        {R"({"appinfo":{"package":"com.a.b","name":"n","versioncode":120.9,"contentid":"c1"}})", "com.a.b",
         120, "c1"},
        {R"({"appinfo":{"package":7,"versioncode":"x"}})", "", 0, ""},
        {R"({"other":1})", "", 0, ""},
        {R"({"appinfo":{"versioncode":1e20}})", "", 2147483647, ""},
    };
    for (const auto& c : cases) {
        auto task = ParseCheckedAppInfo(c.text);
        ASSERT_TRUE(task) << c.text;
        ASSERT_TRUE(task->GetAppInfo());
        EXPECT_EQ(task->GetAppInfo()->packageName, c.package) << c.text;
        EXPECT_EQ(task->GetAppInfo()->offerVersionCode, c.versionCode) << c.text;
        // The page's number is the version on offer, so it must not land in versionCode, which
        // BuildCheckReply sends back as the app's version.
        EXPECT_EQ(task->GetAppInfo()->versionCode, 0);
        EXPECT_EQ(task->contentId, c.contentId) << c.text;
    }
}

TEST(AppStoreJson, TextThatIsNotJsonIsNoRequest) {
    // "12" is well-formed JSON, but both parsers need an object at the top level, so it is refused
    // along with the broken texts.
    for (const char* text : {"", "12", "{", "[1,", "not json", "{\"a\":}"}) {
        EXPECT_FALSE(ParseCheckedAppInfo(text)) << text;
        DownloadTaskInfo task;
        EXPECT_FALSE(ParseInstallAppInfo(text, task)) << text;
    }
    // A batch must be an array: "{}" would pass ParseCheckedAppInfo but is refused here.
    for (const char* text : {"", "{}", "[", "x"}) EXPECT_FALSE(ParseCheckedAppList(text)) << text;
}

TEST(AppStoreJson, BatchRequestKeepsOrderAndStartsNotInstalled) {
    // The 5 is not an object, yet it still takes a place as a task with an empty package, so the
    // results line up by position with the page's list.
    auto tasks =
        ParseCheckedAppList(R"([{"package":"p1","versioncode":3,"contentid":"c1"},5,{"package":"p3"}])");
    ASSERT_TRUE(tasks);
    ASSERT_EQ(tasks->size(), 3u);
    std::vector<std::string> packages;
    for (const auto& task : *tasks) {
        packages.push_back(task->GetAppInfo()->packageName);
        // The batch parser sets this starting status itself; a task from ParseCheckedAppInfo
        // starts at 0, as the reply in AwkwardTextsRoundTrip shows.
        EXPECT_EQ(task->status, 2);
    }
    EXPECT_EQ(packages, (std::vector<std::string>{"p1", "", "p3"}));
    EXPECT_EQ(tasks->front()->GetAppInfo()->offerVersionCode, 3);
    // An empty array is a valid request and gives an empty list, unlike refused text, which gives
    // no list at all.
    EXPECT_TRUE(ParseCheckedAppList("[]")->empty());
}

TEST(AppStoreJson, InstallRequestReadsEveryMemberAndTheCookiesBesideAppinfo) {
    DownloadTaskInfo task;
    ASSERT_TRUE(ParseInstallAppInfo(
        R"({"appinfo":{"package":"com.x","name":"名字","versioncode":9,"versioname":"1.9","size":5000000000,)"
        R"("app_url":"https://h/a.apk","img_url":"http://h/i.png","checksum":"abc","contentid":"c9","catename":"game",)"
        R"("cookie":["inner"]},"cookie":["k=v",3,"m=n"]})",
        task));
    const AppInfo* app = task.GetAppInfo();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->packageName, "com.x");
    EXPECT_EQ(task.title, L"名字");
    EXPECT_EQ(app->offerVersionCode, 9);
    EXPECT_EQ(app->offerVersionName, "1.9");
    EXPECT_EQ(app->versionCode, 0);
    // 5000000000 does not fit in 32 bits, so the size must be read and stored in a wider type than
    // the version code.
    EXPECT_EQ(task.size, 5000000000);
    EXPECT_EQ(task.downloadUrl, "https://h/a.apk");
    EXPECT_EQ(task.imageUrl, "http://h/i.png");
    EXPECT_EQ(task.offerChecksum, "abc");
    EXPECT_EQ(task.contentId, "c9");
    EXPECT_EQ(task.category, "game");
    // Only the array beside appinfo counts: "inner" is ignored, and the number 3 is skipped
    // without refusing the request.
    EXPECT_EQ(task.cookies, (std::vector<std::string>{"k=v", "m=n"}));

    DownloadTaskInfo bare;
    // Stricter than ParseCheckedAppInfo, which accepts an object without appinfo; an install
    // request needs that member, though cookies remain optional.
    EXPECT_FALSE(ParseInstallAppInfo("{}", bare));
    EXPECT_TRUE(ParseInstallAppInfo(R"({"appinfo":{"package":"p"}})", bare));
    EXPECT_TRUE(bare.cookies.empty());
}

// A cookie goes into a request header as it is: one with a line break would add header lines of
// the page's choosing, so the install request carrying it is refused whole. (The reader drops an
// escaped NUL; a raw NUL byte is refused like a line break.)
TEST(AppStoreJson, InstallRequestWithACookieHoldingALineBreakOrNulIsRefused) {
    // In these raw strings \r and \n are still JSON escapes, so the text holds no real line break
    // until the reader decodes it. The check therefore has to look at the decoded cookie. CR LF,
    // LF alone and CR alone are each covered.
    for (const char* cookie : {R"(sid=1\r\nX-Injected: yes\r\nHost: other.example)", R"(sid=1\nX-Injected: yes)",
                               R"(sid=1\rX-Injected: yes)"}) {
        DownloadTaskInfo task;
        const std::string text =
            std::string(R"({"appinfo":{"package":"com.x","app_url":"https://h/a.apk"},"cookie":["k=v",")") + cookie +
            "\"]}";
        EXPECT_FALSE(ParseInstallAppInfo(text, task)) << text;
        // The good cookie "k=v" comes first in the array, yet it must not be left in the task when
        // a later one is refused.
        EXPECT_TRUE(task.cookies.empty()) << text;
    }
}

// One task per listed app, up to what a store page shows: a longer list is refused whole.
TEST(AppStoreJson, BatchRequestOfMoreThanTheLimitIsRefused) {
    auto list = [](std::size_t count) {
        std::string text = "[";
        for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + std::string(R"({"package":"p"})");
        return text + "]";
    };
    auto atLimit = ParseCheckedAppList(list(kMaxCheckedApps));
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->size(), kMaxCheckedApps);
    EXPECT_FALSE(ParseCheckedAppList(list(kMaxCheckedApps + 1)));
    // Elements that are not objects count towards the limit too, so a long run of zeros cannot
    // slip past it. The last comma is overwritten to close the array.
    std::string million = "[";
    for (int i = 0; i < 1'000'000; ++i) million += "0,";
    million.back() = ']';
    EXPECT_FALSE(ParseCheckedAppList(million));
}

TEST(AppStoreJson, RepliesAndPushesAreCompactInTheirOrder) {
    const DownloadTaskInfo installed = Task("com.a", "c1", 1, 0, 0, 120);
    EXPECT_EQ(
        BuildCheckReply(installed),
        R"({"response":{"install_status":1,"progress":0,"package":"com.a","contentid":"c1","versioncode":120}})");
    const DownloadTaskInfo downloading = Task("com.b", "c2", 5, 1, 1.0f / 3, 0);
    EXPECT_EQ(
        BuildTaskStatusJson(downloading),
        R"({"response":{"install_status":5,"type":1,"progress":0.333333,"package":"com.b","contentid":"c2","versioncode":0}})");
    EXPECT_EQ(
        BuildTaskStatusJson(Task("p", "", 10, 1, 0.5f, 0)),
        R"({"response":{"install_status":10,"type":1,"progress":0.5,"package":"p","contentid":"","versioncode":0}})");
}

TEST(AppStoreJson, AwkwardTextsRoundTrip) {
    auto task = ParseCheckedAppInfo("{\"appinfo\":{\"package\":\"" + kAwkwardJson + "\",\"contentid\":\"" +
                                    kAwkwardJson + "\"}}");
    ASSERT_TRUE(task);
    // The record holds the name as Utf8ToAnsi returns it, so the reply builder has to turn it back
    // into UTF-8 and escape it again to match the request.
    EXPECT_EQ(task->GetAppInfo()->packageName, Utf8ToAnsi(kAwkward));
    const std::string reply = BuildCheckReply(*task);
    EXPECT_EQ(reply, "{\"response\":{\"install_status\":0,\"progress\":0,\"package\":\"" + kAwkwardJson +
                         "\",\"contentid\":\"" + kAwkwardJson + "\",\"versioncode\":0}}");
}

TEST(AppStoreJson, BatchReplyUsesTheIndentedLayoutAndSkipsTasksWithoutApp) {
    DownloadTaskInfo a = Task("p1", "c1", 1, 0, 0, 7);
    DownloadTaskInfo none;
    DownloadTaskInfo b = Task("p2", "", 5, 1, 0.4f, 0);
    const std::string reply = BuildAppsStatusJson({&a, &none, &b});
    json::Array read;
    std::istringstream in(reply);
    // Reading the reply back shows that it is valid JSON and that the task without an app left no
    // empty entry between p1 and p2.
    json::Reader::Read(read, in);
    ASSERT_EQ(read.Size(), 2u);
    EXPECT_NE(
        reply.find("\n\t{\n\t\t\"package\" : \"p1\",\n\t\t\"versioncode\" : 7,\n\t\t\"install_status\" : 1,"),
        std::string::npos)
        << reply;
    // 0.4f is not exactly 0.4, and the text may round it further, hence the tolerance.
    EXPECT_NEAR(read.Begin()[1].AsObject()["progress"].AsNumber().Value(), 0.4, 1e-6);
    EXPECT_EQ(BuildAppsStatusJson({}), "[]");
}

// Being signed in and having user details are separate inputs: details are withheld when signed
// out even if a user is passed, and signed in without a user still gives is_login 1 with nulls.
TEST(AppStoreJson, LoginStateNamesTheUserOnlyWhileSignedIn) {
    kesto::cloud::UserInfo user;
    user.MobileNumber = "13800001234";
    user.UserID = "u\"1";
    // An empty field is written as null, not as "", which the last case checks.
    user.PassID = "";
    const struct {
        bool loggedIn;
        std::optional<kesto::cloud::UserInfo> user;
        const char* text;
    } cases[] = {
        {false, std::nullopt, R"({"is_login":0,"bind_phone_num":null,"user_id":null,"pass_id":null})"},
        {false, user, R"({"is_login":0,"bind_phone_num":null,"user_id":null,"pass_id":null})"},
        {true, std::nullopt, R"({"is_login":1,"bind_phone_num":null,"user_id":null,"pass_id":null})"},
        {true, user, R"({"is_login":1,"bind_phone_num":"13800001234","user_id":"u\"1","pass_id":null})"},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildLoginStateJson(c.loggedIn, c.user), c.text);
}

}  // namespace
}  // namespace kesto::webview
