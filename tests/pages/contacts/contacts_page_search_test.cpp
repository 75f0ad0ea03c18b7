// The contacts search over the manager's keys: what each query finds and marks, the result line,
// and the keys of the search box.
#include "contacts_page_fixture.h"

#include "pages/contacts/contact_search_item.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/ui_text_input.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using kesto::pages::ContactsSearchListItemUI;

// Each test fills the cache with a few contacts whose names and numbers are awkward to match or to
// mark, then drives the search through the page's methods or through injected keys. Search() puts
// the query in the box, tells the page its text changed, enters the search and reads the rows back
// as contact id, name markup and numbers markup. Whole result lists are compared, so order, hits
// and marking are checked together. The keyboard tests go through the window instead, and
// therefore set the focus and pump messages between steps.
class ContactsSearchTest : public ContactsPageTest {
protected:
    void SetUp() override {
        ContactsPageTest::SetUp();
        // The dashes are there for the query 123, which must match across them and mark 12-3 with
        // the dash inside.
        AddContact(1, L"张三", "", {"12-3-45"});
        AddContact(2, L"李四", "", {"13900000000"});
        AddContact(3, L"並肩", "");
        // The name holds characters that mean something in the label markup. The expected text
        // doubles the opening ones, < to << and { to {{, and leaves the closing ones single.
        AddContact(4, L"Tom <b>{x}", "");
        page_->ShowAllContacts();
    }
    // Types the query, searches, and answers each result row's contact with its name and numbers markup.
    std::vector<std::tuple<int32_t, std::wstring, std::wstring>> Search(const std::wstring& query) {
        auto* edit = static_cast<CRichEditUI*>(Control(L"search_edit"));
        edit->SetText(query.c_str());
        // Setting the text from code is followed by the change notice by hand, before the search
        // is entered.
        page_->OnSearchTextChanged();
        page_->EnterSearch();
        std::vector<std::tuple<int32_t, std::wstring, std::wstring>> found;
        for (int i = 0; i < page_->List()->GetCount(); ++i) {
            auto* row = static_cast<ContactsSearchListItemUI*>(page_->List()->GetItemAt(i));
            found.emplace_back(row->GetContactId(), row->NameMarkup(), row->NumbersMarkup());
        }
        return found;
    }
};

TEST_F(ContactsSearchTest, QueriesFindAndMarkTheirHits) {
    using Found = std::vector<std::tuple<int32_t, std::wstring, std::wstring>>;
    // The marks follow the part of the name each key covers: zs takes the initials of both
    // characters, zhang only the first character, and zhangs the first in full plus the initial of
    // the second.
    const struct {
        std::wstring query;
        Found found;
    } cases[] = {
        {L"zs", {{1, L"<c #FF0000><b>张三</b></c>", L"12-3-45 "}}},
        {L"ZS", {{1, L"<c #FF0000><b>张三</b></c>", L"12-3-45 "}}},
        {L"zhang", {{1, L"<c #FF0000><b>张</b></c>三", L"12-3-45 "}}},
        {L"zhangs", {{1, L"<c #FF0000><b>张三</b></c>", L"12-3-45 "}}},
        {L"123", {{1, L"张三", L"<c #FF0000><b>12-3</b></c>-45 "}}},
        {L"並", {{3, L"<c #FF0000><b>並</b></c>肩", L""}}},
        {L"tom", {{4, L"<c #FF0000><b>Tom</b></c> <<b>{{x}", L""}}},
        {L"nobody", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Search(c.query), c.found) << WideToUtf8(c.query);
        // The line quotes the query as typed and is written for no results too, with a count of 0.
        EXPECT_EQ(std::wstring(Control(L"search_contact_result_count")->GetText()),
                  L"共找到符合“" + c.query + L"”的联系人" + std::to_wstring(c.found.size()) + L"条");
    }
}

