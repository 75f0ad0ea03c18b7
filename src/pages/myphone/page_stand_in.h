#pragma once
// A page of the my-phone tab whose real page is not built yet: an empty panel that keeps the
// notifications sent to it (the tab tells a page when it comes to the front). A real page registered
// for the same tag later replaces it in the control registry.

#include <string>
#include <vector>

#include "shell/controls/basic_panel.h"

namespace kesto::pages {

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

}  // namespace kesto::pages
