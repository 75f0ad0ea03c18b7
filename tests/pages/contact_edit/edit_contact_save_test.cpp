// What the contact editor hands the phone: the save table as the phone's add and edit requests,
// the empty name, the photo bytes (kept, new, deleted), and a contact that went while editing.
#include "edit_contact_test_support.h"

#include "../contact_crop/crop_test_support.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/folders/app_folders.h"
#include "foundation/text/base64.h"
#include "pages/contacts/combo_label.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/popup_dialog_impl_base.h"
#include "support/modal_answers.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace kesto::pages {
namespace {

using namespace DuiLib;
using kesto::phonesim::SimContact;
using kesto::phonesim::SimGroup;

// The request's items of a kind as "type|label|data" (label "-" when the request has none).
std::vector<std::string> Items(json::Object& save, const char* key) {
    std::vector<std::string> out;
    json::Array& items = save[key].AsArray();
    for (auto it = items.Begin(); it != items.End(); ++it) {
        json::Object& item = it->AsObject();
        // A missing label and an empty one stay apart in the result: the first gives "2|-|555",
        // the second would give "2||555".
        const bool labelled = item.Find("label") != item.End();
        // The cast makes the type print as a whole number such as "2", which the expected strings
        // rely on.
        out.push_back(std::to_string(static_cast<int>(item["type"].AsNumber().Value())) + "|" +
                      (labelled ? item["label"].AsString().Value() : std::string("-")) + "|" +
                      item["data"].AsString().Value());
    }
    return out;
}

// The phone's stored items as "type|label|pref|data".
std::vector<std::string> Stored(const std::vector<kesto::phonesim::SimItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(std::to_string(item.type) + "|" + item.label + "|" + (item.primary ? "1" : "0") + "|" + item.data);
    return out;
}

// Expected photo texts are encoded with the program's own function, so the photo checks compare
// which bytes were sent and not the encoding itself.
std::string Base64(const std::string& bytes) {
    std::string out;
    kesto::Base64Encode(bytes.data(), out, bytes.size());
    return out;
}

// Reads in binary mode so the bytes stay as they are on disk. A file that cannot be opened gives
// an empty string, not an error.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts each test with contact 7 on the phone and in the manager's cache: three numbers of types
// 2, 1 and 0, of which only the last has a label, membership in group 2, and a small JPEG as
// photo. Tests for new contacts run beside it.
class EditContactSaveTest : public kesto::test::EditContactTest {
protected:
    void SetUp() override {
        EditContactTest::SetUp();
        phone.PutGroup(SimGroup{1, "家人"});
        phone.PutGroup(SimGroup{2, "朋友"});
        SimContact c;
        c.rawId = 7;
        c.lastName = "王小明";
        c.numbers = {{2, "13800000001", "", true}, {1, "010-1234567", "", false}, {0, "555", "工地", false}};
        c.groups = {2};
        kesto::test::WritePatternPicture(pictures_ / "face.jpg", 64, 48, "jpeg");
        c.photo = ReadAll(pictures_ / "face.jpg");
        phone.Put(c);
        // Must come after the groups and the contact are put on the phone, because the manager's
        // cache is filled from there. A test that changes the phone later has to sync again before
        // the manager knows of it.
        Sync();
    }
    // Makes no size check, so row i must exist already. A new editor has a row 0 for the kinds
    // filled below; further rows come from AddRow or from the contact being edited.
    CContainerUI* Row(EditContactDialog& dialog, RowKind kind, size_t i) { return dialog.Rows(kind)[i].row; }
    void Fill(CContainerUI* row, const std::wstring& label, const std::wstring& data) {
        SetComboLabel(RowCombo(row), label);
        RowData(row)->SetText(data.c_str());
    }
    // Looks at the newest message only, and messages stay recorded until page.Clear(). A test that
    // saves twice with the same code has to clear in between, or the first save's message would
    // end the second wait at once.
    bool WaitForPage(int32_t code) {
        return page.WaitFor([&](const std::vector<kesto::test::PostedMessage>& m) {
            return !m.empty() && m.back().wParam == code;
        });
    }