// A search over the rows of the one before fills them again in place: every query of a sequence
// (narrowing, widening, after a row was selected, after a contact was added) shows the rows a
// search from the full list shows.
TEST_F(ContactsSearchTest, ASearchAfterASearchShowsTheRowsOfAFreshSearch) {
    AddContact(5, L"张伟", "", {"13911112222"});
    AddContact(6, L"赵四", "");
    AddContact(7, L"周杰", "", {"13800001111"});
    page_->ShowAllContacts();
    const struct {
        std::wstring query;
        bool selectFirst = false;
        bool addContact = false;
    } steps[] = {{L"z"}, {L"zh"}, {L"zha"}, {L"zhang"}, {L"zhangw"}, {L"z"}, {L"zs"}, {L"1", true},
                 {L"13"}, {L"139"}, {L"13"}, {L"l"}, {L"nobody"}, {L"z"}, {L"xa", false, true}};
    std::vector<std::vector<std::tuple<int32_t, std::wstring, std::wstring>>> inPlace;
    for (const auto& step : steps) {
        // Row 0 of the results of zs is selected here, so the search for 1 refills a selected row.
        if (step.selectFirst) page_->List()->SelectItem(0);
        if (step.addContact) AddContact(8, L"Xavier", "");
        inPlace.push_back(Search(step.query));
    }
    // Contact 8 is in the cache for all of these fresh searches, although most steps ran before it
    // was added. The results stay comparable because none of the earlier queries occurs in Xavier.
    for (size_t i = 0; i < std::size(steps); ++i) {
        page_->ExitSearch(false);
        EXPECT_EQ(inPlace[i], Search(steps[i].query)) << i << " " << WideToUtf8(steps[i].query);
    }
    // Two empty lists would compare equal above, so this makes sure that xa really found the added
    // contact.
    EXPECT_EQ(inPlace.back().size(), 1u);
}

TEST_F(ContactsSearchTest, SearchRowsCannotBeChecked) {
    Search(L"zs");
    auto* row = static_cast<ContactsSearchListItemUI*>(page_->List()->GetItemAt(0));
    // The checker exists in a search row but is hidden and disabled; asserting it first keeps the
    // next two lines from using a null pointer.
    ASSERT_NE(row->GetChecker(), nullptr);
    EXPECT_FALSE(row->GetChecker()->IsVisible());
    EXPECT_FALSE(row->GetChecker()->IsEnabled());
}

TEST_F(ContactsSearchTest, EnterInThePlaceholderDoesNothingAndEscapeLeavesOnlySearchMode) {
    auto* edit = static_cast<CRichEditUI*>(Control(L"search_edit"));
    // The window gets the focus first and the box within it second, so that the injected keys
    // reach the box.
    DuiLib::SetFocus(Window());
    Pump();
    page_->GetManager()->SetFocus(edit);
    Pump();
    EXPECT_TRUE(page_->IsPlaceholderShown());
    InjectInput(Window(), WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    EXPECT_FALSE(page_->IsSearchMode());
    // Outside search mode Escape must leave the list of four contacts as it is.
    InjectInput(Window(), WM_KEYDOWN, VK_ESCAPE, 0);
    Pump();
    EXPECT_EQ(Rows().size(), 4u);
    Type(Window(), L"zs");
    Pump();
    // The release of the last key follows the typed text, as it would from a keyboard; the input
    // method test below does without it.
    InjectInput(Window(), WM_KEYUP, 'S', 0);
    Pump();
    EXPECT_FALSE(page_->IsPlaceholderShown());
    EXPECT_TRUE(Control(L"search_remove_btn")->IsVisible());
    InjectInput(Window(), WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    EXPECT_TRUE(page_->IsSearchMode());
    EXPECT_EQ(page_->List()->GetCount(), 1);
    // Entering the search keeps the query in the box, while the title that opens the group picker
    // is hidden until Escape.
    EXPECT_EQ(std::wstring(edit->GetText()), L"zs");
    EXPECT_FALSE(Control(L"Allcontact")->IsVisible());
    InjectInput(Window(), WM_KEYDOWN, VK_ESCAPE, 0);
    Pump();
    EXPECT_FALSE(page_->IsSearchMode());
    EXPECT_EQ(Rows().size(), 4u);
    EXPECT_TRUE(Control(L"Allcontact")->IsVisible());
}

// Text an input method composed reaches the box as characters alone (no key goes up): Enter
// searches it as it does typed text.
TEST_F(ContactsSearchTest, EnterSearchesTextAnInputMethodComposed) {
    DuiLib::SetFocus(Window());
    Pump();
    page_->GetManager()->SetFocus(Control(L"search_edit"));
    Pump();
    InjectImeCommit(Window(), L"张三");
    Pump();
    // The remove button shows that the page noticed the text although no key was released.
    EXPECT_TRUE(Control(L"search_remove_btn")->IsVisible());
    InjectInput(Window(), WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    EXPECT_TRUE(page_->IsSearchMode());
    ASSERT_EQ(page_->List()->GetCount(), 1);
    EXPECT_EQ(static_cast<ContactsSearchListItemUI*>(page_->List()->GetItemAt(0))->GetContactId(), 1);
}

}  // namespace
}  // namespace kesto::test
