#include "pages/myphone/upgrade_app_grid_element.h"

#include <cwchar>

#include "shell/app/tab_pages.h"
#include "shell/controls/gdiplus_control.h"

namespace kesto::pages {

using namespace DuiLib;

// The child layout's own build would run without the cell as builder callback: the cell builds it.
void UpgradeAppGridElementUI::Init() {
    CContainerUI::Init();
    if (GetCount() > 0) return;
    if (GetChildLayoutXML().empty()) SetChildLayoutXML(kDefaultLayout);
    CDialogBuilder builder;
    CControlUI* content = builder.Create(GetChildLayoutXML().c_str(), L"xml", this, m_pManager, nullptr);
    if (!content) {
        RemoveAll();
        return;
    }
    Add(content);
    m_icon = dynamic_cast<shell::GdiplusControlUI*>(FindSubControl(L"thumbnail"));
    m_name = FindSubControl(L"text");
    m_installBtn = ControlAs<CButtonUI>(FindSubControl(L"InstallBtn"), L"InstallBtn");
}

CControlUI* UpgradeAppGridElementUI::CreateControl(LPCTSTR pstrClass) {
    if (pstrClass && std::wcscmp(pstrClass, L"GdiplusControl") == 0) return new shell::GdiplusControlUI();
    return nullptr;
}

void UpgradeAppGridElementUI::SetText(LPCTSTR pstrText) {
    if (m_name) m_name->SetText(pstrText);
}

void UpgradeAppGridElementUI::SetIconFile(const std::wstring& file) {
    if (m_icon) m_icon->SetImageFile(file);
}

void UpgradeAppGridElementUI::SetButtonText(const std::wstring& text) {
    if (m_installBtn) m_installBtn->SetText(text.c_str());
}

void UpgradeAppGridElementUI::SetButtonEnabled(bool enabled) {
    if (m_installBtn) m_installBtn->SetEnabled(enabled);
}

void UpgradeAppGridElementUI::SetButtonNormalImage(const std::wstring& image) {
    if (m_installBtn) m_installBtn->SetNormalImage(image.c_str());
}

void UpgradeAppGridElementUI::SetButtonHotImage(const std::wstring& image) {
    if (m_installBtn) m_installBtn->SetHotImage(image.c_str());
}

void UpgradeAppGridElementUI::SetButtonPushedImage(const std::wstring& image) {
    if (m_installBtn) m_installBtn->SetPushedImage(image.c_str());
}

UpgradeAppGridElementUI::~UpgradeAppGridElementUI() { WatchPointer(false); }

// Entering shows the button in place of the name; leaving (the mouse no longer over the cell, not
// merely over its button) shows the name again.
void UpgradeAppGridElementUI::OnHover(bool entered) {
    if (m_name && m_name->IsVisible() == entered) m_name->SetVisible(!entered);
    if (m_installBtn && m_installBtn->IsVisible() != entered) m_installBtn->SetVisible(entered);
    WatchPointer(entered);
}

// A pointer that leaves the cell from its button tells only the button: the cell hears it from the
// window's own messages.
void UpgradeAppGridElementUI::WatchPointer(bool watch) {
    if (m_watched && (!watch || m_watched != m_pManager)) {
        m_watched->RemoveMessageFilter(this);
        m_watched = nullptr;
    }
    if (watch && !m_watched && m_pManager && m_pManager->AddMessageFilter(this)) m_watched = m_pManager;
}

LRESULT UpgradeAppGridElementUI::MessageHandler(UINT uMsg, WPARAM, LPARAM lParam, bool&) {
    const bool left = uMsg == WM_MOUSELEAVE ||
                      (uMsg == WM_MOUSEMOVE && !PtInRect(m_rcItem, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
    if (left) OnHover(false);
    return 0;
}

void UpgradeAppGridElementUI::DoEvent(TEventUI& event) {
    if (m_hoverMode) {
        const bool inside = PtInRect(m_rcItem, event.ptMouse);
        if (event.Type == UIEVENT_BUTTONDOWN && inside) {
            if (!m_link.empty()) shell::ShowTabPage(m_pManager, "app_center", m_link, true, true);
            if (m_installBtn) m_installBtn->SetVisible(false);
        } else if (event.Type == UIEVENT_MOUSEENTER) {
            OnHover(true);
        } else if (event.Type == UIEVENT_MOUSELEAVE && !inside) {
            OnHover(false);
        }
    }
    GridContainerElementUI::DoEvent(event);
}

}  // namespace kesto::pages