    kesto::test::TempDir pictures_{"kesto-edit-pictures"};
};

// Follows rows from the editor into the request. Row 0 of a kind is filled in place and the others
// are added, so the three number rows show a known label, a typed label and an empty value side by
// side.
TEST_F(EditContactSaveTest, ANewContactReachesThePhoneAsTheSaveTableSays) {
    EditContactDialog* dialog = OpenEditor(EditContactDialog::kNew);
    ASSERT_NE(dialog, nullptr);
    Control(L"name_edit")->SetText(L"张 三");
    Fill(Row(*dialog, RowKind::kNumber, 0), L"手机", L"13800000001");
    Fill(dialog->AddRow(RowKind::kNumber, {}, {}), L"工地", L"555");
    Fill(dialog->AddRow(RowKind::kNumber, {}, {}), L"住宅", L"");  // empty: not saved
    Fill(Row(*dialog, RowKind::kEmail, 0), L"单位", L"a@example.org");
    Fill(dialog->AddRow(RowKind::kEmail, {}, {}), L"私人", L"b@example.org");
    Fill(Row(*dialog, RowKind::kIm, 0), L"其他", L"");  // an empty primary row: not saved
    Fill(Row(*dialog, RowKind::kAddress, 0), L"住宅", L"北京路 1 号  ");
    Fill(Row(*dialog, RowKind::kOrg, 0), L"", L"Kesto");
    Control(L"note_edit")->SetText(L"备注\n第二行");
    Click(L"save_button");
    // The editor is gone before the phone's answer is waited for, so closing does not depend on
    // the answer.
    EXPECT_FALSE(EditorOpen());
    ASSERT_TRUE(WaitForPage(CONTACT_ADD_APPLIED));

    json::Object save = LastSave();
    EXPECT_EQ(save["mode"].AsString().Value(), "add");
    // An add request has no id key at all, as the phone gives the id.
    EXPECT_EQ(save.Find("id"), save.End());
    EXPECT_EQ(save["name"].AsString().Value(), "张 三");
    EXPECT_EQ(save["note"].AsString().Value(), "备注\n第二行");
    // 手机 is number type 2 and goes without a label, while 工地 is no known label and goes as type 0
    // with its text. The row with empty data leaves no item.
    EXPECT_EQ(Items(save, "numbers"), (std::vector<std::string>{"2|-|13800000001", "0|工地|555"}));
    // Every kind's chosen labels are its types; only typed labels go as labels.
    EXPECT_EQ(Items(save, "emails"), (std::vector<std::string>{"2|-|a@example.org", "0|私人|b@example.org"}));
    EXPECT_TRUE(Items(save, "ims").empty());
    // The two trailing spaces arrive too: row data is sent untrimmed.
    EXPECT_EQ(Items(save, "addresses"), (std::vector<std::string>{"1|-|北京路 1 号  "}));
    // An organization row whose label is empty still goes out, as type 1 without a label.
    EXPECT_EQ(Items(save, "orgs"), (std::vector<std::string>{"1|-|Kesto"}));
    // With no photo and no group chosen, the keys are left out instead of being sent empty.
    EXPECT_EQ(save.Find("photo"), save.End());
    EXPECT_EQ(save.Find("groups"), save.End());
    // Contact 7 is on the phone from SetUp, so the added one is expected under id 8.
    EXPECT_EQ(phone.Get(8)->lastName, "张 三");
}

// A new contact begun while the contacts page shows a group starts in that group and is saved in
// it; begun in 未分组 it starts in none.
TEST_F(EditContactSaveTest, ANewContactStartsInTheGroupThePageShows) {
    struct Case {
        const char* what;
        int32_t group;
        const wchar_t* button;
        std::vector<int> saved;
    };
    // 256 stands for the contacts without a group and is no group to be saved in, so the button
    // keeps its prompt and the request names none.
    const Case cases[] = {{"a group", 2, L"朋友", {2}}, {"ungrouped", 256, L"选择分组", {}}};
    size_t adds = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditContactDialog* dialog = OpenEditor(EditContactDialog::kNew, -1, c.group);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(std::wstring(Control(L"group_button")->GetText()), c.button);
        Control(L"name_edit")->SetText(L"新同学");
        Click(L"save_button");
        EXPECT_FALSE(EditorOpen());
        ++adds;
        // Both rounds share one list of recorded messages, so the number of add messages is
        // compared with the number of saves so far. In the second round, waiting for just one
        // would succeed on the first round's message.
        ASSERT_TRUE(page.WaitFor([&](const std::vector<kesto::test::PostedMessage>& m) {
            return static_cast<size_t>(std::count_if(m.begin(), m.end(), [](const kesto::test::PostedMessage& p) {
                       return p.wParam == CONTACT_ADD_APPLIED;
                   })) == adds;
        }));
        json::Object save = LastSave();
        std::vector<int> saved;
        // A request without the key leaves the list empty, which is the result the ungrouped case
        // expects.
        if (save.Find("groups") != save.End()) {
            json::Array& groups = save["groups"].AsArray();
            for (auto group = groups.Begin(); group != groups.End(); ++group)
                saved.push_back(static_cast<int>(group->AsObject()["id"].AsNumber().Value()));
        }
        EXPECT_EQ(saved, c.saved);
    }
}

