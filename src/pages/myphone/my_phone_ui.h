#pragma once
// The my-phone tab of the main window (skin tag "MyPhone", built from "MyPhone.xml"): a column of
// options beside a tab layout of seven pages (summary, apps, pictures, music, videos, SMS,
// contacts). Selecting an option shows its page and tells that page it came to the front; while no
// phone is connected only the summary page can be reached and any other choice asks the main window
// for the connect wizard. The tab also renames the main tab "OptionMyPhone" as phones come and go.

#include "shell/controls/basic_panel.h"

namespace kesto::pages {

class MyPhoneUI : public shell::BasicPanel, public DuiLib::IDialogBuilderCallback {
public:
    DUI_DECLARE_CONTROL(MyPhoneUI, shell::BasicPanel, L"MyPhoneUI", L"MyPhone")

    MyPhoneUI() = default;

    void Init() override;
    void DoEvent(DuiLib::TEventUI& event) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;
    // The seven page tags of "MyPhone.xml": the summary page here, the others from the registry.
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

    // Shows page `index` of "PhoneContentPanelTabs" when another page is showing.
    void SelectContentTab(int index);
    // Brings the home option back while the my-phone tab is the one selected.
    void SelectHomeOption();

private:
    void OnSelectChanged(DuiLib::TNotifyUI& msg);
    void ShowContentPage(int index, DuiLib::LPCTSTR pageName, DuiLib::LPCTSTR notification, DuiLib::WPARAM wParam);
    void OnDisconnected();
    void OnConnected();
    void SetMainTabText(DuiLib::LPCTSTR text);
    DuiLib::CControlUI* FindInWindow(DuiLib::LPCTSTR name) const;

    bool m_connected = false;
    DuiLib::CControlUI* m_picturesOption = nullptr;
    DuiLib::CControlUI* m_musicOption = nullptr;
    DuiLib::CControlUI* m_videoOption = nullptr;
};

}  // namespace kesto::pages
