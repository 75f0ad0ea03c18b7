// The summary page's recommended apps and highlighted app against a fake operation server: fresh
// replies shown and cached, the caches when the server gives nothing, the failure states, and the
// icon files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cloud/passport/login.h"
#include "cloud/settings/cloud_settings.h"
#include "foundation/text/digest.h"
#include "platform/os/encoding.h"
#include "recommend_test_support.h"
#include "shell/controls/gdiplus_control.h"
#include "support/fake_cloud/fake_passport.h"
#include "support/png_pixels.h"
#include "support/temp_dirs.h"
#include "support/test_pictures.h"

using namespace DuiLib;

namespace kesto::test {
namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string instead of throwing, so a comparison against expected
// bytes fails with a normal message.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is closed at the end of the statement, so the bytes are on disk before the
// caller opens the page. Existing content is replaced.
void WriteAll(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A test scripts the replies in recommend_, puts any caches or kept icons under DataRoot(), and
// only then calls Open(). It waits on Shown() before touching cells, because indexing an unfilled
// list would be out of range.
class Recommendations : public RecommendPageTest {
protected:
    // Seven apps with icons served by the fake server.
    std::vector<RecommendedAppEntry> SevenApps() {
        // Each call also registers the icons with the fake server. Picture i belongs to app i, so
        // a test can tell whose icon ended up in a file: app2's must hold IconBytes(2).
        std::vector<RecommendedAppEntry> apps;
        for (int i = 0; i < 7; ++i) {
            const std::string id = "app" + std::to_string(i);
            apps.push_back({id, "推荐" + std::to_string(i), "com.rec." + id, recommend_.addIcon(id + ".png", IconBytes(i)),
                            "https://store.example/detail/" + id});
        }
        return apps;
    }
    // Picture 9 lies outside the 0 to 6 used by SevenApps(), so the highlighted app's icon can't
    // be mistaken for one from the list.
    TheOneEntry TheOne() {
        return {"one", "精选应用", "com.k.one", recommend_.addIcon("one.png", IconBytes(9)), "https://store.example/one",
                "每天都好用"};
    }
    // The list and the highlighted app come from separate replies, so both are required. The count
    // must match exactly: a test with another number of apps sets expectedCells_ before waiting.
    bool Shown() { return Cells(L"recommand_list").size() == expectedCells_ && !Text(L"app_name").empty(); }
    // The suffix is .jpg whatever the picture format. This holds for plain ids only; an id such as
    // "../x" is stored under its SHA-1 instead.
    fs::path Thumbnail(const std::string& appId) { return DataRoot() / "thumbnail" / (appId + ".jpg"); }
    // Reads what the icon control really displays, whereas GetAppInfo().iconFile is what the
    // cell's data says.
    std::wstring IconOf(pages::UpgradeAppGridElementUI* cell) { return cell->GetIcon()->GetImageFile(); }

    size_t expectedCells_ = 7;
};

TEST_F(Recommendations, AFreshReplyIsShownAndCached) {
    const std::string list = RecommendListReply(SevenApps());
    const std::string one = TheOneReply(TheOne());
    // The blanks around the list must be gone from its cache file, while the highlighted app's
    // cache is compared with its line end included.
    recommend_.setList("  " + list + "\n");
    recommend_.setTheOne(one);
    Open();
    // The icon checks follow without another wait, so cells may appear only once their icon files
    // are settled. Building them earlier would make these tests fail at random.
    ASSERT_TRUE(WaitFor([&] { return Shown(); }));
    const auto cells = Cells(L"recommand_list");
    EXPECT_EQ(Page().FindSubControl(L"recommand_list")->GetFixedHeight(), 261);
    EXPECT_EQ(std::wstring(cells[2]->GetNameLabel()->GetText()), L"推荐2");
    EXPECT_EQ(cells[2]->GetLink(), "https://store.example/detail/app2");
    EXPECT_EQ(cells[2]->GetAppInfo().versionCode, 12);
    EXPECT_EQ(cells[2]->GetFixedWidth(), 80);
    EXPECT_EQ(IconOf(cells[2]), platform::WideFromPath(Thumbnail("app2")));
    EXPECT_EQ(ReadAll(Thumbnail("app2")), IconBytes(2));

    EXPECT_EQ(Text(L"app_name"), L"精选应用");
    EXPECT_EQ(Text(L"app_size"), L"应用大小：5.00 MB");
    EXPECT_EQ(Text(L"descrition"), L"每天都好用");
    // Tab pages count from zero, so index 3 is the fourth page, the one a rating of "4" selects.
    EXPECT_EQ(static_cast<CTabLayoutUI*>(Page().FindSubControl(L"star_level"))->GetCurSel(), 3);
    EXPECT_TRUE(Page().FindSubControl(L"install")->IsEnabled());
    EXPECT_EQ(Page().GetTheOneApp().packageName, "com.k.one");
    EXPECT_EQ(Page().GetTheOneApp().versionCode, 30);
    EXPECT_EQ(std::wstring(Page().FindSubControl(L"one_app_icon_button")->GetBkImage()),
              platform::WideFromPath(Thumbnail("one")));

    // The cache files get a wait of their own, since the cells being on screen doesn't prove that
    // the files have been written.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(DataRoot() / "TheOneAppInfo.txt") && fs::exists(DataRoot() / "TheRecommendAppList.txt"); }));
    EXPECT_EQ(ReadAll(DataRoot() / "TheRecommendAppList.txt"), list);  // trimmed
    EXPECT_EQ(ReadAll(DataRoot() / "TheOneAppInfo.txt"), one + "\n");  // as received
    // The mask leaves only the nine permission bits, which must be exactly 0600: neither group nor
    // others may read the cached replies or the icons.
    for (const fs::path& file : {DataRoot() / "TheOneAppInfo.txt", Thumbnail("app0")})
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << file;
    EXPECT_FALSE(Visible(L"ErrorImage"));
    EXPECT_FALSE(Visible(L"theOneError"));
}

// Both caches, written as the last good replies; the first app's icon is on disk, the second's not.
class FromTheCache : public Recommendations, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        // Has to precede the base SetUp to have an effect there. The other three parameters keep
        // the server running and spoil its replies instead.
        serverUp_ = std::string(GetParam()) != "server down";
        Recommendations::SetUp();
    }
};

