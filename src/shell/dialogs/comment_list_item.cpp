/*
 * Builds a list row from its own skin file, fills in one comment and sizes the row to the text.
 * Init creates the children, SetComment fills them and fixes the height, and EstimateSize then
 * treats that height as a minimum.
 */
#include "shell/dialogs/comment_list_item.h"

#include <algorithm>

#include "foundation/text/text_convert.h"

namespace kesto::shell {

using namespace DuiLib;

void CommentListItemUI::Init() {
    CListContainerElementUI::Init();
    // Init may run again for the same item; the children are built once.
    if (GetCount() > 0) return;
    CDialogBuilder builder;
    CControlUI* content = builder.Create(L"CommentListItem.xml", L"xml", this, nullptr, nullptr);
    if (!content) {
        RemoveAll();
        return;
    }
    // The content has to be a child before the lookups, which search below this item. If the skin
    // failed to load, the pointers stay null and the other methods skip them.
    Add(content);
    userName_ = FindSubControl(L"user_name");
    date_ = dynamic_cast<CLabelUI*>(FindSubControl(L"date"));
    comment_ = dynamic_cast<CRichEditUI*>(FindSubControl(L"comment"));
    container_ = FindSubControl(L"comment_list_item_container");
}

void CommentListItemUI::SetComment(const CommentRecord& comment) {
    if (userName_) userName_->SetText(Utf8ToUnicode(comment.user_name).c_str());
    if (date_) date_->SetText(Utf8ToUnicode(comment.date).c_str());
    if (!comment_) return;
    const std::wstring text = Utf8ToUnicode(comment.tucao);
    comment_->SetText(text.c_str());
    // Without a paint manager the size stays 0 x 0, for which CommentItemHeight gives its short
    // height of 50.
    SIZE measured{0, 0};
    if (m_pManager) {
        const int font = comment_->GetFont();
        const UINT style = date_ ? date_->GetTextStyle() : 0;
        measured = CRenderEngine::GetTextSize(m_pManager->GetPaintDC(), m_pManager, text.c_str(), font, style);
    }
    SetFixedHeight(CommentItemHeight(measured.cx, measured.cy));
}

SIZE CommentListItemUI::EstimateSize(SIZE szAvailable) {
    if (!comment_ || !date_ || !m_pManager) return CListContainerElementUI::EstimateSize(szAvailable);
    const int commentHeight = comment_->EstimateSize({comment_->GetFixedWidth(), 0}).cy;
    const int dateHeight = date_->EstimateSize(szAvailable).cy;
    const TFontInfo* font = m_pManager->GetFontInfo(comment_->GetFont());
    // With a comment of 60, a date of 16 and a font height of 14, the content needs 60 + 16 + 14 +
    // 8 = 98.
    const int contentHeight = commentHeight + dateHeight + (font ? font->tmHeight : 0) + 8;
    return {szAvailable.cx, std::max(contentHeight, GetFixedHeight())};  // the height SetComment fitted holds
}

}  // namespace kesto::shell
