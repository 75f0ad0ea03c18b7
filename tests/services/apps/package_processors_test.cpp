/*
 * Feeds phone replies written by hand to the package processors and checks what comes out the
 * other end. JSON built by AppJson goes through Decode, which fills a response's records, or
 * through Process, which hands its result to the updater it was given. RecordingUpdater is that
 * receiver and keeps what it gets for the checks. The icon tests also look at the disk, because
 * Process writes the image files under a temporary home before it reports them.
 */
#include "services/apps/package_processors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/folders/app_folders.h"
#include "foundation/text/text_convert.h"
#include "platform/os/encoding.h"
#include "services/apps/package_name.h"
#include "services/apps/phone_app_list.h"
#include "support/temp_dirs.h"

using namespace kesto::services;
namespace fs = std::filesystem;

namespace {

// Builds one app object as text. The package and label go in unescaped, so neither may hold a
// quote or backslash. The opening brace is at index 0, which lets tests add a further member with
// insert(1, ...).
std::string AppJson(const std::string& package, const std::string& label, int system, bool withVn = true) {
    std::string json = "{\"pn\":\"" + package + "\",\"sy\":" + std::to_string(system) + ",";
    if (withVn) json += "\"vn\":\"1.0\",";
    json += "\"vc\":3,\"la\":\"" + label + "\",\"so\":\"/data/app/x.apk\",\"si\":1234,\"lm\":1400000000000}";
    return json;
}

// Implements both updater interfaces, so one object can be passed to any of the processors here.
// The list reply is moved into a real PhoneAppList, which means the order a test sees is the
// result of decoding and AddAll together. The processors are given its address, so it is declared
// before them and outlives them.
struct RecordingUpdater : IAppUpdater, IAppUpdaterItem {
    void OnAppListReceived(PkgAllResponse& response) override { list.AddAll(std::move(response.records)); }
    void OnPackageAdded(std::unique_ptr<DownloadTaskInfo> record) override { added.push_back(std::move(record)); }
    void OnPackageRemoved(const std::string& package) override { removed.push_back(package); }
    void OnInstallReply(const std::string&) override {}
    void OnUninstallReply() override {}
    void OnAppIconSaved(const std::string& package, const std::string& path) override {
        icons.emplace_back(package, path);
    }
    void RequestNextIconBatch() override { ++batches; }

    PhoneAppList list;
    std::vector<std::unique_ptr<DownloadTaskInfo>> added;
    std::vector<std::string> removed;
    std::vector<std::pair<std::string, std::string>> icons;
    int batches = 0;
};

}  // namespace

// A name needs at least two parts joined by single dots, each part starting with an ASCII letter
// and going on with letters, digits or underscores. Thus "a.b" passes, while "single", "a..b" and
// "a.1b" fail.
TEST(PackageName, FollowsAndroidGrammar) {
    const std::pair<const char*, bool> cases[] = {
        {"com.zorvik.kesto", true}, {"a.b", true},      {"A_1.b2_", true},  {"single", false},
        {"../x.y", false},          {"a..b", false},    {"a.b/c", false},   {".a.b", false},
        {"a.b.", false},            {"1a.b", false},    {"a.1b", false},    {"", false},
        {"a.b c", false},           {"a.b\n", false},   {"a.\xE4\xB8\xAD", false},
    };
    for (const auto& [name, valid] : cases) EXPECT_EQ(IsValidPackageName(name), valid) << name;
    // These 302 characters follow the grammar, so only a limit on length can refuse them.
    EXPECT_FALSE(IsValidPackageName("a." + std::string(300, 'b')));
}

TEST(PkgAllResponse, ListEndsWithUserThenSystemAppsEachInAscendingPinyin) {
    // Labels in ascending pinyin order; every third is a system app.
    const char* labels[] = {"阿", "八", "擦", "大", "俄", "发", "嘎", "哈", "鸡", "卡", "拉", "妈", "拿",
                            "欧", "怕", "七", "然", "撒", "他", "挖", "西", "压", "杂", "zoo", "zz"};
    std::vector<int> order;
    // 7 and 25 share no factor, so each index from 0 to 24 comes exactly once: 0, 7, 14, 21, 3 and
    // so on.
    for (int i = 0; i < 25; ++i) order.push_back((i * 7) % 25);  // a fixed shuffle
    std::string json = "[";
    for (int i : order) {
        // Before the first object the text is just "[", so its size of 1 means no comma is due
        // yet.
        if (json.size() > 1) json += ",";
        json += AppJson("com.app.n" + std::to_string(i), labels[i], i % 3 == 0 ? 1 : 0);
    }
    json += "]";
    RecordingUpdater updater;
    PkgAllProcessor processor(&updater);
    processor.Process(0x100, 1, 1, 1, "", json);

    std::vector<std::string> expected;
    // User apps come first (n1, n2, n4, n5 ...), then the system apps (n0, n3, n6 ... n24). Index
    // order is pinyin order, because the labels are listed that way.
    for (int system : {0, 1}) {
        for (int i = 0; i < 25; ++i) {
            if ((i % 3 == 0 ? 1 : 0) == system) expected.push_back("com.app.n" + std::to_string(i));
        }
    }
    EXPECT_EQ(updater.list.GetAllPackages(), expected);
    const DownloadTaskInfo first = updater.list.GetTaskInfo("com.app.n1");
    EXPECT_EQ(first.title, L"八");
    EXPECT_EQ(first.size, 1234);
    EXPECT_EQ(first.modifiedTime, 1400000000000.0);
    EXPECT_EQ(first.installedOnPhone, 1);
    EXPECT_EQ(first.GetAppInfo()->versionName, "1.0");
}