TEST_P(FromTheCache, WithoutAGoodReplyTheCachesAreShownAndKept) {
    const std::string how = GetParam();
    // "server down" has no branch because SetUp has already dealt with it.
    if (how == "code 1001") {
        // Apart from its code this reply is complete, with seven apps. Were the code ignored,
        // seven cells would appear instead of the two cached ones.
        recommend_.setList(RecommendListReply(SevenApps(), 1001));
        recommend_.setTheOne(TheOneReply(TheOne(), 1001));
    } else if (how == "not json") {
        recommend_.setList("<html>");
        recommend_.setTheOne("<html>");
    } else if (how == "http 500") {
        recommend_.setListStatus(500);
        recommend_.setTheOneStatus(500);
    }
    std::vector<RecommendedAppEntry> cached{{"c1", "缓存1", "com.c.one", "http://127.0.0.1:1/x.png", "d1"},
                                            {"c2", "缓存2", "com.c.two", "http://127.0.0.1:1/y.png", "d2"}};
    const std::string list = RecommendListReply(cached);
    // The line break does two jobs: the reader must cope with it, and a cache rewritten from the
    // joined text would lack it and fail the comparison at the end.
    const std::string listCache = list.substr(0, 20) + "\n" + list.substr(20);  // lines are joined when read
    WriteAll(DataRoot() / "TheRecommendAppList.txt", listCache);
    TheOneEntry one = TheOne();
    // No thumbnail exists for c9, although the icon address still points at the fake server. The
    // default icon expected below therefore shows that a cached reply uses only files already on
    // disk.
    one.appId = "c9";
    WriteAll(DataRoot() / "TheOneAppInfo.txt", TheOneReply(one));
    WriteAll(Thumbnail("c1"), IconBytes(1));
    // Two cached apps against seven in the refused reply, so the count alone tells which source
    // was shown.
    expectedCells_ = 2;
    Open();
    ASSERT_TRUE(WaitFor([&] { return Shown(); })) << how;
    const auto cells = Cells(L"recommand_list");
    EXPECT_EQ(IconOf(cells[0]), platform::WideFromPath(Thumbnail("c1")));
    EXPECT_EQ(cells[1]->GetAppInfo().iconFile, "default_app_icon.png");
    EXPECT_EQ(std::wstring(Page().FindSubControl(L"one_app_icon_button")->GetBkImage()), L"default_app_icon.png");
    EXPECT_FALSE(fs::exists(Thumbnail("c2")));  // a cached reply never downloads
    // That a file is not rewritten can't be waited for, so the loop runs for a fixed time to give
    // a late write the chance to show up.
    RunUntil([] { return false; }, 200);
    EXPECT_EQ(ReadAll(DataRoot() / "TheRecommendAppList.txt"), listCache);
    EXPECT_EQ(ReadAll(DataRoot() / "TheOneAppInfo.txt"), TheOneReply(one));
}

