#include "pages/myphone/web_adv.h"

#include "platform/os/encoding.h"
#include "shell/app/tab_pages.h"

namespace kesto::pages {

using namespace DuiLib;

void UIWebAdvItem::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_RBUTTONDOWN)
        shell::ShowTabPage(m_pManager, shell::AdvertTabKey(type_), url_, false, true);
    CButtonUI::DoEvent(event);
    if ((event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE) && m_pParent)
        m_pParent->DoEvent(event);
}

std::optional<int> AdvertScroller::Step(int count, int leading) {
    if (count < 2 || hover || itemSize <= 0 || pauseTicks < 1) return std::nullopt;
    if (offset_ % itemSize == 0 && ++pauseCounter_ % pauseTicks != 0) return std::nullopt;
    if (leading < -(itemSize * (count - 1))) {
        offset_ = 0;
        return 0;
    }
    offset_ += scrollStep;
    return leading - scrollStep;
}

template <bool kVertical>
void WebAdvStrip<kVertical>::AddAdv(const shell::WebAdvInfo& advert) {
    adverts_.push_back(advert);
    auto* item = new UIWebAdvItem();
    item->SetBkImage(platform::DecodeToWide(advert.picture, platform::Charset::Gb18030).c_str());
    item->SetUrl(advert.target);
    item->SetFixedHeight(itemHeight_);
    item->SetFixedWidth(itemWidth_);
    item->SetAdvType(advert.type);
    this->Add(item);
    if (kVertical)
        this->SetFixedHeight(GetAdvCount() * itemHeight_);
    else
        this->SetFixedWidth(GetAdvCount() * itemWidth_);
}

template <bool kVertical>
void WebAdvStrip<kVertical>::ScrollStep() {
    RECT padding = this->GetPadding();
    int& leading = kVertical ? padding.top : padding.left;
    const std::optional<int> next = scroller_.Step(GetAdvCount(), leading);
    if (!next) return;
    leading = *next;
    this->SetPadding(padding);
    this->Invalidate();
}

template <bool kVertical>
void WebAdvStrip<kVertical>::SetItemSize(int width, int height) {
    itemWidth_ = width;
    itemHeight_ = height;
    scroller_.itemSize = kVertical ? height : width;
}

template <bool kVertical>
void WebAdvStrip<kVertical>::RemoveAllAdvs() {
    adverts_.clear();
    this->RemoveAll();
}

template <bool kVertical>
void WebAdvStrip<kVertical>::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE) {
        scroller_.hover = event.Type == UIEVENT_MOUSEENTER;
        return;
    }
    Layout::DoEvent(event);
}

template class WebAdvStrip<true>;
template class WebAdvStrip<false>;

}  // namespace kesto::pages
