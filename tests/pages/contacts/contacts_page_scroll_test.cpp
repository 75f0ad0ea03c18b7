// Long lists of contacts and of search results: the rows in sight are complete and show the
// contacts of their places wherever the list is scrolled, down to the last row; rows never
// scrolled to stay bare; a search after a scroll starts at its first result.
#include "contacts_page_fixture.h"

#include "foundation/text/text_convert.h"
#include "pages/contacts/contact_search_item.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using kesto::pages::ContactsListItemUI;
using kesto::pages::ContactsSearchListItemUI;

constexpr int kZhangs = 150;
constexpr int kOthers = 60;

class ContactsScrollTest : public ContactsPageTest {
protected:
    void SetUp() override {
        ContactsPageTest::SetUp();
        for (int i = 1; i <= kZhangs; ++i) AddContact(i, L"张" + std::to_wstring(i), "", {"139" + std::to_string(10000000 + i)});
        for (int i = 1; i <= kOthers; ++i) AddContact(kZhangs + i, L"Li " + std::to_wstring(i));
        page_->ShowAllContacts();
    }
    void Search(const wchar_t* query) {
        static_cast<CRichEditUI*>(Control(L"search_edit"))->SetText(query);
        page_->OnSearchTextChanged();
        page_->EnterSearch();
    }
    void ScrollTo(int index) {
        page_->List()->EnsureVisible(index);
        page_->GetManager()->LayoutIfNeeded();
    }
    bool InSight(int index) const {
        RECT seen;
        const RECT view = page_->List()->GetList()->GetPos();
        const RECT rc = page_->List()->GetItemAt(index)->GetPos();
        return IntersectRect(&seen, &rc, &view);
    }
    // Every row in sight is built and shows the contact expected at its place; answers how many.
    int CheckRowsInSight(const std::vector<int32_t>& expected) {
        int seen = 0;
        for (int i = 0; i < page_->List()->GetCount(); ++i) {
            if (!InSight(i)) continue;
            ++seen;
            ContactsListItemUI* row = Row(i);
            EXPECT_TRUE(row->HasContent()) << i;
            EXPECT_NE(row->GetChecker(), nullptr) << i;
            EXPECT_EQ(row->GetContactId(), expected[i]) << i;
            EXPECT_EQ(row->GetContactName(), contacts_->GetContact(expected[i]).Name()) << i;
        }
        return seen;
    }
    std::vector<int32_t> Found(const std::string& query) {
        std::vector<int32_t> ids;
        for (const auto& token : contacts_->SearchContacts(query)) ids.push_back(token.contactId);
        return ids;
    }
};

TEST_F(ContactsScrollTest, RowsInSightShowTheirContactsWhereverTheListIsScrolled) {
    for (const wchar_t* query : {L"", L"zhang"}) {  // "": the whole list
        if (*query) Search(query);
        const std::vector<int32_t> expected = *query ? Found(WideToUtf8(query)) : contacts_->GetContactIds();
        const int count = page_->List()->GetCount();
        ASSERT_EQ(count, static_cast<int>(expected.size()));
        ASSERT_GT(count, 100);
        for (const int index : {0, count / 2, count - 1, 1}) {  // the top, the middle, the last row and back
            ScrollTo(index);
            const RECT view = page_->List()->GetList()->GetPos();
            const RECT row = Row(index)->GetPos();
            EXPECT_TRUE(row.top >= view.top && row.bottom <= view.bottom) << index << " is wholly in sight";
            EXPECT_GT(CheckRowsInSight(expected), 3) << index;
        }
    }
}

TEST_F(ContactsScrollTest, RowsNeverScrolledToStayBare) {
    Search(L"zhang");
    page_->GetManager()->LayoutIfNeeded();
    const int count = page_->List()->GetCount();
    int built = 0;
    for (int i = 0; i < count; ++i) built += Row(i)->HasContent() ? 1 : 0;
    EXPECT_GT(built, 0);
    EXPECT_LT(built, count / 4);
    EXPECT_FALSE(Row(count - 1)->HasContent());
}

TEST_F(ContactsScrollTest, ASearchAfterAScrollStartsAtItsFirstResult) {
    Search(L"z");
    ScrollTo(page_->List()->GetCount() - 1);
    for (const wchar_t* query : {L"zhang1", L"l", L"139"}) {
        Search(query);
        const std::vector<int32_t> expected = Found(WideToUtf8(query));
        ASSERT_FALSE(expected.empty()) << WideToUtf8(query);
        EXPECT_EQ(page_->List()->GetScrollPos().cy, 0) << WideToUtf8(query);
        EXPECT_TRUE(InSight(0)) << WideToUtf8(query);
        EXPECT_GT(CheckRowsInSight(expected), 0) << WideToUtf8(query);
        auto* first = static_cast<ContactsSearchListItemUI*>(page_->List()->GetItemAt(0));
        ASSERT_NE(first->GetChecker(), nullptr);
        EXPECT_FALSE(first->GetChecker()->IsVisible());
    }
}

// A row reads its contact when first seen; a contact removed from the cache before that shows
// empty texts rather than another contact's.
TEST_F(ContactsScrollTest, ARowReadsItsContactWhenFirstSeen) {
    Search(L"zhang");
    const int last = page_->List()->GetCount() - 1;
    const int32_t id = Row(last)->GetContactId();
    {
        std::lock_guard<std::mutex> guard(contacts_->Lock());
        contacts_->RemoveCachedContactById(id);
    }
    ScrollTo(last);
    EXPECT_EQ(Row(last)->GetContactId(), id);
    EXPECT_EQ(Row(last)->GetContactName(), "");
    EXPECT_EQ(Row(last - 1)->GetContactName(), contacts_->GetContact(Row(last - 1)->GetContactId()).Name());
}

}  // namespace
}  // namespace kesto::test