TEST(PkgAllResponse, NumbersOutOfRangeDropOnlyTheirRecord) {
    auto app = [](const std::string& package, const std::string& vc, const std::string& si) {
        return "{\"pn\":\"" + package + "\",\"sy\":0,\"vc\":" + vc + ",\"la\":\"x\",\"so\":\"\",\"si\":" + si +
               ",\"lm\":1}";
    };
    PkgAllResponse response;
    // The version code must fit 32 signed bits: 2147483647 is the largest kept and 2147483648 is
    // dropped. The size must fit 64 signed bits, so 2^63 is dropped while 1e18 is kept, exponent
    // and all. The valid record stands last to show that decoding goes on after each dropped one.
    response.Decode("[" + app("com.a.vc", "2147483648", "1") + "," + app("com.a.si", "1", "9223372036854775808") +
                    "," + app("com.a.neg", "-1e300", "1") + "," + app("com.a.ok", "2147483647", "1e18") + "]");
    ASSERT_EQ(response.records.size(), 1u);
    EXPECT_EQ(response.records[0]->GetAppInfo()->packageName, "com.a.ok");
    EXPECT_EQ(response.records[0]->GetAppInfo()->versionCode, 2147483647);
    EXPECT_EQ(response.records[0]->size, 1000000000000000000);

    PkgAddedResponse added;
    // The checksum is added so that the version code, one below the 32-bit minimum, is the only
    // reason left for a null record.
    added.Decode(app("com.a.vc", "-2147483649", "1").insert(1, "\"md5\":\"m\","));
    EXPECT_EQ(added.record, nullptr);
}

// Without "vn" a record is kept and gets a placeholder version name. Without "pn" the decoding
// ends: the second object stops it, so the valid third is not read and one record remains. This
// differs from a number out of range, which costs only its own record.
TEST(PkgAllResponse, MissingVersionNameIsUnknownAndMissingPackageEndsDecoding) {
    PkgAllResponse response;
    response.Decode("[" + AppJson("com.a.one", "a", 0, false) + "," +
                    "{\"sy\":0,\"vn\":\"1\",\"vc\":1,\"la\":\"b\",\"so\":\"\",\"si\":1,\"lm\":1}," +
                    AppJson("com.a.three", "c", 0) + "]");
    ASSERT_EQ(response.records.size(), 1u);
    EXPECT_EQ(response.records[0]->GetAppInfo()->versionName, kesto::UnicodeToAnsi(L"未知"));

    // In turn: no text, an unclosed array, an object where an array is needed, an element that is
    // not an object, and a package name that breaks the grammar.
    const std::string broken[] = {"", "[", "{}", "[1]", "[" + AppJson("../evil.x", "a", 0) + "]"};
    for (const auto& text : broken) {
        PkgAllResponse r;
        r.Decode(text);
        EXPECT_TRUE(r.records.empty()) << text;
    }
}

// Stricter than the list reply: a missing "vn" gives no record here, where the list fills in a
// placeholder.
TEST(PkgAddedResponse, NeedsEveryMemberAndTheChecksum) {
    PkgAddedResponse without;
    without.Decode(AppJson("com.a.one", "a", 0));
    EXPECT_EQ(without.record, nullptr);

    std::string full = AppJson("com.a.one", "a", 0);
    full.insert(1, "\"md5\":\"abc\",");
    PkgAddedResponse with;
    with.Decode(full);
    ASSERT_NE(with.record, nullptr);
    EXPECT_EQ(with.record->checksum, "abc");

    std::string noVn = AppJson("com.a.one", "a", 0, false);
    noVn.insert(1, "\"md5\":\"abc\",");
    PkgAddedResponse missingVn;
    missingVn.Decode(noVn);
    EXPECT_EQ(missingVn.record, nullptr);
}

