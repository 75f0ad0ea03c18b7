#pragma once
// The base of the program's popup dialogs: a skin window with a soft shadow (CShadowBG) that
// follows it, shown modally over a parent window or modeless on the desktop. The modal ones are
// kept in a process-wide list so that the shell can close them all at once (when the phone goes
// away). Escape and Return get no default treatment: a popup closes through its own buttons.

#include "platform/ui/UIlib.h"

#include <vector>

namespace kesto::shell {

class CShadowBG;

class PopupDialogImplBase : public DuiLib::WindowImplBase {
public:
    static constexpr int kShadowMargin = 16;

    PopupDialogImplBase() = default;
    ~PopupDialogImplBase() override;

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"PopupDialogImplBase"; }
    DuiLib::UINT GetClassStyle() const override;

    // Creates the shadow's window, then the dialog's (the extended style gains WS_EX_TOOLWINDOW).
    DuiLib::HWND Create(DuiLib::HWND parent, DuiLib::LPCTSTR title, DuiLib::DWORD style, DuiLib::DWORD exStyle, int x, int y, int cx, int cy,
                        DuiLib::HMENU menu = 0);
    // The helper program's form: the shadow, then a 382 x 233 window at the screen's origin.
    DuiLib::HWND Create(DuiLib::HWND parent, DuiLib::LPCTSTR title);

    // Shows a dialog allocated with new and takes it over. Modal (with a parent): returns when the
    // dialog has closed and has been deleted, true when CloseAllPopups closed it (the phone went:
    // what the dialog was doing was left undone, and its caller tells the user so). Otherwise the
    // dialog deletes itself when closed, and the answer is false.
    static bool ShowPopup(DuiLib::HWND parent, PopupDialogImplBase* dialog, bool modal);
    // Closes the open modal popups that allow it, the most recently opened first.
    static void CloseAllPopups();
    // Sends a notification to the root control of the dialog's window.
    static void NotifyPopup(PopupDialogImplBase* dialog, DuiLib::LPCTSTR type, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, bool async);

    // A dialog that must survive CloseAllPopups is given false before it is shown.
    void SetCloseWithOthers(bool close) { m_closeWithOthers = close; }
    bool IsCloseWithOthers() const { return m_closeWithOthers; }
    CShadowBG* GetShadow() const;

    DuiLib::LRESULT HandleMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam) override;
    void OnFinalMessage(DuiLib::HWND hWnd) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, bool& bHandled) override;
    DuiLib::LRESULT OnClose(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, DuiLib::BOOL& bHandled) override;
    DuiLib::LRESULT OnSize(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, DuiLib::BOOL& bHandled) override;
    DuiLib::LRESULT OnCreate(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, DuiLib::BOOL& bHandled) override;
    // Edges and corners as the size box says; in the caption band the dialog drags unless the
    // control under the point is exactly a "ButtonUI", "OptionUI" or "TextUI".
    DuiLib::LRESULT OnNcHitTest(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                DuiLib::BOOL& bHandled) override;
    DuiLib::LRESULT OnKillFocus(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, DuiLib::BOOL& bHandled) override;
    virtual DuiLib::LRESULT OnMove(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, DuiLib::BOOL& bHandled);

protected:
    // The title the window manager shows for the dialog (and its shadow), when the dialog's own
    // caption changes after it was built.
    void SetWindowManagerCaption(const std::wstring& title);
    // Whether the dialog is being run by ShowPopup's modal loop (its caller waits for it).
    bool IsShownModally() const { return m_ownedByCaller; }
    // Dialogs that write into their caller's variables are only shown modally.
    virtual bool IsModalOnly() const { return false; }

private:
    static std::vector<PopupDialogImplBase*>& OpenModalPopups();
    void CreateShadow(DuiLib::HWND parent, int x, int y, int cx, int cy);
    bool HasShadowWindow() const;

    bool m_ownedByCaller = false;
    CShadowBG* m_shadow = nullptr;
    DuiLib::HWND m_shadowWnd = 0;
    bool m_closeWithOthers = true;
    bool m_closedWithOthers = false;  // CloseAllPopups closed it
};

}  // namespace kesto::shell
