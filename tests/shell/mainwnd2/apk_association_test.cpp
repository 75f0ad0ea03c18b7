// The ".apk" association at start-up, "apk_link.ini" and the offer dialog, over a temporary XDG
// home and program folder.

#include "foundation/process/file_association.h"
#include "foundation/text/text_convert.h"
#include "platform/ui/UIlib.h"
#include "shell/app/apk_association.h"
#include "shell/controls/shell_controls.h"
#include "shell/controls/popup_dialog.h"
#include "shell/dialogs/apk_link_dialog.h"
#include "support/temp_dirs.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>
#include <sstream>

using namespace DuiLib;
using namespace kesto;
using namespace kesto::test;
using shell::ApkLinkConfig;

namespace {

// Fixture that gives a test its own XDG home and program folder, so the association and
// "apk_link.ini" it writes stay apart from the user's real ones. A test puts the starting state in
// place with MakeInstaller, Associate and WriteApkLinkConfig, calls the shell function under test,
// then reads the result back with IsApkAssociated and ConfigText.
class ApkAssociationTest : public testing::Test {
protected:
    void SetUp() override {
        // The first member is the program folder that holds "apk_link.ini", the second the
        // installer's path. The path is only named here; no file exists at it until MakeInstaller
        // runs.
        paths_ = {folder_.path(), folder_.path() / "KestoApkUtils"};
    }
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // when this returns.
    void MakeInstaller() { std::ofstream(paths_.installer) << "#!/bin/sh\n"; }
    void Associate() { SetApkFileAssociation(paths_.installer); }
    // Returns the raw bytes, so a test can compare order and line ends. A missing file gives an
    // empty string, the same as an empty one.
    std::string ConfigText() {
        std::ifstream in(folder_ / "apk_link.ini");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempHome home_;
    TempDir folder_;
    shell::ApkAssociationPaths paths_;
};

struct MatrixCase {
    bool doNotRemind, needLinkApk, associated, installerPresent;
    bool offered, associatedAfter;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of MatrixCase.
// The first flag is printed inverted: {true, true, false, true, ...} reads "remind 0 link 1
// associated 0 installer 1".
void PrintTo(const MatrixCase& c, std::ostream* os) {
    *os << "remind " << !c.doNotRemind << " link " << c.needLinkApk << " associated " << c.associated
        << " installer " << c.installerPresent;
}

class AssociationMatrix : public ApkAssociationTest, public testing::WithParamInterface<MatrixCase> {};

// The rows cover all 16 combinations of the four inputs. An existing association is left alone,
// and a missing installer means that nothing happens. With the installer present and no
// association, do_not_remind=false leads to the offer whatever need_link_apk says, while
// do_not_remind=true associates silently if need_link_apk is true and does nothing if it is false.
TEST_P(AssociationMatrix, WritesOrOffersAsTheFileSays) {
    const MatrixCase& c = GetParam();
    if (c.installerPresent) MakeInstaller();
    // Made even when the installer is absent: the rows with an association but no installer expect
    // it to be still there afterwards.
    if (c.associated) Associate();
    shell::WriteApkLinkConfig(paths_.programFolder, {c.doNotRemind, c.needLinkApk});
    const std::string before = ConfigText();
    bool offered = false;
    // The flag is read on the next line, so the callback has to run before CheckApkAssociation
    // returns.
    shell::CheckApkAssociation(paths_, [&] { offered = true; });
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(shell::IsApkAssociated(paths_.installer), c.associatedAfter);
    EXPECT_EQ(ConfigText(), before);  // the check itself never writes the file
}

// do_not_remind, need_link_apk, associated, installer present -> offered, associated afterwards.
INSTANTIATE_TEST_SUITE_P(
    Startup, AssociationMatrix,
    testing::Values(MatrixCase{false, false, false, true, true, false}, MatrixCase{false, true, false, true, true, false},
                    MatrixCase{false, false, true, true, false, true}, MatrixCase{false, true, true, true, false, true},
                    MatrixCase{true, false, false, true, false, false}, MatrixCase{true, true, false, true, false, true},
                    MatrixCase{true, false, true, true, false, true}, MatrixCase{true, true, true, true, false, true},
                    MatrixCase{false, false, false, false, false, false}, MatrixCase{false, true, false, false, false, false},
                    MatrixCase{false, false, true, false, false, true}, MatrixCase{false, true, true, false, false, true},
                    MatrixCase{true, false, false, false, false, false}, MatrixCase{true, true, false, false, false, false},
                    MatrixCase{true, false, true, false, false, true}, MatrixCase{true, true, true, false, false, true}));

// Compares the exact text, so a changed key order, a section header or a missing last newline
// fails here, although the reader would accept another order.
TEST_F(ApkAssociationTest, ConfigIsTwoTopLevelLinesInOrder) {
    shell::WriteApkLinkConfig(paths_.programFolder, {true, false});
    EXPECT_EQ(ConfigText(), "do_not_remind=true\nneed_link_apk=false\n");
    EXPECT_EQ(shell::ReadApkLinkConfig(paths_.programFolder), (ApkLinkConfig{true, false}));
}

struct ReadCase {
    const char* text;
    ApkLinkConfig config;
};

// Writes a line break as the two characters \n to keep a case on one line of the test report, and
// gives the empty text a visible name.
void PrintTo(const ReadCase& c, std::ostream* os) {
    const std::string text = c.text;
    if (text.empty()) *os << "(empty)";
    for (char ch : text) *os << (ch == '\n' ? std::string("\\n") : std::string(1, ch));
}

class ConfigReading : public ApkAssociationTest, public testing::WithParamInterface<ReadCase> {};

// Only the value "true" counts: "maybe" and "yes" read as false. A bad value spoils its own key
// alone, so "do_not_remind=true" beside "need_link_apk=maybe" gives {true, false}. Blanks around
// the equals sign and the order of the keys make no difference.
TEST_P(ConfigReading, MissingOrBrokenReadsAsFalse) {
    std::ofstream(folder_ / "apk_link.ini") << GetParam().text;
    EXPECT_EQ(shell::ReadApkLinkConfig(paths_.programFolder), GetParam().config) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Startup, ConfigReading,
                         testing::Values(ReadCase{"", {false, false}}, ReadCase{"need_link_apk = true\n", {false, true}},
                                         ReadCase{"need_link_apk=true\ndo_not_remind=true\n", {true, true}},
                                         ReadCase{"do_not_remind=true\nneed_link_apk=maybe\n", {true, false}},
                                         ReadCase{"do_not_remind=yes\nneed_link_apk=true\n", {false, false}},
                                         ReadCase{"[section]\nother=1\n", {false, false}}));

// Differs from the empty text in the table above: here there is no file to open at all.
TEST_F(ApkAssociationTest, NoFileReadsAsFalse) {
    EXPECT_EQ(shell::ReadApkLinkConfig(paths_.programFolder), (ApkLinkConfig{false, false}));
}

// KestoApkUtils writes the association for itself whenever it starts: the entry it leaves (its
// picture as the icon) is the one the main program wants, so the program neither offers the
// association again nor rewrites the entry, whichever of the two wrote it last.
TEST_F(ApkAssociationTest, TheInstallersOwnEntryCountsAsAssociated) {
    MakeInstaller();
    // This file name must match the one that mimeapps.list names below, or the default would point
    // at no entry.
    const std::filesystem::path entry = home_.dataHome() / "applications" / "kesto-apkfile.desktop";
    // A file stream does not create missing folders, so they have to exist before the entry is
    // written.
    std::filesystem::create_directories(entry.parent_path());
    const std::string entryText = "[Desktop Entry]\nType=Application\nName=Kesto手机助手\nIcon=" +
                                  (folder_.path() / "skins" / "green" / "apkutils_icon.png").string() +
                                  "\nExec=\"" + paths_.installer.string() +
                                  "\" %f\nMimeType=application/vnd.android.package-archive;\nNoDisplay=true\n"
                                  "Terminal=false\n";
    std::ofstream(entry) << entryText;
    std::filesystem::create_directories(home_.configHome());
    std::ofstream(home_.configHome() / "mimeapps.list")
        << "[Default Applications]\napplication/vnd.android.package-archive=kesto-apkfile.desktop;\n";
    // With these two values and no association the program would make the offer, as the matrix
    // shows. That no offer comes therefore proves that the entry was recognised.
    shell::WriteApkLinkConfig(paths_.programFolder, {false, true});

    EXPECT_TRUE(shell::IsApkAssociated(paths_.installer));
    bool offered = false;
    shell::CheckApkAssociation(paths_, [&] { offered = true; });
    EXPECT_FALSE(offered);
    // In the next test this same call creates the association; here it must find it in place and
    // leave the entry byte for byte as it was.
    shell::RegisterApkAssociationAgain(paths_);
    std::ifstream in(entry);
    std::stringstream after;
    after << in.rdbuf();
    EXPECT_EQ(after.str(), entryText) << "the main program rewrote the installer's entry";
}

TEST_F(ApkAssociationTest, RegisteringAgainWritesTheWishAndTheAssociation) {
    MakeInstaller();
    shell::RegisterApkAssociationAgain(paths_);
    EXPECT_EQ(ConfigText(), "do_not_remind=false\nneed_link_apk=true\n");
    EXPECT_TRUE(shell::IsApkAssociated(paths_.installer));
}

// The offer dialog: what its answers write.
struct DialogCase {
    // Becomes the end of the test's name, so it has to be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    bool tick;
    const wchar_t* button;
    ApkLinkConfig written;
    bool associated;
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

// The offer's dialog headless, with the program's skins.
class OfferDialogTest : public ApkAssociationTest {
protected:
    // The base part must run first because it fills paths_, which the dialog is built from. The
    // instance path ends in a slash since folder names are appended to it directly.
    void SetUp() override {
        ApkAssociationTest::SetUp();
        shell::RegisterShellControls();
        UseHeadlessBackend();
        CPaintManagerUI::SetInstancePath(Utf8ToWide(StagedProgramDir().string() + "/").c_str());
    }
};

class OfferDialog : public OfferDialogTest, public testing::WithParamInterface<DialogCase> {};

TEST_P(OfferDialog, WritesTheAnswer) {
    const DialogCase& c = GetParam();
    MakeInstaller();
    auto* dialog = new shell::ApkLinkDialog(paths_);
    shell::PopupDialogImplBase::ShowPopup(0, dialog, false);  // deletes itself when closed
    // Kept because the dialog object is gone once it closes: after the click neither dialog nor pm
    // may be used, and the handle alone can still be asked about.
    const HWND window = dialog->GetHWND();
    ASSERT_TRUE(IsWindow(window));
    CPaintManagerUI* pm = dialog->GetPaintManager();
    if (c.tick) pm->FindControlAs<CCheckBoxUI>(L"not_remind")->Selected(true);
    pm->SendNotify(pm->FindControl(c.button), DUI_MSGTYPE_CLICK);
    // Handles what the click left in the queue before the window and the written file are checked.
    while (bus::PumpPendingMessages()) {
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(shell::ReadApkLinkConfig(paths_.programFolder), c.written);
    EXPECT_EQ(shell::IsApkAssociated(paths_.installer), c.associated);
}

// The phone's going closes the popups that depend on it; the offer has nothing to do with the
// phone and stays to be answered (a phone pulled out in the first seconds of a first start).
using OfferWhileThePhoneGoes = OfferDialogTest;

TEST_F(OfferWhileThePhoneGoes, TheOfferStaysToBeAnswered) {
    MakeInstaller();
    int answer = 0;
    auto* owner = new shell::PopupDialog(&answer, L"owner", shell::PopupDialog::kNotice);
    shell::PopupDialogImplBase::ShowPopup(0, owner, false);
    const HWND ownerWindow = owner->GetHWND();
    ASSERT_TRUE(IsWindow(ownerWindow));
    bool openAfterThePhoneWent = false;
    // Armed before the modal ShowPopup below, which returns only when the dialog closes; the timer
    // fires inside that loop. The callback is a plain C function pointer, so the lambda captures
    // nothing and gets the flag through data.
    g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
            shell::PopupDialogImplBase::CloseAllPopups();  // the phone went
            const HWND offer = FindWindow(L"ApkLinkDialog", nullptr);
            *static_cast<bool*>(data) = offer != 0;
            // If the offer did close with the phone there is nothing to click, and the flag stays
            // false for the check below. Otherwise the click on "yes" is what ends the modal loop.
            if (offer) {
                CPaintManagerUI* pm = CWindowWnd::FromHandle(offer)->GetPaintManager();
                pm->SendNotify(pm->FindControl(L"yes"), DUI_MSGTYPE_CLICK);
            }
            return G_SOURCE_REMOVE;
        },
        &openAfterThePhoneWent);
    const bool closedWithThePhone = shell::PopupDialogImplBase::ShowPopup(ownerWindow, new shell::ApkLinkDialog(paths_), true);
    EXPECT_TRUE(openAfterThePhoneWent);
    EXPECT_FALSE(closedWithThePhone);
    EXPECT_TRUE(shell::IsApkAssociated(paths_.installer));
    DestroyWindow(ownerWindow);
    while (bus::PumpPendingMessages()) {
    }
}

// The tick sets do_not_remind whichever button follows, and "yes" sets need_link_apk and
// associates. NotRemindYes thus writes {true, true}, the state in which a later start restores a
// lost association without asking. The close button counts as "no".
INSTANTIATE_TEST_SUITE_P(
    Startup, OfferDialog,
    testing::Values(DialogCase{"NotRemindNo", true, L"no", {true, false}, false},
                    DialogCase{"Yes", false, L"yes", {false, true}, true},
                    DialogCase{"NotRemindYes", true, L"yes", {true, true}, true},
                    DialogCase{"CloseIsNo", false, L"closebtn", {false, false}, false}),
    [](const testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

}  // namespace
