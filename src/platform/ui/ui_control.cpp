/*
 * Implements the behaviour controls share: reading attribute text, storing state, asking for
 * repaint or layout, passing events upwards and painting in layers. Attribute text runs through
 * ApplyAttributeList and SetAttribute into the setters, many of which compare with the stored
 * value first so that an unchanged one causes no work. A changed look ends in Invalidate and a
 * changed size or visibility in NeedParentUpdate; both reach the window through m_pManager, which
 * is null until SetManager supplies one, so calls on it are guarded. Layout answers through
 * SetPos, which stores the rectangle that hit testing, invalidation and painting then read from
 * m_rcItem.
 */
#include "platform/ui/ui_control.h"

#include "platform/os/log.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_render.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <cwchar>

namespace DuiLib {

namespace {
// Reads one number and moves the caller's pointer past it, so that successive calls walk through a
// list. Where no number starts, it returns 0 and stays there, so later calls stop at the same
// spot: "5,x,7" read as a rectangle gives 5,0,0,0.
long ParseLong(const wchar_t*& p) {
    while (*p == ' ' || *p == ',') ++p;
    wchar_t* end = nullptr;
    long v = std::wcstol(p, &end, 10);
    if (end == p) return 0;
    p = end;
    return v;
}
}  // namespace

RECT ParseRect(LPCTSTR value) {
    RECT rc;
    if (!value) return rc;
    const wchar_t* p = value;
    rc.left = ParseLong(p);
    rc.top = ParseLong(p);
    rc.right = ParseLong(p);
    rc.bottom = ParseLong(p);
    return rc;
}

SIZE ParseSize(LPCTSTR value) {
    SIZE sz;
    if (!value) return sz;
    const wchar_t* p = value;
    sz.cx = ParseLong(p);
    sz.cy = ParseLong(p);
    return sz;
}

// The alpha byte decides the result: "#FF8000" has six digits and becomes 0xFFFF8000, while
// "80FF0000" has eight and keeps its alpha of 0x80. "#000000" therefore gives opaque black,
// 0xFF000000, which stays distinct from the 0 that the painting code takes as no colour.
DWORD ParseColor(LPCTSTR value) {
    if (!value) return 0;
    while (*value == ' ') ++value;
    if (*value == '#') ++value;
    else if (value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) value += 2;
    size_t n = 0;
    while (std::iswxdigit(value[n])) ++n;
    if (n == 0) return 0;
    unsigned long v = std::wcstoul(std::wstring(value, n).c_str(), nullptr, 16);
    if (n <= 6) v |= 0xFF000000UL;
    return static_cast<DWORD>(v);
}

// Null arguments are tolerated: a null name is logged as empty and a null class as "?".
void ReportWrongControlType(LPCTSTR name, LPCTSTR found, LPCTSTR wanted) {
    KLOG_ERROR("UI: control \"%s\" is a %s, not a %s", WideToUtf8(name ? name : L"").c_str(),
               WideToUtf8(found ? found : L"?").c_str(), WideToUtf8(wanted ? wanted : L"?").c_str());
}

// Anything but "true" (in either case) or "1" reads as false, including null and words such as
// "yes".
bool ParseBool(LPCTSTR value) { return value && (EqualsNoCase(value, L"true") || EqualsNoCase(value, L"1")); }

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
    // The derived parts are already destroyed here, so a virtual call made on this pointer during
    // the call resolves to the CControlUI version. The manager must still be alive at this point.
    if (m_pManager) m_pManager->ReapObjects(this);
}

void CControlUI::SetName(LPCTSTR pstrName) {
    // The old name is copied before it is overwritten because NameChanged needs it, and by then
    // GetName already answers the new one.
    CDuiString old = m_sName;
    m_sName = pstrName ? pstrName : L"";
    if (m_pManager && old != m_sName) m_pManager->NameChanged(this, old.c_str());
}

bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    m_pManager = pManager;
    m_pParent = pParent;
    // Both pointers are stored first so that Init can use them. A control without a parent is not
    // initialised here, whatever bInit says.
    if (bInit && m_pParent) Init();
}