// These strings are compared literally in SetUp and in the test body. One that matches no branch
// would run against a server with no failure set up, so change them together.
INSTANTIATE_TEST_SUITE_P(Cache, FromTheCache, testing::Values("server down", "code 1001", "not json", "http 500"));

class NoServer : public Recommendations {
protected:
    void SetUp() override {
        // Set ahead of the base SetUp, and no cache file is written before Open(), which leaves
        // the page with neither source.
        serverUp_ = false;
        Recommendations::SetUp();
    }
};

TEST_F(NoServer, AndNoCacheShowTheFailureStates) {
    Open();
    // The list and the highlighted app fail independently, so both error images are awaited before
    // the remaining controls are checked.
    ASSERT_TRUE(WaitFor([&] { return Visible(L"ErrorImage") && Visible(L"theOneError"); }));
    for (const wchar_t* shown : {L"ErrorPrompt", L"theOneDefaultImage"}) EXPECT_TRUE(Visible(shown)) << shown;
    for (const wchar_t* hidden : {L"one_app_icon_button", L"app_name", L"app_size", L"descrition", L"like", L"install",
                                  L"star_level", L"comment"})
        EXPECT_FALSE(Visible(hidden)) << hidden;
    EXPECT_TRUE(Cells(L"recommand_list").empty());
}

TEST_F(Recommendations, AnEmptyListEmptiesTheGridKeepsItsHeightAndIsCached) {
    // An empty list with a success code is a valid answer and not a failure, so it has to be
    // cached like any other.
    recommend_.setList(RecommendListReply({}));
    recommend_.setTheOne(TheOneReply(TheOne()));
    Open();
    // Shown() is no use here: it would wait for seven cells that never come. The cache file is the
    // sign that the reply was handled.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(DataRoot() / "TheRecommendAppList.txt"); }));
    EXPECT_EQ(ReadAll(DataRoot() / "TheRecommendAppList.txt"), RecommendListReply({}));
    std::vector<shell::RecommandAppInfo> seven(7);
    // Filling the grid directly first gives the empty call cells to remove and a height to keep;
    // 261 is also what seven apps from a server reply give.
    Page().BuildRecommendList(seven);
    Page().BuildRecommendList({});
    EXPECT_TRUE(Cells(L"recommand_list").empty());
    EXPECT_EQ(Page().FindSubControl(L"recommand_list")->GetFixedHeight(), 261);
}

TEST_F(Recommendations, IconsAreNamedSafelyAndAHalfDownloadIsRetriedNextStart) {
    // The filler after the picture lets the last comparison prove that the whole body was stored,
    // and not just the part a decoder needs.
    const std::string bytes = IconBytes(3) + std::string(4000, 'x');
    const std::string brokenUrl = recommend_.addBrokenIcon("half.png", bytes);
    std::vector<RecommendedAppEntry> apps{{"../x", "越界", "com.k.x", recommend_.addIcon("x.png", IconBytes(1)), "d"},
                                          {"half", "半截", "com.k.half", brokenUrl, "d"}};
    recommend_.setList(RecommendListReply(apps));
    recommend_.setTheOne(TheOneReply(TheOne()));
    expectedCells_ = 2;
    Open();
    ASSERT_TRUE(WaitFor([&] { return Shown(); }));
    // Used as it stands, "../x" would lead from thumbnail/ up to DataRoot()/x.jpg. Hashing the id
    // gives a name without separators, and the next check confirms that nothing landed one level
    // up.
    EXPECT_TRUE(fs::exists(DataRoot() / "thumbnail" / (Sha1Hex("../x") + ".jpg")));
    EXPECT_FALSE(fs::exists(DataRoot() / "x.jpg"));
    EXPECT_EQ(Cells(L"recommand_list")[1]->GetAppInfo().iconFile, "default_app_icon.png");
    // Matching on the start of the name also catches a leftover under another suffix, such as a
    // partial file, not only half.jpg.
    for (const auto& entry : fs::directory_iterator(DataRoot() / "thumbnail"))
        EXPECT_FALSE(entry.path().filename().string().starts_with("half")) << entry.path();

    // Ends the first run by hand so that the second Open() acts as a new start. The fake server
    // and the files under DataRoot() are still needed afterwards, and the normal TearDown still
    // follows at the end of the test.
    MyPhoneTest::TearDown();
    // Replaces the broken answer at the same path, so the unchanged list reply now leads to a
    // complete icon.
    server_.route("/icons/half.png", FakeResponse{200, {}, bytes});
    Open();
    ASSERT_TRUE(WaitFor([&] { return Shown(); }));
    EXPECT_EQ(ReadAll(Thumbnail("half")), bytes);
    EXPECT_EQ(IconOf(Cells(L"recommand_list")[1]), platform::WideFromPath(Thumbnail("half")));
}

