/*
 * Drives a window whose content comes from a skin. HandleMessage offers a message to its own
 * handler, then to HandleCustomMessage, then to the paint manager and last to CWindowWnd, and
 * stops at the first that claims it. OnCreate builds the control tree and registers this object
 * with the paint manager as key filter and notifier; OnFinalMessage takes both registrations back.
 * Control clicks come in through Notify, and the standard caption buttons turn them into close or
 * system commands.
 */
#include "platform/ui/ui_window.h"

#include "platform/ui/ui_builder.h"
#include "platform/ui/ui_factory.h"
#include "platform/ui/ui_native.h"
#include "platform/ui/ui_window_limits.h"

#include <algorithm>

namespace DuiLib {

// ----- WindowImplBase -----

void WindowImplBase::OnFinalMessage(HWND) {
    // Takes back what OnCreate registered, so the paint manager holds no filter or notifier entry
    // for this object, and then hands over the control tree for reaping.
    m_PaintManager.RemovePreMessageFilter(this);
    m_PaintManager.RemoveNotifier(this);
    m_PaintManager.ReapObjects(m_PaintManager.GetRoot());
}

// The caption action runs before the message reaches NotifyPump. Close only posts WM_CLOSE, so the
// window still exists when the pump handles a "closebtn" click.
void WindowImplBase::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK) OnClick(msg);
    NotifyPump(msg);
}

// Minimise, maximise and restore travel as WM_SYSCOMMAND, so an OnSysCommand override sees them.
// Closing goes through Close with IDCANCEL, so a ShowModal caller gets 2 unless a later WM_CLOSE
// carries another code.
void WindowImplBase::OnClick(TNotifyUI& msg) {
    if (!m_bStandardCaptionButtons || !msg.pSender) return;
    CDuiString name = msg.pSender->GetName();
    if (name == L"closebtn") Close(IDCANCEL);
    else if (name == L"minbtn") SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    else if (name == L"maxbtn") SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    else if (name == L"restorebtn") SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
}

CControlUI* WindowImplBase::CreateControl(LPCTSTR pstrClass) { return CControlFactory::Instance().Create(pstrClass); }

// Escape closes as a cancel. Enter answers FALSE and so carries on to the window as a normal key;
// an override that wants a default button can claim it here.
LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) {
    if (wParam == VK_ESCAPE) {
        Close(IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// Runs as the pre-message filter added in OnCreate, ahead of HandleMessage. A nonzero answer
// swallows the key, so OnKeyDown does not see it; for other messages bHandled stays as the caller
// set it.
LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        LRESULT r = ResponseDefaultKeyEvent(wParam);
        bHandled = r != FALSE;
        return r;
    }
    return FALSE;
}

// Leaves the close to the rest of the chain. An override that sets bHandled to TRUE and keeps the
// window refuses the close; DispatchWindowMessage then clears closePending, so Close works again.
LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = TRUE;
    return 1;
}

// Tests the resize edges first, then the caption, and falls back to the client area. With an 800
// by 600 client and a size box of 4 on each side, (2, 2) gives HTTOPLEFT, (2, 300) HTLEFT and
// (798, 300) HTRIGHT.
LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(m_hWnd, &pt);
    RECT client;
    GetClientRect(m_hWnd, &client);
    // A maximised window has no resize edges, so points along its border go straight to the
    // caption test.
    if (!IsZoomed(m_hWnd)) {
        RECT box = m_PaintManager.GetSizeBox();
        if (pt.y < client.top + box.top) {
            if (pt.x < client.left + box.left) return HTTOPLEFT;
            if (pt.x > client.right - box.right) return HTTOPRIGHT;
            return HTTOP;
        }
        if (pt.y > client.bottom - box.bottom) {
            if (pt.x < client.left + box.left) return HTBOTTOMLEFT;
            if (pt.x > client.right - box.right) return HTBOTTOMRIGHT;
            return HTBOTTOM;
        }
        if (pt.x < client.left + box.left) return HTLEFT;
        if (pt.x > client.right - box.right) return HTRIGHT;
    }
    // The caption's left and right are insets from the client edges, while top and bottom are y
    // positions. A caption of {0, 0, 100, 30} in an 800 wide client covers x 0 to 699 and y 0 to
    // 29.
    RECT cap = m_PaintManager.GetCaptionRect();
    if (pt.x >= client.left + cap.left && pt.x < client.right - cap.right && pt.y >= cap.top && pt.y < cap.bottom) {
        m_PaintManager.LayoutIfNeeded();  // a press may come before the paint that lays out
        // A control that wants its own clicks inside the caption answers true to IsCaptionClick,
        // and the press stays a client press. A point with no control is client area too.
        CControlUI* c = m_PaintManager.FindControl(pt);
        if (c && !c->IsCaptionClick()) return HTCAPTION;
    }
    return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