void CControlUI::SetText(LPCTSTR pstrText) {
    CheckUIThread();
    std::wstring t = pstrText ? pstrText : L"";
    // Equal text returns early and causes no repaint. Changed text asks for a repaint only, not
    // for a new layout.
    if (m_sText == t) return;
    m_sText = t;
    Invalidate();
}

void CControlUI::SetBkColor(DWORD c) { SetPainted(m_dwBackColor, c); }
void CControlUI::SetBkColor2(DWORD c) { SetPainted(m_dwBackColor2, c); }
void CControlUI::SetBkImage(LPCTSTR p) { SetPainted(m_sBkImage, CDuiString(p)); }
void CControlUI::SetForeImage(LPCTSTR p) { SetPainted(m_sForeImage, CDuiString(p)); }
void CControlUI::SetBorderColor(DWORD c) { SetPainted(m_dwBorderColor, c); }
void CControlUI::SetFocusBorderColor(DWORD c) { SetPainted(m_dwFocusBorderColor, c); }
void CControlUI::SetBorderSize(int n) { SetPainted(m_nBorderSize, n); }
void CControlUI::SetBorderRound(SIZE s) { SetPainted(m_cxyBorderRound, s); }

bool CControlUI::DrawImage(HDC hDC, LPCTSTR pStrImage, LPCTSTR pStrModify) {
    // m_rcPaint is the visible part DoPaint computed last, so this depends on DoPaint having set
    // it for the current pass.
    return CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, pStrImage, pStrModify);
}

void CControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // An inverted rectangle collapses to zero width or height at its left or top edge, so GetWidth
    // and GetHeight never turn negative through this method.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    RECT old = m_rcItem;
    m_rcItem = rc;
    // Being placed is what settles an earlier NeedUpdate on this control.
    m_bUpdateNeeded = false;
    if (bNeedInvalidate && !(old == rc) && m_pManager && IsVisible()) {
        RECT u;
        // The union covers the area left behind as well as the new one; repainting only the new
        // rectangle would leave the old picture on screen after a move.
        UnionRect(&u, &old, &rc);
        m_pManager->Invalidate(u);
    }
}

void CControlUI::SetPadding(RECT rc) { SetLaidOut(m_rcPadding, rc); }
void CControlUI::SetFixedXY(SIZE sz) {
    // Only a float control's layout depends on this position. Others just store it, and a later
    // SetFloat(true) asks for the layout that uses it.
    if (m_bFloat) SetLaidOut(m_cXY, sz);
    else m_cXY = sz;
}
void CControlUI::SetFixedWidth(int cx) { SetLaidOutSize(m_cxyFixed.cx, cx); }
void CControlUI::SetFixedHeight(int cy) { SetLaidOutSize(m_cxyFixed.cy, cy); }
void CControlUI::SetMinWidth(int cx) { SetLaidOutSize(m_cxyMin.cx, cx); }
void CControlUI::SetMaxWidth(int cx) { SetLaidOutSize(m_cxyMax.cx, cx); }
void CControlUI::SetMinHeight(int cy) { SetLaidOutSize(m_cxyMin.cy, cy); }
void CControlUI::SetMaxHeight(int cy) { SetLaidOutSize(m_cxyMax.cy, cy); }
void CControlUI::SetFloat(bool bFloat) { SetLaidOut(m_bFloat, bFloat); }

void CControlUI::SetLaidOutSize(int& field, int value) {
    if (value >= 0) SetLaidOut(field, value);
}

void CControlUI::SetVisible(bool bVisible) {
    CheckUIThread();
    if (m_bVisible == bVisible) return;
    // Compares the effective visibility before and after, since m_bInternVisible may hide the
    // control anyway; in that case nothing changes on screen and no layout is needed.
    bool v = IsVisible();
    m_bVisible = bVisible;
    if (m_bFocused && !bVisible && m_pManager) m_pManager->SetFocus(nullptr);
    if (IsVisible() != v) NeedParentUpdate();
}

// Unlike SetVisible, this asks for neither layout nor repaint; the caller has to do so if it needs
// them. Focus is still given up on hiding.
void CControlUI::SetInternVisible(bool bVisible) {
    m_bInternVisible = bVisible;
    if (!bVisible && m_bFocused && m_pManager) m_pManager->SetFocus(nullptr);
}

