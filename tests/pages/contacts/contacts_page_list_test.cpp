// The contacts page's list and title over a real contacts manager: letter groups and their
// headers as rows come and go, batches in sort order, and the title's counts.
#include "contacts_page_fixture.h"

#include "foundation/text/text_convert.h"
#include "pages/contacts/contact_detail_manager.h"
#include "pages/contacts/contact_search_item.h"
#include "pages/contacts/contacts_page_commands.h"
#include "platform/ui/ui_outside_images.h"
#include "shell/controls/multi_select_list.h"
#include "support/test_pictures.h"
#include "support/wait_until.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <random>

namespace kesto::test {
namespace {

using kesto::pages::MyPhoneContactsUI;

constexpr int kRow = 68;
constexpr int kHeader = 98;

// The middle of a row's photo square as the window shows it.
std::uint32_t PhotoPixel(DuiLib::CPaintManagerUI& pm, kesto::pages::ContactsListItemUI& row, bool header) {
    using Item = kesto::pages::ContactsListItemUI;
    const DuiLib::RECT pos = row.GetPos();
    const int x = pos.left + Item::kPhotoLeft + Item::kPhotoSide / 2;
    const int y = pos.top + Item::kPhotoTop + (header ? Item::kPhotoHeaderShift : 0) + Item::kPhotoSide / 2;
    cairo_surface_t* shot = pm.RenderToSurface();
    if (!shot) return 0;
    const auto* data = cairo_image_surface_get_data(shot);
    const std::uint32_t pixel =
        *reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(shot) + x * 4) & 0xFFFFFF;
    cairo_surface_destroy(shot);
    return pixel;
}

// Contact photos come from the phone: shapes that ended the program at paint (sides over cairo's
// limit) or held the UI thread (a vector picture, a header of 256 million pixels) leave the default
// picture; a sound photo is drawn once the kit's worker has checked it.
TEST_F(ContactsPageTest, OnlyCheckedPhotosAreDrawn) {
    AddContact(1, L"a", "Aa");
    AddContact(2, L"b", "Ab");
    AddContact(3, L"c", "Ac");
    page_->ShowAllContacts();
    ASSERT_NE(Row(2), nullptr);
    DuiLib::CPaintManagerUI& pm = *Row(1)->GetManager();
    PhotoPixel(pm, *Row(1), false);  // lays the rows out
    const std::uint32_t unknown = PhotoPixel(pm, *Row(1), false);
    TempDir photos;
    for (const HostilePicture& hostile : HostilePictures()) {
        SCOPED_TRACE(hostile.what);
        WritePictureFile(photos / hostile.name, hostile.bytes);
        Row(1)->SetPhoto((photos / hostile.name).wstring());
        EXPECT_EQ(PhotoPixel(pm, *Row(1), false), unknown);
    }
    // Never decoded on the UI thread: while the kit's worker is held, the default picture shows.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    DuiLib::SetOutsidePictureDecoderForTest(
        [&](const std::wstring& path, int width, int height, const DuiLib::ImageLimits& limits) {
            std::unique_lock<std::mutex> lock(mutex);
            released.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
            return DuiLib::DecodePicture(path, width, height, limits);
        });
    WriteSolidPng(photos / "sound.png", 640, 640, 0xFF0000);
    Row(2)->SetPhoto((photos / "sound.png").wstring());
    EXPECT_EQ(PhotoPixel(pm, *Row(2), false), unknown);
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    // One worker checks the pictures in turn: once the sound photo shows, every one before it was checked.
    EXPECT_TRUE(WaitUntil(
        [&] {
            Pump();
            return PhotoPixel(pm, *Row(2), false) == 0xFF0000u;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(5)));
    EXPECT_EQ(PhotoPixel(pm, *Row(1), false), unknown);
    DuiLib::SetOutsidePictureDecoderForTest(nullptr);
}

TEST_F(ContactsPageTest, SortKeysStartingWithBbAnd1FallUnderBBAndHash) {
    AddContact(1, L"one", "Ba");
    AddContact(2, L"two", "bc");
    AddContact(3, L"three", "1x");
    AddContact(4, L"four", "Bb");
    page_->ShowAllContacts();
    EXPECT_EQ(Rows(), (std::vector<RowState>{{3, '#', kHeader, true}, {1, 'B', kHeader, true}, {4, 'B', kRow, false}, {2, 'B', kRow, false}}));
}

TEST_F(ContactsPageTest, InsertingBeforeAGroupsFirstRowMovesItsHeaderAndDeletingItHandsItOn) {
    AddContact(1, L"b", "Bb");
    AddContact(2, L"c", "Bc");
    page_->ShowAllContacts();
    AddContact(3, L"a", "Ba");
    page_->InsertContacts({3});
    EXPECT_EQ(Rows(), (std::vector<RowState>{{3, 'B', kHeader, true}, {1, 'B', kRow, false}, {2, 'B', kRow, false}}));
    contacts_->RemoveCachedContactById(3);
    page_->RemoveContacts({3});
    EXPECT_EQ(Rows(), (std::vector<RowState>{{1, 'B', kHeader, true}, {2, 'B', kRow, false}}));
}

TEST_F(ContactsPageTest, ABatchInRandomOrderEndsAsShowAllContactsBuildsIt) {
    std::mt19937 random(7);
    std::vector<int32_t> ids;
    for (int32_t id = 1; id <= 300; ++id) {
        std::string key;
        for (int i = 0; i < 4; ++i) key += "aB3z#"[random() % 5];
        AddContact(id, L"n" + std::to_wstring(id), key + std::to_string(id));
        ids.push_back(id);
    }
    std::shuffle(ids.begin(), ids.end(), random);
    for (size_t from = 0; from < ids.size(); from += 100)
        page_->InsertContacts(std::vector<int32_t>(ids.begin() + static_cast<long>(from), ids.begin() + static_cast<long>(from + 100)));
    const std::vector<RowState> inserted = Rows();
    page_->ShowAllContacts();
    EXPECT_EQ(inserted, Rows());
    EXPECT_EQ(inserted.size(), 300u);
}

// A group's view lists its members under the same letter headers as the whole list, and the
// window lays them out and draws each header's letter above its row.
TEST_F(ContactsPageTest, AGroupsViewShowsLetterHeadersAsTheWholeListDoes) {
    AddPseudoGroups();
    AddGroup(5, L"family");
    AddContact(1, L"a", "Ba", {}, {{5, L"family"}});
    AddContact(2, L"b", "Bb", {}, {{5, L"family"}});
    AddContact(3, L"c", "Ca", {}, {{5, L"family"}});
    AddContact(4, L"d", "Ab");
    const std::vector<RowState> expected{{1, 'B', kHeader, true}, {2, 'B', kRow, false}, {3, 'C', kHeader, true}};
    for (int32_t group : {5, static_cast<int32_t>(kesto::phonedata::kUngroupedId)}) {
        SCOPED_TRACE(group);
        page_->ShowAllContacts();
        page_->ShowGroupContacts(group);
        Pump();
        if (group == 5) EXPECT_EQ(Rows(), expected);
        else EXPECT_EQ(Rows(), (std::vector<RowState>{{4, 'A', kHeader, true}}));
        ASSERT_NE(Row(0), nullptr);
        PhotoPixel(*Row(0)->GetManager(), *Row(0), true);  // lays the rows out
        for (int i = 0; i < page_->List()->GetCount(); ++i) {
            DuiLib::CControlUI* header = Row(i)->FindSubControl(L"catagory_header");
            ASSERT_NE(header, nullptr);
            EXPECT_EQ(header->IsVisible(), Row(i)->IsCategoryHeaderShown()) << i;
            const DuiLib::RECT pos = Row(i)->GetPos();
            EXPECT_EQ(pos.bottom - pos.top, Row(i)->GetFixedHeight()) << i;
            if (Row(i)->IsCategoryHeaderShown())
                EXPECT_EQ(std::wstring(header->GetText()), std::wstring(1, static_cast<wchar_t>(Row(i)->GetSortLetter()))) << i;
        }
    }
}

TEST_F(ContactsPageTest, IdsNoLongerCachedAddNoRow) {
    AddContact(1, L"a", "A");
    page_->InsertContacts({1, 99});
    EXPECT_EQ(Rows(), (std::vector<RowState>{{1, 'A', kHeader, true}}));
}

TEST_F(ContactsPageTest, TheTitleCountsAndShortensLongTexts) {
    AddPseudoGroups();
    AddGroup(5, L"家人和好朋友");
    AddGroup(6, L"同学们好啊");
    AddGroup(7, L"😀😀😀😀😀😀");
    for (int32_t id = 1; id <= 123; ++id)
        AddContact(id, L"n", "N" + std::to_string(id), {}, {{5, L"家人和好朋友"}});
    for (int32_t id = 200; id < 212; ++id) AddContact(id, L"m", "M" + std::to_string(id), {}, {{6, L"同学们好啊"}});
    AddContact(300, L"e", "E", {}, {{7, L"😀😀😀😀😀😀"}});
    AddContact(301, L"u", "U");
    DuiLib::CControlUI* title = Control(L"Allcontact");
    const struct {
        int kind;
        int32_t id;
        std::wstring text;
        std::wstring tooltip;
        intptr_t tag;
    } cases[] = {
        {MyPhoneContactsUI::kTitleGroup, 5, L"家人和好朋友(12\u2026", L"家人和好朋友(123)", 5},
        {MyPhoneContactsUI::kTitleGroup, 6, L"同学们好啊(12)", L"", 6},
        {MyPhoneContactsUI::kTitleGroup, 7, L"😀😀😀😀\u2026", L"😀😀😀😀😀😀(1)", 7},
        {MyPhoneContactsUI::kTitleAll, 0, L"全部联系人(137)", L"", -13},
        {MyPhoneContactsUI::kTitleUngrouped, 0, L"未分组(1)", L"", -12},
        {MyPhoneContactsUI::kTitleNewGroup, 0, L"未分组(1)", L"", -12},  // -11 changes nothing
        {MyPhoneContactsUI::kTitleGroup, 99, L"未分组(1)", L"", -12},   // no such group: nothing
    };
    for (const auto& c : cases) {
        page_->SetTitle(c.kind, c.id);
        EXPECT_EQ(std::wstring(title->GetText()), c.text);
        EXPECT_EQ(std::wstring(title->GetToolTip()), c.tooltip);
        EXPECT_EQ(static_cast<intptr_t>(title->GetTag()), c.tag);
    }
}

TEST_F(ContactsPageTest, SelectingEveryRowOfTheGroupChecksSelectAllAndUnselectingOneUnchecksIt) {
    AddContact(1, L"a", "A");
    AddContact(2, L"b", "B");
    page_->ShowAllContacts();
    auto* box = static_cast<DuiLib::CCheckBoxUI*>(Control(L"select_all_btn"));
    page_->List()->SelectAllItems();
    Pump();
    page_->UpdateSelectAllState();
    EXPECT_TRUE(box->GetCheck());
    EXPECT_TRUE(Control(L"contacts_menu_delete")->IsEnabled());
    page_->List()->RemoveFromSelection(1);
    Pump();
    EXPECT_FALSE(box->GetCheck());
}

TEST_F(ContactsPageTest, TheEmptyStateReplacesTheHeaderUntilTheFirstContactArrives) {
    page_->ShowAllContacts();
    EXPECT_TRUE(Control(L"no_contact_background_layout")->IsVisible());
    EXPECT_FALSE(Control(L"list_header")->IsVisible());
    AddContact(1, L"a", "A");
    page_->InsertContacts({1});
    EXPECT_FALSE(Control(L"no_contact_background_layout")->IsVisible());
    EXPECT_TRUE(Control(L"list_header")->IsVisible());
}

// More contacts than a slice: the list fills a slice at the call and one per tick of the fill
// timer (each bounded in rows and time), and ends as the rows a batch of every id builds. What comes meanwhile sees a whole list
// (a batch, select-all) or replaces it (a search), and the panel's contact is selected again when
// its slice arrives.
TEST_F(ContactsPageTest, AListOfManyContactsFillsInSlicesAndEndsAsABatchBuildsIt) {
    constexpr int kSlice = static_cast<int>(MyPhoneContactsUI::kFillSliceRows);
    constexpr int kCount = 2 * kSlice + 300;
    std::vector<int32_t> ids;
    for (int32_t id = 1; id <= kCount; ++id) {
        AddContact(id, L"n" + std::to_wstring(id), std::string(1, "ABCDEFGH"[id % 8]) + std::to_string(100000 + id));
        ids.push_back(id);
    }
    page_->InsertContacts(ids);
    const std::vector<RowState> whole = Rows();
    ASSERT_EQ(whole.size(), static_cast<size_t>(kCount));
    // Ticks until the fill ends; answers how many it took.
    const auto fill = [&] {
        int ticks = 0;
        for (; page_->IsListFilling() && ticks < 1000; ++ticks) DuiLib::VirtualClock::Advance(MyPhoneContactsUI::kFillPeriodMs);
        return ticks;
    };

    page_->ShowAllContacts();
    const int first = page_->List()->GetCount();
    EXPECT_GT(first, 0);
    EXPECT_LE(first, kSlice);
    EXPECT_EQ(Rows(), std::vector<RowState>(whole.begin(), whole.begin() + first));
    EXPECT_GE(fill(), 2);
    EXPECT_EQ(Rows(), whole);

    // A batch during a fill: the rest first, then the new row in its place.
    page_->ShowAllContacts();
    AddContact(kCount + 1, L"late", "A0");
    page_->InsertContacts({kCount + 1});
    std::vector<RowState> withLate = whole;
    withLate.insert(withLate.begin(), RowState{kCount + 1, 'A', kHeader, true});
    withLate[1].header = false;
    withLate[1].height = kRow;
    EXPECT_EQ(Rows(), withLate);
    contacts_->RemoveCachedContactById(kCount + 1);
    page_->RemoveContacts({kCount + 1});

    // Select-all during a fill selects every contact.
    page_->ShowAllContacts();
    kesto::pages::ContactsPageCommands().ToggleSelectAll(*page_);
    EXPECT_EQ(page_->List()->GetSelectedCount(), kCount);
    page_->List()->UnselectAllItems();
    Pump();

    // A search during a fill: the ticks add nothing to its rows.
    page_->ShowAllContacts();
    static_cast<DuiLib::CRichEditUI*>(Control(L"search_edit"))->SetText(L"n1");
    page_->OnSearchTextChanged();
    page_->EnterSearch();
    const int found = page_->List()->GetCount();
    for (int i = 0; i < 3; ++i) DuiLib::VirtualClock::Advance(MyPhoneContactsUI::kFillPeriodMs);
    EXPECT_EQ(page_->List()->GetCount(), found);
    EXPECT_NE(dynamic_cast<kesto::pages::ContactsSearchListItemUI*>(page_->List()->GetItemAt(found - 1)), nullptr);

    // Back from the search, the panel's contact, in the last slice, is selected when it is shown.
    const int32_t panelContact = whole[static_cast<size_t>(kCount - 10)].id;
    page_->Details().ShowContact(panelContact);
    page_->ExitSearch(false);
    EXPECT_EQ(page_->List()->GetCurSel(), -1);
    fill();
    EXPECT_EQ(Rows(), whole);
    EXPECT_EQ(page_->List()->GetCurSel(), kCount - 10);
    EXPECT_EQ(page_->Details().GetContactId(), panelContact);
}

}  // namespace
}  // namespace kesto::test
