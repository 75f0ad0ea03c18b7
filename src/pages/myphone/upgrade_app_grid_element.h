#pragma once
// A small app cell of the summary page's grids, built from its own layout file: an icon
// ("thumbnail", an image file on the PC), a name ("text"), an install button ("InstallBtn") and a
// link. The upgradable-apps strip shows icons only; the recommendation grid (hover mode) swaps
// the name for the install button while the mouse is over the cell and opens the link in the
// app-centre tab when the cell is pressed. While the button shows, the cell watches the window's
// pointer moves: a pointer that leaves the cell (over its button or not) gives the name back. Each
// child may be missing from the layout; what would touch it then does nothing.

#include <string>

#include "shell/controls/grid_container_element.h"
#include "shell/records/phone_summary_records.h"

namespace kesto::shell {
class GdiplusControlUI;
}

namespace kesto::pages {

class UpgradeAppGridElementUI : public shell::GridContainerElementUI,
                                public DuiLib::IDialogBuilderCallback,
                                private DuiLib::IMessageFilterUI {
public:
    static constexpr const wchar_t* kDefaultLayout = L"upgrade_app_grid_item.xml";

    DUI_DECLARE_CONTROL(UpgradeAppGridElementUI, shell::GridContainerElementUI, L"UpgradeAppGridElementUI",
                        L"UpgradeAppGridElement", shell::IGridItemUI)

    UpgradeAppGridElementUI() = default;
    explicit UpgradeAppGridElementUI(const std::wstring& layoutFile) { SetChildLayoutXML(layoutFile.c_str()); }
    ~UpgradeAppGridElementUI() override;

    // The name label's text.
    void SetText(DuiLib::LPCTSTR pstrText) override;
    // Builds the layout file (the default one unless the constructor was given another).
    void Init() override;
    void DoEvent(DuiLib::TEventUI& event) override;
    // "GdiplusControl" for the icon; nothing else.
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

    void SetIconFile(const std::wstring& file);
    void SetLink(const std::string& link) { m_link = link; }
    const std::string& GetLink() const { return m_link; }
    void SetAppInfo(const shell::RecommandAppInfo& app) { m_app = app; }
    const shell::RecommandAppInfo& GetAppInfo() const { return m_app; }
    void SetInstallState(int32_t state) { m_app.installState = state; }
    void SetButtonText(const std::wstring& text);
    void SetButtonEnabled(bool enabled);
    void SetButtonNormalImage(const std::wstring& image);
    void SetButtonHotImage(const std::wstring& image);
    void SetButtonPushedImage(const std::wstring& image);
    void SetHoverMode(bool hover) { m_hoverMode = hover; }

    shell::GdiplusControlUI* GetIcon() const { return m_icon; }
    DuiLib::CControlUI* GetNameLabel() const { return m_name; }
    DuiLib::CButtonUI* GetInstallButton() const { return m_installBtn; }

private:
    void OnHover(bool entered);
    // Watches the window's pointer while the button shows in place of the name.
    void WatchPointer(bool watch);
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;

    shell::GdiplusControlUI* m_icon = nullptr;
    DuiLib::CControlUI* m_name = nullptr;
    std::string m_link;
    DuiLib::CButtonUI* m_installBtn = nullptr;
    shell::RecommandAppInfo m_app;
    bool m_hoverMode = true;
    DuiLib::CPaintManagerUI* m_watched = nullptr;  // whose messages the cell watches
};

}  // namespace kesto::pages
