#pragma once
// One search hit as a row of the SMS list: the name and the whole first line with every
// occurrence of the search text marked, no check box and no date.

#include "pages/sms/sms_list_item.h"

namespace kesto::pages {

class SmsSearchListItemUI : public SmsListItemUI {
public:
    using SmsListItemUI::SmsListItemUI;

    // Stores the search text (the marks are built from it at paint time).
    void SetSearchText(const std::wstring& text) { m_searchText = text; }
    const std::wstring& GetSearchText() const { return m_searchText; }

    std::vector<PaintedText> ItemTexts(const DuiLib::RECT& rcItem) const override;

protected:
    // The base row with its check box hidden and disabled: hits cannot be checked.
    void OnContentBuilt() override;
    int IconOffset() const override { return 13; }

private:
    std::wstring m_searchText;
};

}  // namespace kesto::pages
