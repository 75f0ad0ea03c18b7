/*
 * Paints one message row: each paint looks up the contact, lets the base class draw, then adds the
 * picture and the texts. The lookup leaves its result in the name and icon path that the later
 * steps read. Text content and placement are worked out apart from the drawing, so a derived row
 * can replace ItemTexts and keep DrawItemText. Column positions, font and padding come from the
 * owner list, without which neither picture nor texts are drawn.
 */
#include "pages/sms/sms_list_item.h"
#include "platform/ui/ui_clip_scope.h"

#include "foundation/text/text_convert.h"
#include "pages/sms/sms_dates.h"
#include "phonedata/cache/sms_info.h"
#include "phonedata/contacts/contacts_manager.h"
#include "platform/os/wall_clock.h"
#include "platform/ui/ui_outside_images.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {
constexpr int kIconSide = 50;
// 9 above, 50 of picture and 9 below fill the row height of 68.
constexpr int kIconTop = 9;
// The texts move down by the header control's own fixed height instead, so picture and texts stay
// aligned only while that height is 30.
constexpr int kHeaderIconShift = 30;

RECT Column(const TListInfoUI& info, int index, const RECT& rcItem) {
    // A list with fewer columns than the row expects gives the whole row rectangle, and entries
    // past nColumns are not read.
    return index < info.nColumns ? info.rcColumn[index] : rcItem;
}
}  // namespace

std::time_t SmsListItemUI::Today() {
    return s_today != 0 ? s_today : std::chrono::system_clock::to_time_t(kesto::platform::WallClockNow());
}

void SmsListItemUI::LookUpContact() {
    if (!m_sms) return;
    phonedata::ContactsManager* contacts = m_contacts ? m_contacts : phonedata::ContactsManager::GetInstance();
    const ContactMemo::Found& found = m_memo.Lookup(*contacts, m_sms->address);
    // Without a contact, the name and picture from an earlier lookup stay as they are. A contact
    // without a photo likewise leaves the icon path unchanged.
    if (!found.contact) return;
    if (!found.photoPath.empty()) m_iconPath = found.photoPath;
    m_displayName = found.name;
}

void SmsListItemUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    RECT clip;
    // Rows outside the painted area stop here, before any contact lookup.
    if (!IntersectRect(&clip, &rcPaint, &m_rcItem)) return;
    LookUpContact();
    CListContainerElementUI::DoPaint(hDC, rcPaint);
    const CClipScope inside(hDC, clip);  // a row scrolled under the header is cut like its children
    PaintIcon(hDC, m_rcItem);
    DrawItemText(hDC, m_rcItem);
}

std::wstring SmsListItemUI::GetDefaultIconPath() const {
    if (!m_pManager) return {};
    return CPaintManagerUI::GetResourcePath() + L"unknown_contact.png";
}

bool SmsListItemUI::PaintIcon(HDC hDC, const RECT& rcItem) {
    const std::wstring path = GetIconPath();
    if (path.empty() || !m_ownerList) return false;
    const RECT first = Column(*m_ownerList->GetListInfo(), 0, rcItem);
    const int left = first.left + IconOffset();
    const int top = rcItem.top + kIconTop + (IsCategoryHeaderShown() ? kHeaderIconShift : 0);
    const RECT dest{left, top, left + kIconSide, top + kIconSide};
    std::shared_ptr<TImageInfo> image;
    if (path != GetDefaultIconPath()) {
        // The contact's photo from the phone: checked and shrunk to the icon's square by the kit's
        // picture worker (ui_outside_images.h), never decoded here; the default picture meanwhile.
        const HWND window = m_pManager ? m_pManager->GetPaintWindow() : 0;
        image = LoadOutsideImage(window, path, kPhotoLimits, SIZE{kIconSide, kIconSide}).image;
    }
    // The default picture is held by the manager: not decoded per paint.
    if (!image && m_pManager) image = m_pManager->GetImage(GetDefaultIconPath().c_str());
    if (!image) return false;
    CRenderEngine::DrawImage(hDC, image->surface, dest, m_rcPaint, RECT{0, 0, image->nX, image->nY}, RECT{},
                             image->alphaChannel);
    return true;
}

// The area below the category header is split in half, name above and snippet below; the date gets
// its full height. With no padding, a row from 0 to 68 without a header puts the name at 14 to 34
// and the snippet at 34 to 54. A row from 0 to 98 with a 30 pixel header shifts both by 30.
SmsListItemUI::Layout SmsListItemUI::TextLayout(const RECT& rcItem, const TListInfoUI& info) const {
    const RECT& pad = info.rcTextPadding;
    const int band = IsCategoryHeaderShown() && m_header ? m_header->GetFixedHeight() : 0;
    const int top = rcItem.top + band;
    const int h = rcItem.bottom - rcItem.top - band;
    const RECT second = Column(info, 1, rcItem);
    const RECT third = Column(info, 2, rcItem);
    Layout out;
    out.name = RECT{second.left + pad.left, top + pad.top + 14, second.right - pad.right, rcItem.bottom - h / 2 - pad.bottom};
    out.snippet = RECT{second.left + pad.left, top + h / 2 + pad.top, second.right - pad.right, rcItem.bottom - pad.bottom - 14};
    out.date = RECT{third.left + pad.left + 10, top + pad.top, third.right - pad.right, rcItem.bottom - pad.bottom};
    return out;
}

// Needs a record, since the address is read without a check; ItemTexts makes sure of it before
// calling.
std::wstring SmsListItemUI::NameText() const {
    return kesto::AnsiToUnicode(m_displayName.empty() ? m_sms->address : m_displayName);
}

std::vector<SmsListItemUI::PaintedText> SmsListItemUI::ItemTexts(const RECT& rcItem) const {
    if (!m_sms || !m_ownerList) return {};
    const TListInfoUI& info = *m_ownerList->GetListInfo();
    const Layout layout = TextLayout(rcItem, info);
    const bool read = m_sms->read != 0;
    return {
        {layout.name, NameText(), StateTextColor(), info.nFont, false},
        {layout.snippet, kesto::AnsiToUnicode(m_sms->body), read ? kReadColor : kUnreadColor, read ? info.nFont : 0, false},
        {layout.date, SmsDayText(m_sms->sentDate, Today()), kReadColor, info.nFont, false},
    };
}

void SmsListItemUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    if (!m_pManager || !m_ownerList) return;
    // The list's own text style is kept, with single line and end ellipsis added, so a long
    // message is cut off rather than wrapped.
    const UINT style = m_ownerList->GetListInfo()->uTextStyle | kLineStyle;
    for (PaintedText& piece : ItemTexts(rcItem)) {
        // ItemTexts in this class marks no piece as markup; the branch serves overrides that do.
        // The piece's font is not used here.
        if (piece.markup) {
            int links = 0;
            CRenderEngine::DrawHtmlText(hDC, m_pManager, piece.rc, piece.text.c_str(), piece.color, nullptr, nullptr, links, style);
        } else {
            CRenderEngine::DrawText(hDC, m_pManager, piece.rc, piece.text.c_str(), piece.color, piece.font, style);
        }
    }
}

}  // namespace kesto::pages