// The edit request carries the whole contact and not just the change: only the name is altered
// here, yet the numbers, group 2 and the photo must all be in it.
TEST_F(EditContactSaveTest, AnEditedContactGoesBackWithItsIdGroupsAndPhoto) {
    EditContactDialog* dialog = OpenEditor(EditContactDialog::kEdit, 7);
    ASSERT_NE(dialog, nullptr);
    Control(L"name_edit")->SetText(L"王明");
    Click(L"save_button");
    EXPECT_FALSE(EditorOpen());
    ASSERT_TRUE(WaitForPage(CONTACT_EDIT_APPLIED));

    json::Object save = LastSave();
    EXPECT_EQ(save["mode"].AsString().Value(), "edit");
    EXPECT_EQ(save["id"].AsNumber().Value(), 7);
    EXPECT_EQ(Items(save, "numbers"), (std::vector<std::string>{"2|-|13800000001", "1|-|010-1234567", "0|工地|555"}));
    json::Array& groups = save["groups"].AsArray();
    ASSERT_EQ(groups.Size(), 1u);
    EXPECT_EQ(groups.Begin()->AsObject()["id"].AsNumber().Value(), 2);
    // The bytes match the file the phone was given, so an untouched photo goes back without being
    // encoded anew as an image.
    EXPECT_EQ(save["photo"].AsString().Value(), Base64(ReadAll(pictures_ / "face.jpg")));
    EXPECT_EQ(phone.Get(7)->lastName, "王明");
}

