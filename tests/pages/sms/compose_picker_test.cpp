// The compose window and the recipient picker headless: the notices, the recipient box growing
// into the message box, paste and undo in the recipient box, the counter, and the picker's rows,
// headers, search timer and results.
#include <gtest/gtest.h>

#include "foundation/text/text_convert.h"
#include "pages/sms/choose_contact_item.h"
#include "pages/sms/choose_contact_ui.h"
#include "pages/sms/compose_sms_ui.h"
#include "platform/ui/ui_clipboard.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/ui_text_input.h"
#include "shell/controls/multi_select_list.h"
#include "sms_page_fixture.h"
#include "support/modal_answers.h"

namespace kesto::test {
namespace {

using namespace DuiLib;


// Keys go down in the given order and up in reverse: for Ctrl and V that is Ctrl down, V down, V
// up, Ctrl up, so Ctrl is held while V is handled.
void Keys(HWND window, std::initializer_list<WPARAM> down) {
    for (WPARAM key : down) InjectInput(window, WM_KEYDOWN, key, 0);
    for (auto it = std::rbegin(down); it != std::rend(down); ++it) InjectInput(window, WM_KEYUP, *it, 0);
    Pump();
}

std::wstring TextOf(HWND window, const wchar_t* name) {
    CWindowWnd* wnd = CWindowWnd::FromHandle(window);
    return std::wstring(wnd->GetPaintManager()->FindControl(name)->GetText());
}

using ComposeTest = SmsPageTest;

TEST_F(ComposeTest, SendingNeedsARecipientAndAText) {
    ModalAnswers answers;
    // The answers are queued before the clicks, because a modal popup holds up the click that
    // opened it. There is one for each refused send.
    answers.PressButton(L"PopupDialog", L"btnYes");
    answers.PressButton(L"PopupDialog", L"btnYes");
    const HWND window = OpenDialog(new pages::ComposeSmsUI(L"", Services()));
    ClickIn(window, L"sms_send");
    // One recipient is bad and one is good. That is enough to pass the recipient check, so the
    // second send is refused for its empty text.
    DialogControl(window, L"sms_receipt")->SetText(L"bad;13800000001");
    ClickIn(window, L"sms_send");
    EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"请输入有效的联系人并用 ; 隔开！", L"请输入短信内容后再发送！"}));
    // A refused send leaves the window open with what was entered; only the close button ends it.
    EXPECT_TRUE(IsWindow(window));
    ClickIn(window, L"closebtn");
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(ComposeTest, TheRecipientBoxGrowsIntoTheMessageBoxDownToItsMinimum) {
    ModalAnswers answers;
    // The picker is opened twice and confirmed both times with no row chosen, so the recipients
    // stay the same and only the layout changes.
    answers.PressButton(L"ChooseContactUI", L"choose_ok");
    answers.PressButton(L"ChooseContactUI", L"choose_ok");
    std::wstring many;
    // The numbers for i = 10 and 11 are one digit longer than the others and are counted all the
    // same, which makes twelve.
    for (int i = 0; i < 12; ++i) many += L"1380000000" + std::to_wstring(i) + L";";
    const HWND window = OpenDialog(new pages::ComposeSmsUI(many, Services()));
    CControlUI* edit = DialogControl(window, L"sms_edit");
    CControlUI* receipt = DialogControl(window, L"sms_receipt");
    const int editHeight = edit->GetFixedHeight(), receiptHeight = receipt->GetFixedHeight();
    const int area1 = DialogControl(window, L"area_1")->GetFixedHeight(), area2 = DialogControl(window, L"area_2")->GetFixedHeight();
    // Without room above the minimum, spare would be 0 and the checks in the loop would pass with
    // no growth at all.
    ASSERT_GT(editHeight, edit->GetMinHeight());
    const int spare = editHeight - edit->GetMinHeight();
    // Both rounds expect the same heights: the first moves all the spare height to the recipient
    // box, and the second finds the message box at its minimum and must add nothing.
    for (int pick = 0; pick < 2; ++pick) {
        ClickIn(window, L"sms_receipt_picker");
        EXPECT_EQ(edit->GetFixedHeight(), edit->GetMinHeight()) << pick;
        EXPECT_EQ(receipt->GetFixedHeight(), receiptHeight + spare) << pick;
        // The areas around the boxes change by the same amount in opposite directions, so their
        // total height is kept.
        EXPECT_EQ(DialogControl(window, L"area_1")->GetFixedHeight(), area1 + spare) << pick;
        EXPECT_EQ(DialogControl(window, L"area_2")->GetFixedHeight(), area2 - spare) << pick;
    }
    EXPECT_EQ(TextOf(window, L"sms_word_count"), L"已输入0个字符，已添加12位联系人。");
    ClickIn(window, L"closebtn");
}

