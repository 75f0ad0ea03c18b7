/*
 * Follows a one-key installation from the command line to the download task. The arguments yield a
 * URL whose Base64 part hides a query; SplitOneKeyQuery turns the query into a map and
 * FillTaskFromOneKeyQuery turns the map into a task, which goes to the starter. The tests record
 * the started tasks instead of downloading, and read the log to tell a refused request from an
 * accepted one. The last two tests call the two inner steps directly.
 */
#include "shell/app/one_key_install.h"

#include <gtest/gtest.h>

#include "handover_test_support.h"
#include "services/update/update_manger.h"
#include "shell/app/command_line_arguments.h"
#include "support/log_capture.h"

namespace kesto::shell {
namespace {

using test::OneKeyArgument;

// The name is percent-encoded UTF-8: the bytes E5 BE AE are the one character 微 expected as the
// title.
const std::string kStorePage = "x/y?package=a.b&vcode=12&name=%E5%BE%AE";

// The defaults are what a request with nothing but a package gives: version 0, no title or image,
// and the origin "onekey".
struct Expected {
    Expected(std::string p, std::int32_t v = 0, std::wstring t = L"", std::string o = "onekey", std::string i = "")
        : package(std::move(p)), versionCode(v), title(std::move(t)), origin(std::move(o)), imageUrl(std::move(i)) {}
    std::string package;
    std::int32_t versionCode;
    std::wstring title;
    std::string origin;
    std::string imageUrl;
};

TEST(ProcessCommandLineArguments, OneKeyInstallTable) {
    // The last url wins, and from= may stand before or after it. The query is cut at each
    // ampersand, so a picture address with its own query keeps ?w=100 but loses &h=1. A picture
    // that isn't on the web is dropped while the download still starts; a bad package, version,
    // name escape or overlong value refuses the whole request. The version 2147483648 is one more
    // than a signed 32-bit number holds.
    const struct {
        const char* name;
        std::vector<std::wstring> arguments;
        std::optional<Expected> task;  // none: no download and the "not valid" line
    } cases[] = {
        {"store page", {L"prog", OneKeyArgument(kStorePage)}, Expected{"a.b", 12, L"微"}},
        {"empty vcode", {L"prog", OneKeyArgument("x/y?package=a.b&vcode=&name=n")}, Expected{"a.b", 0, L"n"}},
        {"the last url counts",
         {L"prog", OneKeyArgument(kStorePage), OneKeyArgument("x/y?package=c.d&vcode=3")},
         Expected{"c.d", 3}},
        {"from before url", {L"prog", L"from=webstore", OneKeyArgument(kStorePage)}, Expected{"a.b", 12, L"微", "webstore"}},
        {"from after url", {L"prog", OneKeyArgument(kStorePage), L"from=webstore"}, Expected{"a.b", 12, L"微", "webstore"}},
        {"pic with its own query",
         {L"prog", OneKeyArgument("x/y?package=a.b&pic=https://img.example/i.png?w=100&h=1")},
         Expected{"a.b", 0, L"", "onekey", "https://img.example/i.png?w=100"}},
        {"pic not on the web", {L"prog", OneKeyArgument("x/y?package=a.b&pic=file:///etc/passwd")}, Expected{"a.b"}},
        {"trailing and bare items", {L"prog", OneKeyArgument("x/y?&package=a.b&flag&")}, Expected{"a.b"}},
        {"no url", {L"prog", L"from=webstore"}, std::nullopt},
        {"url without a value", {L"prog", L"url"}, std::nullopt},
        {"url without a scheme", {L"prog", L"url=eC95P3BhY2thZ2U9YS5i"}, std::nullopt},
        {"package with a slash", {L"prog", OneKeyArgument("x/y?package=a/../b.c&vcode=1")}, std::nullopt},
        {"no package", {L"prog", OneKeyArgument("x/y?vcode=1")}, std::nullopt},
        {"vcode not decimal", {L"prog", OneKeyArgument("x/y?package=a.b&vcode=12a")}, std::nullopt},
        {"vcode too large", {L"prog", OneKeyArgument("x/y?package=a.b&vcode=2147483648")}, std::nullopt},
        {"value too long", {L"prog", OneKeyArgument("x/y?package=a.b&vname=" + std::string(257, 'v'))}, std::nullopt},
        {"broken name escape", {L"prog", OneKeyArgument("x/y?package=a.b&name=%E5%B")}, std::nullopt},
        {"source tag too long", {L"prog", OneKeyArgument(kStorePage), L"from=" + std::wstring(257, L's')}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingDownloads downloads;
        // Created anew for each case, so a refusal logged by an earlier case can't count for this
        // one.
        kesto::test::LogCapture log;
        ProcessCommandLineArguments(c.arguments, downloads.Starter());
        // The refusal line must appear exactly when no task is expected, so an accepted request
        // that also logs it fails.
        EXPECT_EQ(log.Contains("the one-key installation URI is not valid!"), !c.task);
        if (!c.task) {
            EXPECT_TRUE(downloads.tasks.empty());
            continue;
        }
        // Fatal, because the next line reads the first element.
        ASSERT_EQ(downloads.tasks.size(), 1u);
        const DownloadTaskInfo& task = downloads.tasks[0];
        ASSERT_NE(task.GetAppInfo(), nullptr);
        EXPECT_EQ(task.GetAppInfo()->packageName, c.task->package);
        EXPECT_EQ(task.GetAppInfo()->versionCode, c.task->versionCode);
        EXPECT_EQ(task.title, c.task->title);
        EXPECT_EQ(task.origin, c.task->origin);
        EXPECT_EQ(task.imageUrl, c.task->imageUrl);
        EXPECT_EQ(task.status, 2);
    }
}

TEST(ProcessCommandLineArguments, LogsEveryArgumentAndTheTestSwitchIgnoresCase) {
    // The switch outlives a single test, so it is cleared first to show that -TEST sets it, and
    // cleared again afterwards for the tests that follow.
    services::SetUpdateTestSwitch(false);
    test::RecordingDownloads downloads;
    kesto::test::LogCapture log;
    ProcessCommandLineArguments({L"/opt/kesto/KestoPCAssistant", L"-TEST"}, downloads.Starter());
    EXPECT_TRUE(services::UpdateTestSwitch());
    services::SetUpdateTestSwitch(false);
    EXPECT_TRUE(log.Contains("param 0 is /opt/kesto/KestoPCAssistant"));
    EXPECT_TRUE(log.Contains("param 1 is -TEST"));
    EXPECT_TRUE(downloads.tasks.empty());
}

// The first two calls share one recorder, so a single task after the second call also shows that
// the program name alone started none.
TEST(ProcessOwnCommandLine, CountsTheArgumentsAndLetsNothingEscape) {
    test::RecordingDownloads downloads;
    kesto::test::LogCapture log;
    ProcessOwnCommandLine({L"prog"}, downloads.Starter());
    EXPECT_TRUE(log.Contains("command params number is 1"));
    EXPECT_FALSE(log.Contains("param 0 is"));  // the program alone is not looked at

    ProcessOwnCommandLine({L"prog", OneKeyArgument(kStorePage)}, downloads.Starter());
    EXPECT_TRUE(log.Contains("command params number is 2"));
    EXPECT_EQ(downloads.tasks.size(), 1u);

    // The starter throws in place of a failing download manager. The call must still return
    // normally and leave a log line, or the exception would end the test.
    ProcessOwnCommandLine({L"prog", OneKeyArgument(kStorePage)},
                          [](DownloadTaskInfo&) { throw std::runtime_error("manager gone"); });
    EXPECT_TRUE(log.Contains("failed to process command line!"));
}

// The map holds text as SplitOneKeyQuery delivers it, with the name already in the ANSI code page
// and not in UTF-8. The upper-case HTTP shows that the picture's scheme is matched without regard
// to case and the address kept as written.
TEST(FillTaskFromOneKeyQuery, EveryKeyHasItsPlace) {
    DownloadTaskInfo task;
    ASSERT_TRUE(FillTaskFromOneKeyQuery({{"package", "cn.kesto.app"},
                                         {"vcode", "7"},
                                         {"vname", "1.2"},
                                         {"uid", "u1"},
                                         {"fw", "f1"},
                                         {"channelid", "c9"},
                                         {"name", "\xce\xa2"},  // 微 in the ANSI code page
                                         {"pic", "HTTP://img.example/p.png"},
                                         {"did", "d1"},
                                         {"cid", "c1"}},
                                        task));
    const AppInfo& app = *task.GetAppInfo();
    EXPECT_EQ(app.packageName, "cn.kesto.app");
    EXPECT_EQ(app.versionCode, 7);
    EXPECT_EQ(app.versionName, "1.2");
    EXPECT_EQ(app.uid, "u1");
    EXPECT_EQ(app.fw, "f1");
    EXPECT_EQ(app.channelId, "c9");
    EXPECT_EQ(task.title, L"微");
    EXPECT_EQ(task.imageUrl, "HTTP://img.example/p.png");
    EXPECT_EQ(task.device, "d1");
    EXPECT_EQ(task.contentId, "c1");

    DownloadTaskInfo untouched;
    untouched.title = L"kept";
    // A negative version is refused, and the task must come out unchanged: the title stays and no
    // app record is attached, although the package itself was valid.
    EXPECT_FALSE(FillTaskFromOneKeyQuery({{"package", "a.b"}, {"vcode", "-1"}}, untouched));
    EXPECT_EQ(untouched.title, L"kept");
    EXPECT_EQ(untouched.app, nullptr);
}

TEST(SplitOneKeyQuery, SplitsItemsAtTheirFirstEquals) {
    // The empty item between the two ampersands becomes an empty key with an empty value, and c
    // without an equals sign gets an empty value. The second a replaces the first, b keeps the
    // later equals signs in its value, and the blank from %20 at the end of the name is not
    // trimmed.
    const std::map<std::string, std::string> expected = {
        {"", ""}, {"a", "2"}, {"b", "x=y=z"}, {"c", ""}, {"name", "\xce\xa2 "}};
    EXPECT_EQ(SplitOneKeyQuery("a=1&&b=x=y=z&c&a=2&name=%E5%BE%AE%20"), expected);
}

}  // namespace
}  // namespace kesto::shell
