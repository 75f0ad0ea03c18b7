// The demo (scripts/start.sh --demo through the program harness, under a window manager, real
// pointer and key input) where work meets the phone's going and a program started from the
// desktop: the contact listed first, which holds every kind of field, saved without a change and
// then with its name changed, keeps every field on the phone (read back from the phone's journal);
// the phone pulled out while the contact editor is open, and again during 导入到手机 of a 200 MB
// file, closes the windows and tells what was not done; KestoApkUtils opened from its desktop entry
// on an .apk (gio open) finds the demo phone and installs the app on it. The screens are kept in
// build/test-artifacts as phone_gone_walk_*.png.
#include <sys/wait.h>
#include <gtest/gtest.h>

#include <sstream>

#include "apkutils/apk_builder.h"
#include "foundation/json/reader.h"
#include "foundation/json/writer.h"
#include "phonesim/demo/demo_phone.h"
#include "program_walk.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;

// Places, in window coordinates: the contact editor's (540 × 620) name box.
constexpr int kEditorNameX = 440, kEditorNameY = 84;
// The .apk offer (432 × 252): 关联.
constexpr int kOfferYesX = 265, kOfferYesY = 201;
// KestoApkUtils (382 × 233): 安装.
constexpr int kApkInstallX = 225, kApkInstallY = 196;

json::Object Parse(const std::string& text) {
    json::Object o;
    std::istringstream in(text);
    json::Reader::ReadObject(o, in);
    return o;
}

// What a contact of the phone holds, field by field (the phone's JSON form of each), without its
// version: the name shown, the photo, every kind of item, the note and the groups.
std::map<std::string, std::string> Fields(const std::string& contactJson, int* id = nullptr) {
    json::Object o = Parse(contactJson);
    std::map<std::string, std::string> fields;
    json::Object& index = o["index"].AsObject();
    if (id) *id = static_cast<int>(index["id"].AsNumber().Value());
    fields["display_name"] = index["display_name"].AsString().Value();
    for (const char* key : {"photo", "phonedata", "emaildata", "imdata", "postaldata", "organizationdata", "notedata",
                            "groupdata"}) {
        json::Object one;
        if (o.Find(key) != o.End()) one[key] = o[key];
        fields[key] = json::Writer::CompactText(one);
    }
    return fields;
}

std::string Differences(const std::map<std::string, std::string>& got, const std::map<std::string, std::string>& want) {
    std::string text;
    for (const auto& [key, value] : want) {
        const auto it = got.find(key);
        if (it == got.end() || it->second != value)
            text += key + ": " + (it == got.end() ? "(none)" : it->second.substr(0, 300)) + " instead of " +
                    value.substr(0, 300) + "\n";
    }
    return text;
}

class PhoneGoneWalk : public DemoPhoneWalkTest {
protected:
    explicit PhoneGoneWalk(ProgramHarness::Settings settings = ProgramHarness::Settings::OfferDeclined)
        : DemoPhoneWalkTest("phone_gone_walk", settings) {}

    // The first contact (a "Brown Anna", the demo's contact with every kind of field) in the editor with `added` typed at the end of its name; id 0 when no
    // editor came.
    X11Window RenameFirstContact(const std::string& added) {
        const X11Window editor = OpenFirstContact();
        if (editor.id == 0) return editor;
        walk_.ClickIn(editor, kEditorNameX, kEditorNameY);
        walk_.Key("End");
        walk_.Type(added);
        walk_.SettleWindow(editor.id, 5s);
        return editor;
    }
    // The notice the program shows once the phone went, read from the log, its screen kept and
    // answered with 确定.
    void ExpectNotice(const std::string& text, const std::string& screen) {
        EXPECT_TRUE(walk_.WaitForLog("the phone went: the user is told \"" + text + "\"", 60s)) << walk_.Log();
        ASSERT_NE(Dialog("PopupDialog", 60s).id, 0u) << walk_.Log();
        EXPECT_TRUE(walk_.Answer(kNoticeOkX, kNoticeOkY, screen)) << "the notice stayed after 确定";
    }
    std::vector<std::string> Saves() const { return JournalLines(journal_, "saved "); }
    // Whether the phone's shell ran an install of the installer's copy of the package's APK (named
    // after the package; the adb tool quotes each word: pm 'install' '-r' '<copy>').
    bool InstalledOnThePhone(const std::string& package) const {
        std::istringstream lines(ReadFile(shell_));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("pm ", 0) == 0 && line.find("install") != std::string::npos &&
                line.find("/" + package + "-") != std::string::npos)
                return true;
        return false;
    }
    size_t Connections() const { return walk_.CountInLog("all sockets have been connected successfully"); }
};