void CControlUI::SetEnabled(bool bEnable) {
    CheckUIThread();
    SetPainted(m_bEnabled, bEnable);
}

void CControlUI::SetFocus() {
    if (m_pManager) m_pManager->SetFocus(this);
}

CControlUI* CControlUI::FindControl(FINDCONTROLPROC Proc, void* pData, UINT uFlags) {
    if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
    if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
    // With UIFIND_HITTEST, pData must point to a POINT, in the same coordinates as m_rcItem.
    // Without that flag it is passed to Proc untouched.
    if ((uFlags & UIFIND_HITTEST) && (!m_bMouseEnabled || !PtInRect(m_rcItem, *static_cast<POINT*>(pData))))
        return nullptr;
    return Proc(this, pData);
}

void CControlUI::Invalidate() {
    if (!IsVisible() || !m_pManager) return;
    RECT invalidateRc = m_rcItem;
    // Clips the area against every ancestor, so a child partly outside its parent repaints only
    // what can show: a control spanning 0 to 100 in a parent spanning 0 to 60 leaves 0 to 60. If
    // nothing remains, no repaint is requested.
    for (CControlUI* p = m_pParent; p; p = p->GetParent()) {
        RECT parentRc = p->GetPos();
        if (!IntersectRect(&invalidateRc, &invalidateRc, &parentRc)) return;
    }
    m_pManager->Invalidate(invalidateRc);
}