// An icon is shown only when it is a raster picture within the limits of pictures from outside,
// checked on the fetching thread: an SVG named .jpg and a PNG of too many pixels leave the default
// icon and no file; a large picture is kept scaled down to the icon box.
TEST_F(Recommendations, OnlyRasterIconsWithinTheLimitsAreShown) {
    // Well-formed SVG served under a .jpg name, so the decision has to come from the content and
    // not from the suffix.
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" height=\"10\"/></svg>";
    // The file is read into the returned string while the temporary directory is still in scope.
    const auto png = [](int width, int height) {
        TempDir dir("kesto-icon");
        WriteSolidPng(dir / "i.png", width, height, 0x336699);
        return ReadAll(dir / "i.png");
    };
    std::vector<RecommendedAppEntry> apps{{"svg", "矢量", "com.k.svg", recommend_.addIcon("svg.jpg", svg), "d"},
                                          {"huge", "巨大", "com.k.huge", recommend_.addIcon("huge.png", png(8200, 8000)), "d"},
                                          {"large", "大图", "com.k.large", recommend_.addIcon("large.png", png(600, 300)), "d"}};
    recommend_.setList(RecommendListReply(apps));
    recommend_.setTheOne(TheOneReply(TheOne()));
    expectedCells_ = 3;
    Open();
    ASSERT_TRUE(WaitFor([&] { return Shown(); }));
    const auto cells = Cells(L"recommand_list");
    // The indexes follow the order of the reply: 0 is the SVG, 1 the huge PNG.
    for (const int refused : {0, 1}) {
        EXPECT_EQ(cells[refused]->GetAppInfo().iconFile, "default_app_icon.png") << refused;
        EXPECT_FALSE(fs::exists(Thumbnail(refused == 0 ? "svg" : "huge"))) << refused;
    }
    EXPECT_EQ(IconOf(cells[2]), platform::WideFromPath(Thumbnail("large")));
    // Scaling keeps the proportions: 600 by 300 shrinks to 128 by 64, and at three bytes a pixel
    // that is 24576 bytes. Small icons are not re-encoded, as other tests compare them byte for
    // byte.
    EXPECT_EQ(PngRgbPixels(Thumbnail("large").string()).size(), 128u * 64u * 3u);
}

