#pragma once
// An empty panel in place of a page of the my-phone tab, for tests of the tab alone: it keeps the
// notifications sent to it (the tab tells a page when it comes to the front).

#include <string>
#include <vector>

#include "shell/controls/basic_panel.h"

namespace kesto::test {

class PageStandIn : public shell::BasicPanel {
public:
    DUI_DECLARE_CONTROL(PageStandIn, shell::BasicPanel, L"PageStandInUI", L"PageStandIn")

    struct Told {
        std::wstring type;
        DuiLib::WPARAM wParam = 0;
        DuiLib::LPARAM lParam = 0;
    };

    // Keeps the notifications whose sender is this panel.
    void Notify(DuiLib::TNotifyUI& msg) override;
    const std::vector<Told>& told() const { return m_told; }

private:
    std::vector<Told> m_told;
};

// Registers stand-ins for the tab's pages ("SmsTab", "ContactsTab", "Panel_apps_manager",
// "PictureTab", "MusicTab", "VideoTab") over the real ones.
void RegisterPageStandIns();

}  // namespace kesto::test
