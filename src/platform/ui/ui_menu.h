#pragma once
// The menu extension: a menu window built from a skin, menus and menu elements with sub-menus,
// and the observer that tells receivers about menus (built, item chosen) and closes them.

#include "platform/ui/ui_list_items.h"
#include "platform/ui/ui_window.h"

#include <algorithm>
#include <vector>

namespace DuiLib {

// Broadcast codes of the context-menu observer.
constexpr WPARAM kMenuBuilt = 0; // pControl: the menu's root
constexpr WPARAM kMenuCloseAll = 1; // every menu closes
constexpr WPARAM kMenuCloseOthers = 2; // menus whose owner chain contains hWnd close
constexpr WPARAM kMenuItemChosen = 4; // pControl: the chosen element

struct ContextMenuParam {
    WPARAM wParam = 0;  // the code
    HWND hWnd = 0;      // the sending menu window
    CControlUI* pControl = nullptr;
};

template <typename ReturnT, typename ParamT>
class ReceiverImpl {
public:
    virtual ~ReceiverImpl() = default;
    virtual bool Receive(ParamT param) = 0;
};

// Receivers are told from the last registered to the first; a receiver may leave (or be
// deleted) while a broadcast runs.
template <typename ReturnT, typename ParamT>
class ObserverImpl {
public:
    using Receiver = ReceiverImpl<ReturnT, ParamT>;
    void AddReceiver(Receiver* r) {
        if (r && std::find(receivers_.begin(), receivers_.end(), r) == receivers_.end()) receivers_.push_back(r);
    }
    void RemoveReceiver(Receiver* r) { receivers_.erase(std::remove(receivers_.begin(), receivers_.end(), r), receivers_.end()); }
    ReturnT Broadcast(ParamT param) {
        std::vector<Receiver*> snapshot = receivers_;
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
            if (std::find(receivers_.begin(), receivers_.end(), *it) == receivers_.end()) continue;
            (*it)->Receive(param);
        }
        return ReturnT();
    }
    size_t Count() const { return receivers_.size(); }

private:
    std::vector<Receiver*> receivers_;
};

using ContextMenuObserver = ObserverImpl<int, ContextMenuParam>;

class CMenuElementUI;

class CMenuUI : public CListUI {
public:
    CMenuUI();
    DUI_DECLARE_CONTROL(CMenuUI, CListUI, L"MenuUI", L"Menu")
    SIZE EstimateSize(SIZE szAvailable) override;
};

class CMenuWnd : public CWindowWnd, public ReceiverImpl<int, ContextMenuParam> {
public:
    explicit CMenuWnd(HWND hParent = 0);
    ~CMenuWnd() override;
    static ContextMenuObserver& GetGlobalContextMenuObserver();

    // Opens the menu: a top-level menu from the skin `xml` at the screen point, or (with an
    // owner element) the owner's sub-menu beside it.
    void Init(CMenuElementUI* pOwner, STRINGorID xml, LPCTSTR pSkinType, POINT point);
    LPCTSTR GetWindowClassName() const override { return L"MenuWnd"; }
    CPaintManagerUI* GetPaintManager() override { return &m_pm; }
    CMenuUI* GetMenuRoot() const { return m_pLayout; }
    bool Receive(ContextMenuParam param) override;
    // The owner element is going away: forget it (its elements are not touched again).
    void DetachOwner();
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;

protected:
    void BuildSubMenu(const RECT& work);
    bool BuildTopMenu(const RECT& work);
    void CloseAllUnlessMenu(HWND focusTo);
    void ReturnElementsToOwner();

    HWND m_hParent;
    POINT m_BasedPoint;
    std::wstring m_xml;
    std::wstring m_sType;
    CPaintManagerUI m_pm;
    CMenuElementUI* m_pOwner = nullptr;
    CMenuUI* m_pLayout = nullptr;
};

class CMenuElementUI : public CListContainerElementUI {
public:
    DUI_DECLARE_CONTROL(CMenuElementUI, CListContainerElementUI, L"MenuElementUI", L"MenuElement")
    CMenuElementUI();
    ~CMenuElementUI() override;

    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool HasSubMenu() const;
    void CreateMenuWnd();
    CMenuWnd* GetMenuWnd() const { return m_pWindow; }
    void SetMenuWnd(CMenuWnd* w) { m_pWindow = w; }
    // The window of the menu this element sits in.
    HWND GetMenuHWND() const;

    void DoEvent(TEventUI& event) override;
    bool Activate() override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void DrawItemText(HDC hDC, const RECT& rcItem) override;

protected:
    void Choose();
    CMenuWnd* m_pWindow = nullptr;
    bool m_bPressed = false;
};

}  // namespace DuiLib