// The contact the editor opens the second time is the one of the phone's edit reply, whose typed
// numbers carry no labels: saving it unchanged must still send what the phone holds.
TEST_F(EditContactSaveTest, SavesWithoutAChangeKeepWhatThePhoneHoldsAndTypedRowsKeepTheirKindsTypes) {
    // Taken from the phone before the first save, with the preferred flag included, so that each
    // later save can be held against the same list.
    const std::vector<std::string> numbers = Stored(phone.Get(7)->numbers);
    ASSERT_EQ(numbers, (std::vector<std::string>{"2||1|13800000001", "1||0|010-1234567", "0|工地|0|555"}));
    EditContactDialog* dialog = OpenEditor(EditContactDialog::kEdit, 7);
    ASSERT_NE(dialog, nullptr);
    Fill(Row(*dialog, RowKind::kEmail, 0), L"单位", L"a@example.org");
    Fill(dialog->AddRow(RowKind::kEmail, {}, {}), L"手机", L"m@example.org");
    Fill(dialog->AddRow(RowKind::kEmail, {}, {}), L"私人", L"p@example.org");
    Fill(Row(*dialog, RowKind::kIm, 0), L"其他", L"im-1");
    Fill(Row(*dialog, RowKind::kAddress, 0), L"住宅", L"北京路 1 号");
    Fill(Row(*dialog, RowKind::kOrg, 0), L"其他", L"Kesto");
    Click(L"save_button");
    ASSERT_TRUE(WaitForPage(CONTACT_EDIT_APPLIED));
    json::Object first = LastSave();
    // Type codes depend on the kind of row: 手机 is 4 for an e-mail but 2 for a number, and 其他 is 3
    // for an IM but 2 for an organization. Looking a label up in another kind's table would send a
    // wrong type here.
    EXPECT_EQ(Items(first, "emails"),
              (std::vector<std::string>{"2|-|a@example.org", "4|-|m@example.org", "0|私人|p@example.org"}));
    EXPECT_EQ(Items(first, "ims"), (std::vector<std::string>{"3|-|im-1"}));
    EXPECT_EQ(Items(first, "addresses"), (std::vector<std::string>{"1|-|北京路 1 号"}));
    EXPECT_EQ(Items(first, "orgs"), (std::vector<std::string>{"2|-|Kesto"}));
    const std::vector<std::string> emails{"2||0|a@example.org", "4||0|m@example.org", "0|私人|0|p@example.org"};
    EXPECT_EQ(Stored(phone.Get(7)->numbers), numbers);
    EXPECT_EQ(Stored(phone.Get(7)->emails), emails);

    // The save above was the first, so the count goes on from 2 and is compared with the phone's
    // total. Two more rounds show that a contact rebuilt from an edit reply survives being opened
    // and saved repeatedly.
    for (size_t save = 2; save <= 3; ++save) {
        // Without this, WaitForPage would accept the previous round's message before the new save
        // is answered.
        page.Clear();
        dialog = OpenEditor(EditContactDialog::kEdit, 7);
        ASSERT_NE(dialog, nullptr);
        // The phone stores no label text for these rows, so what the combos show has to come from
        // the types: number type 2 gives 手机, number type 1 gives 住宅 and e-mail type 2 gives 单位.
        EXPECT_EQ(std::wstring(RowCombo(Row(*dialog, RowKind::kNumber, 0))->GetText()), L"手机");
        EXPECT_EQ(std::wstring(RowCombo(Row(*dialog, RowKind::kNumber, 1))->GetText()), L"住宅");
        EXPECT_EQ(std::wstring(RowCombo(Row(*dialog, RowKind::kEmail, 0))->GetText()), L"单位");
        Click(L"save_button");
        ASSERT_TRUE(WaitForPage(CONTACT_EDIT_APPLIED)) << save;
        ASSERT_EQ(Saves(), save);
        EXPECT_EQ(Stored(phone.Get(7)->numbers), numbers) << save;
        EXPECT_EQ(Stored(phone.Get(7)->emails), emails) << save;
    }
}

TEST_F(EditContactSaveTest, AnEmptyNameShowsTheNoticeAndABlankNameIsAName) {
    EditContactDialog* dialog = OpenEditor(EditContactDialog::kNew);
    ASSERT_NE(dialog, nullptr);
    kesto::test::ModalAnswers answers;
    // Has to be arranged before the click, because the notice is answered while the click is still
    // being handled and its text is read right after.
    answers.PressButton(L"PopupDialog", L"btnYes");
    Click(L"save_button");
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"名字长度不能为空"}));
    EXPECT_TRUE(EditorOpen());
    EXPECT_EQ(Saves(), 0u);
    // The check is on length without trimming, so two spaces pass and reach the phone as two
    // spaces.
    Control(L"name_edit")->SetText(L"  ");
    Click(L"save_button");
    EXPECT_FALSE(EditorOpen());
    ASSERT_TRUE(WaitForSaves(1));
    EXPECT_EQ(LastSave()["name"].AsString().Value(), "  ");
}

