/*
 * Pairs each popup with a separate layered shadow window and carries both from creation to
 * deletion. Create makes the shadow first, OnSize and OnMove make it follow the dialog, and
 * OnClose closes it too. Who deletes the dialog depends on m_ownedByCaller: ShowPopup does it
 * after the modal loop, otherwise OnFinalMessage does. Modal dialogs stay in one shared list while
 * they run, and CloseAllPopups and EndAllPopups walk a copy of it backwards.
 */
#include "shell/controls/popup_dialog_impl_base.h"

#include "shell/controls/caption_hit_test.h"
#include "shell/controls/end_popups.h"
#include "shell/controls/shadow_bg.h"
#include "platform/ui/ui_window_limits.h"

#include <algorithm>
#include <cassert>
#include <string>

namespace kesto::shell {

using namespace DuiLib;

namespace {
constexpr LPCTSTR kPopupTitle = L"PopupDialogImplBase";
constexpr DWORD kPopupStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
// What the window manager shows for a popup whose skin names no title of its own.
constexpr LPCTSTR kProductTitle = L"Kesto手机助手";
}  // namespace

namespace {
std::vector<PopupDialogImplBase*>& ModalPopupList() {
    // Allocated once and never freed, so the list stays usable even while static objects are
    // destroyed at exit.
    static auto* list = new std::vector<PopupDialogImplBase*>();
    return *list;
}
}  // namespace

std::vector<PopupDialogImplBase*>& PopupDialogImplBase::OpenModalPopups() { return ModalPopupList(); }

PopupDialogImplBase::~PopupDialogImplBase() {
    if (HasShadowWindow()) DestroyWindow(m_shadowWnd);  // the shadow deletes itself with its window
}

UINT PopupDialogImplBase::GetClassStyle() const { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS; }

// m_shadow keeps its value after the shadow has deleted itself, so the window handle decides
// whether the pointer may still be used.
bool PopupDialogImplBase::HasShadowWindow() const { return m_shadow && IsWindow(m_shadowWnd); }

CShadowBG* PopupDialogImplBase::GetShadow() const { return HasShadowWindow() ? m_shadow : nullptr; }

void PopupDialogImplBase::CreateShadow(HWND parent, int x, int y, int cx, int cy) {
    if (HasShadowWindow()) return;
    m_shadow = new CShadowBG();
    m_shadowWnd = m_shadow->Create(parent, kPopupTitle, WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS,
                                   WS_EX_LAYERED | WS_EX_TOOLWINDOW, x, y, cx, cy);
    if (!m_shadowWnd) m_shadow = nullptr;  // a shadow whose window failed has deleted itself
}

HWND PopupDialogImplBase::Create(HWND parent, LPCTSTR title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                                 HMENU menu) {
    // The shadow comes first because OnCreate, which runs while the dialog's window is being made,
    // already passes the title on to it.
    CreateShadow(parent, x, y, cx, cy);
    return CWindowWnd::Create(parent, title, style, exStyle | WS_EX_TOOLWINDOW, x, y, cx, cy, menu);
}

HWND PopupDialogImplBase::Create(HWND parent, LPCTSTR title) {
    constexpr int kWidth = 382, kHeight = 233;
    CreateShadow(parent, 0, 0, kWidth, kHeight);
    return CWindowWnd::Create(parent, title, WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
                              WS_EX_APPWINDOW | WS_EX_STATICEDGE | WS_EX_TOOLWINDOW, 0, 0, kWidth, kHeight);
}

bool PopupDialogImplBase::ShowPopup(HWND parent, PopupDialogImplBase* dialog, bool modal) {
    if (!dialog) return false;
    // A modal request without a parent falls through to the modeless path, where m_ownedByCaller
    // stays false and the dialog deletes itself.
    if (modal && parent) {
        // Owned by the caller before the window exists, so that a window that fails to build does
        // not take the dialog with it.
        dialog->m_ownedByCaller = true;
        dialog->Create(parent, kPopupTitle, kPopupStyle, WS_EX_TOOLWINDOW, 0, 0, 0, 0);
        auto& open = OpenModalPopups();
        // The dialog is listed only while its modal loop runs. A popup opened from within that
        // loop lands behind it, which is why the closing functions start at the end.
        open.push_back(dialog);
        dialog->CenterWindow();
        dialog->ShowModal();
        open.erase(std::remove(open.begin(), open.end(), dialog), open.end());
        // Read before the delete, which takes the flag with it.
        const bool closedWithOthers = dialog->m_closedWithOthers;
        delete dialog;
        return closedWithOthers;
    }
    assert(!dialog->IsModalOnly() && "this dialog answers its caller and is shown modally only");
    if (!dialog->Create(0, kPopupTitle, kPopupStyle, 0, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT)) return false;  // deleted itself
    dialog->CenterWindow();
    // The shadow is shown without activation, so that only the dialog takes the focus.
    if (dialog->HasShadowWindow()) DuiLib::ShowWindow(dialog->m_shadowWnd, SW_SHOWNOACTIVATE);
    dialog->ShowWindow(true, true);
    return false;
}

void PopupDialogImplBase::CloseAllPopups() {
    // The copy keeps the iterators valid if a popup leaves or joins the shared list during the
    // walk.
    const std::vector<PopupDialogImplBase*> open = OpenModalPopups();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        PopupDialogImplBase* dialog = *it;
        if (dialog && IsWindow(dialog->GetHWND()) && dialog->m_closeWithOthers) {
            // Set before Close, so that ShowPopup finds the flag once the modal loop ends.
            dialog->m_closedWithOthers = true;
            dialog->Close(1);
        }
    }
}