// The rounded shape depends on the size, so it is rebuilt at every size change except minimising.
// The message stays unhandled so the paint manager can still see it.
LRESULT WindowImplBase::OnSize(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    SIZE round = m_PaintManager.GetRoundCorner();
    if (wParam != SIZE_MINIMIZED && (round.cx != 0 || round.cy != 0)) {
        RECT rc;
        GetWindowRect(m_hWnd, &rc);
        // SetWindowRgn takes ownership of the region, so nothing is deleted here.
        SetWindowRgn(m_hWnd, CreateRoundRectRgn(0, 0, RectWidth(rc) + 1, RectHeight(rc) + 1, round.cx, round.cy), true);
    }
    bHandled = FALSE;
    return 0;
}

// The mask drops the low four bits, which the system may use for itself in WM_SYSCOMMAND. SC_CLOSE
// becomes a sent WM_CLOSE, so OnClose can still refuse it; its wParam is 0, which becomes the
// close code.
LRESULT WindowImplBase::OnSysCommand(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        bHandled = TRUE;
        SendMessage(WM_CLOSE);
        return 0;
    }
    bHandled = FALSE;
    return 0;
}

LONG WindowImplBase::GetStyle() { return static_cast<LONG>(GetWindowStyle(m_hWnd)); }

// Answers -1 when the skin yields no root control, which makes Create destroy the window and
// return 0. InitWindow comes last, so an override finds the controls attached and the size limits
// and initial size applied.
LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = TRUE;
    m_PaintManager.Init(m_hWnd);
    m_PaintManager.AddPreMessageFilter(this);
    CDuiString folder = GetSkinFolder();
    // This is a static setting, not one of this window's paint manager, so it outlasts this
    // window. An empty folder leaves the current path alone.
    if (!folder.empty()) CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + folder).c_str());
    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetSkinFile().c_str(), L"xml", this, &m_PaintManager);
    if (!root) return -1;
    m_PaintManager.AttachDialog(root);
    m_PaintManager.AddNotifier(this);
    const RECT box = m_PaintManager.GetSizeBox();
    const bool resizable = box.left > 0 || box.top > 0 || box.right > 0 || box.bottom > 0;  // resize borders
    SetWindowSizeLimits(m_hWnd, resizable, m_PaintManager.GetMinInfo(), m_PaintManager.GetMaxInfo());
    SIZE init = m_PaintManager.GetInitSize();
    RECT rc;
    GetWindowRect(m_hWnd, &rc);
    // The skin's size fills in only for a window created without width or height, as
    // CreateDuiWindow does. A window created at 640 by 480 keeps that size whatever the skin says.
    if (init.cx > 0 && init.cy > 0 && (RectWidth(rc) == 0 || RectHeight(rc) == 0))
        SetWindowPos(m_hWnd, 0, 0, 0, init.cx, init.cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    InitWindow();
    return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    LRESULT lRes = 0;
    // Starts as TRUE, so a handler that never touches bHandled claims its message. Handlers that
    // want the chain to go on must set it to FALSE.
    BOOL bHandled = TRUE;
    switch (uMsg) {
    case WM_CREATE: lRes = OnCreate(uMsg, wParam, lParam, bHandled); break;
    case WM_CLOSE: lRes = OnClose(uMsg, wParam, lParam, bHandled); break;
    case WM_DESTROY: lRes = OnDestroy(uMsg, wParam, lParam, bHandled); break;
    case WM_NCACTIVATE: lRes = OnNcActivate(uMsg, wParam, lParam, bHandled); break;
    case WM_NCHITTEST: lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled); break;
    case WM_GETMINMAXINFO: lRes = OnGetMinMaxInfo(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEWHEEL: lRes = OnMouseWheel(uMsg, wParam, lParam, bHandled); break;
    case WM_SIZE: lRes = OnSize(uMsg, wParam, lParam, bHandled); break;
    case WM_CHAR: lRes = OnChar(uMsg, wParam, lParam, bHandled); break;
    case WM_SYSCOMMAND: lRes = OnSysCommand(uMsg, wParam, lParam, bHandled); break;
    case WM_KEYDOWN: lRes = OnKeyDown(uMsg, wParam, lParam, bHandled); break;
    case WM_KILLFOCUS: lRes = OnKillFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_SETFOCUS: lRes = OnSetFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_LBUTTONUP: lRes = OnLButtonUp(uMsg, wParam, lParam, bHandled); break;
    case WM_LBUTTONDOWN: lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEMOVE: lRes = OnMouseMove(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEHOVER: lRes = OnMouseHover(uMsg, wParam, lParam, bHandled); break;
    default: bHandled = FALSE; break;
    }
    if (bHandled) return lRes;
    // Sees the messages without a case above and also those whose handler declined them. bHandled
    // is FALSE on entry, so an override must set it to TRUE to claim a message.
    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled) return lRes;
    if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace DuiLib