TEST_F(EditContactSaveTest, ADeletedPhotoSendsNoBytesAndANewOneSendsItsFile) {
    EditContactDialog* dialog = OpenEditor(EditContactDialog::kEdit, 7);
    ASSERT_NE(dialog, nullptr);
    // Before anything is edited, the button shows a file in this device's photo folder, which
    // tells the contact's own photo from the skin's default image checked further down.
    const std::wstring shown = Control(L"photo_button")->GetBkImage();
    EXPECT_NE(shown.find(GetDeviceContactPhotoFolder(std::wstring_view(kSerial))), std::wstring::npos);
    {
        // The photo dialog opens with the contact's photo; its photo is deleted there. (The
        // question is nested in the press, so a second answerer takes it.)
        kesto::test::ModalAnswers photoDialog, question;
        photoDialog.PressButton(L"ContactPhotoEditDialog", L"reset_button");
        question.PressButton(L"PopupDialog", L"btnYes");
        Click(L"photo_button");
        kesto::test::Pump();
        EXPECT_EQ(question.PopupTexts(), (std::vector<std::wstring>{L"是否删除该联系人头像？"}));
    }
    EXPECT_EQ(dialog->Photo().GetState(), EditContactPhoto::State::kDeleted);
    EXPECT_EQ(std::wstring(Control(L"photo_button")->GetBkImage()), L"edit_contact_photo.png");
    // Calling Save() directly sends the request but leaves the editor open, so the same dialog can
    // go on to take a new photo below.
    ASSERT_TRUE(dialog->Save());
    ASSERT_TRUE(WaitForSaves(1));
    json::Object deleted = LastSave();
    EXPECT_EQ(deleted.Find("photo"), deleted.End());

    // A new photo from the photo dialog: its file's bytes go.
    const std::filesystem::path file = std::filesystem::path(GetDeviceContactPhotoFolder(std::wstring_view(kSerial))) / "t1.bmp";
    kesto::test::WritePatternPicture(file, 100, 100, "bmp");
    // Delivers a new photo the way a message from the photo dialog would, with the path owned by
    // the message. It is only posted, so the button changes once the pump below has run.
    kesto::shell::PostToWindow(static_cast<kesto::shell::WindowHandle>(window_), ASYNC_UM_CONTACT_PHOTO_EDITED, 0,
                               std::make_unique<std::wstring>(file.wstring()));
    kesto::test::Pump();
    EXPECT_EQ(std::wstring(Control(L"photo_button")->GetBkImage()), file.wstring());
    ASSERT_TRUE(dialog->Save());
    ASSERT_TRUE(WaitForSaves(2));
    // The BMP goes as the file holds it, with no conversion to another image format.
    EXPECT_EQ(LastSave()["photo"].AsString().Value(), Base64(ReadAll(file)));
}

TEST_F(EditContactSaveTest, AContactThatWentWhileEditedIsNotSavedAndTheEditorStays) {
    EditContactDialog* dialog = OpenEditor(EditContactDialog::kEdit, 7);
    ASSERT_NE(dialog, nullptr);
    phone.Remove(7);
    // The phone's removal reaches the manager only through this sync. After it the editor is still
    // open on id 7, but the lookup for that id gives an invalid contact, and saving must then send
    // no request.
    Sync();
    ASSERT_FALSE(contacts->GetContact(7).IsValid());
    Click(L"save_button");
    EXPECT_TRUE(EditorOpen());
    EXPECT_EQ(Saves(), 0u);
    Click(L"photo_button");  // the photo button closes it
    EXPECT_FALSE(EditorOpen());
}