void CControlUI::NeedUpdate() {
    if (!IsVisible()) return;
    m_bUpdateNeeded = true;
    Invalidate();
    if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::NeedParentUpdate() {
    if (m_pParent) {
        m_pParent->NeedUpdate();
        m_pParent->Invalidate();
    } else {
        NeedUpdate();
    }
    // NeedUpdate returns early on a hidden control, so this call makes sure the manager hears of
    // the change even when the parent, or this parentless control itself, is hidden.
    if (m_pManager) m_pManager->NeedUpdate();
}

DWORD CControlUI::GetAdjustColor(DWORD dwColor) const { return m_pManager ? m_pManager->GetAdjustColor(dwColor) : dwColor; }

void CControlUI::Init() { DoInit(); }

bool CControlUI::TakeFocusEvent(const TEventUI& event, bool repaint) {
    if (event.Type != UIEVENT_SETFOCUS && event.Type != UIEVENT_KILLFOCUS) return false;
    m_bFocused = event.Type == UIEVENT_SETFOCUS;
    if (repaint) Invalidate();
    return true;
}

// Focus, timer and cursor events end here, as does a context menu event when the control uses
// menus. The rest climbs parent by parent until one handles it or the root is reached.
void CControlUI::DoEvent(TEventUI& event) {
    if (TakeFocusEvent(event)) return;
    if (event.Type == UIEVENT_TIMER) {
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
        return;
    }
    if (event.Type == UIEVENT_CONTEXTMENU && IsContextMenuUsed()) {
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
        return;
    }
    if (event.Type == UIEVENT_SETCURSOR) return;
    if (m_pParent) m_pParent->DoEvent(event);
}

CDuiString CControlUI::GetVirtualWnd() const {
    if (!m_sVirtualWnd.empty() || !m_pParent) return m_sVirtualWnd;
    return m_pParent->GetVirtualWnd();
}

bool CControlUI::IsCaptionClick() const {
    if (m_captionClick >= 0) return m_captionClick == 1;
    return (GetControlFlags() & (UIFLAG_TABSTOP | UIFLAG_SETCURSOR)) != 0;
}

DWORD CControlUI::DefaultedTextColor(DWORD own) const {
    if (own) return own;
    return m_pManager ? m_pManager->GetDefaultFontColor() : 0xFF000000;
}

DWORD CControlUI::DefaultedDisabledTextColor(DWORD own) const {
    if (own) return own;
    return m_pManager ? m_pManager->GetDefaultDisabledColor() : 0xFFA7A6AA;
}

// Names must match exactly, and an unknown name is ignored without a message. The value must not
// be null, as several branches read it directly.
void CControlUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"pos") {
        RECT rc = ParseRect(pstrValue);
        // A negative left or top makes the opposite edge the stored coordinate: "10,20,110,60"
        // gives position 10,20 and size 100 by 40, while "-110,0,-10,40" stores x as -10 with
        // width 100. A negative difference leaves the earlier width or height in place.
        SIZE szXY{rc.left >= 0 ? rc.left : rc.right, rc.top >= 0 ? rc.top : rc.bottom};
        SetFixedXY(szXY);
        SetFixedWidth(rc.right - rc.left);
        SetFixedHeight(rc.bottom - rc.top);
    } else if (n == L"padding") {
        SetPadding(ParseRect(pstrValue));
    } else if (n == L"bkcolor" || n == L"bkcolor1") {
        SetBkColor(ParseColor(pstrValue));
    } else if (n == L"bkcolor2") {
        SetBkColor2(ParseColor(pstrValue));
    } else if (n == L"bordercolor") {
        SetBorderColor(ParseColor(pstrValue));
    } else if (n == L"focusbordercolor") {
        SetFocusBorderColor(ParseColor(pstrValue));
    } else if (n == L"bordersize") {
        SetBorderSize(std::wcstol(pstrValue, nullptr, 10));
    } else if (n == L"borderround") {
        SetBorderRound(ParseSize(pstrValue));
    } else if (n == L"bkimage") {
        SetBkImage(pstrValue);
    } else if (n == L"foreimage") {
        SetForeImage(pstrValue);
    } else if (n == L"width") {
        SetFixedWidth(std::wcstol(pstrValue, nullptr, 10));
    } else if (n == L"height") {
        SetFixedHeight(std::wcstol(pstrValue, nullptr, 10));
    } else if (n == L"minwidth") {
        SetMinWidth(std::wcstol(pstrValue, nullptr, 10));
    } else if (n == L"minheight") {
        SetMinHeight(std::wcstol(pstrValue, nullptr, 10));
    } else if (n == L"maxwidth") {
        SetMaxWidth(std::wcstol(pstrValue, nullptr, 10));
    } else if (n == L"maxheight") {
        SetMaxHeight(std::wcstol(pstrValue, nullptr, 10));
    } else if (n == L"name") {
        SetName(pstrValue);
    } else if (n == L"text") {
        SetText(pstrValue);
    } else if (n == L"tooltip") {
        SetToolTip(pstrValue);
    } else if (n == L"userdata") {
        SetUserData(pstrValue);
    } else if (n == L"tag") {
        SetTag(static_cast<std::uintptr_t>(std::wcstoll(pstrValue, nullptr, 10)));
    } else if (n == L"enabled") {
        SetEnabled(ParseBool(pstrValue));
    } else if (n == L"mouse") {
        SetMouseEnabled(ParseBool(pstrValue));
    } else if (n == L"keyboard") {
        SetKeyboardEnabled(ParseBool(pstrValue));
    } else if (n == L"visible") {
        SetVisible(ParseBool(pstrValue));
    } else if (n == L"float") {
        SetFloat(ParseBool(pstrValue));
    } else if (n == L"shortcut") {
        SetShortcut(pstrValue[0]);
    } else if (n == L"menu") {
        SetContextMenuUsed(ParseBool(pstrValue));
    } else if (n == L"virtualwnd") {
        SetVirtualWnd(pstrValue);
    } else if (n == L"captionclick") {
        SetCaptionClick(ParseBool(pstrValue));
    }
}

// Pairs apply from left to right, so a later one overrides an earlier one, as with width after
// pos. Parsing stops at the first malformed pair and keeps what was already applied. Returns this
// control so that calls can be chained.
CControlUI* CControlUI::ApplyAttributeList(LPCTSTR pstrList) {
    // name="value" pairs; quotes may be " or '.
    const wchar_t* p = pstrList;
    while (p && *p) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
        std::wstring name;
        while (*p && *p != '=' && *p != ' ') name += *p++;
        while (*p == ' ') ++p;
        // Also the way out after trailing blanks, where the name is empty and the text has ended.
        if (*p != '=') break;
        ++p;
        while (*p == ' ') ++p;
        if (*p != '"' && *p != '\'') break;
        wchar_t q = *p++;
        std::wstring value;
        while (*p && *p != q) {
            if (*p == '\\' && p[1] == q) ++p;  // \" inside a value
            value += *p++;
        }
        // A value whose closing quote is absent is dropped rather than applied in part.
        if (*p != q) break;
        ++p;
        SetAttribute(name.c_str(), value.c_str());
    }
    return this;
}