TEST_F(PhoneGoneWalk, EveryFieldSurvivesTwoSavesAndAnUnplugDuringAnEditOrAnImportIsTold) {
    StartDemo();
    WaitForContacts();

    // Saved as it is: the phone holds every field it held.
    OpenOption(kContactsOption);
    X11Window editor = OpenFirstContact();
    ASSERT_NE(editor.id, 0u);
    walk_.Keep("phone_gone_walk_editor.png");
    walk_.ClickIn(editor, kEditorSaveX, kEditorSaveY);
    ASSERT_TRUE(WaitUntil([&] { return Saves().size() >= 1; }, 30s, 100ms)) << "the save reached no phone\n"
                                                                            << walk_.Log();
    EXPECT_TRUE(walk_.WaitForNoWindow("EditContactDialog")) << "the editor stayed after 保存";
    int id = 0;
    const std::map<std::string, std::string> first = Fields(Saves()[0], &id);
    const std::optional<phonesim::SimContact> demo = phonesim::DemoContacts().Get(id);
    ASSERT_TRUE(demo.has_value()) << id;
    ASSERT_FALSE(demo->ims.empty() || demo->addresses.empty() || demo->organizations.empty() || demo->note.empty() ||
                 demo->photo.empty() || demo->emails.empty() || demo->groups.empty())
        << "the first contact (" << id << ") lacks a kind of field";
    EXPECT_EQ(Differences(first, Fields(phonesim::DemoContacts().ContactJson(*demo))), "")
        << "the unchanged save changed the contact";
    walk_.HoldStill();

    // Its name changed: that alone changes.
    editor = RenameFirstContact("2");
    ASSERT_NE(editor.id, 0u);
    walk_.Keep("phone_gone_walk_renamed.png");
    walk_.ClickIn(editor, kEditorSaveX, kEditorSaveY);
    ASSERT_TRUE(WaitUntil([&] { return Saves().size() >= 2; }, 30s, 100ms)) << walk_.Log();
    EXPECT_TRUE(walk_.WaitForNoWindow("EditContactDialog"));
    int secondId = 0;
    std::map<std::string, std::string> expected = first;
    expected["display_name"] += "2";
    EXPECT_EQ(Differences(Fields(Saves()[1], &secondId), expected), "") << "the renaming changed more than the name";
    EXPECT_EQ(secondId, id);
    walk_.HoldStill();

    // Pulled out while the editor is open with a change typed: the editor closes, nothing is
    // saved, and the user is told.
    editor = RenameFirstContact("3");
    ASSERT_NE(editor.id, 0u);
    const size_t connected = Connections();
    ASSERT_TRUE(Tell(control_, "unplug"));
    EXPECT_TRUE(walk_.WaitForNoWindow("EditContactDialog", 60s)) << "the editor stayed after the unplug";
    ExpectNotice("手机连接已断开，联系人没有保存！", "phone_gone_walk_editor_unplugged.png");
    EXPECT_EQ(Saves().size(), 2u);

    // Plugged in again, 导入到手机 of a large file, pulled out during it: the file manager closes
    // and the user learns the import failed.
    // (1 GB, sparse: the import of the 200 MB a user had ends too soon on loopback to be cut off.)
    const std::filesystem::path big = work_.path() / "holiday.mp4";
    ASSERT_TRUE(MakeSparseFile(big, 1ULL << 30));
    ASSERT_TRUE(Tell(control_, "plug"));
    ASSERT_TRUE(walk_.WaitForLog("all sockets have been connected successfully", 90s, connected + 1)) << walk_.Log();
    OpenOption(kSummaryOption);
    const X11Window files = OpenFileManager();
    ASSERT_NE(files.id, 0u);
    ASSERT_TRUE(ImportToPhone(files, big));
    ASSERT_NE(Dialog("ProgressWnd").id, 0u) << walk_.Log();
    ASSERT_TRUE(walk_.WaitForLog("restore file name(holiday.mp4)", 30s)) << walk_.Log();
    walk_.Keep("phone_gone_walk_importing.png");
    ASSERT_FALSE(walk_.harness().display().Windows("ProgressWnd").empty()) << "the import ended before the unplug";
    ASSERT_TRUE(Tell(control_, "unplug"));
    EXPECT_TRUE(walk_.WaitForNoWindow("FileManagerDialog", 60s)) << "the file manager stayed after the unplug";
    ExpectNotice("文件导入失败，请重试！", "phone_gone_walk_import_unplugged.png");
    walk_.HoldStill();
    walk_.Keep("phone_gone_walk_after.png");
}