// The phone going while the editor is open closes it (as every popup closes then) with nothing
// saved; the user is told so over the page, in a notice the phone's going does not close in turn.
// Cancel closes it without a word.
TEST_F(EditContactSaveTest, ThePhonesGoingClosesTheEditorAndTellsThatNothingWasSaved) {
    // Serves as the editor's parent, which OpenEditor leaves out. With a parent, Show() returns
    // only after the editor has closed, so this test cannot act on the editor after the call and
    // needs a timer that runs inside it.
    struct Page : CWindowWnd {
        LPCTSTR GetWindowClassName() const override { return L"ContactsPageWindow"; }
    } pageWindow;
    ASSERT_NE(pageWindow.Create(0, L"page", WS_POPUP, 0, 0, 0, 800, 600), 0u);
    struct Case {
        const char* what;
        bool phoneGoes;
    };
    for (const Case& c : {Case{"the phone goes", true}, Case{"cancel", false}}) {
        SCOPED_TRACE(c.what);
        kesto::test::ModalAnswers answers;
        answers.PressButton(L"PopupDialog", L"btnYes");
        // Once the editor shows (and the user typed a new name), the phone goes or the user cancels.
        auto* editor = new EditContactDialog(pageWindow.GetHWND(), EditContactDialog::kEdit, contacts.get());
        editor->SetContactId(7);
        struct Watch {
            std::function<void()> tick;
            // Returning 1 keeps the GLib timer alive for the next tick; the test removes it itself
            // after Show().
            static int On(void* self) {
                static_cast<Watch*>(self)->tick();
                return 1;
            }
        };
        // The timer goes on ticking while the editor closes and the notice is up, so this flag
        // lets the action happen once per round.
        bool acted = false;
        Watch watch{[&] {
            const HWND shown = FindWindow(L"EditContactDialog", nullptr);
            // Early ticks may find no editor window, or one not yet visible; they do nothing and
            // leave the work to a later tick.
            if (acted || !shown || !IsWindowVisible(shown)) return;
            acted = true;
            CPaintManagerUI* pm = CWindowWnd::FromHandle(shown)->GetPaintManager();
            pm->FindControl(L"name_edit")->SetText(L"王大明");
            // Closing all popups is how the phone's going reaches the editor here, while cancel is
            // sent as a click on its button. Both happen after the name was changed, so there is
            // an edit to lose in either case.
            if (c.phoneGoes) kesto::shell::PopupDialogImplBase::CloseAllPopups();
            else pm->SendNotify(pm->FindControl(L"cancel_button"), DUI_MSGTYPE_CLICK, 0, 0, true);
        }};
        const unsigned source = g_timeout_add(2, reinterpret_cast<GSourceFunc>(&Watch::On), &watch);
        editor->Show();  // returns once the editor and any notice have closed
        // The timer holds a pointer to the local watch, so it must be removed before this round of
        // the loop ends.
        g_source_remove(source);
        kesto::test::Pump();
        // Shows that the action really ran; without it, the checks for no save and no window could
        // pass for an editor that never appeared.
        EXPECT_TRUE(acted);
        EXPECT_EQ(Saves(), 0u);
        EXPECT_EQ(FindWindow(L"EditContactDialog", nullptr), 0u);
        if (c.phoneGoes) {
            EXPECT_EQ(answers.PopupTexts(), std::vector<std::wstring>{L"手机连接已断开，联系人没有保存！"});
        } else {
            EXPECT_TRUE(answers.PopupTexts().empty());
        }
    }
    // The native window is destroyed while its C++ object still exists, and the pump then handles
    // the messages this leaves behind.
    DestroyWindow(pageWindow.GetHWND());
    kesto::test::Pump();
}

}  // namespace
}  // namespace kesto::pages