// The processor gets its serial from the lambda, and Folder() builds the expected path from the
// same "SER1"; change both together. The updater is declared before the processor, so it is
// destroyed after it.
class IconTest : public ::testing::Test {
protected:
    kesto::test::TempHome home;
    RecordingUpdater updater;
    PkgIconProcessor processor{&updater, [] { return std::wstring(L"SER1"); }};
    fs::path Folder() const { return kesto::platform::FsPath(kesto::GetDeviceIconsFolder(std::wstring_view(L"SER1"))); }
    static std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// The metadata gives name:length pairs split by "|", and each slice starts where the one before
// ended: com.a.a gets bytes 0 to 9, com.b.b bytes 10 to 29. The letters run A to Z and then A to
// D, so a slice taken at a wrong offset would not match.
TEST_F(IconTest, WritesEachIconFromItsSliceAndAsksForTheNextBatch) {
    std::string content(30, '\0');
    for (int i = 0; i < 30; ++i) content[i] = static_cast<char>('A' + i % 26);
    processor.Process(0x50, 0x90, 0x1000, 1, "com.a.a:10|com.b.b:20", content);
    ASSERT_EQ(updater.icons.size(), 2u);
    EXPECT_EQ(updater.icons[0].first, "com.a.a");
    EXPECT_EQ(Read(Folder() / "com.a.a.png"), content.substr(0, 10));
    EXPECT_EQ(Read(Folder() / "com.b.b.png"), content.substr(10, 20));
    EXPECT_EQ(updater.batches, 1);
    // No file with another extension, such as a half-written one, may stay behind.
    for (const auto& entry : fs::directory_iterator(Folder())) EXPECT_EQ(entry.path().extension(), ".png");
}

TEST_F(IconTest, ExistingIconIsKeptButReported) {
    fs::create_directories(Folder());
    // The unnamed stream closes at the end of the statement, so "old" is on disk before Process
    // looks.
    std::ofstream(Folder() / "com.a.a.png") << "old";
    processor.Process(0x50, 0x90, 0x1000, 1, "com.a.a:3", "new");
    EXPECT_EQ(Read(Folder() / "com.a.a.png"), "old");
    EXPECT_EQ(updater.icons.size(), 1u);
}

TEST_F(IconTest, BadEntriesStopTheWalkButTheNextBatchIsStillRequested) {
    struct Case {
        const char* meta;
        size_t contentSize;
        size_t reported;
    };
    // Entries before the bad one still count. In the first case com.a.a takes two bytes and is
    // reported, then "nocolon" ends the walk, so com.b.b is not reported although two bytes remain
    // for it.
    const Case cases[] = {
        {"com.a.a:2|nocolon|com.b.b:2", 4, 1},
        {"../../evil.x:2", 2, 0},
        {"com.a.a:5", 4, 0},             // runs past the content
        {"com.a.a:2|com.b.b:3", 4, 1},   // the second runs past the content
        {"com.a.a:-1", 4, 0},
        {"com.a.a:2x", 4, 0},
        {"com.a.a:", 4, 0},
        {"com.a.a:99999999999999999999", 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meta);
        fs::remove_all(Folder());
        updater.icons.clear();
        updater.batches = 0;
        processor.Process(0x50, 0x90, 0x1000, 1, c.meta, std::string(c.contentSize, 'x'));
        EXPECT_EQ(updater.icons.size(), c.reported);
        EXPECT_EQ(updater.batches, 1);
        // From the icon folder, "../../evil.x" would land two levels up, which is the place
        // checked here.
        EXPECT_FALSE(fs::exists(Folder().parent_path().parent_path() / "evil.x.png"));
    }
}

// The removed package's name arrives in the content, not the metadata. After Detach, Process no
// longer reaches the updater, so the count stays at 1.
TEST(PkgProcessors, RemovedReplyAndDetachedHandler) {
    RecordingUpdater updater;
    PkgRemovedProcessor removed(&updater);
    EXPECT_EQ(removed.GetContentCharset(), "ansi");
    removed.Process(0x100, 0x90, 1, 1, "", "com.a.one");
    EXPECT_EQ(updater.removed, std::vector<std::string>{"com.a.one"});
    removed.Detach();
    removed.Process(0x100, 0x90, 1, 1, "", "com.a.two");
    EXPECT_EQ(updater.removed.size(), 1u);
    PkgAllProcessor all(&updater);
    EXPECT_EQ(all.GetContentCharset(), "utf8");
    EXPECT_EQ(all.GetSubCmd(), 1);
}
