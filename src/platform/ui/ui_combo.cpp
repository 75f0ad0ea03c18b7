/*
 * Shows the selected row in a closed box and lends the rows to a popup window while the list is
 * open. Activate creates the popup, whose WM_CREATE handler puts the combo's own row objects into
 * a layout. WM_DESTROY hands them back before the window object deletes itself. The combo owns the
 * rows throughout, and m_pWindow tells both sides whether the list is open. Mouse, keyboard, wheel
 * and attribute selection all go through SelectItem, which also closes the list.
 */
#include "platform/ui/ui_combo.h"

#include "platform/ui/ui_builder.h"
#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_list_rows.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_window.h"

#include <algorithm>

namespace DuiLib {

// ---------------------------------------------------------------- combo

class CComboWnd : public CWindowWnd, public INotifyUI {
public:
    explicit CComboWnd(CComboUI* owner) : m_pOwner(owner) {}
    LPCTSTR GetWindowClassName() const override { return L"ComboWnd"; }
    CPaintManagerUI* GetPaintManager() override { return &m_pm; }
    void Notify(TNotifyUI&) override {}
    // The window object frees itself here. Clearing the owner's pointer first makes IsDropped()
    // false and lets Activate open a new list.
    void OnFinalMessage(HWND) override {
        if (m_pOwner) m_pOwner->m_pWindow = nullptr;
        delete this;
    }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_CREATE) {
            m_pm.Init(m_hWnd);
            m_pm.UseParentResource(m_pOwner->GetManager());
            m_pLayout = new CVerticalLayoutUI();
            // The rows belong to the combo, so emptying this layout must not delete them.
            m_pLayout->SetAutoDestroy(false);
            m_pLayout->SetBkColor(0xFFFFFFFF);
            m_pLayout->SetBorderColor(0xFFC6C7D2);
            m_pLayout->SetBorderSize(1);
            m_pLayout->SetInset(RECT{1, 1, 1, 1});
            m_pLayout->EnableScrollBar(true, false);
            // Applied after the defaults above, so the combo's "dropbox" attributes can override
            // colours, border and inset.
            if (!m_pOwner->m_sDropBoxAttributes.empty()) m_pLayout->ApplyAttributeList(m_pOwner->m_sDropBoxAttributes.c_str());
            for (int i = 0; i < m_pOwner->GetCount(); ++i) m_pLayout->Add(m_pOwner->GetItemAt(i));
            m_pm.AttachDialog(m_pLayout);
            return 0;
        }
        if (uMsg == WM_KILLFOCUS) {
            // Losing the focus to another window closes the list; a focus message that names this
            // same window does not.
            if (m_hWnd != static_cast<HWND>(wParam)) Close(IDCANCEL);
        } else if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE) {
            Close(IDCANCEL);
            return 0;
        } else if (uMsg == WM_DESTROY) {
            // Give the rows back to the combo.
            for (int i = 0; i < m_pOwner->GetCount(); ++i) {
                CControlUI* c = m_pOwner->GetItemAt(i);
                // Each row leaves the popup's manager before it is tied to the combo's manager and
                // parent again. Otherwise it would keep pointing at a manager that dies with this
                // window.
                m_pm.ReapObjects(c);
                c->SetManager(m_pOwner->GetManager(), m_pOwner, false);
            }
            // With auto-destroy off this only empties the layout; the rows live on in the combo.
            m_pLayout->RemoveAll();
            if (m_pOwner->GetManager()) m_pOwner->GetManager()->SetFocus(m_pOwner);
        }
        LRESULT lRes = 0;
        if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
        return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }
    CComboUI* m_pOwner;
    CPaintManagerUI m_pm;
    CVerticalLayoutUI* m_pLayout = nullptr;
};

CComboUI::CComboUI() { m_ListInfo.rcTextPadding = RECT{}; }
// An open popup still reads the combo's rows in its WM_DESTROY handler. It is therefore destroyed
// here, while the container base and its children still exist.
CComboUI::~CComboUI() {
    if (m_pWindow) {
        m_pWindow->m_pOwner = this;
        HWND h = m_pWindow->GetHWND();
        m_pWindow = nullptr;
        DestroyWindow(h);
    }
}
UINT CComboUI::GetControlFlags() const { return UIFLAG_TABSTOP | (IsEnabled() ? UIFLAG_SETCURSOR : 0); }