TEST_F(ComposeTest, RecipientsArePastedUndoneAndCounted) {
    const HWND window = OpenDialog(new pages::ComposeSmsUI(L"", Services()));
    auto* receipt = static_cast<CRichEditUI*>(DialogControl(window, L"sms_receipt"));
    // Injected keys go to the control with the focus, so the recipient box takes it before the
    // paste.
    receipt->SetFocus();
    Pump();
    // The same number twice: the counter goes by entries and not by different numbers, so it shows
    // 2.
    Clipboard().SetText(L"13800000001;13800000001;");
    Keys(window, {VK_CONTROL, 'V'});
    EXPECT_EQ(std::wstring(receipt->GetText()), L"13800000001;13800000001;");
    EXPECT_EQ(TextOf(window, L"sms_word_count"), L"已输入0个字符，已添加2位联系人。");
    // A single undo takes back the whole pasted text, and the counter must follow it down to 0.
    Keys(window, {VK_CONTROL, 'Z'});
    EXPECT_EQ(std::wstring(receipt->GetText()), L"");
    EXPECT_EQ(TextOf(window, L"sms_word_count"), L"已输入0个字符，已添加0位联系人。");
    ClickIn(window, L"closebtn");
}

class PickerTest : public SmsPageTest {
protected:
    // The last argument is the sort key. Contact 3 has no number and so gets no row, which leaves
    // 2 + 1 + 0 + 1 + 1 = 5 rows.
    void AddContacts() {
        AddContact(1, UnicodeToAnsi(L"阿里"), {"13800000001", "13800000002"}, "ali");
        AddContact(2, UnicodeToAnsi(L"安娜"), {"13800000003"}, "Anna");
        AddContact(3, UnicodeToAnsi(L"无号码"), {}, "b");
        AddContact(4, "007", {"13800000004"}, "007");
        AddContact(5, "%", {"13800000005"}, "%");
    }
    shell::MultiSelectListUI* List(HWND window) { return static_cast<shell::MultiSelectListUI*>(DialogControl(window, L"contact_list")); }
    pages::ChooseContactItemUI* Row(HWND window, int index) {
        return static_cast<pages::ChooseContactItemUI*>(List(window)->GetItemAt(index)->GetInterface(L"ChooseContactItemUI"));
    }
    // The picker fills its list from a timer after opening, so a test that reads rows must call
    // this first; before it the list is not filled.
    void Load() {
        VirtualClock::Advance(pages::ChooseContactUI::kFirstLoadMs);
        Pump();
    }
};

TEST_F(PickerTest, EveryNumberIsARowUnderTheHeaderOfItsSortLetter) {
    AddContacts();
    std::vector<std::wstring> result;
    const HWND window = OpenDialog(new pages::ChooseContactUI(&result, contacts_.get()));
    Load();
    ASSERT_EQ(List(window)->GetCount(), 5);
    struct Shown {
        std::wstring name, number, header;
        int height;
    };
    std::vector<Shown> rows;
    for (int i = 0; i < 5; ++i) {
        pages::ChooseContactItemUI* row = Row(window, i);
        // A header that is not shown is recorded as empty, so text left in a hidden header does
        // not count.
        rows.push_back({row->GetContactName(), row->GetContactNumber(), row->IsCategoryHeaderShown() ? row->GetCategoryHeaderText() : L"",
                        row->GetFixedHeight()});
    }
    // Keys sort by character code: "%" before "007", and "Anna" before "ali" because capitals come
    // first. The first row of each contact has a header and is 60 high, even where the letter
    // repeats; the second number of the same contact has none and is 30 high.
    const std::vector<std::tuple<std::wstring, std::wstring, std::wstring, int>> expected = {
        {L"%", L"13800000005", L"#", 60}, {L"007", L"13800000004", L"#", 60}, {L"安娜", L"13800000003", L"A", 60},
        {L"阿里", L"13800000001", L"A", 60}, {L"阿里", L"13800000002", L"", 30}};
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(std::tie(rows[i].name, rows[i].number, rows[i].header, rows[i].height),
                  std::tie(std::get<0>(expected[i]), std::get<1>(expected[i]), std::get<2>(expected[i]), std::get<3>(expected[i])))
            << i;
    ClickIn(window, L"closebtn");
}

