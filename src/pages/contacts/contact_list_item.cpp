/*
 * Holds copies of a contact's texts and draws them as a list row. The copies are made at once by
 * SetContactId and SetContact, or put off by SetContactLater, which stores only the id and the
 * manager. Painting and the text getters go through Content, which performs a postponed read once
 * and then serves the copies. PaintIcon draws the photo in column 0 and DrawItemText the name,
 * numbers and e-mails in the next three columns. TakeContent and SetContent move the whole state
 * between rows, a postponed read included.
 */
#include "pages/contacts/contact_list_item.h"

#include "foundation/text/text_convert.h"
#include "platform/ui/ui_outside_images.h"
#include "pages/contacts/contact_list_text.h"
#include "phonedata/contacts/contacts_manager.h"

#include <filesystem>
#include <utility>

namespace kesto::pages {

using namespace DuiLib;

namespace {
constexpr DWORD kGreyText = 0xFF666666;
constexpr int kColumns = 4;

std::vector<std::string> DataOf(const kesto::phonedata::TokenList& items) {
    std::vector<std::string> texts;
    texts.reserve(items.size());
    for (const auto& item : items) texts.push_back(item->data);
    return texts;
}
}  // namespace

std::wstring ContactPhotoPath(const kesto::phonedata::CContact& contact) {
    const kesto::phonedata::CPhoto photo = contact.GetPhoto();
    // With an error code, exists reports a file system failure as false instead of throwing, and
    // the default picture is used.
    std::error_code error;
    if (photo.IsValid() && !photo.GetPath().empty() && std::filesystem::exists(photo.GetPath(), error))
        return photo.GetPath();
    return {};
}

void ContactsListItemUI::SetContactId(int32_t id, kesto::phonedata::ContactsManager& manager) {
    const kesto::phonedata::CContact contact = manager.GetContact(id);
    SetContact(id, contact);
}

void ContactsListItemUI::SetContact(int32_t id, const kesto::phonedata::CContact& contact) {
    // Cancels a postponed read, which would otherwise overwrite the values set here at the next
    // Content call.
    m_content.unread = nullptr;
    m_content.id = id;
    m_content.name.clear();
    m_content.numbers.clear();
    m_content.emails.clear();
    if (!contact.IsValid()) return;
    m_content.name = contact.Name();
    m_content.numbers = DataOf(contact.GetNumbers());
    m_content.emails = DataOf(contact.GetEmails());
}

void ContactsListItemUI::SetContactLater(int32_t id, kesto::phonedata::ContactsManager& manager) {
    // Starts from an empty content so nothing of the previous contact, such as its photo, remains;
    // the manager must stay alive until the read.
    m_content = ContactsRowContent{};
    m_content.id = id;
    m_content.unread = &manager;
    Invalidate();
}

ContactsRowContent& ContactsListItemUI::Content() const {
    // Clearing the pointer as it is taken makes the read happen once, even when the contact is no
    // longer cached.
    if (kesto::phonedata::ContactsManager* manager = std::exchange(m_content.unread, nullptr)) {
        const kesto::phonedata::CContact contact = manager->GetContact(m_content.id);
        m_content = ContactsRowContent{.id = m_content.id,
                                       .sortLetter = contact.GetSortLetter(),
                                       .sortKey = contact.SortKey(),
                                       .name = contact.Name(),
                                       .numbers = DataOf(contact.GetNumbers()),
                                       .emails = DataOf(contact.GetEmails()),
                                       .photo = ContactPhotoPath(contact)};
    }
    return m_content;
}

void ContactsListItemUI::SetPhoto(std::wstring path) {
    // Content runs any postponed read first; done later, it would replace this path with the
    // contact's own photo.
    Content().photo = std::move(path);
    Invalidate();
}

ContactsRowContent ContactsListItemUI::TakeContent() {
    // Takes m_content directly, not through Content, so an unread row is handed on without a
    // lookup.
    ContactsRowContent content = std::exchange(m_content, {});
    Invalidate();
    return content;
}

void ContactsListItemUI::SetContent(ContactsRowContent content) {
    m_content = std::move(content);
    Invalidate();
}

std::wstring ContactsListItemUI::GetDefaultIconPath() const {
    if (!m_pManager) return {};
    return std::wstring(CPaintManagerUI::GetResourcePath()) + L"unknown_contact.png";
}

const TListInfoUI* ContactsListItemUI::ListInfo() const { return m_ownerList ? m_ownerList->GetListInfo() : nullptr; }

// A photo file that cannot be decoded shows the default picture rather than an empty square.
bool ContactsListItemUI::PaintIcon(HDC hDC, const RECT& rcItem) {
    const TListInfoUI* info = ListInfo();
    const std::wstring& photo = Content().photo;
    const std::wstring path = photo.empty() ? GetDefaultIconPath() : photo;
    if (path.empty() || !info) return false;
    const int left = (info->nColumns > 0 ? info->rcColumn[0].left : rcItem.left) + kPhotoLeft;
    // For a row at top 200 the photo starts at 209, or at 239 below a letter header.
    const int top = rcItem.top + kPhotoTop + (IsCategoryHeaderShown() ? kPhotoHeaderShift : 0);
    std::shared_ptr<TImageInfo> image;
    if (path != GetDefaultIconPath()) {
        // The phone's photo file: checked and shrunk to the photo's square by the kit's picture
        // worker (ui_outside_images.h), never decoded here.
        const HWND window = m_pManager ? m_pManager->GetPaintWindow() : 0;
        image = LoadOutsideImage(window, path, kPhotoLimits, SIZE{kPhotoSide, kPhotoSide}).image;
    }
    // Covers both the default path and a photo for which no image came back.
    if (!image) image = CRenderEngine::LoadImage(WideToUtf8(GetDefaultIconPath()));
    if (!image) return false;
    const RECT dest{left, top, left + kPhotoSide, top + kPhotoSide};
    const RECT whole{0, 0, image->nX, image->nY};
    CRenderEngine::DrawImage(hDC, image->surface, dest, m_rcPaint, whole, RECT{}, image->alphaChannel);
    return true;
}

RECT ContactsListItemUI::ColumnTextRect(const TListInfoUI& info, int column, const RECT& rcItem) const {
    // Only a shown header takes room: a row at top 100 with a 30 high header and no padding starts
    // its text at 130.
    const int headerHeight = IsCategoryHeaderShown() && m_header ? m_header->GetFixedHeight() : 0;
    RECT rc{info.rcColumn[column].left, rcItem.top + headerHeight, info.rcColumn[column].right, rcItem.bottom};
    rc.left += info.rcTextPadding.left;
    rc.right -= info.rcTextPadding.right;
    rc.top += info.rcTextPadding.top;
    rc.bottom -= info.rcTextPadding.bottom;
    return rc;
}

void ContactsListItemUI::DrawItemText(HDC hDC, const RECT& rcItem) {
    const TListInfoUI* info = ListInfo();
    // The loop below reads column rectangles 1 to 3, so fewer than four columns draw nothing.
    if (!info || info->nColumns < kColumns) return;
    const UINT style = info->uTextStyle | DT_SINGLELINE | DT_END_ELLIPSIS;
    const ContactsRowContent& content = Content();
    const std::wstring texts[] = {AnsiToUnicode(content.name), JoinRowItems(content.numbers),
                                  JoinRowItems(content.emails)};
    const DWORD colors[] = {StateTextColor(), kGreyText, kGreyText};
    // Column 0 belongs to the photo, so column 1 takes texts[0], the name.
    for (int column = 1; column < kColumns; ++column) {
        RECT rc = ColumnTextRect(*info, column, rcItem);
        CRenderEngine::DrawText(hDC, m_pManager, rc, texts[column - 1].c_str(), colors[column - 1], info->nFont, style);
    }
}

}  // namespace kesto::pages