// A newcomer who lets the program take .apk files opens one from the desktop while the demo runs.
class ApkFromTheDesktopWalk : public PhoneGoneWalk {
protected:
    ApkFromTheDesktopWalk() : PhoneGoneWalk(ProgramHarness::Settings::None) {}
};

TEST_F(ApkFromTheDesktopWalk, KestoApkUtilsOpenedFromItsDesktopEntryInstallsOnTheDemoPhone) {
    StartDemo();
    // The offer: 关联 (clicked again when a connecting dialog came over it meanwhile).
    ASSERT_NE(walk_.WaitForWindow("ApkLinkDialog", 60s).id, 0u) << walk_.Log();
    const bool answered = WaitUntil(
        [&] {
            if (!walk_.WaitForNoWindow("ConnectingDialog", 60s)) return false;
            const X11Window now = walk_.WaitForWindow("ApkLinkDialog", 1s);
            if (now.id == 0) return true;
            walk_.Settle(now);
            walk_.ClickIn(now, kOfferYesX, kOfferYesY);
            return walk_.WaitForNoWindow("ApkLinkDialog", 5s);
        },
        120s, 100ms);
    ASSERT_TRUE(answered) << "关联 did not close the offer";
    WaitForContacts();
    OpenOption(kSummaryOption);
    walk_.Keep("phone_gone_walk_apk_connected.png");

    // gio open x.apk, as a double click in a file manager does: the desktop entry starts the
    // installer of the demo's program folder, which finds the demo phone and installs there.
    const std::filesystem::path apk = apkutils::BuildTestApk(work_.path(), "com.kesto.walkapp", "2.1", "散步记录");
    ASSERT_FALSE(apk.empty());
    const pid_t opener = walk_.harness().StartInNamespace({"gio", "open", apk.string()}, "gio-open");
    ASSERT_GT(opener, 0);
    const X11Window installer = Dialog("KestoApkUtilsWnd", 60s);
    ASSERT_NE(installer.id, 0u) << walk_.harness().OutputOf("gio-open") << walk_.Log();
    EXPECT_TRUE(walk_.WaitForLog("KestoApkUtilsWnd::OnPrepare devices.size() 1", 60s))
        << "the installer did not find the demo phone\n"
        << walk_.Log();
    walk_.SettleWindow(installer.id, 10s);
    walk_.Keep("phone_gone_walk_apk_installer.png");
    EXPECT_TRUE(WaitUntil(
        [&] {
            walk_.ClickIn(installer, kApkInstallX, kApkInstallY);
            return WaitUntil([&] { return InstalledOnThePhone("com.kesto.walkapp"); }, 10s, 200ms);
        },
        60s, 0ms))
        << "安装 never reached the demo phone\n"
        << ReadFile(shell_) << walk_.Log();
    walk_.SettleWindow(installer.id, 10s);
    walk_.Keep("phone_gone_walk_apk_installed.png");
    int status = 0;
    waitpid(opener, &status, 0);
}

}  // namespace
}  // namespace kesto::test
