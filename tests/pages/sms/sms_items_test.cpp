// The rows and bubbles of the SMS page headless: row texts, colours and fonts, the contact shown
// after it changed, search marks that never let message data become markup, and the bubbles'
// sides, pictures, paddings, resend and hover.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>

#include "foundation/text/text_convert.h"
#include "pages/sms/sms_list_item.h"
#include "pages/sms/sms_search_list_item.h"
#include "pages/sms/sms_thread_list_item.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"
#include "platform/ui/ui_outside_images.h"
#include "platform/ui/ui_test_support.h"
#include "support/temp_dirs.h"
#include "support/test_pictures.h"
#include "support/wait_until.h"
#include "support/gui_support.h"
#include "sms_page_fixture.h"

namespace kesto::test {
namespace {

using namespace DuiLib;
using pages::SmsListItemUI;
using pages::SmsThreadListItemUI;
using phonedata::SmsInfo;


// Rows and bubbles are fetched by index on each call and neither lookup checks for null, so a test
// must open the page, and for bubbles select a row, before using an index that exists.
class SmsItemsTest : public SmsPageTest {
protected:
    SmsListItemUI& Row(int index) {
        auto* list = static_cast<CListUI*>(Control(L"SmsList"));
        return *static_cast<SmsListItemUI*>(list->GetItemAt(index)->GetInterface(SmsListItemUI::kInterfaceName));
    }
    // The contact is looked up first, so a change of contacts shows without waiting for a paint.
    // Entry 0 is the name, 1 the snippet and 2 the day, which search rows leave out.
    std::vector<SmsListItemUI::PaintedText> Texts(int index) {
        SmsListItemUI& row = Row(index);
        row.LookUpContact();
        return row.ItemTexts(row.GetPos());
    }
    SmsThreadListItemUI& Bubble(int index) {
        auto* list = static_cast<CListUI*>(Control(L"SmsThread"));
        return *static_cast<SmsThreadListItemUI*>(list->GetItemAt(index)->GetInterface(SmsThreadListItemUI::kInterfaceName));
    }
    // The first row as painted (its contact looked up), one RGB value a pixel.
    std::vector<std::uint32_t> FirstRowPixels() {
        Row(0).LookUpContact();
        const RECT pos = Row(0).GetPos();
        std::vector<std::uint32_t> pixels;
        // The whole window is rendered and the row's rectangle cut out of it. Without a surface
        // the result is empty, which the tests rule out by asserting on their first shot.
        cairo_surface_t* shot = host_->pm().RenderToSurface();
        if (!shot) return pixels;
        const auto* data = cairo_image_surface_get_data(shot);
        // Lines are a stride apart and a pixel takes 4 bytes. The mask drops the top byte, so an
        // opaque red 0xFFFF0000 is compared as 0xFF0000.
        for (int y = pos.top; y < pos.bottom; ++y)
            for (int x = pos.left; x < pos.right; ++x)
                pixels.push_back(*reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(shot) + x * 4) &
                                 0xFFFFFF);
        cairo_surface_destroy(shot);
        return pixels;
    }
    void SearchFor(const wchar_t* text) {
        auto* search = static_cast<CEditUI*>(Control(L"search_edit"));
        // Typed characters go to the focused control, so the box needs the focus first. It is
        // emptied so that a second search in the same test replaces the first text instead of
        // adding to it.
        search->SetFocus();
        search->SetText(L"");
        Type(Window(), text);  // as typed: the box reports its edit
        Pump();
        Click(L"search_btn");
    }
};

TEST_F(SmsItemsTest, RowsShowTheDayTheNameAndTheSnippetInTheirColours) {
    // Rows come newest first, so id 1 is row 0 and id 3 is row 2. Going 4970 days back from 15
    // December 2026 gives 7 May 2013, shown without leading zeros. Only id 1 is unread, hence its
    // black snippet in font 0, where read rows use grey and the list's own font.
    Store({Sms(1, "10086", 0, 0, 1, "hello"), Sms(2, "10010", 1, 1, 1, "read one"), Sms(3, "95588", 4970)});
    Open();
    const int listFont = static_cast<CListUI*>(Control(L"SmsList"))->GetListInfo()->nFont;
    struct Case {
        int row;
        const wchar_t* name;
        const wchar_t* day;
        DWORD snippetColour;
        int snippetFont;
    } cases[] = {
        {2, L"95588", L"2013-5-7", 0xFF666666, listFont},
        {1, L"10010", L"昨天", 0xFF666666, listFont},
        {0, L"10086", L"今天", 0xFF000000, 0},
    };
    for (const Case& c : cases) {
        const auto texts = Texts(c.row);
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0].text, c.name);
        EXPECT_EQ(texts[2].text, c.day);
        EXPECT_EQ(texts[2].color, 0xFF666666u);
        EXPECT_EQ(texts[1].color, c.snippetColour) << c.row;
        EXPECT_EQ(texts[1].font, c.snippetFont) << c.row;
        EXPECT_FALSE(texts[1].markup);
    }
}

