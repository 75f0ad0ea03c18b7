#pragma once
// One comment of the comments dialog's list: its content from "CommentListItem.xml" (the user
// name, the date and the read-only comment text) and a height fitted to the comment's length
// (CommentItemHeight over the text's one-line size); the estimate never falls below that height.

#include "platform/ui/UIlib.h"
#include "shell/dialogs/comment_requests.h"

namespace kesto::shell {

class CommentListItemUI : public DuiLib::CListContainerElementUI, public DuiLib::IDialogBuilderCallback {
public:
    DUI_DECLARE_CONTROL(CommentListItemUI, DuiLib::CListContainerElementUI, L"CommentListItemUI", L"CommentListItemUI")

    void Init() override;
    DuiLib::SIZE EstimateSize(DuiLib::SIZE szAvailable) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR) override { return nullptr; }

    void SetComment(const CommentRecord& comment);

private:
    DuiLib::CControlUI* userName_ = nullptr;
    DuiLib::CLabelUI* date_ = nullptr;
    DuiLib::CRichEditUI* comment_ = nullptr;
    DuiLib::CControlUI* container_ = nullptr;
};

}  // namespace kesto::shell