// With no selection, or an index that matches no row, the box shows its own text.
CDuiString CComboUI::GetText() const {
    CControlUI* c = m_iCurSel >= 0 ? GetItemAt(m_iCurSel) : nullptr;
    return c ? c->GetText() : m_sText;
}

void CComboUI::SetEnabled(bool bEnable) {
    CContainerUI::SetEnabled(bEnable);
    // Drops the button state kept so far, so a press begun while enabled does not linger in a
    // disabled box.
    if (!IsEnabled()) m_uButtonState.Reset();
}

void CComboUI::Renumber(int from) { kit::RenumberRows(*this, from); }

bool CComboUI::SelectItem(int iIndex, bool bTakeFocus) {
    // Choosing the current row again only closes the list: no notification is sent and the focus
    // stays where it is.
    if (iIndex == m_iCurSel) {
        CloseDrop();
        return true;
    }
    int old = m_iCurSel;
    IListItemUI* it = kit::ReleaseSelection(*this, m_iCurSel, iIndex);
    // Without a list item at the new index the call fails before anything is announced, and the
    // list stays open.
    if (!it) return false;
    m_iCurSel = iIndex;
    it->Select(true);
    if (bTakeFocus) SetFocus();
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, m_iCurSel, old);
    Invalidate();
    CloseDrop();
    return true;
}

bool CComboUI::Add(CControlUI* pControl) {
    if (IListItemUI* it = kit::AsItem(pControl)) {
        it->SetOwner(this);
        // The count before the append is the index the new row will get, so the other rows need no
        // renumbering.
        it->SetIndex(GetCount());
    }
    return CContainerUI::Add(pControl);
}
bool CComboUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    if (IListItemUI* it = kit::AsItem(pControl)) it->SetOwner(this);
    Renumber(iIndex);
    // Keeps the same row selected when one is put in front of it: with row 2 selected, an insert
    // at 1 makes the selection 3.
    if (m_iCurSel >= iIndex) ++m_iCurSel;
    return true;
}
bool CComboUI::Remove(CControlUI* pControl) {
    int i = GetItemIndex(pControl);
    return i >= 0 && RemoveAt(i);
}
bool CComboUI::RemoveAt(int iIndex) {
    // The popup shows these same row objects, so it is told to close before one of them can be
    // deleted.
    CloseDrop();
    if (!CContainerUI::RemoveAt(iIndex)) return false;
    Renumber(iIndex);
    kit::SelectionAfterRemoval(m_iCurSel, iIndex);
    return true;
}
void CComboUI::RemoveAll() {
    CloseDrop();
    // The selection is cleared without an item-select notification.
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
}

void CComboUI::CloseDrop() {
    if (m_pWindow) m_pWindow->Close(IDCANCEL);
}

bool CComboUI::Activate() {
    if (!CControlUI::Activate()) return false;
    // An open list counts as success and is not opened twice. Without a manager there is no parent
    // window, so nothing opens.
    if (m_pWindow || !m_pManager) return true;
    m_pWindow = new CComboWnd(this);
    POINT pt{m_rcItem.left, m_rcItem.bottom};
    ClientToScreen(m_pManager->GetPaintWindow(), &pt);
    // Starts with 2 for the default one-pixel inset above and below the rows. Ten rows of 24 give
    // 242, which the default drop box height cuts to 150; a height of 0 or less lifts the cap.
    // Each row counts for at least 1.
    int h = 2;
    for (int i = 0; i < GetCount(); ++i) h += std::max(1, GetItemAt(i)->EstimateSize(SIZE{GetWidth(), 0}).cy);
    if (m_szDropBox.cy > 0) h = std::min(h, m_szDropBox.cy);
    int w = m_szDropBox.cx > 0 ? m_szDropBox.cx : GetWidth();
    HWND hwnd = m_pWindow->Create(m_pManager->GetPaintWindow(), L"", WS_POPUP, WS_EX_TOOLWINDOW, pt.x, pt.y, w, h);
    if (!hwnd) {
        m_pWindow = nullptr;
        return false;
    }
    m_pWindow->ShowWindow(true, true);
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
    return true;
}

// Passes over the container's SetPos, which would lay the rows out inside the closed box.
void CComboUI::SetPos(RECT rc, bool bNeedInvalidate) { CControlUI::SetPos(rc, bNeedInvalidate); }