TEST_F(SmsItemsTest, ARowShowsTheContactAsItIsNowAndKeepsTheNameWhenItGoes) {
    AddContact(5, UnicodeToAnsi(L"李四"), {"13900000000"});
    // The message carries the country prefix and the contact does not, so the name is found only
    // if both forms are matched as one number.
    Store({Sms(1, "+8613900000000", 0)});
    Open();
    EXPECT_EQ(Texts(0)[0].text, L"李四");
    // Removing contact 5 and adding 6 under the same number stands for a contact edited on the
    // phone. The row must find it by number, as the id is a new one.
    contacts_->RemoveCachedContactById(5);
    AddContact(6, UnicodeToAnsi(L"李四新"), {"13900000000"});
    EXPECT_EQ(Texts(0)[0].text, L"李四新");
    contacts_->RemoveCachedContactById(6);
    EXPECT_EQ(Texts(0)[0].text, L"李四新");  // a number without a contact keeps the name it had
}

// The contact's photo beside a message comes from the phone: shapes that ended the program at
// paint or held its UI thread (sides over cairo's, a header of 256 million pixels, pictures of
// 8000 x 8000) leave the default picture, as while the kit's worker checks it; a sound photo is
// drawn once checked.
TEST_F(SmsItemsTest, OnlyACheckedPhotoIsDrawnBesideAMessage) {
    TempDir photos;
    AddContact(5, "Li", {"13900000000"});
    Store({Sms(1, "13900000000", 0)});
    Open();
    // This shot of a contact without a photo is the reference. Name and number stay the same
    // throughout, so a different pixel can only come from the photo.
    const std::vector<std::uint32_t> plain = FirstRowPixels();
    ASSERT_FALSE(plain.empty());
    int id = 5;
    // `id` is advanced inside the call, so the next call removes the contact this one added: the
    // first call removes 5 and adds 6, the second removes 6 and adds 7.
    const auto photoOf = [&](const std::filesystem::path& photo) {
        contacts_->RemoveCachedContactById(id);
        AddContact(++id, "Li", {"13900000000"}, "", photo.wstring());
    };
    for (const HostilePicture& hostile : HostileAndOversidePictures()) {
        SCOPED_TRACE(hostile.what);
        WritePictureFile(photos / hostile.name, hostile.bytes);
        photoOf(photos / hostile.name);
        EXPECT_TRUE(FirstRowPixels() == plain);
    }
    WriteSolidPng(photos / "sound.png", 640, 640, 0xFF0000);
    photoOf(photos / "sound.png");
    // The check ends at no fixed moment, so each try pumps, paints again and counts pure red
    // pixels. At least 1600 of them, an area of 40 x 40, show that the photo was drawn.
    EXPECT_TRUE(WaitUntil(
        [&] {
            PumpAll();
            const auto pixels = FirstRowPixels();
            return std::count(pixels.begin(), pixels.end(), 0xFF0000u) >= 40 * 40;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(5)));
}

// A contact's photo is held to a photo's limits: one of 8000 x 8000 (192 MB decoded) or a pixel
// over a photo's side is refused once the picture worker has checked it, and never drawn.
TEST_F(SmsItemsTest, APhotoOverAPhotosLimitsIsNeverDrawn) {
    TempDir photos;
    AddContact(5, "Li", {"13900000000"});
    Store({Sms(1, "13900000000", 0)});
    Open();
    const std::vector<std::uint32_t> plain = FirstRowPixels();
    ASSERT_FALSE(plain.empty());
    // The decoder runs on the picture worker while the test reads the count, so it has to be
    // atomic. It is raised after decoding, so a higher count means the check is over, not merely
    // begun.
    std::atomic<int> checks{0};
    DuiLib::SetOutsidePictureDecoderForTest(
        [&](const std::wstring& path, int width, int height, const DuiLib::ImageLimits& limits) {
            DuiLib::DecodedPicture picture = DuiLib::DecodePicture(path, width, height, limits);
            ++checks;
            return picture;
        });
    WritePictureFile(photos / "large.png", OneBitPng(8000, 8000));
    // A width of 2049 is one pixel over the side limit, while the picture holds only 131,136
    // pixels, so it is the side and not the area that gets it refused.
    WriteSolidPng(photos / "over.png", 2049, 64, 0xFF0000);
    int id = 5;
    for (const char* name : {"large.png", "over.png"}) {
        SCOPED_TRACE(name);
        contacts_->RemoveCachedContactById(id);
        AddContact(++id, "Li", {"13900000000"}, "", (photos / name).wstring());
        // The count is read before the paint that starts the check; read afterwards, it could
        // already include a quick check, and the wait would run out.
        const int before = checks;
        FirstRowPixels();  // the paint that asks for it
        EXPECT_TRUE(WaitUntil([&] { return checks > before; }, std::chrono::seconds(30), std::chrono::milliseconds(5)));
        PumpAll();
        EXPECT_TRUE(FirstRowPixels() == plain);
    }
    // The decoder captures `checks`, a local of this test, so it must be taken out before the test
    // returns. The loop above uses EXPECT and not ASSERT, so a failure there still reaches this
    // line.
    DuiLib::SetOutsidePictureDecoderForTest(nullptr);
}

TEST_F(SmsItemsTest, SearchRowsMarkEveryHitAndShowMessageTextLiterally) {
    Store({Sms(1, "10086", 0, 1, 1, UnicodeToAnsi(L"开会\n再开会")), Sms(2, "10010", 0, 0, 1, "<c #FF0000>{b} x")});
    Open();
    SearchFor(L"开会");
    auto texts = Texts(0);
    ASSERT_EQ(texts.size(), 2u);  // search rows show no date
    EXPECT_TRUE(texts[1].markup);
    // The line break in the body becomes a space, and both hits get their own red bold marks.
    EXPECT_EQ(texts[1].text, L"<c #FF0000><b>开会</b></c> 再<c #FF0000><b>开会</b></c>");
    EXPECT_EQ(texts[0].text, L"10086");
    EXPECT_FALSE(Row(0).GetChecker()->IsVisible());
    SearchFor(L"x");
    texts = Texts(0);
    // The message is unread, so the whole text is wrapped in black bold. Its own `<` and `{` are
    // doubled, which makes them plain characters: `<c` becomes `<<c` and `{b}` becomes `{{b}`.
    // Only the marks around the hit `x` act as markup.
    EXPECT_EQ(texts[1].text, L"<c #000000><b><<c #FF0000>{{b} <c #FF0000><b>x</b></c></b></c>");
    EXPECT_EQ(texts[1].color, 0xFF000000u);
}

// Only the rows in sight hold a box; a row scrolled to gets one showing its check, and a click on
// it unchecks that row.
TEST_F(SmsItemsTest, RowsBuildTheirBoxWhenTheyComeIntoSightWithTheirCheck) {
    std::vector<SmsInfo> records;
    for (int i = 1; i <= 40; ++i) records.push_back(Sms(i, "100" + std::to_string(i), 0));
    Store(records);
    Open();
    auto* list = static_cast<shell::MultiSelectListUI*>(Control(L"SmsList"));
    const auto built = [&] {
        std::vector<int> rows;
        for (int i = 0; i < list->GetCount(); ++i)
            if (Row(i).HasContent()) rows.push_back(i);
        return rows;
    };
    const std::vector<int> first = built();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), 0);
    EXPECT_LT(first.back(), 20);
    EXPECT_EQ(Row(39).GetChecker(), nullptr);
    // All 40 rows are selected while row 39 still has no box, so its box has to take over the
    // check when it is built.
    ASSERT_TRUE(list->SelectAllItems());
    list->EnsureVisible(39);
    // The scroll changes what is in sight; the layout is run now so that row 39 has its box and
    // its place before the checks and the click.
    host_->pm().LayoutIfNeeded();
    ASSERT_NE(Row(39).GetChecker(), nullptr);
    EXPECT_TRUE(Row(39).GetChecker()->IsSelected());
    // Row 20 lies between the first view and the last, so jumping to the end leaves it without a
    // box.
    EXPECT_FALSE(Row(20).HasContent());
    // This is a mouse click at a point of the window. The name is qualified because the fixture's
    // own `Click`, which takes a control name, hides it.
    kesto::test::Click(Window(), Center(Row(39).GetChecker()));
    Pump();
    EXPECT_FALSE(Row(39).IsSelected());
    EXPECT_EQ(list->GetSelectedCount(), 39);
}