// The base control ignores the space on offer and asks for its fixed size.
SIZE CControlUI::EstimateSize(SIZE) { return m_cxyFixed; }

void CControlUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    // Keeps the part of the control inside the dirty area in m_rcPaint for the paint steps below;
    // with no overlap, nothing is drawn.
    if (!IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    cairo_save(hDC);
    cairo_rectangle(hDC, m_rcPaint.left, m_rcPaint.top, RectWidth(m_rcPaint), RectHeight(m_rcPaint));
    cairo_clip(hDC);
    if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0) {
        double rx = m_cxyBorderRound.cx / 2.0, ry = m_cxyBorderRound.cy / 2.0;
        double x = m_rcItem.left, y = m_rcItem.top, w = RectWidth(m_rcItem), h = RectHeight(m_rcItem);
        cairo_new_path(hDC);
        // The corners are circular, so the smaller half extent wins: a rounding of 10 by 6 gives a
        // radius of 3. If either extent is 0, the radius is 0 and the corners stay square.
        double r = std::min(rx, ry);
        cairo_new_sub_path(hDC);
        cairo_arc(hDC, x + w - r, y + r, r, -1.5708, 0);
        cairo_arc(hDC, x + w - r, y + h - r, r, 0, 1.5708);
        cairo_arc(hDC, x + r, y + h - r, r, 1.5708, 3.14159);
        cairo_arc(hDC, x + r, y + r, r, 3.14159, 4.71239);
        cairo_close_path(hDC);
        // cairo_clip intersects with the clip already set, so drawing is confined to both the
        // dirty area and the rounded shape until cairo_restore lifts them together.
        cairo_clip(hDC);
    }
    // The order is the stacking order: each step paints over the earlier ones, with the border on
    // top.
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintText(hDC);
    PaintBorder(hDC);
    cairo_restore(hDC);
}

void CControlUI::PaintBkColor(HDC hDC) {
    if (m_dwBackColor == 0) return;
    // The gradient spans the whole control, so its colours do not shift when only a part is
    // repainted; a flat colour can fill just the dirty part. The second colour has no effect while
    // the first is 0.
    if (m_dwBackColor2 != 0)
        CRenderEngine::DrawGradient(hDC, m_rcItem, GetAdjustColor(m_dwBackColor), GetAdjustColor(m_dwBackColor2), true);
    else
        CRenderEngine::DrawColor(hDC, m_rcPaint, GetAdjustColor(m_dwBackColor));
}

void CControlUI::PaintBkImage(HDC hDC) {
    if (m_sBkImage.empty()) return;
    // An image that cannot be drawn is forgotten, so later paints do not try it again and
    // GetBkImage returns an empty string until a new one is set.
    if (!DrawImage(hDC, m_sBkImage.c_str())) m_sBkImage.clear();
}

// The base control has no state picture or text drawing; derived classes override these two steps.
void CControlUI::PaintStatusImage(HDC) {}
void CControlUI::PaintText(HDC) {}

void CControlUI::PaintBorder(HDC hDC) {
    if (m_nBorderSize <= 0) return;
    // A focus colour of 0 means none was chosen, so a focused control then keeps its ordinary
    // border colour.
    DWORD color = (m_bFocused && m_dwFocusBorderColor != 0) ? m_dwFocusBorderColor : m_dwBorderColor;
    if (color == 0) return;
    if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0)
        CRenderEngine::DrawRoundRect(hDC, m_rcItem, m_cxyBorderRound.cx, m_cxyBorderRound.cy, m_nBorderSize,
                                     GetAdjustColor(color));
    else
        CRenderEngine::DrawRect(hDC, m_rcItem, m_nBorderSize, GetAdjustColor(color));
}

}  // namespace DuiLib