// Icons an earlier version kept as they came are checked again before they are shown: a hostile
// one is removed and the icon fetched anew; a sound one is kept as it is.
TEST_F(Recommendations, KeptIconsAreCheckedAgainBeforeTheyAreShown) {
    // The kept files must be in place before Open(), so the directory is made here instead of by
    // the page.
    fs::create_directories(DataRoot() / "thumbnail");
    const auto& hostile = HostileAndOversidePictures();
    std::vector<RecommendedAppEntry> apps;
    // Each bad picture is stored as the kept icon of its own app, while the server offers the good
    // picture 1 for that app. Apps are added in the same order, so cell i belongs to hostile[i].
    for (size_t i = 0; i < hostile.size(); ++i) {
        const std::string id = "kept" + std::to_string(i);
        WritePictureFile(Thumbnail(id), hostile[i].bytes);
        apps.push_back({id, "旧图" + std::to_string(i), "com.k." + id, recommend_.addIcon(id + ".png", IconBytes(1)), "d"});
    }
    WritePictureFile(Thumbnail("sound"), IconBytes(2));
    // Picture 2 is on disk and picture 3 on the server. The file still holding picture 2 at the
    // end proves that a sound icon was not fetched again.
    apps.push_back({"sound", "好图", "com.k.sound", recommend_.addIcon("sound.png", IconBytes(3)), "d"});
    recommend_.setList(RecommendListReply(apps));
    recommend_.setTheOne(TheOneReply(TheOne()));
    // One more than the number of bad pictures, for the sound icon.
    expectedCells_ = apps.size();
    Open();
    ASSERT_TRUE(WaitFor([&] { return Shown(); }));
    const auto cells = Cells(L"recommand_list");
    for (size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(hostile[i].what);
        // Comparing with the server's bytes covers both steps at once: the old file is gone and
        // the new one has taken its name.
        EXPECT_EQ(ReadAll(Thumbnail("kept" + std::to_string(i))), IconBytes(1));
        EXPECT_EQ(IconOf(cells[i]), platform::WideFromPath(Thumbnail("kept" + std::to_string(i))));
    }
    EXPECT_EQ(ReadAll(Thumbnail("sound")), IconBytes(2));
}

TEST_F(Recommendations, TheHighlightedAppFollowsItsReply) {
    Open(false);
    // Hands a reply straight to the page, so each case takes effect at once without server or
    // waiting.
    auto show = [&](const std::string& stars, double size) {
        TheOneEntry one = TheOne();
        one.starRating = stars;
        one.size = size;
        Page().ShowTheOneApp(shell::TheOneAppPayload{TheOneReply(one), ""});
    };
    auto* stars = static_cast<CTabLayoutUI*>(Page().FindSubControl(L"star_level"));
    show("4", 1048576);
    EXPECT_EQ(stars->GetCurSel(), 3);
    // A rating of 0 would mean index -1. The earlier selection of 3 has to survive, and a size of
    // 0 also disables the install button.
    show("0", 0);  // no page before the first: the stars stay
    EXPECT_EQ(stars->GetCurSel(), 3);
    EXPECT_EQ(Text(L"app_size"), L"应用大小：0.00 MB");
    EXPECT_FALSE(Page().FindSubControl(L"install")->IsEnabled());
    // Connected first, so that a missing phone can't be the reason why the click starts no
    // download.
    Connect();
    Click(L"install");
    EXPECT_TRUE(harness_->downloadManager->GetDownloadingTasksList()->GetTaskIds().empty());
    Page().ShowTheOneApp(shell::TheOneAppPayload{TheOneReply(TheOne(), 1001), ""});  // not a success: nothing changes
    // The refused reply carries a non-zero size, so the 0 left by the previous call shows that it
    // was dropped whole.
    EXPECT_EQ(Page().GetTheOneApp().size, 0);
}

TEST_F(Recommendations, HoverSwapsNameAndButtonAndAPressOpensTheApp) {
    recommend_.setList(RecommendListReply(SevenApps()));
    recommend_.setTheOne(TheOneReply(TheOne()));
    Open();
    ASSERT_TRUE(WaitFor([&] { return Shown(); }));
    pages::UpgradeAppGridElementUI* cell = Cells(L"recommand_list")[1];
    const RECT box = cell->GetPos();
    // Events go directly to the cell, which allows a leave event with any pointer position. The
    // cell has to judge by the coordinates, not by the event type alone.
    auto send = [&](int type, POINT at) {
        TEventUI event{};
        event.Type = type;
        event.pSender = cell;
        event.ptMouse = at;
        cell->DoEvent(event);
    };
    const POINT inside{(box.left + box.right) / 2, box.top + 10};
    send(UIEVENT_MOUSEENTER, inside);
    EXPECT_FALSE(cell->GetNameLabel()->IsVisible());
    EXPECT_TRUE(cell->GetInstallButton()->IsVisible());
    send(UIEVENT_MOUSELEAVE, inside);  // onto its own button: still over the cell
    EXPECT_TRUE(cell->GetInstallButton()->IsVisible());
    // Five pixels past the right edge, so this leave is a real one and the name returns.
    send(UIEVENT_MOUSELEAVE, POINT{box.right + 5, box.top});
    EXPECT_TRUE(cell->GetNameLabel()->IsVisible());
    EXPECT_FALSE(cell->GetInstallButton()->IsVisible());
    send(UIEVENT_MOUSEENTER, inside);
    // A press both hides the button and opens the app's page.
    send(UIEVENT_BUTTONDOWN, inside);
    EXPECT_FALSE(cell->GetInstallButton()->IsVisible());
    Click(L"one_app_icon_button");
    // Exactly two entries in this order: the pressed cell, then the highlighted app. Hovering must
    // not have opened anything.
    EXPECT_EQ(openedLinks_, (std::vector<std::string>{"app_center https://store.example/detail/app1 force select",
                                                      "app_center https://store.example/one force select"}));
}

