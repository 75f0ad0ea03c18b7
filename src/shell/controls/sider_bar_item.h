#pragma once
// A row of the side-bar tree: a label row that shows one of three texts (normal, hot, selected),
// each already carrying the node's indent markup. Its tag holds its SiderBarNode.

#include "platform/ui/UIlib.h"

#include <string>

namespace kesto::shell {

class SiderBarNode;

class SiderBarItemUI : public DuiLib::CListLabelElementUI {
    DUI_DECLARE_CONTROL(SiderBarItemUI, DuiLib::CListLabelElementUI, L"SiderBarItemUI", L"SiderBarItemUI")

public:

    void SetNormalText(std::wstring text) { m_normalText = std::move(text); }
    void SetHotText(std::wstring text) { m_hotText = std::move(text); }
    void SetSelectedText(std::wstring text) { m_selectedText = std::move(text); }
    SiderBarNode* GetNode() const { return reinterpret_cast<SiderBarNode*>(GetTag()); }

    // Shows the selected text when selected, else the hot text when hot (each only when given),
    // else the normal text.
    void DrawItemText(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;

private:
    std::wstring m_normalText;
    std::wstring m_hotText;
    std::wstring m_selectedText;
};

}  // namespace kesto::shell
