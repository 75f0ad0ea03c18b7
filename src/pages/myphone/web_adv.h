#pragma once
// The advert picture strips of the summary page: "UIWebAdvV" scrolls its adverts vertically,
// "UIWebAdvH" horizontally. Each advert is a picture button (UIWebAdvItem) that opens its address
// in the app-centre tab (software and games) or the music-centre tab. A strip rests on an item for
// its pause ticks, then moves by its scroll step each ScrollStep until the next item is in place,
// and jumps back to the first one step after leaving the last; while the mouse is over it, it
// stays. It has no timer: whoever places one feeds its adverts and calls ScrollStep. UI thread only.

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIlib.h"
#include "shell/records/phone_summary_records.h"

namespace kesto::pages {

class UIWebAdvItem : public DuiLib::CButtonUI {
    DUI_DECLARE_CONTROL(UIWebAdvItem, DuiLib::CButtonUI, L"UIWebAdvItem", L"UIWebAdvItem")

public:
    void SetUrl(const std::string& url) { url_ = url; }
    void SetAdvType(int32_t type) { type_ = type; }
    const std::string& GetUrl() const { return url_; }
    int32_t GetAdvType() const { return type_; }

    // A left or right press opens the address; entering and leaving also reach the strip.
    void DoEvent(DuiLib::TEventUI& event) override;

private:
    std::string url_;
    int32_t type_ = 0;
};

// The scrolling along a strip's axis, apart from the controls.
class AdvertScroller {
public:
    // One step for a strip of `count` items whose leading padding is `leading`: the new leading
    // padding, or nothing when the strip stays (fewer than two items, hovered, resting, or an
    // item size or pause ticks that do not allow scrolling).
    std::optional<int> Step(int count, int leading);

    int itemSize = 0;  // along the axis
    int scrollStep = 2;
    int pauseTicks = 150;
    bool hover = false;

private:
    int offset_ = 0;
    int pauseCounter_ = 0;
};

template <bool kVertical>
class WebAdvStrip
    : public std::conditional_t<kVertical, DuiLib::CVerticalLayoutUI, DuiLib::CHorizontalLayoutUI>,
      public shell::IWebAdv {
public:
    using Layout = std::conditional_t<kVertical, DuiLib::CVerticalLayoutUI, DuiLib::CHorizontalLayoutUI>;

    void AddAdv(const shell::WebAdvInfo& advert) override;
    void ScrollStep() override;
    void SetItemSize(int width, int height) override;
    void SetScrollStep(int pixels) override { scroller_.scrollStep = pixels; }
    void SetPauseTicks(int steps) override { scroller_.pauseTicks = steps; }
    int GetAdvCount() const override { return static_cast<int>(adverts_.size()); }
    void RemoveAllAdvs() override;
    void DoEvent(DuiLib::TEventUI& event) override;

private:
    std::vector<shell::WebAdvInfo> adverts_;
    int itemWidth_ = 0;
    int itemHeight_ = 0;
    AdvertScroller scroller_;
};

class UIWebAdvV : public WebAdvStrip<true> {
    DUI_DECLARE_CONTROL(UIWebAdvV, WebAdvStrip<true>::Layout, L"UIWebAdvV", L"UIWebAdvV")
};

class UIWebAdvH : public WebAdvStrip<false> {
    DUI_DECLARE_CONTROL(UIWebAdvH, WebAdvStrip<false>::Layout, L"UIWebAdvH", L"UIWebAdvH")
};

extern template class WebAdvStrip<true>;
extern template class WebAdvStrip<false>;

}  // namespace kesto::pages