// The window's pointer moves as a user makes them: onto a cell, onto its 安装, then far away
// straight from the button (as after a click on it): the cell shows its name again.
TEST_F(Recommendations, APointerThatLeavesACellFromItsButtonGivesTheNameBack) {
    recommend_.setList(RecommendListReply(SevenApps()));
    recommend_.setTheOne(TheOneReply(TheOne()));
    Open();
    ASSERT_TRUE(WaitFor([&] { return Shown(); }));
    pages::UpgradeAppGridElementUI* cell = Cells(L"recommand_list")[1];
    CButtonUI* button = cell->GetInstallButton();
    // Goes through the window's message handler, so DuiLib itself finds the control under the
    // pointer and sends enter and leave events, unlike the hand-made events of the previous test.
    auto move = [&](POINT at) {
        LRESULT result = 0;
        cell->GetManager()->MessageHandler(WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y), result);
    };
    const RECT box = cell->GetPos();
    move(POINT{(box.left + box.right) / 2, box.top + 5});
    ASSERT_TRUE(button->IsVisible());
    // The button becomes visible before it has been laid out. Until its rectangle has an area, its
    // centre would be a meaningless point and the next move would miss it.
    ASSERT_TRUE(WaitFor([&] {
        const RECT at = button->GetPos();
        return at.right > at.left && at.bottom > at.top;
    }));
    const RECT at = button->GetPos();
    move(POINT{(at.left + at.right) / 2, (at.top + at.bottom) / 2});
    EXPECT_TRUE(button->IsVisible());
    // The pointer was last over the button, so it is the button that gets the leave event. The
    // cell must react to that as well, or its name would stay hidden.
    move(POINT{5, 5});  // far away, over the page's top-left corner
    EXPECT_TRUE(cell->GetNameLabel()->IsVisible());
    EXPECT_FALSE(button->IsVisible());
}

TEST_F(Recommendations, TheHighlightedAppIsAskedForTheSignedInAccountPercentEncoded) {
    // The passport client keeps the domain it was made with (the first page's start made it).
    cloud::CloudSettings settings = cloud::GetCloudSettings();
    FakePassport passport(settings.imDomain);
    passport.addUser("li+si@k.cn", {"pw", "U1", "ID1", "P1", "", "", "李"});
    settings.assistantServer = passport.base();
    settings.savedLoginKey = "k3y-f0r-the-saved-login-0123456789";
    cloud::SetCloudSettings(settings);
    // Login and settings are process-wide, so they are undone even when an ASSERT returns early.
    // Being declared after the fake passport, this object is destroyed before it, so the passport
    // still exists during Logout().
    struct SignOutAtEnd {
        ~SignOutAtEnd() {
            cloud::CLogin::GetInstance().Logout();
            cloud::SetCloudSettings({});
        }
    } signOut;
    // Sign-in has to come before Open(), because the request made for the page carries the
    // account.
    ASSERT_EQ(cloud::CLogin::GetInstance().Login("li+si@k.cn", "pw", false), 0);
    recommend_.setTheOne(TheOneReply(TheOne()));
    expectedCells_ = 0;
    Open();
    // Only the name is awaited, since this test sets no list reply.
    ASSERT_TRUE(WaitFor([&] { return !Text(L"app_name").empty(); }));
    std::vector<std::string> queries;
    for (const RecordedRequest& request : server_.requests())
        if (request.path == FakeRecommendService::kTheOnePath) queries.push_back(request.query);
    EXPECT_EQ(queries, std::vector<std::string>{"user=li%2Bsi%40k.cn"});
}

}  // namespace
}  // namespace kesto::test
