/*
 * Opens windows built from test skins on a headless backend and drives them with injected input,
 * so that UI tests can read back notifications and layout. The backend and skin folders are set
 * first; then a window is created, its queued messages are pumped and layout is forced before a
 * control's position is read. Input helpers send messages to a window handle, and what the window
 * reports comes back as text notes and through optional callbacks.
 */
#pragma once
// Helpers of the UI kit tests: a skin window, input injection and pumping.

#include "platform/ui/UIlib.h"
#include "support/temp_dirs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kesto::test {

using DuiLib::BOOL;
using DuiLib::LPARAM;
using DuiLib::LPCTSTR;
using DuiLib::LRESULT;
using DuiLib::UINT;
using DuiLib::WPARAM;

inline void UseTestSkins() {
    DuiLib::UseHeadlessBackend();
    DuiLib::CPaintManagerUI::SetInstancePath(DuiLib::Utf8ToWide((TestsSourceDir() / "platform/ui").string()).c_str());
    DuiLib::CPaintManagerUI::SetResourcePath(
        DuiLib::Utf8ToWide((TestsSourceDir() / "platform/ui/skins/test").string()).c_str());
}

inline void Pump() {
    // Repeats until a pass reports nothing left, so messages that handlers post while being pumped
    // are handled as well.
    while (DuiLib::bus::PumpPendingMessages()) {
    }
}

// A window built from a test skin that records its notifications as "type:name".
class SkinWindow : public DuiLib::WindowImplBase {
public:
    explicit SkinWindow(std::wstring file) : file_(std::move(file)) {}
    LPCTSTR GetWindowClassName() const override { return L"TestSkinWindow"; }
    DuiLib::CDuiString GetSkinFolder() override { return L"skins/test/"; }
    DuiLib::CDuiString GetSkinFile() override { return file_; }
    void Notify(DuiLib::TNotifyUI& msg) override {
        // A notification without a sender gets an empty name, so it reads as "itemclick:" with
        // nothing after the colon.
        notes.push_back(DuiLib::WideToUtf8(msg.sType) + ":" + (msg.pSender ? DuiLib::WideToUtf8(msg.pSender->GetName()) : ""));
        last = msg;
        // The note is stored first, so a callback already finds its own notification in notes; the
        // base class handles the message last.
        if (onNotify) onNotify(msg);
        WindowImplBase::Notify(msg);
    }
    LRESULT HandleCustomMessage(UINT m, WPARAM w, LPARAM l, BOOL& handled) override {
        // A set onCustom decides alone, including the value of handled; without it the message is
        // passed on as unhandled.
        if (onCustom) return onCustom(m, w, l, handled);
        handled = FALSE;
        return 0;
    }
    DuiLib::CPaintManagerUI& pm() { return m_PaintManager; }
    template <class T>
    T* Find(const wchar_t* name) {
        // The cast is unchecked: T must be the control's real type. A null result stays null.
        return static_cast<T*>(m_PaintManager.FindControl(name));
    }
    // Notes of the given types only.
    std::vector<std::string> Notes(std::initializer_list<std::string> types) const {
        // Matching includes the colon, so "item" does not pick up "itemclick:". Arrival order is
        // kept.
        std::vector<std::string> out;
        for (const auto& n : notes)
            for (const auto& t : types)
                if (n.rfind(t + ":", 0) == 0) out.push_back(n);
        return out;
    }
    std::vector<std::string> notes;
    // A copy of the struct, but pSender still points at the control, so follow it only while that
    // control lives.
    DuiLib::TNotifyUI last;
    std::function<void(DuiLib::TNotifyUI&)> onNotify;
    std::function<LRESULT(UINT, WPARAM, LPARAM, BOOL&)> onCustom;

private:
    std::wstring file_;
};

// A window built from the test skin `skin`, shown and laid out.
inline std::unique_ptr<SkinWindow> OpenSkinWindow(const wchar_t* skin) {
    auto w = std::make_unique<SkinWindow>(skin);
    // EXPECT, because ASSERT's bare return does not compile in a function that returns a value;
    // the window is handed back even if creation failed.
    EXPECT_NE(w->Create(0, L"test", DuiLib::WS_POPUP | DuiLib::WS_VISIBLE, 0), 0u);
    Pump();
    w->pm().LayoutIfNeeded();
    return w;
}

// Tests over windows built from the test skins.
class SkinWindowTest : public ::testing::Test {
protected:
    void SetUp() override { UseTestSkins(); }
    // Windows local to the test body are gone by now; this drains what they left queued, so it
    // does not reach the next test.
    void TearDown() override { Pump(); }
    std::unique_ptr<SkinWindow> Open(const wchar_t* skin) { return OpenSkinWindow(skin); }
};

inline DuiLib::POINT Center(DuiLib::CControlUI* c) {
    const DuiLib::RECT& r = c->GetPos();
    // Needs a laid-out control. Integer division rounds: edges 10 and 31 give 20.
    return DuiLib::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline void Click(DuiLib::HWND h, DuiLib::POINT pt, DuiLib::WPARAM keys = DuiLib::MK_LBUTTON) {
    DuiLib::InjectButtonPress(h, pt, false, keys);
    // The release carries no key flags, since the button is no longer down.
    DuiLib::InjectInput(h, DuiLib::WM_LBUTTONUP, 0, DuiLib::MAKELPARAM(pt.x, pt.y));
}

inline void Key(DuiLib::HWND h, DuiLib::WPARAM vk) {
    DuiLib::InjectInput(h, DuiLib::WM_KEYDOWN, vk, 0);
    DuiLib::InjectInput(h, DuiLib::WM_KEYUP, vk, 0);
}

inline void Type(DuiLib::HWND h, const std::wstring& text) {
    for (wchar_t c : text) DuiLib::InjectInput(h, DuiLib::WM_CHAR, static_cast<DuiLib::WPARAM>(c), 0);
}

}  // namespace kesto::test
