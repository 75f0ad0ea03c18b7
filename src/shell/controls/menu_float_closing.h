#pragma once
// What the drop-down floating windows share: a borderless popup owned by the window it drops from,
// placed above it, that closes when it loses the focus and also when a mouse button goes down in
// its owner (some window managers never focus popups, so focus alone would leave it open).

#include "shell/controls/float_wnd.h"

namespace kesto::shell {

class ClosingFloatWnd : public FloatWnd {
public:
    // The window's origin as the opener asked (left, top); right and bottom are not used.
    ClosingFloatWnd(DuiLib::HWND parent, const DuiLib::RECT& place) : m_parent(parent), m_place(place) {}
    ~ClosingFloatWnd() override;

    // Creates the popup window and shows it, taking the focus when it has an owner.
    void Open(DuiLib::LPCTSTR title);
    DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                        DuiLib::BOOL& bHandled) override;
    DuiLib::LRESULT OnDestroy(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                              DuiLib::BOOL& bHandled) override;

protected:
    DuiLib::HWND Parent() const { return m_parent; }
    const DuiLib::RECT& Place() const { return m_place; }

private:
    // Watches the owner's presses while the window is open.
    class OwnerPressWatch : public DuiLib::IMessageFilterUI {
    public:
        explicit OwnerPressWatch(ClosingFloatWnd& window) : m_window(window) {}
        DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                       bool& bHandled) override;

    private:
        ClosingFloatWnd& m_window;
    };
    DuiLib::CPaintManagerUI* OwnerManager() const;
    void StopWatching();

    DuiLib::HWND m_parent;
    DuiLib::RECT m_place;
    OwnerPressWatch m_watch{*this};
    bool m_watching = false;
};

}  // namespace kesto::shell
