/*
 * Builds a list row from its skin and keeps its look in step with the selection and the pointer.
 * ShowTexts sets the title line, the duration's colour and the button image together, and both
 * Init and Select go through it. The song has to be set before Init, as the duration text is
 * written only there.
 */
#include "pages/music/music_list_item.h"

#include "foundation/text/text_convert.h"
#include "pages/music/music_texts.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

constexpr DWORD kSelectedDuration = 0xFFFFFFFF;
constexpr DWORD kDuration = 0xFF8B8A8A;
constexpr const wchar_t* kFocusImage = L"ringtone_btn_focus.png";
constexpr const wchar_t* kNormalImage = L"ringtone_btn_nor.png";
constexpr const wchar_t* kHotImage = L"ringtone_btn_hot.png";

}  // namespace

void CMusicListItemUI::Init() {
    CListContainerElementUI::Init();
    // A row that already has its content is not built a second time.
    if (GetCount() > 0) return;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"OfflineMusicListItem.xml", L"xml", this, m_pManager, nullptr);
    // Without the skin the label and button pointers stay null, which is why they are tested
    // before use.
    if (!root) return;
    Add(root);
    info_ = ControlAs<CLabelUI>(FindSubControl(L"song_info"), L"song_info");
    duration_ = ControlAs<CLabelUI>(FindSubControl(L"duration"), L"duration");
    ringtone_ = ControlAs<CButtonUI>(FindSubControl(L"set_ringtone_btn"), L"set_ringtone_btn");
    if (info_) info_->SetShowHtml(true);
    if (duration_) duration_->SetText(AnsiToUnicode(song_.duration).c_str());
    ShowTexts(IsSelected());
}

void CMusicListItemUI::ShowTexts(bool selected) {
    if (info_) info_->SetText(SongInfoHtml(song_, selected).c_str());
    if (duration_) duration_->SetTextColor(selected ? kSelectedDuration : kDuration);
    SetButtonImage(selected ? kFocusImage : kNormalImage);
}

void CMusicListItemUI::SetButtonImage(const wchar_t* image) {
    if (ringtone_) ringtone_->SetNormalImage(image);
}

bool CMusicListItemUI::Select(bool bSelect) {
    ShowTexts(bSelect);
    return CListContainerElementUI::Select(bSelect);
}

void CMusicListItemUI::DoEvent(TEventUI& event) {
    if (PassOnMouseEvent(event) || DoActivateEvent(event)) return;
    switch (event.Type) {
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
        if (!IsEnabled()) return;
        m_uButtonState.Set(UISTATE_HOT, event.Type == UIEVENT_MOUSEENTER);
        if (!IsSelected()) SetButtonImage(event.Type == UIEVENT_MOUSEENTER ? kHotImage : kNormalImage);
        return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
        // Selecting comes before the event goes to the owner, so a menu opened there for the
        // selected row finds this one. A disabled row is not selected but still passes the event
        // on.
        if (IsEnabled()) Select(true);
        PassToOwner(event);
        return;
    default:
        CListContainerElementUI::DoEvent(event);
    }
}

}  // namespace kesto::pages
