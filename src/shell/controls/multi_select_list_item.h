#pragma once
// The base of every row of a multi-select list. A row is built from the skin
// "CheckImageListItem.xml" (a "MultiCheckBox" named "item_checker" and a category header named
// "catagory_header"); a click selects it alone, Ctrl+click or its box checks and unchecks it; it
// may show an icon file at the left of its first column. Pages derive their rows from it.
// Rows of long lists may build that skin only when they are first placed in sight of their list
// (BuildContentInSight): rows never scrolled to hold no controls.

#include "shell/controls/ms_list_interfaces.h"

namespace kesto::shell {

class CMultiCheckBoxUI;

// Whether Ctrl is held, as the last input the windows received says.
bool IsCtrlKeyDown();

class MultiSelectListItemUI : public DuiLib::CListContainerElementUI,
                              public DuiLib::IDialogBuilderCallback,
                              public IMSListItemUI,
                              public ISelectListener {
public:
    static constexpr const wchar_t* kSkinFile = L"CheckImageListItem.xml";

    DUI_DECLARE_CONTROL(MultiSelectListItemUI, DuiLib::CListContainerElementUI, L"MultiSelectListItemUI", L"MultiSelectListItemUI",
                        IMSListItemUI)
    // The skin built into the row; rows of other lists build their own.
    virtual DuiLib::LPCTSTR SkinFile() const { return kSkinFile; }
    // Builds the row's skin (once; Reload builds it again), or leaves it to the first placement in
    // sight for rows that build it there.
    void Init() override;
    // Builds the skin first when the row is placed in sight of its parent and has none yet.
    void SetPos(DuiLib::RECT rc, bool bNeedInvalidate = true) override;
    // Whether the row's skin is built (its box and header exist).
    bool HasContent() const { return GetCount() > 0; }
    void DoEvent(DuiLib::TEventUI& event) override;
    void DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) override;
    // Draws the icon file 50 x 50 at the left of the first column; false when there is none or it
    // cannot be drawn.
    virtual bool PaintIcon(DuiLib::HDC hDC, const DuiLib::RECT& rcItem);
    virtual void Reload();
    // The icon shown when no icon path was set (none in the base).
    virtual std::wstring GetDefaultIconPath() const { return {}; }

    void SetOwner(DuiLib::CControlUI* pOwner) override;
    // Selects the row alone (through the list) or deselects it; false when disabled.
    bool Select(bool bSelect = true) override;
    void DrawItemText(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;
    // "MultiCheckBox" and "WrapLabel" of the row skin.
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

    bool SetChecked(bool checked, bool fromOwner) override;
    void OnSelectChanged(bool selected) override;

    void SetIconPath(const std::wstring& path);
    std::wstring GetIconPath() const { return m_iconPath.empty() ? GetDefaultIconPath() : m_iconPath; }
    void SetCategoryHeaderText(const std::wstring& text);
    const std::wstring& GetCategoryHeaderText() const { return m_headerText; }
    void ShowCategoryHeader(bool show);
    bool IsCategoryHeaderShown() const { return m_headerShown; }
    // The list's column header, given by the list when the row is inserted.
    void SetListHeader(DuiLib::CListHeaderUI* header) { m_listHeader = header; }
    DuiLib::CListHeaderUI* GetListHeader() const { return m_listHeader; }
    CMultiCheckBoxUI* GetChecker() const { return m_checker; }

protected:
    // Called from a derived row's constructor: the skin waits until the row is placed in sight.
    // Until then GetChecker() is null; the row's state (checked, header) is applied when it is built.
    void BuildContentInSight() { m_contentInSight = true; }
    // What a row does once its skin is built (its parts exist); nothing in the base.
    virtual void OnContentBuilt() {}
    // A left or right press: "itemclick", then Ctrl toggles the row's check, otherwise it is
    // selected alone.
    void OnPress(const DuiLib::TEventUI& event);
    // Sets the box to the row's state when it shows another one.
    void SyncChecker();
    // The owner list's text colour for the row's state (disabled, selected, hot or normal).
    DuiLib::DWORD StateTextColor() const;

    DuiLib::IListUI* m_ownerList = nullptr;
    IMSListOwnerUI* m_ownerMulti = nullptr;
    CMultiCheckBoxUI* m_checker = nullptr;
    DuiLib::CControlUI* m_header = nullptr;
    DuiLib::CListHeaderUI* m_listHeader = nullptr;
    std::wstring m_iconPath;
    std::wstring m_headerText;
    bool m_headerShown = false;

private:
    void BuildContent();

    bool m_contentInSight = false;
};

}  // namespace kesto::shell
