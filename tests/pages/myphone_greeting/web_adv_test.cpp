// The advert strips: how they scroll, rest, stop under the mouse and start again, how they size
// themselves, and which web tab a pressed advert opens.

#include "pages/myphone/web_adv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/app/tab_pages.h"

using namespace DuiLib;

namespace kesto::test {
namespace {

using pages::UIWebAdvH;
using pages::UIWebAdvItem;
using pages::UIWebAdvV;

// The type decides which tab a press opens. Tests that only scroll use type 1 and the default
// address.
shell::WebAdvInfo Advert(int type, const std::string& url = "https://ads.test/a") {
    return {"adv.png", url, "", type};
}

// A strip of either direction, with its leading padding (top or left) and size along its axis.
struct Strip {
    // The two pointers lead to the same object: control owns it, while adv is its advert interface
    // and must not be deleted or used after control is gone.
    std::unique_ptr<CContainerUI> control;
    shell::IWebAdv* adv;
    bool vertical;

    // Both pointers are taken while the concrete class is known, so no cast between the container
    // and the advert interface is needed later.
    static Strip Make(bool vertical) {
        if (vertical) {
            auto* v = new UIWebAdvV();
            return {std::unique_ptr<CContainerUI>(v), v, true};
        }
        auto* h = new UIWebAdvH();
        return {std::unique_ptr<CContainerUI>(h), h, false};
    }
    // A strip scrolls by making its leading padding negative: 0 shows the first advert, and with
    // adverts of 100 the second is in place at -100.
    int Leading() const { return vertical ? control->GetPadding().top : control->GetPadding().left; }
    int Length() const { return vertical ? control->GetFixedHeight() : control->GetFixedWidth(); }
    void Fill(int count, int size) {
        // SetItemSize takes width and height, so the size along the strip changes its position
        // with the direction. The other side is 80 throughout.
        adv->SetItemSize(vertical ? 80 : size, vertical ? size : 80);
        for (int i = 0; i < count; ++i) adv->AddAdv(Advert(1));
    }
    // The leading padding after each of `steps` steps.
    std::vector<int> Run(int steps) {
        // The steps are made by direct calls and not by a timer, so the positions are exact. The
        // strip keeps its state, and a second Run goes on where the first ended.
        std::vector<int> out;
        for (int i = 0; i < steps; ++i) {
            adv->ScrollStep();
            out.push_back(Leading());
        }
        return out;
    }
    void Mouse(EVENTTYPE_UI type, CControlUI* target) {
        TEventUI event{};
        event.Type = type;
        event.pSender = target;
        target->DoEvent(event);
    }
};

class Strips : public testing::TestWithParam<bool> {};

TEST_P(Strips, ThreeAdvertsRestMoveAndJumpBackToTheFirst) {
    Strip strip = Strip::Make(GetParam());
    strip.Fill(3, 100);  // step 2 and pause ticks 150 are the defaults
    const std::vector<int> pos = strip.Run(1000);
    // Step n (1-based) is pos[n - 1]. Rests on the first for 149 steps, moves on the 150th.
    EXPECT_EQ(pos[148], 0);
    EXPECT_EQ(pos[149], -2);
    // Advancing 100 at 2 a step takes 50 steps, the 150th to the 199th, and the 199th is pos[198].
    // With 149 steps of rest in between, each further advert comes 199 steps later, hence -200 at
    // pos[397].
    EXPECT_EQ(pos[198], -100);  // the second is in place 50 steps after the move began
    EXPECT_EQ(pos[347], -100);  // and rests there 149 steps
    EXPECT_EQ(pos[348], -102);
    EXPECT_EQ(pos[397], -200);  // the third
    EXPECT_EQ(pos[546], -200);
    EXPECT_EQ(pos[547], -202);  // leaves the third ...
    EXPECT_EQ(pos[548], 0);     // ... and one step later jumps back to the first
    EXPECT_EQ(pos[697], 0);
    EXPECT_EQ(pos[698], -2);
    EXPECT_EQ(strip.Length(), 300);
}

TEST_P(Strips, OneAdvertNeverScrolls) {
    Strip strip = Strip::Make(GetParam());
    strip.Fill(1, 100);
    // With a pause of 1, a strip of several adverts moves on its first step, as the next test
    // shows. Standing still here is therefore due to the single advert and not to the pause.
    strip.adv->SetPauseTicks(1);
    EXPECT_EQ(strip.Run(400), std::vector<int>(400, 0));
}

TEST_P(Strips, TheMouseStopsTheStripWhereItIsAndLeavingResumes) {
    Strip strip = Strip::Make(GetParam());
    strip.Fill(2, 100);
    strip.adv->SetPauseTicks(1);
    strip.Run(5);
    // Five steps of 2 with no rest before them. The strip is stopped between two adverts, so the
    // test also shows that it does not snap to one.
    ASSERT_EQ(strip.Leading(), -10);
    CControlUI* item = strip.control->GetItemAt(1);
    strip.Mouse(UIEVENT_MOUSEENTER, item);  // over an advert is over the strip
    EXPECT_EQ(strip.Run(50), std::vector<int>(50, -10));
    strip.Mouse(UIEVENT_MOUSELEAVE, item);
    // Braces make a vector of the one value -12, whereas the parentheses elsewhere give a count
    // and a value, so (3, -12) is three times -12.
    EXPECT_EQ(strip.Run(1), std::vector<int>{-12});
    strip.Mouse(UIEVENT_MOUSEENTER, strip.control.get());
    EXPECT_EQ(strip.Run(3), std::vector<int>(3, -12));
}

TEST_P(Strips, ASizeOrPauseThatCannotScrollLeavesTheStripStill) {
    // Two sizes that cannot scroll and two pauses that cannot run out, each next to an otherwise
    // usable value. 300 steps are twice the default pause of 150, so a strip that could move would
    // have done so.
    for (const auto& [size, ticks] :
         {std::pair{0, 150}, std::pair{-5, 1}, std::pair{100, 0}, std::pair{100, -1}}) {
        Strip strip = Strip::Make(GetParam());
        strip.Fill(3, size);
        strip.adv->SetPauseTicks(ticks);
        EXPECT_EQ(strip.Run(300), std::vector<int>(300, 0)) << size << " " << ticks;
    }
}

TEST_P(Strips, RemovingAllAdvertsSizesTheStripForTheNewOnesOnly) {
    Strip strip = Strip::Make(GetParam());
    strip.Fill(3, 100);
    strip.adv->RemoveAllAdvs();
    EXPECT_EQ(strip.adv->GetAdvCount(), 0);
    EXPECT_EQ(strip.control->GetCount(), 0);
    strip.Fill(2, 60);
    EXPECT_EQ(strip.adv->GetAdvCount(), 2);
    EXPECT_EQ(strip.control->GetCount(), 2);
    // Two new adverts of 60 make 120. If the length of the three removed ones were still counted,
    // it would be 420.
    EXPECT_EQ(strip.Length(), 120);
    auto* item = static_cast<CControlUI*>(strip.control->GetItemAt(0));
    EXPECT_EQ(GetParam() ? item->GetFixedHeight() : item->GetFixedWidth(), 60);
}

INSTANTIATE_TEST_SUITE_P(Adverts, Strips, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "Vertical" : "Horizontal";
});

struct Opened {
    std::string key, url;
    bool force, select;
};

class AdvertPress : public testing::Test {
protected:
    void SetUp() override {
        shell::SetTabPageSwitch([this](CPaintManagerUI*, const std::string& key, const std::string& url,
                                       bool force, bool select) {
            opened_.push_back({key, url, force, select});
        });
    }
    // The switch is set outside the fixture and its lambda holds this, so it has to be emptied
    // before the fixture is destroyed.
    void TearDown() override { shell::SetTabPageSwitch({}); }
    std::vector<Opened> opened_;
};

TEST_F(AdvertPress, EitherButtonOpensTheAddressInTheTabOfItsType) {
    struct Case {
        int type;
        EVENTTYPE_UI button;
        const char* key;
    };
    // Types 1 to 3 each have a tab of their own, and 7 stands for a type without one, which falls
    // back to "software". Both mouse buttons appear among the cases.
    for (const Case& c : {Case{1, UIEVENT_BUTTONDOWN, "software"}, Case{2, UIEVENT_BUTTONDOWN, "game"},
                          Case{3, UIEVENT_RBUTTONDOWN, "music"}, Case{7, UIEVENT_RBUTTONDOWN, "software"}}) {
        UIWebAdvV strip;
        strip.SetItemSize(80, 40);
        strip.AddAdv(Advert(c.type, "https://ads.test/" + std::to_string(c.type)));
        TEventUI event{};
        event.Type = c.button;
        strip.GetItemAt(0)->DoEvent(event);
        ASSERT_EQ(opened_.size(), 1u) << c.type;
        EXPECT_EQ(opened_[0].key, c.key);
        EXPECT_EQ(opened_[0].url, "https://ads.test/" + std::to_string(c.type));
        EXPECT_FALSE(opened_[0].force);
        EXPECT_TRUE(opened_[0].select);
        // Emptied for the next round, which again expects exactly one entry.
        opened_.clear();
    }
}

TEST_F(AdvertPress, AnItemShowsItsPicture) {
    UIWebAdvH strip;
    strip.SetItemSize(120, 40);
    strip.AddAdv(Advert(1));
    // The cast gives null if the strip made an item of another class, so the check after it comes
    // before the item is used.
    auto* item = dynamic_cast<UIWebAdvItem*>(strip.GetItemAt(0));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetBkImage(), CDuiString(L"adv.png"));
    EXPECT_EQ(item->GetAdvType(), 1);
}

}  // namespace
}  // namespace kesto::test