TEST_F(SmsItemsTest, BubblesSitOnTheirSideWithTheirPictureAndPadding) {
    // The fifth argument is the type: 1 sits on the left as received, 2 and 5 on the right as
    // sent, and 5 also offers resending. Sent 2, 1 and 0 days ago, they appear as bubbles 0, 1 and
    // 2.
    Store({Sms(1, "10086", 2, 1, 1, "in"), Sms(2, "10086", 1, 1, 2, "out"), Sms(3, "10086", 0, 1, 5, UnicodeToAnsi(L"失败了"))});
    Open();
    SelectRow(0);
    ASSERT_EQ(BubbleIds(), (std::vector<int32_t>{1, 2, 3}));
    struct Case {
        int bubble;
        const wchar_t* image;
        RECT padding;
        const wchar_t* deleteButton;
        UINT align;
        bool resend;
    } cases[] = {
        {0, L"file='a_sms_bg_recv.png' corner='18,24,4,4' ", {18, 8, 10, 8}, L"sms_delete_right", DT_LEFT, false},
        {1, L"file='a_sms_bg_sent.png' corner='10,24,18,4'", {10, 8, 18, 8}, L"sms_delete_left", DT_RIGHT, false},
        {2, L"file='a_sms_bg_sent.png' corner='10,24,18,4'", {10, 8, 18, 8}, L"sms_delete_left", DT_RIGHT, true},
    };
    for (const Case& c : cases) {
        SmsThreadListItemUI& bubble = Bubble(c.bubble);
        auto* content = static_cast<CLabelUI*>(bubble.Part(L"sms_content"));
        EXPECT_EQ(std::wstring(content->GetBkImage()), c.image);
        const RECT padding = content->GetTextPadding();
        EXPECT_EQ((std::vector<LONG>{padding.left, padding.top, padding.right, padding.bottom}),
                  (std::vector<LONG>{c.padding.left, c.padding.top, c.padding.right, c.padding.bottom}));
        // The delete button carries its message's id as user data, and here the ids are the bubble
        // index plus one.
        EXPECT_EQ(std::wstring(bubble.Part(c.deleteButton)->GetUserData()), std::to_wstring(c.bubble + 1));
        auto* time = static_cast<CLabelUI*>(bubble.Part(L"sms_datetime"));
        // DT_LEFT is zero and cannot be tested as a bit, so the centre and right bits are masked
        // out and compared: 0 means left.
        EXPECT_EQ(time->GetTextStyle() & (DT_CENTER | DT_RIGHT), c.align);
        EXPECT_EQ(bubble.Part(L"sms_resend")->IsVisible(), c.resend);
        EXPECT_GT(bubble.GetFixedHeight(), 20);
    }
    // The resend button carries the message's text, not its id.
    EXPECT_EQ(std::wstring(Bubble(2).Part(L"sms_resend")->GetUserData()), L"失败了");
}

