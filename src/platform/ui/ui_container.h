#pragma once
// The container: a control holding children, with an inset, child padding and scroll bars.

#include "platform/ui/ui_scrollbar.h"

#include <functional>
#include <vector>

namespace DuiLib {

class IContainerUI {
public:
    static constexpr LPCTSTR kInterfaceName = L"IContainer";
    virtual ~IContainerUI() = default;
    virtual CControlUI* GetItemAt(int iIndex) const = 0;
    virtual int GetItemIndex(CControlUI* pControl) const = 0;
    virtual bool SetItemIndex(CControlUI* pControl, int iIndex) = 0;
    virtual int GetCount() const = 0;
    virtual bool Add(CControlUI* pControl) = 0;
    virtual bool AddAt(CControlUI* pControl, int iIndex) = 0;
    virtual bool Remove(CControlUI* pControl) = 0;
    virtual bool RemoveAt(int iIndex) = 0;
    virtual void RemoveAll() = 0;
};

class CContainerUI : public CControlUI, public IContainerUI {
public:
    DUI_DECLARE_CONTROL(CContainerUI, CControlUI, L"ContainerUI", L"Container", IContainerUI)
    CContainerUI();
    ~CContainerUI() override;

    CControlUI* GetItemAt(int iIndex) const override;
    int GetItemIndex(CControlUI* pControl) const override;
    bool SetItemIndex(CControlUI* pControl, int iIndex) override;
    int GetCount() const override;
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl) override;
    bool RemoveAt(int iIndex) override;
    void RemoveAll() override;

    void DoEvent(TEventUI& event) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void SetMouseEnabled(bool bEnable = true) override;

    virtual RECT GetInset() const { return m_rcInset; }
    virtual void SetInset(RECT rcInset);
    virtual int GetChildPadding() const { return m_iChildPadding; }
    virtual void SetChildPadding(int iPadding);
    virtual bool IsAutoDestroy() const { return m_bAutoDestroy; }
    virtual void SetAutoDestroy(bool bAuto) { m_bAutoDestroy = bAuto; }
    virtual bool IsDelayedDestroy() const { return m_bDelayedDestroy; }
    virtual void SetDelayedDestroy(bool bDelayed) { m_bDelayedDestroy = bDelayed; }
    virtual bool IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
    virtual void SetMouseChildEnabled(bool bEnable = true) { m_bMouseChildEnabled = bEnable; }

    // Finds a selectable (visible, enabled) child from iIndex in the given direction, then the other.
    virtual int FindSelectable(int iIndex, bool bForward = true) const;
    CControlUI* FindSubControl(LPCTSTR pstrSubControlName);

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    CControlUI* FindControl(FINDCONTROLPROC Proc, void* pData, UINT uFlags) override;

    virtual SIZE GetScrollPos() const;
    virtual SIZE GetScrollRange() const;
    virtual void SetScrollPos(SIZE szPos);
    virtual void LineUp();
    virtual void LineDown();
    virtual void PageUp();
    virtual void PageDown();
    virtual void HomeUp();
    virtual void EndDown();
    virtual void LineLeft();
    virtual void LineRight();
    virtual void PageLeft();
    virtual void PageRight();
    virtual void HomeLeft();
    virtual void EndRight();
    virtual void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false);
    virtual CScrollBarUI* GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
    virtual CScrollBarUI* GetHorizontalScrollBar() const { return m_pHorizontalScrollBar; }

protected:
    // Positions the scroll bars for content of size cxRequired x cyRequired inside rc.
    virtual void ProcessScrollBar(RECT rc, int cxRequired, int cyRequired);
    // Places float child iIndex relative to this container.
    void SetFloatPos(int iIndex);
    // Places the float children by their own rule and hands every other visible child, with its
    // index, to `place`.
    template <typename Place>
    void PlaceChildren(Place place) {
        for (size_t i = 0; i < m_items.size(); ++i) {
            CControlUI* c = m_items[i];
            if (!c->IsVisible()) continue;
            if (c->IsFloat()) SetFloatPos(static_cast<int>(i));
            else place(static_cast<int>(i), c);
        }
    }
    // Gives a child all of `inner` less its padding.
    static void FillWith(CControlUI* child, RECT inner);
    // The inner rectangle (inset, scroll bars removed).
    RECT InnerRect(RECT rc) const;
    // Runs `layout` on the inner rectangle (it places the children and returns the content's length
    // along the scrolling direction) and sets the scroll bar of that direction; runs it once more when
    // that showed or hid the scroll bar.
    void LayoutScrolled(bool vertical, const std::function<int(RECT inner)>& layout);
    // Places the children one after the other (float children by their own rule); returns their length.
    int LayoutInLine(RECT inner, bool vertical);
    // Gives a child laid out in line its rectangle (SetPos in the container; lists may defer the
    // layout of rows out of sight).
    virtual void PlaceInLine(CControlUI* child, RECT rc);
    // Takes the position, then places the children one after the other in the given direction.
    void SetPosInLine(RECT rc, bool bNeedInvalidate, bool vertical);

    std::vector<CControlUI*> m_items;
    RECT m_rcInset;
    int m_iChildPadding = 0;
    bool m_bAutoDestroy = true;
    bool m_bDelayedDestroy = true;
    bool m_bMouseChildEnabled = true;
    bool m_bScrollProcess = false;
    CScrollBarUI* m_pVerticalScrollBar = nullptr;
    CScrollBarUI* m_pHorizontalScrollBar = nullptr;
};

}  // namespace DuiLib
