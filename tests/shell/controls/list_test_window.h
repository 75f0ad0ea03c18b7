#pragma once
// A window for the list controls' tests: built from skin text over the production skin folder
// (the rows' skins come from there) with the shell's tags registered; it records the
// notifications the lists send.

#include "platform/ui/UIlib.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/shell_controls.h"

#include <memory>
#include <string>
#include <vector>

namespace kesto::test {

struct Note {
    std::string type;
    long wParam;
    long lParam;
    bool operator==(const Note&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Note& n) {
    return out << n.type << "(" << n.wParam << "," << n.lParam << ")";
}

inline void UseProductionSkins() {
    shell::RegisterShellControls();
    DuiLib::UseHeadlessBackend();
    DuiLib::CPaintManagerUI::SetInstancePath(DuiLib::Utf8ToWide(StagedProgramDir().string() + "/").c_str());
}

class ListTestWindow : public DuiLib::WindowImplBase {
public:
    explicit ListTestWindow(std::wstring skin) : skin_(std::move(skin)) {}
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"ShellListTestWindow"; }
    DuiLib::CDuiString GetSkinFolder() override { return L"skins/green/"; }
    DuiLib::CDuiString GetSkinFile() override { return skin_; }
    void Notify(DuiLib::TNotifyUI& msg) override {
        notes.push_back(Note{DuiLib::WideToUtf8(msg.sType), static_cast<long>(msg.wParam), static_cast<long>(msg.lParam)});
        WindowImplBase::Notify(msg);
    }
    // The notes of the given types, in order.
    std::vector<Note> Notes(std::initializer_list<std::string> types) const {
        std::vector<Note> out;
        for (const Note& n : notes)
            for (const std::string& t : types)
                if (n.type == t) out.push_back(n);
        return out;
    }
    template <class T>
    T* Find(const wchar_t* name) {
        return static_cast<T*>(m_PaintManager.FindControl(name));
    }
    DuiLib::CPaintManagerUI& pm() { return m_PaintManager; }
    std::vector<Note> notes;

private:
    std::wstring skin_;
};

// A shown window of the given skin text; null when it cannot be created.
inline std::unique_ptr<ListTestWindow> OpenListTestWindow(const wchar_t* skin) {
    UseProductionSkins();
    auto window = std::make_unique<ListTestWindow>(skin);
    if (window->Create(0, L"lists", DuiLib::WS_POPUP | DuiLib::WS_VISIBLE, 0) == 0) return nullptr;
    Pump();
    return window;
}

inline void CloseListTestWindow(std::unique_ptr<ListTestWindow>& window) {
    if (window) DuiLib::DestroyWindow(window->GetHWND());
    Pump();
}

// One notch of the wheel at a point: up (towards the top) or down.
inline void WheelAt(DuiLib::HWND h, DuiLib::POINT pt, bool up) {
    const short delta = up ? 120 : -120;
    DuiLib::InjectInput(h, DuiLib::WM_MOUSEWHEEL, static_cast<DuiLib::WPARAM>(static_cast<unsigned short>(delta)) << 16,
                        DuiLib::MAKELPARAM(pt.x, pt.y));
}

}  // namespace kesto::test
