// The export window headless: the captions and options for what is selected on the page, the
// proposed target on the desktop, the save dialog, the overwrite question and the message posted
// to the page; and the contracts of both windows with their skins.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <ctime>

#include "connection/bus/window_message_ids.h"
#include "csv_test_support.h"
#include "pages/csv/import_export_wnd.h"
#include "platform/os/encoding.h"
#include "platform/os/wall_clock.h"
#include "platform/ui/ui_test_support.h"
#include "support/fake_desktop_services.h"
#include "support/modal_answers.h"
#include "support/recording_bus.h"
#include "support/skin_contract.h"
#include "support/temp_dirs.h"
#include "../../shell/controls/controls_test_support.h"

namespace kesto::pages {
namespace {

using namespace DuiLib;
using kesto::test::Pump;

// tm_year counts from 1900 and tm_mon from 0, so 114, 2 and 5 make 5 March 2014, which the
// proposed file names below carry as 2014_03_05. The fields are local time, and ten in the morning
// is far enough from midnight that a shift of an hour cannot change the date.
kesto::platform::WallTime FifthOfMarch2014() {
    std::tm local{};
    local.tm_year = 114;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 10;
    // A negative value leaves it to mktime to work out whether daylight saving applies on that
    // day.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// Each test opens a window with Open, works it through Click and reads the outcome from the
// recording bus that stands in for the main window. Once a window may have closed, only hwnd is
// asked, through IsWindow; the window pointer is used only while the window is open.
class ExportWindow : public ::testing::Test {
protected:
    void SetUp() override {
        kesto::test::UseProgramSkins();
        kesto::connection::SetMainWindowPoster(&bus);
        kesto::platform::SetWallClock(FifthOfMarch2014);
        // The proposed target is built on this folder. It is a fresh temporary one, so a file
        // exists there only if a test has written it, and the overwrite question comes up only
        // where it is wanted.
        desktop.desktopFolder = desktopDir.path().wstring();
    }
    // A failed assertion can leave the window open, so it is destroyed here first, and Pump
    // handles what its end leaves in the queue while the clock and the bus are still installed.
    // The poster is then detached, because it points at a member that dies with the fixture.
    void TearDown() override {
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
        Pump();
        kesto::platform::SetWallClock({});
        kesto::connection::SetMainWindowPoster(nullptr);
    }
    // The window is created with no size of its own. The layout is forced before the first Pump
    // because Click takes its coordinates from the controls' positions, which mean nothing until a
    // layout has run.
    void Open(int32_t mode, int32_t all, int32_t selected) {
        window = new ImportExportWnd(mode, all, selected);
        hwnd = window->Create(0, L"导出", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0);
        ASSERT_NE(hwnd, 0u);
        window->GetPaintManager()->LayoutIfNeeded();
        Pump();
    }
    // Text and Click use the result unchecked, so a name has to exist in the skin.
    // BothWindowsFindTheirControls checks the names used here.
    CControlUI* Control(const wchar_t* name) const { return window->GetPaintManager()->FindControl(name); }
    COptionUI* Option(const wchar_t* name) const { return window->GetPaintManager()->FindControlAs<COptionUI>(name); }
    std::wstring Text(const wchar_t* name) const { return Control(name)->GetText().GetData(); }
    // The click is injected at the middle of the control, as a mouse would do it: edges at 10 and
    // 110 give x = 60. The closing Pump handles whatever the click posted, so a test can check
    // IsWindow or the bus on the next line.
    void Click(const wchar_t* name) {
        const RECT r = Control(name)->GetPos();
        const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        InjectButtonPress(hwnd, centre, false);
        InjectInput(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
        Pump();
    }
    std::wstring Posted(uint32_t message, int32_t code) const {
        const auto posted = bus.Messages(message);
        // The count is tested first because the other two conditions read posted[0].
        if (posted.size() != 1 || posted[0].wParam != code || !posted[0].Payload<std::wstring>()) return L"<none>";
        return *posted[0].Payload<std::wstring>();
    }

    kesto::test::TempDir desktopDir{"kesto-desktop"};
    kesto::test::FakeDesktopServices desktop;
    kesto::test::RecordingBus bus;
    ImportExportWnd* window = nullptr;
    HWND hwnd = 0;
};

TEST_F(ExportWindow, OptionsAndCaptionsFollowTheSelection) {
    struct Case {
        const char* what;
        int32_t mode, all, selected;
        const wchar_t *title, *question, *selectedCaption, *allCaption;
        // enabled holds for both options at once. selectedChosen tells which one is preset: true
        // for the selected items, false for all of them.
        bool enabled, selectedChosen;
    } cases[] = {
        {"SMS, nothing selected", ImportExportWnd::kSms, 120, 0, L"导出短信", L"请选择要导出的短信", L"当前选中的短信",
         L"全部短信（120条）", false, false},
        {"SMS, 3 of 120", ImportExportWnd::kSms, 120, 3, L"导出短信", L"请选择要导出的短信", L"当前选中的短信（3条）",
         L"全部短信（120条）", true, true},
        {"contacts, nothing selected", ImportExportWnd::kContacts, 150, 0, L"导出联系人", L"请选择要导出的联系人",
         L"当前选中的联系人", L"全部联系人（150个）", false, false},
        {"contacts, 3 of 150", ImportExportWnd::kContacts, 150, 3, L"导出联系人", L"请选择要导出的联系人",
         L"当前选中的联系人（3个）", L"全部联系人（150个）", true, true},
    };
    // Each case has a window of its own, destroyed and pumped at the end of the round, so hwnd
    // never leaves an earlier window behind when Open overwrites it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.mode, c.all, c.selected);
        EXPECT_EQ(Text(L"label_wnd_title"), c.title);
        EXPECT_EQ(Text(L"label_select_type"), c.question);
        // The count appears in this caption only when something is selected: 3 gives "（3条）" for
        // messages and "（3个）" for contacts, while 0 gives no brackets at all. The caption for all
        // items carries its count in either case.
        EXPECT_EQ(Text(L"text_selecting_sms"), c.selectedCaption);
        EXPECT_EQ(Text(L"text_all_sms"), c.allCaption);
        EXPECT_EQ(Option(L"radio_selecting_sms")->IsEnabled(), c.enabled);
        EXPECT_EQ(Option(L"radio_all_sms")->IsEnabled(), c.enabled);
        EXPECT_EQ(Option(L"radio_selecting_sms")->IsSelected(), c.selectedChosen);
        // With nothing selected, the option for all items is chosen although both are disabled, so
        // an export still has a defined scope.
        EXPECT_EQ(Option(L"radio_all_sms")->IsSelected(), !c.selectedChosen);
        EXPECT_FALSE(window->GetPaintManager()->IsBackgroundTransparent());
        DestroyWindow(hwnd);
        Pump();
    }
}

TEST_F(ExportWindow, TheChoiceAndTheDefaultTargetReachThePage) {
    const std::wstring folder = desktopDir.path().wstring();
    struct Case {
        const char* what;
        int32_t mode, selected;
        const wchar_t* click;  // null: none
        uint32_t message;
        int32_t code;
        // Starts with a slash because it is appended to the folder path as it stands.
        const wchar_t* name;
    } cases[] = {
        {"SMS, nothing selected: all", ImportExportWnd::kSms, 0, nullptr, WM_SMS_EVENT, ASYNC_UM_SMS_EXPORT_ALL,
         L"/Kesto手机助手导出的短信_2014_03_05.csv"},
        {"SMS, the selected option preset", ImportExportWnd::kSms, 3, nullptr, WM_SMS_EVENT,
         ASYNC_UM_SMS_EXPORT_SELECTED, L"/Kesto手机助手导出的短信_2014_03_05.csv"},
        {"SMS, all chosen", ImportExportWnd::kSms, 3, L"radio_all_sms", WM_SMS_EVENT, ASYNC_UM_SMS_EXPORT_ALL,
         L"/Kesto手机助手导出的短信_2014_03_05.csv"},
        {"contacts, selected", ImportExportWnd::kContacts, 3, nullptr, WM_CONTACTS_EVENT, CONTACTS_EXPORT_SELECTED,
         L"/Kesto手机助手导出的联系人_2014_03_05.csv"},
        {"contacts, all chosen", ImportExportWnd::kContacts, 3, L"radio_all_sms", WM_CONTACTS_EVENT,
         CONTACTS_EXPORT_ALL, L"/Kesto手机助手导出的联系人_2014_03_05.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Posted accepts a single message only, and several cases post the same message and code,
        // so what the previous case left has to go first.
        bus.Clear();
        Open(c.mode, 120, c.selected);
        EXPECT_EQ(Text(L"text_export_path"), folder + c.name);
        EXPECT_EQ(std::wstring(Control(L"text_export_path")->GetToolTip().GetData()), folder + c.name);
        if (c.click) {
            Click(c.click);
            // Two bools that differ mean exactly one option is chosen: picking one must release
            // the other.
            EXPECT_NE(Option(L"radio_selecting_sms")->IsSelected(), Option(L"radio_all_sms")->IsSelected());
        }
        Click(L"button_do_export");
        // No file has the proposed name, so the window closes without a question. It only posts
        // the path; with the recorder in place of the page nothing is written, and the name is
        // still free for the next case.
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(Posted(c.message, c.code), folder + c.name);
    }
}

TEST_F(ExportWindow, AnExistingTargetIsReplacedOnlyAfterYes) {
    for (const int32_t mode : {ImportExportWnd::kSms, ImportExportWnd::kContacts}) {
        SCOPED_TRACE(mode);
        bus.Clear();
        Open(mode, 10, 0);
        const std::wstring target = Text(L"text_export_path");
        // The file has to be there before the export button is clicked, since its presence is what
        // brings up the question.
        kesto::test::WriteBytes(kesto::platform::FsPath(target), "old");
        kesto::test::ModalAnswers answers;
        // The answer is lined up before the click, because the question is modal and the click
        // comes back only after it has been answered.
        answers.PressButton(L"PopupDialog", L"btnNo");
        Click(L"button_do_export");
        EXPECT_EQ(answers.PopupTexts(), std::vector<std::wstring>{L"存在相同名称的文件，是否覆盖？"});
        // After No the window stays as it was, with nothing posted and the same path, so the
        // second click below asks about the same file again.
        EXPECT_TRUE(IsWindow(hwnd));
        EXPECT_TRUE(bus.Messages().empty());
        EXPECT_EQ(Text(L"text_export_path"), target);
        answers.PressButton(L"PopupDialog", L"btnYes");
        Click(L"button_do_export");
        EXPECT_FALSE(IsWindow(hwnd));
        // Open was given 0 selected items, so the code for exporting all is expected in both
        // modes.
        EXPECT_EQ(Posted(mode == ImportExportWnd::kSms ? WM_SMS_EVENT : WM_CONTACTS_EVENT,
                         mode == ImportExportWnd::kSms ? ASYNC_UM_SMS_EXPORT_ALL : CONTACTS_EXPORT_ALL),
                  target);
        std::filesystem::remove(kesto::platform::FsPath(target));
    }
}

TEST_F(ExportWindow, TheSaveDialogChangesThePathOnlyWhenConfirmed) {
    Open(ImportExportWnd::kSms, 10, 0);
    const std::wstring proposed = Text(L"text_export_path");
    // An empty answer plays a dialog the user cancelled. One answer is queued before each click,
    // so the first click must leave the path alone and the second must take the new one.
    desktop.saveAnswers.push_back(std::nullopt);
    Click(L"button_select_path");
    EXPECT_EQ(Text(L"text_export_path"), proposed);
    desktop.saveAnswers.push_back(L"/tmp/选好的.csv");
    Click(L"button_select_path");
    EXPECT_EQ(Text(L"text_export_path"), L"/tmp/选好的.csv");
    // The dialog is offered the dated name without folder or extension, and the cancelled first
    // round does not change what the second one is offered.
    EXPECT_EQ(desktop.Calls(), (std::vector<std::wstring>{L"save Kesto手机助手导出的短信_2014_03_05",
                                                           L"save Kesto手机助手导出的短信_2014_03_05"}));
    Click(L"button_cancel");
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(bus.Messages().empty());
}

// Needs no fixture, as no window is opened. The windows look their controls up by name and class,
// so a renamed or retyped control in a skin shows up here as a non-empty result.
TEST(CsvWindowSkins, BothWindowsFindTheirControls) {
    kesto::test::UseProgramSkins();
    kesto::test::SkinContract exportSkin(L"import_export_wnd.xml");
    EXPECT_THAT(exportSkin.Check({{L"label_wnd_title", L"Label"},
                                  {L"label_select_type", L"Label"},
                                  {L"radio_selecting_sms", L"Option"},
                                  {L"radio_all_sms", L"Option"},
                                  {L"text_selecting_sms", L"Label"},
                                  {L"text_all_sms", L"Label"},
                                  {L"text_export_path", L"Label"},
                                  {L"button_select_path", L"Button"},
                                  {L"button_do_export", L"Button"},
                                  {L"button_cancel", L"Button"}}),
                testing::IsEmpty());
    kesto::test::SkinContract importSkin(L"import_progress_wnd.xml");
    EXPECT_THAT(importSkin.Check({{L"label_wnd_title", L"Label"},
                                  {L"text_import_progress", L"Label"},
                                  {L"text_label_import_sms", L"Label"},
                                  {L"text_label_repeat_sms", L"Label"},
                                  {L"button_cancel", L"Button"},
                                  {L"import_progress_bar", L"Progress"}}),
                testing::IsEmpty());
    // These texts come from the skin alone and are worded for messages. An import of contacts has
    // to replace the title and the label, which the import window's own tests check.
    EXPECT_EQ(std::wstring(importSkin.Find(L"label_wnd_title")->GetText().GetData()), L"导入短信");
    EXPECT_EQ(std::wstring(importSkin.Find(L"text_label_import_sms")->GetText().GetData()), L"正在导入短信......");
    EXPECT_EQ(std::wstring(importSkin.Find(L"text_label_repeat_sms")->GetText().GetData()), L"");
    EXPECT_EQ(std::wstring(importSkin.Find(L"button_cancel")->GetText().GetData()), L"取消");
}

}  // namespace
}  // namespace kesto::pages
