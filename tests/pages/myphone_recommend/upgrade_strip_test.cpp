// The summary page's strip of upgradable apps, rebuilt from the apps controller's list on each
// "upgradable apps changed" message, and its buttons.

#include <gtest/gtest.h>

#include <algorithm>

#include "connection/bus/window_message_ids.h"
#include "recommend_test_support.h"
#include "platform/os/encoding.h"
#include "shell/controls/gdiplus_control.h"
#include "support/test_pictures.h"

#include <cairo.h>


using namespace DuiLib;

namespace kesto::test {
namespace {

// Works without a server: what the strip shows follows from the controller's list and from the
// message that the tests post.
class UpgradeStrip : public RecommendPageTest {
protected:
    void SetUp() override {
        // Both flags are set before the base SetUp and Open, which build the surroundings and the
        // window from them.
        serverUp_ = false;
        pageStandIns_ = true;
        RecommendPageTest::SetUp();
        Open();
    }
    // `count` upgradable apps named 应用0.. with icons, after one app that cannot be upgraded.
    void Upgradable(int count, bool firstHasIcon = true) {
        // The plain app stands first in the list, so a strip that failed to skip it would show the
        // wrong icon, name and count.
        std::vector<PhoneApp> apps{{"com.k.plain", L"普通", 0, {}, {}}};
        for (int i = 0; i < count; ++i) {
            const std::string package = "com.k.up" + std::to_string(i);
            // Only the first upgradable app can lose its icon, because the sentence is built from
            // that one.
            const bool icon = i > 0 || firstHasIcon;
            apps.push_back({package, L"应用" + std::to_wstring(i), 2, icon ? IconFile(package, i) : L"", {}});
        }
        SetPhoneApps(apps);
        // The last argument tells how the query went: 1 here for success, 0 in the tests of a
        // failed query. The list is filled before the message, since the strip is rebuilt from it
        // on arrival.
        Post(ASYNC_UM_APP_UPDATES_CHANGED, 0, 1);
        pm().LayoutIfNeeded();
    }
    CControlUI& Grid() { return *Page().FindSubControl(L"update_apps"); }
    std::wstring IconOf(pages::UpgradeAppGridElementUI* cell) {
        return cell && cell->GetIcon() ? cell->GetIcon()->GetImageFile() : L"<none>";
    }
};

struct StripCase {
    int upgradable;
    // Counts the marker cell too: 12 upgradable apps give seven icons and the marker, so 8.
    size_t cells;
    bool showMore;
    // 45 for three icons, 89 for seven icons or for seven and the marker.
    int gridHeight;
    const wchar_t* sentence;
};

void PrintTo(const StripCase& c, std::ostream* os) { *os << c.upgradable << " upgradable"; }

// UpgradeStrip is already a gtest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class StripSizes : public UpgradeStrip, public testing::WithParamInterface<StripCase> {};

TEST_P(StripSizes, ShowsUpToSevenIconsAndTheMarker) {
    const StripCase& c = GetParam();
    Upgradable(c.upgradable);
    const auto cells = Cells(L"update_apps");
    // An assertion and not an expectation, because the checks at the end rely on this number of
    // cells.
    ASSERT_EQ(cells.size(), c.cells);
    EXPECT_EQ(Visible(L"show_more"), c.showMore);
    EXPECT_EQ(Text(L"update_count"), std::to_wstring(c.upgradable));
    EXPECT_EQ(Text(L"UpdateAppText"), c.sentence);
    // The tooltip carries the whole sentence as well, so it can still be read where the label is
    // too narrow.
    EXPECT_EQ(std::wstring(Page().FindSubControl(L"UpdateAppText")->GetToolTip()), c.sentence);
    EXPECT_EQ(Grid().GetFixedHeight(), c.gridHeight);
    EXPECT_EQ(Grid().GetFixedWidth(), 166);
    for (const wchar_t* shown : {L"update_Sec", L"update_count", L"update_count_info", L"one_key_install", L"UpdateAppText"})
        EXPECT_TRUE(Visible(shown)) << shown;
    for (const wchar_t* hidden : {L"labAppIco", L"labTip1", L"labTip2", L"goto_appsec", L"summary_info"})
        EXPECT_FALSE(Visible(hidden)) << hidden;
    EXPECT_FALSE(pm().FindControl(L"MenuUpgradeCnt")->IsVisible()) << "a badge on the main menu, which offers no upgrades";
    for (size_t i = 0; i < cells.size(); ++i) {
        // The marker takes the eighth place only when there are more than seven apps. With exactly
        // seven, the last cell is an ordinary icon.
        const bool marker = c.upgradable > 7 && i == 7;
        EXPECT_EQ(cells[i]->GetFixedHeight(), marker ? 3 : 34) << i;
        EXPECT_EQ(cells[i]->GetFixedWidth(), marker ? 33 : 34) << i;
        const std::wstring icon = IconOf(cells[i]);
        // Paths are compared by their ends, because the folders in front of them depend on the
        // machine and the run.
        if (marker) EXPECT_TRUE(icon.ends_with(L"skins/green/App_More_dian.png")) << icon;
        else EXPECT_TRUE(icon.ends_with(L"com.k.up" + std::to_wstring(i) + L".png")) << icon;
    }
}

// 7 and 8 are the two sides of the limit. The sentence names the first upgradable app and counts
// all of them, so 12 apps read as 12 although seven icons are shown.
INSTANTIATE_TEST_SUITE_P(Strip, StripSizes,
                         testing::Values(StripCase{3, 3, false, 45, L"应用0等3款应用可更新"},
                                         StripCase{12, 8, true, 89, L"应用0等12款应用可更新"},
                                         StripCase{8, 8, true, 89, L"应用0等8款应用可更新"},
                                         StripCase{7, 7, false, 89, L"应用0等7款应用可更新"}));

TEST_F(UpgradeStrip, NothingToUpgradeInvitesToTheAppCentreAndKeepsTheGridSize) {
    // Three apps are shown first, so that the empty list has something to clear. The grid height
    // of 45 checked below is left from this round.
    Upgradable(3);
    Upgradable(0);
    EXPECT_TRUE(Cells(L"update_apps").empty());
    EXPECT_EQ(Text(L"labTip1"), L"无可更新应用");
    EXPECT_EQ(Text(L"labTip2"), L"应用达人，快去挑选更多应用吧！");
    for (const wchar_t* shown : {L"labAppIco", L"labTip1", L"labTip2", L"goto_appsec"}) EXPECT_TRUE(Visible(shown)) << shown;
    for (const wchar_t* hidden : {L"update_Sec", L"show_more", L"summary_info", L"UpdateAppText", L"one_key_install"})
        EXPECT_FALSE(Visible(hidden)) << hidden;
    EXPECT_EQ(Grid().GetFixedHeight(), 45);
    Click(L"goto_appsec");
    // The button asks for the app centre through the tab switch, which the fixture records, so no
    // tab is really opened.
    EXPECT_EQ(openedLinks_, std::vector<std::string>{"app_center /www/appstore force select"});
}

TEST_F(UpgradeStrip, AFailedQueryShowsTheNetworkLineAndTellsTheAppsPage) {
    // The list still holds these three apps when the second message arrives. It is the failure
    // flag alone that empties the strip.
    Upgradable(3);
    Post(ASYNC_UM_APP_UPDATES_CHANGED, 0, 0);
    EXPECT_TRUE(Cells(L"update_apps").empty());
    EXPECT_TRUE(Visible(L"summary_info"));
    EXPECT_EQ(Text(L"summary_info"), L"亲，网络不给力，我们暂时无法获取最新的内容了！");
    EXPECT_TRUE(Visible(L"labAppIco"));
    EXPECT_FALSE(Visible(L"update_Sec"));
    EXPECT_EQ(window_->Count(ASYNC_UM_APP_UPGRADE_QUERY_FAILED), 1u);
}

// What a label's text needs and what the layout gave it: its width on one line, or, for a label
// that breaks lines, its height at the label's width (text padding included either way).
struct Fit {
    int needed, given;
};

Fit TextFit(CPaintManagerUI& pm, CControlUI* control) {
    auto* label = static_cast<CLabelUI*>(control->GetInterface(L"Label"));
    // A control that is no label yields needed 1 and given 0, so the comparison in the test fails
    // instead of passing unnoticed.
    if (!label) return {1, 0};
    const RECT pad = label->GetTextPadding(), pos = control->GetPos();
    if (label->GetTextStyle() & DT_WORDBREAK) {
        // The padding is taken off the width before measuring, since the text wraps inside it; the
        // height of 4000 leaves room for the lines. DT_CALCRECT only measures and draws nothing.
        RECT measured{0, 0, pos.right - pos.left - pad.left - pad.right, 4000};
        CRenderEngine::DrawText(pm.GetPaintDC(), &pm, measured, control->GetText().c_str(), 0, label->GetFont(),
                                DT_WORDBREAK | DT_CALCRECT);
        return {measured.bottom - measured.top + pad.top + pad.bottom, pos.bottom - pos.top};
    }
    // On one line the width is the question, so the rectangle is made far wider than the label and
    // shrinks to the text.
    RECT measured{0, 0, 4000, 200};
    CRenderEngine::DrawText(pm.GetPaintDC(), &pm, measured, control->GetText().c_str(), 0, label->GetFont(),
                            DT_SINGLELINE | DT_CALCRECT);
    return {measured.right - measured.left + pad.left + pad.right, pos.right - pos.left};
}

// The status lines show whole in the strip's box: nothing beside them takes their room.
TEST_F(UpgradeStrip, TheStatusLinesFitTheirBox) {
    Upgradable(3);
    Post(ASYNC_UM_APP_UPDATES_CHANGED, 0, 0);
    // The new texts need a layout pass before positions are read, or the sizes would belong to the
    // state before.
    pm().LayoutIfNeeded();
    const Fit network = TextFit(pm(), Page().FindSubControl(L"summary_info"));
    EXPECT_LE(network.needed, network.given) << "亲，网络不给力… cut";
    const RECT line = Page().FindSubControl(L"summary_info")->GetPos();
    // A label can be large enough for its text and still hang below the box, so its lower edge is
    // checked too.
    EXPECT_LE(line.bottom, Page().FindSubControl(L"update_status")->GetPos().bottom);

    // The same window now changes to the empty state, whose two tips use the same status box.
    Upgradable(0);
    for (const wchar_t* tip : {L"labTip1", L"labTip2"}) {
        const Fit fit = TextFit(pm(), Page().FindSubControl(tip));
        EXPECT_LE(fit.needed, fit.given) << DuiLib::WideToUtf8(tip);
    }
    const RECT box = Page().FindSubControl(L"update_status")->GetPos();
    const RECT area = Page().FindSubControl(L"update_area")->GetPos();
    EXPECT_LE(box.right, area.right) << "the status box reaches past its area";
}

TEST_F(UpgradeStrip, AFirstAppWithoutIconLeavesTheNameOut) {
    Upgradable(3, false);
    // Without an icon on the first app the sentence starts at the count. The cell itself stays,
    // with an icon control that has no picture.
    EXPECT_EQ(Text(L"UpdateAppText"), L"等3款应用可更新");
    EXPECT_EQ(IconOf(Cells(L"update_apps")[0]), L"");
}

TEST_F(UpgradeStrip, ADisconnectionShowsTheLoadingLine) {
    // Twelve apps bring up the marker and the buttons first, so the checks below prove that the
    // disconnection hides them.
    Upgradable(12);
    Disconnect();
    EXPECT_TRUE(Cells(L"update_apps").empty());
    EXPECT_EQ(Text(L"summary_info"), L"正在获取可升级应用列表...");
    for (const wchar_t* hidden : {L"update_Sec", L"show_more", L"one_key_install", L"UpdateAppText", L"labTip1"})
        EXPECT_FALSE(Visible(hidden)) << hidden;
}

TEST_F(UpgradeStrip, ButtonsAskTheMainWindowForTheUpdateAndTheFullList) {
    Connect();  // the apps tab opens only with a phone
    Upgradable(12);
    Click(L"one_key_install");
    Click(L"show_more");
    // Both requests must reach the main window in the order of the clicks. The apps tab is then
    // really selected, so the second message was also acted on.
    EXPECT_EQ(window_->Messages({ASYNC_UM_APP_ONE_KEY_UPDATE, ASYNC_UM_SHOW_UPGRADABLE_APPS}),
              (std::vector<UINT>{ASYNC_UM_APP_ONE_KEY_UPDATE, ASYNC_UM_SHOW_UPGRADABLE_APPS}));
    EXPECT_TRUE(Find<COptionUI>(L"OptionMyPhoneApps")->IsSelected());
}

// The phone's app icons come from its apps' authors: shapes that ended the program at paint or
// held its UI thread are forgotten once the kit's worker has checked them (the cell's background
// shows), and the strip goes on painting; a sound icon stays.
// The hostile pictures go in rounds beside one sound icon, as many as the strip shows icons.
TEST_F(UpgradeStrip, HostileIconsAreForgottenAndTheSoundOneKept) {
    constexpr size_t kIconsShown = 7;
    const auto& hostile = HostilePictures();
    // Each round takes up to six hostile pictures and leaves the seventh place to the sound icon,
    // which keeps the marker out. Eight pictures would make a round of six and one of two.
    for (size_t from = 0; from < hostile.size(); from += kIconsShown - 1) {
        const size_t count = std::min(hostile.size() - from, kIconsShown - 1);
        Upgradable(static_cast<int>(count) + 1);
        const auto cells = Cells(L"update_apps");
        ASSERT_EQ(cells.size(), count + 1);
        // The cells already hold these paths; only the bytes in the files are exchanged, while the
        // last cell's file is left alone.
        for (size_t i = 0; i < count; ++i)
            WritePictureFile(platform::FsPath(IconOf(cells[i])), hostile[from + i].bytes);
        const std::wstring sound = IconOf(cells.back());
        const auto forgotten = [&] {
            for (size_t i = 0; i < count; ++i)
                if (!IconOf(cells[i]).empty()) return false;
            return true;
        };
        EXPECT_TRUE(WaitFor(
            [&] {
                // Painting is part of the wait, because the strip has to go on drawing while the
                // pictures are being checked. A null surface counts as no picture yet and is not
                // an error.
                cairo_surface_t* shot = pm().RenderToSurface();
                if (shot) cairo_surface_destroy(shot);
                return forgotten();
            },
            20000))
            << "from " << hostile[from].what;
        // Compared with the path saved before the wait, so a sound icon that was forgotten with
        // the others would show here.
        EXPECT_EQ(IconOf(cells.back()), sound);
    }
}

TEST_F(UpgradeStrip, HoverChangesNothingInTheStrip) {
    Upgradable(3);
    pages::UpgradeAppGridElementUI* cell = Cells(L"update_apps")[0];
    // The event goes straight to the cell, so the outcome does not depend on where the mouse is.
    // The name and install button belong to the cell but stay hidden in the strip.
    TEventUI enter{};
    enter.Type = UIEVENT_MOUSEENTER;
    enter.pSender = cell;
    cell->DoEvent(enter);
    EXPECT_FALSE(cell->GetNameLabel()->IsVisible());
    EXPECT_FALSE(cell->GetInstallButton()->IsVisible());
}

}  // namespace
}  // namespace kesto::test