// The search follows the box's text changes (typed, composed by an input method without a key
// release, deleted): the rows are reloaded 200 ms after the last change.
TEST_F(PickerTest, TheRowsAreReloaded200MsAfterTheSearchTextLastChanged) {
    AddContacts();
    std::vector<std::wstring> result;
    const HWND window = OpenDialog(new pages::ChooseContactUI(&result, contacts_.get()));
    Load();
    ASSERT_EQ(List(window)->GetCount(), 5);
    auto* search = static_cast<CEditUI*>(DialogControl(window, L"contact_search"));
    search->SetFocus();
    Pump();
    InjectImeCommit(window, L"z");
    // With the first change at 0 and the second at 150, the reload is due at 350. At 300 the old
    // rows must still be there, which shows that the second change restarted the wait.
    VirtualClock::Advance(150);
    Pump();
    Type(window, L"z");
    VirtualClock::Advance(150);
    Pump();
    EXPECT_EQ(List(window)->GetCount(), 5);  // 300 ms after the first change, 150 after the second
    // Now 210 ms after the second change: the search for "zz" has run and matches nobody.
    VirtualClock::Advance(60);
    Pump();
    EXPECT_EQ(List(window)->GetCount(), 0);
    // Two key presses delete both letters, and no key release is sent, so the reload has to come
    // from the text change. An empty search brings back all five rows.
    InjectInput(window, WM_KEYDOWN, VK_BACK, 0);
    InjectInput(window, WM_KEYDOWN, VK_BACK, 0);
    VirtualClock::Advance(200);
    Pump();
    EXPECT_EQ(std::wstring(search->GetText()), L"");
    EXPECT_EQ(List(window)->GetCount(), 5);
    ClickIn(window, L"closebtn");
}

// The compose window's counter follows both boxes' text changes, also text an input method
// composed (no key goes up).
TEST_F(ComposeTest, TheCounterFollowsComposedText) {
    const HWND window = OpenDialog(new pages::ComposeSmsUI(L"", Services()));
    auto* edit = static_cast<CRichEditUI*>(DialogControl(window, L"sms_edit"));
    edit->SetFocus();
    Pump();
    InjectImeCommit(window, L"晚上见");
    Pump();
    EXPECT_EQ(TextOf(window, L"sms_word_count"), L"已输入3个字符，已添加0位联系人。");
    // A commit goes to the focused box, so the focus moves before the number is entered. The count
    // of 3 characters must stay, since recipients are not part of the message.
    static_cast<CRichEditUI*>(DialogControl(window, L"sms_receipt"))->SetFocus();
    Pump();
    InjectImeCommit(window, L"13800000001;");
    Pump();
    EXPECT_EQ(TextOf(window, L"sms_word_count"), L"已输入3个字符，已添加1位联系人。");
    ClickIn(window, L"closebtn");
}