// Unlike CloseAllPopups, this ignores m_closeWithOthers and does not set m_closedWithOthers, so it
// does not make ShowPopup return true. The result says whether the list held an entry, not whether
// a window was closed.
bool EndAllPopups() {
    const std::vector<PopupDialogImplBase*> open = ModalPopupList();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        PopupDialogImplBase* dialog = *it;
        if (dialog && IsWindow(dialog->GetHWND())) dialog->Close(1);
    }
    return !open.empty();
}

void PopupDialogImplBase::NotifyPopup(PopupDialogImplBase* dialog, LPCTSTR type, WPARAM wParam, LPARAM lParam,
                                      bool async) {
    if (!dialog) return;
    if (CControlUI* root = dialog->m_PaintManager.GetRoot())
        dialog->m_PaintManager.SendNotify(root, type, wParam, lParam, async);
}

LRESULT PopupDialogImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // The local flag is discarded, so the base class still receives WM_MOVE after the shadow has
    // been moved.
    if (uMsg == WM_MOVE) {
        BOOL handled = FALSE;
        OnMove(uMsg, wParam, lParam, handled);
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void PopupDialogImplBase::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    // This must stay the last statement, as the object is gone afterwards. A modal dialog is
    // spared because ShowPopup still reads it after the loop.
    if (!m_ownedByCaller) delete this;
}

LRESULT PopupDialogImplBase::MessageHandler(UINT, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;  // no default Return and Escape keys
    return 0;
}

LRESULT PopupDialogImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    if (HasShadowWindow()) m_shadow->Close(1);
    // Left unhandled so that the close goes on to the dialog's own window.
    bHandled = FALSE;
    return 0;
}

LRESULT PopupDialogImplBase::OnSize(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    // Left unhandled so that the paint manager lays the window out for its new size.
    bHandled = FALSE;
    // A minimized window's rectangle is not the dialog's real size, so the region and the shadow
    // keep their last one.
    if (wParam == SIZE_MINIMIZED) return 0;
    RECT rc;
    GetWindowRect(m_hWnd, &rc);
    const int w = RectWidth(rc), h = RectHeight(rc);
    // The region cuts the margin off each side: a 382 x 233 window keeps (16,16) to (366,217),
    // which is 350 x 201. The system owns the region after a successful call, so it is not deleted
    // here.
    SetWindowRgn(m_hWnd, CreateRectRgn(kShadowMargin, kShadowMargin, w - kShadowMargin, h - kShadowMargin), true);
    if (HasShadowWindow()) SetWindowPos(m_shadowWnd, 0, 0, 0, w, h, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE);
    return 0;
}

LRESULT PopupDialogImplBase::OnMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    RECT rc;
    if (HasShadowWindow() && GetWindowRect(m_hWnd, &rc))
        SetWindowPos(m_shadowWnd, 0, rc.left, rc.top, 0, 0, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
    return 0;
}

LRESULT PopupDialogImplBase::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    LRESULT result = WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
    if (result != 0) return result;
    // The popups shown by ShowPopup are created under one placeholder title; the window manager
    // shows the dialog's own instead (its skin's, else the product's), for its shadow as well.
    std::wstring title = GetWindowManagerTitle(m_hWnd);
    if (title.empty() && bus::GetWindowTitle(m_hWnd) == kPopupTitle) {
        title = kProductTitle;
        SetWindowManagerTitle(m_hWnd, title);
    }
    if (!title.empty() && HasShadowWindow()) SetWindowManagerTitle(m_shadowWnd, title);
    CenterWindow();
    m_PaintManager.SetBackgroundTransparent(true);
    return 0;
}

void PopupDialogImplBase::SetWindowManagerCaption(const std::wstring& title) {
    // Before the window exists the title is dropped, not remembered.
    if (!m_hWnd) return;
    SetWindowManagerTitle(m_hWnd, title);
    if (HasShadowWindow()) SetWindowManagerTitle(m_shadowWnd, title);
}

LRESULT PopupDialogImplBase::OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    return CaptionHitTest(m_PaintManager, m_hWnd, lParam, WindowImplBase::OnNcHitTest(uMsg, wParam, lParam, bHandled));
}

LRESULT PopupDialogImplBase::OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    const HWND gaining = static_cast<HWND>(wParam);
    // WM_KILLFOCUS passes the window gaining the focus, or 0 for none; the test against 0 keeps a
    // missing shadow from matching that. Focus that went to the shadow is taken straight back, and
    // a move to any other window is left unhandled.
    bHandled = gaining == m_hWnd || (gaining != 0 && gaining == m_shadowWnd);
    if (bHandled && gaining == m_shadowWnd) {
        DefWindowProc(m_hWnd, uMsg, wParam, lParam);
        SetFocus(m_hWnd);
    }
    return 0;
}

}  // namespace kesto::shell
