// The group and label dialogs headless: what they tell the page, their edit limits, and the label
// put into the row's combo box.
#include "pages/contacts/combo_label.h"
#include "pages/contacts/customize_group_dialog.h"
#include "pages/contacts/customize_label_dialog.h"

#include "connection/bus/window_message_ids.h"
#include "crop_test_support.h"
#include "platform/ui/ui_test_support.h"

#include <gtest/gtest.h>

namespace kesto::pages {
namespace {

using namespace DuiLib;
using kesto::test::PostedMessage;

// Drives the group and label dialogs with injected input and compares what they leave behind:
// posts on the main bus, the text the edit kept, and the items and selection of a combo box. Type
// sends one WM_CHAR for each wchar_t and then pumps the loop; EditText and Items read the results
// back. The dialog tests take Open, Click and Control from the shared fixture, while the combo
// test calls SetComboLabel directly.
void Type(HWND window, const std::wstring& text) {
    for (wchar_t c : text) InjectInput(window, WM_CHAR, static_cast<WPARAM>(c), 0);
    kesto::test::Pump();
}

// The window must still be open here. A control that is not found becomes a marker text, so a
// wrong name shows up as a readable mismatch.
std::wstring EditText(HWND window) {
    CControlUI* edit = CWindowWnd::FromHandle(window)->GetPaintManager()->FindControl(L"content_edit");
    return edit ? std::wstring(edit->GetText()) : L"<missing>";
}

// A row's label combo box: two labels and "custom" last.
std::unique_ptr<CComboUI> LabelCombo() {
    auto combo = std::make_unique<CComboUI>();
    for (const wchar_t* text : {L"手机", L"住宅", L"自定义"}) {
        auto* item = new CListLabelElementUI();
        item->SetText(text);
        combo->Add(item);
    }
    combo->SelectItem(2, false);  // "custom" was chosen: the dialog opens
    return combo;
}

// Reads the texts in index order, so comparing the result checks where a label was put as well as
// whether it is there.
std::vector<std::wstring> Items(const CComboUI& combo) {
    std::vector<std::wstring> items;
    for (int i = 0; i < combo.GetCount(); ++i) items.push_back(combo.GetItemAt(i)->GetText());
    return items;
}

using ContactDialogsTest = kesto::test::ContactCropTest;

TEST_F(ContactDialogsTest, AnEmptyGroupNameTellsThePageAndTheDialogStaysOpen) {
    const HWND dialog = Open(new CustomizeGroupDialog());
    Click(dialog, L"ok_button");
    EXPECT_TRUE(IsWindow(dialog));
    // Checked before the cancel below, because cancelling posts a message of its own. The last
    // value is the lParam: 2 for an empty name, whereas a refusal by the phone carries 1.
    EXPECT_EQ(mainBus_.Messages(WM_CONTACTS_EVENT), (std::vector<PostedMessage>{{WM_CONTACTS_EVENT, CONTACT_GROUP_FAILED, 2}}));
    Click(dialog, L"cancel_button");
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(ContactDialogsTest, EveryWayOutOfTheGroupDialogTellsThePageOnce) {
    for (const wchar_t* button : {L"cancel_button", L"close_button"}) {
        // The bus lives as long as the test, so without this the second round would also see the
        // first round's post.
        mainBus_.Clear();
        const HWND dialog = Open(new CustomizeGroupDialog());
        Type(dialog, L"家人");
        // Read before the presses, because the button can no longer be looked up once the window
        // has gone.
        const RECT r = Control(dialog, button)->GetPos();
        const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        for (int i = 0; i < 2; ++i) {  // a double press before the window goes
            InjectButtonPress(dialog, centre, false);
            InjectInput(dialog, WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
        }
        // The loop runs only after both presses. The fixture's Click pumps after each one, which
        // could let the window go before the second press arrives.
        kesto::test::Pump();
        EXPECT_FALSE(IsWindow(dialog));
        EXPECT_EQ(mainBus_.Messages(WM_CONTACTS_EVENT),
                  (std::vector<PostedMessage>{{WM_CONTACTS_EVENT, CONTACT_GROUP_DIALOG_CLOSED, 0}}))
            << WideToUtf8(button);
    }
}

TEST_F(ContactDialogsTest, EditsTakeAtMostTheirUtf16Units) {
    // The group edit keeps 32 units and the label edit 4. Forty one-unit characters are cut to 32;
    // 17 emoji make 34 units and lose the last one; three emoji make 6 units, of which the label
    // edit keeps two emoji. One emoji is a single wchar_t here, so the string's length does not
    // give the units.
    const std::wstring forty(40, L'组');
    struct Case {
        bool group;
        std::wstring typed;
        std::wstring kept;
    } cases[] = {
        {true, forty, std::wstring(32, L'组')},
        {true, std::wstring(17, L'\U0001F600'), std::wstring(16, L'\U0001F600')},  // two units each
        {false, L"公司总部", L"公司总部"},
        {false, L"ABCDEF", L"ABCD"},
        {false, L"\U0001F600\U0001F600\U0001F600", L"\U0001F600\U0001F600"},
    };
    auto combo = LabelCombo();
    for (const Case& c : cases) {
        const HWND dialog = c.group ? Open(new CustomizeGroupDialog()) : Open(new CustomizeLabelContactItemDialog(0, combo.get()));
        Type(dialog, c.typed);
        EXPECT_EQ(EditText(dialog), c.kept);
        Click(dialog, L"cancel_button");
    }
}

TEST_F(ContactDialogsTest, TheLabelDialogPutsItsLabelIntoTheCombo) {
    struct Case {
        const char* what;
        std::wstring typed;
        const wchar_t* button;
        int selected;
        std::vector<std::wstring> items;
    } cases[] = {
        {"an existing label is selected", L"住宅", L"ok_button", 1, {L"手机", L"住宅", L"自定义"}},
        {"a new label goes before custom", L"公司", L"ok_button", 2, {L"手机", L"住宅", L"公司", L"自定义"}},
        {"an empty label selects the first", L"", L"ok_button", 0, {L"手机", L"住宅", L"自定义"}},
        {"cancel selects the first", L"公司", L"cancel_button", 0, {L"手机", L"住宅", L"自定义"}},
        {"close selects the first", L"公司", L"close_button", 0, {L"手机", L"住宅", L"自定义"}},
    };
    for (const Case& c : cases) {
        // A fresh combo for each case: the label added by the second case would otherwise still be
        // in the list for the later ones.
        auto combo = LabelCombo();
        const HWND dialog = Open(new CustomizeLabelContactItemDialog(0, combo.get()));
        Type(dialog, c.typed);
        Click(dialog, c.button);
        EXPECT_FALSE(IsWindow(dialog)) << c.what;
        EXPECT_EQ(combo->GetCurSel(), c.selected) << c.what;
        EXPECT_EQ(Items(*combo), c.items) << c.what;
    }
    // The label dialog reports through the combo box alone, unlike the group dialog, which posts
    // to the page.
    EXPECT_TRUE(mainBus_.Messages().empty());
}

TEST(ComboLabelTest, ALabelTwiceAddsOneItem) {
    auto combo = LabelCombo();
    SetComboLabel(combo.get(), L"公司");
    SetComboLabel(combo.get(), L"手机");
    // The first call put this label at index 2, before custom, and the second moved the selection
    // to index 0. This one finds the label and selects index 2 again without adding an item.
    SetComboLabel(combo.get(), L"公司");
    EXPECT_EQ(Items(*combo), (std::vector<std::wstring>{L"手机", L"住宅", L"公司", L"自定义"}));
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(std::wstring(combo->GetText()), L"公司");
}

}  // namespace
}  // namespace kesto::pages