// The result starts with "earlier", so the three ways out can be told apart: OK replaces it,
// cancel empties it, the close button leaves it.
TEST_F(PickerTest, OkReturnsTheChosenRowsCancelEmptiesTheCloseButtonKeeps) {
    AddContacts();
    struct Case {
        const wchar_t* button;
        std::vector<std::wstring> expected;
    } cases[] = {
        {L"choose_ok", {L"\"阿里\" <13800000001>;", L"\"阿里\" <13800000002>;", L"\"%\" <13800000005>;"}},
        {L"choose_cancel", {}},
        {L"closebtn", {L"earlier"}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> result{L"earlier"};
        const HWND window = OpenDialog(new pages::ChooseContactUI(&result, contacts_.get()));
        Load();
        // Rows 3 and 4 are the two numbers of one contact and row 0 is "%". They are selected out
        // of row order, and the result follows the order of selection.
        List(window)->AddToSelection(3, false);
        List(window)->AddToSelection(4, false);
        List(window)->AddToSelection(0, false);
        Pump();
        ClickIn(window, c.button);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(result, c.expected) << WideToUtf8(c.button);
    }
}

TEST_F(PickerTest, SelectAllFollowsTheRows) {
    AddContacts();
    std::vector<std::wstring> result;
    const HWND window = OpenDialog(new pages::ChooseContactUI(&result, contacts_.get()));
    Load();
    auto* all = static_cast<CCheckBoxUI*>(DialogControl(window, L"SelectAll"));
    all->Selected(true);
    Pump();
    EXPECT_EQ(List(window)->GetSelectedCount(), 5);
    // Taking one row out clears the box, but that change must not act like a click on it: the
    // other four rows stay selected.
    List(window)->RemoveFromSelection(2);
    Pump();
    EXPECT_FALSE(all->IsSelected());
    EXPECT_EQ(List(window)->GetSelectedCount(), 4);
    ClickIn(window, L"closebtn");
}

// More contacts than a slice: the rows come a slice of contacts at the load and one per tick of
// the fill timer (each bounded in contacts and time), in the order one load of all of them gives; select-all during the load selects
// every row, and a search during it (finding nobody here) replaces the rows for good.
TEST_F(PickerTest, ManyContactsLoadInSlicesAndSelectAllTakesThemAll) {
    constexpr int kSlice = static_cast<int>(pages::ChooseContactUI::kFillSliceContacts);
    // Two full slices and 100 contacts more, so the load needs at least two ticks after its first
    // slice. If a slice were 200, the 500 contacts would come as 200, 200 and 100.
    constexpr int kContacts = 2 * kSlice + 100;
    for (int id = 1; id <= kContacts; ++id) {
        // Adding 100000 gives the ids used here the same number of digits, so text order and
        // number order agree. The letter changes with id % 4 (1 gives b, 4 gives a), so the sorted
        // order differs from the order of adding.
        const std::string n = std::to_string(100000 + id);
        AddContact(id, "c" + n, {"138" + n, "139" + n}, std::string(1, "abcd"[id % 4]) + n);
    }
    std::vector<std::wstring> result;
    const HWND window = OpenDialog(new pages::ChooseContactUI(&result, contacts_.get()));
    Load();
    EXPECT_GT(List(window)->GetCount(), 0);
    // Each contact has two numbers, so one slice gives at most twice as many rows as contacts.
    EXPECT_LE(List(window)->GetCount(), 2 * kSlice);
    const auto tick = [] {
        VirtualClock::Advance(pages::ChooseContactUI::kFillPeriodMs);
        Pump();
    };
    auto* picker = static_cast<pages::ChooseContactUI*>(CWindowWnd::FromHandle(window));
    int ticks = 0;
    // The limit of 1000 ticks ends the loop if the load never finishes; the row count below would
    // then fail the test.
    for (; picker->IsLoading() && ticks < 1000; ++ticks) tick();
    // A lower bound only, because a slice can also end on its time limit and the load then takes
    // more ticks.
    EXPECT_GE(ticks, 2);
    ASSERT_EQ(List(window)->GetCount(), 2 * kContacts);
    std::vector<std::wstring> shown;
    for (int i = 0; i < 2 * kContacts; ++i) shown.push_back(Row(window, i)->GetContactNumber());
    std::vector<std::wstring> expected;
    // GetContactIds gives the order of the contacts, and each adds its 138 number before its 139
    // one. Comparing whole lists also finds rows doubled or lost where two slices meet.
    for (const int32_t id : contacts_->GetContactIds()) {
        const std::wstring n = std::to_wstring(100000 + id);
        expected.insert(expected.end(), {L"138" + n, L"139" + n});
    }
    EXPECT_EQ(shown, expected);

    // The load starts again and no tick follows, so most rows are still to come when the box is
    // checked. All of them must be selected at once, so select-all has to finish the load itself.
    picker->LoadContacts("");
    auto* all = static_cast<CCheckBoxUI*>(DialogControl(window, L"SelectAll"));
    all->Selected(true);
    Pump();
    EXPECT_EQ(List(window)->GetSelectedCount(), 2 * kContacts);
    all->Selected(false);
    Pump();

    // The second search starts while the first load is still filling. The two ticks give a fill
    // that was left running the chance to add rows, and the list must stay empty.
    picker->LoadContacts("");
    picker->LoadContacts("nobody");
    tick();
    tick();
    EXPECT_EQ(List(window)->GetCount(), 0);
    ClickIn(window, L"closebtn");
}

}  // namespace
}  // namespace kesto::test