TEST_F(SmsItemsTest, ABubblesDeleteButtonFollowsTheMouse) {
    Store({Sms(1, "10086", 1, 1, 1), Sms(2, "10086", 0, 1, 2)});
    Open();
    SelectRow(0);
    // The older, received message is bubble 0 with its button on the right; the sent one is bubble
    // 1 with its button on the left. The events go straight to the bubble, so no pointer position
    // is involved.
    for (const auto& [index, button] : {std::pair{0, L"sms_delete_right"}, std::pair{1, L"sms_delete_left"}}) {
        SmsThreadListItemUI& bubble = Bubble(index);
        TEventUI event{};
        event.Type = UIEVENT_MOUSEENTER;
        event.pSender = &bubble;
        bubble.DoEvent(event);
        EXPECT_TRUE(bubble.Part(button)->IsVisible()) << index;
        event.Type = UIEVENT_MOUSELEAVE;
        bubble.DoEvent(event);
        EXPECT_FALSE(bubble.Part(button)->IsVisible()) << index;
    }
}

TEST_F(SmsItemsTest, TheOpenPageWithItsConversationLooksRight) {
    AddContact(9, UnicodeToAnsi(L"王五"), {"13800000009"});
    Store({Sms(1, "13800000009", 3, 1, 1, UnicodeToAnsi(L"晚上一起吃饭吗？我在公司楼下等你，大概七点钟到。")),
           Sms(2, "13800000009", 2, 1, 2, UnicodeToAnsi(L"好的，七点见")), Sms(3, "13800000009", 1, 1, 5, UnicodeToAnsi(L"路上堵车，晚点到")),
           Sms(4, "10086", 1, 0, 1, UnicodeToAnsi(L"您的话费余额为 58.20 元")), Sms(5, "95588", 0, 0, 1, UnicodeToAnsi(L"验证码 123456，五分钟内有效"))});
    Open();
    // Ids 3 and 4 were sent on the same day, and the id added to the time makes 4 the later one.
    // The rows are therefore 5, 4, 3, 2, 1, and row 2 opens the contact's conversation.
    SelectRow(2);
    // The slide is run to its end first, or the picture would catch the conversation half way in.
    // The picture is for the eye: the test itself fails only if saving does.
    FinishSlide();
    VirtualClock::Advance(20);
    Pump();
    EXPECT_TRUE(SaveWindowPng(Window(), (ArtifactDir() / "sms_page_headless.png").string()));
}

}  // namespace
}  // namespace kesto::test
