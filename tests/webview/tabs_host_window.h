/*
 * Opens a window from the skin file passed in and shows the tab that goes with a selected option.
 * A selection notice passes through Notify to SwitchTab before the base class sees it, so the tab
 * switch is done by then. Controls can be looked up through pm() or Find once Create has built the
 * skin.
 */
#pragma once
// A main-window stand-in built from a test skin of tests/webview/skins: its tab options switch
// "MainContentPanelTabs" as the main window does, and it records the window messages it gets.

#include <string>

#include "platform/ui/UIlib.h"

namespace kesto::test {

class TabsHostWindow : public DuiLib::WindowImplBase {
public:
    explicit TabsHostWindow(std::wstring skin, std::wstring className = L"TabsHostWindow")
        : skin_(std::move(skin)), className_(std::move(className)) {}

    DuiLib::LPCTSTR GetWindowClassName() const override { return className_.c_str(); }
    DuiLib::CDuiString GetSkinFolder() override { return L""; }
    DuiLib::CDuiString GetSkinFile() override { return skin_; }
    void Notify(DuiLib::TNotifyUI& msg) override {
        if (msg.sType == DuiLib::DUI_MSGTYPE_SELECTCHANGED) SwitchTab(msg.pSender);
        WindowImplBase::Notify(msg);
    }
    DuiLib::CPaintManagerUI& pm() { return m_PaintManager; }
    template <class T>
    T* Find(const wchar_t* name) {
        return m_PaintManager.FindControlAs<T>(name);
    }

private:
    void SwitchTab(DuiLib::CControlUI* sender) {
        // An option's place here is the index of its page in MainContentPanelTabs:
        // OptionMusicCenter selects page 2. Adding an option means changing the loop bound 5 as
        // well.
        static constexpr const wchar_t* kOptions[] = {L"OptionMyPhone", L"OptionAppCenter",
                                                      L"OptionMusicCenter", L"OptionBusinessOffice",
                                                      L"OptionAntiVirus"};
        auto* tabs = m_PaintManager.FindControlAs<DuiLib::CTabLayoutUI>(L"MainContentPanelTabs");
        // With no tab layout or no sender the loop never starts.
        for (int i = 0; tabs && sender && i < 5; ++i) {
            if (sender->GetName() == kOptions[i]) tabs->SelectItem(i);
        }
    }

    std::wstring skin_;
    std::wstring className_;
};

}  // namespace kesto::test