void CComboUI::DoEvent(TEventUI& event) {
    if (kit::PassOnMouseEvent(*this, event, m_pParent, [&] { CContainerUI::DoEvent(event); })) return;
    if (TakeFocusEvent(event) || m_uButtonState.TrackHover(event)) return;
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
        m_uButtonState.Press();
        return;
    case UIEVENT_BUTTONUP:
        // Releasing the button outside the box opens nothing.
        if (m_uButtonState.Release() && PtInRect(m_rcItem, event.ptMouse)) Activate();
        return;
    case UIEVENT_MOUSEMOVE:
        return;
    case UIEVENT_KEYDOWN:
        switch (event.chKey) {
        // FindSelectable clamps the index and turns back at the ends. With row 0 selected, Up asks
        // for -1, gets 0 again if that row is selectable, and so only closes an open list.
        case VK_UP: SelectItem(FindSelectable(m_iCurSel - 1, false)); return;
        case VK_DOWN: SelectItem(FindSelectable(m_iCurSel + 1, true)); return;
        case VK_RETURN: case VK_SPACE: Activate(); return;
        default: break;
        }
        break;
    case UIEVENT_SCROLLWHEEL:
        if (!IsEnabled()) return;
        // A low word of 0 selects the row before, other values the row after.
        SelectItem(LOWORD(event.wParam) == 0 ? FindSelectable(m_iCurSel - 1, false) : FindSelectable(m_iCurSel + 1, true));
        return;
    default:
        break;
    }
    // Goes straight to the control base, since the container's scrolling keys have no use in a
    // closed box.
    CControlUI::DoEvent(event);
}

void CComboUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    // List-info names are tried first, so a name accepted there reaches neither the combo's nor
    // the container's attributes.
    if (kit::ListInfoAttribute(m_ListInfo, n, pstrValue)) Invalidate();
    else if (n == L"textpadding") m_rcTextPadding = ParseRect(pstrValue);
    else if (n == L"normalimage") m_sNormalImage = pstrValue;
    else if (n == L"hotimage") m_sHotImage = pstrValue;
    else if (n == L"pushedimage") m_sPushedImage = pstrValue;
    else if (n == L"disabledimage") m_sDisabledImage = pstrValue;
    else if (n == L"dropbox") m_sDropBoxAttributes = pstrValue;
    else if (n == L"dropboxsize") m_szDropBox = ParseSize(pstrValue);
    else if (n == L"itemselect" || n == L"selectedid") SelectItem(static_cast<int>(std::wcstol(pstrValue, nullptr, 10)));
    else CContainerUI::SetAttribute(pstrName, pstrValue);
}

SIZE CComboUI::EstimateSize(SIZE szAvailable) {
    // Without a fixed height the box is the font height plus 12, so 28 when the font is not found.
    if (m_cxyFixed.cy == 0 && m_pManager) {
        TFontInfo* f = m_pManager->GetFontInfo(m_ListInfo.nFont);
        return SIZE{m_cxyFixed.cx, (f ? f->tmHeight : 16) + 12};
    }
    return CControlUI::EstimateSize(szAvailable);
}

void CComboUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    // Returns before cairo_save, so each save below is matched by the restore at the end.
    if (!IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    cairo_save(hDC);
    cairo_rectangle(hDC, m_rcPaint.left, m_rcPaint.top, RectWidth(m_rcPaint), RectHeight(m_rcPaint));
    cairo_clip(hDC);
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    m_uButtonState.Sync();
    CDuiString& img = m_uButtonState.Image(
        {{UISTATE_DISABLED, &m_sDisabledImage}, {UISTATE_PUSHED, &m_sPushedImage}, {UISTATE_HOT, &m_sHotImage}},
        m_sNormalImage);
    // `img` refers to the stored image name. Clearing it after a failed draw stops later paints
    // from trying that image again.
    if (!img.empty() && !DrawImage(hDC, img.c_str())) img.clear();
    CDuiString text = GetText();
    if (!text.empty()) {
        RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
                m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
        DWORD color = IsEnabled() ? m_ListInfo.dwTextColor : m_ListInfo.dwDisabledTextColor;
        CRenderEngine::DrawText(hDC, m_pManager, rc, text.c_str(), GetAdjustColor(color), m_ListInfo.nFont,
                                DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
    PaintBorder(hDC);
    cairo_restore(hDC);
}

}  // namespace DuiLib
