/*
 * Builds a grid cell from a skin and keeps its check box, background colour and grid selection in
 * step. Presses and changes of the check box both end in Select, which sets all three. The page
 * hears of a click through notices sent after the state has changed. A double click also asks for
 * the phone file to be opened on the PC, unless its recorded size is 0.
 */
#include "pages/media/picture_grid_element.h"

#include "pages/control_name.h"
#include "pages/media/media_link.h"
#include "shell/controls/gdiplus_control.h"
#include "shell/controls/mouse_forwarding.h"
#include "shell/controls/multi_check_box.h"

#include <cwchar>

namespace kesto::pages {

using namespace DuiLib;
using kesto::shell::CMultiCheckBoxUI;
using kesto::shell::GdiplusControlUI;

namespace {

// The default pictures are skin images; anything else is a thumbnail file on the PC.
bool IsSkinImage(const std::wstring& image) { return image.find(L'/') == std::wstring::npos; }

}  // namespace

void PictureGridElementUI::Init() {
    GridContainerElementUI::Init();
    // A cell that already has content is not built a second time.
    if (GetCount() > 0) return;
    CDialogBuilder builder;
    CControlUI* content = builder.Create(L"grid_item.xml", L"xml", this, m_pManager, nullptr);
    if (!content) {
        RemoveAll();
        return;
    }
    Add(content);
    // Either pointer stays null when the skin lacks that control, so the methods below test them
    // before use.
    m_thumbnail = dynamic_cast<GdiplusControlUI*>(FindSubControl(L"thumbnail"));
    m_checker = ControlAs<CMultiCheckBoxUI>(FindSubControl(L"grid_item_checker"), L"grid_item_checker");
    if (m_checker) m_checker->SetSelectListener(this);
    SetBkColor(kNormalColor);
}

CControlUI* PictureGridElementUI::CreateControl(LPCTSTR pstrClass) {
    if (Is(pstrClass, L"GdiplusControl")) return new GdiplusControlUI();
    if (Is(pstrClass, L"MultiCheckBox")) return new CMultiCheckBoxUI();
    return nullptr;
}

// The forward slash decides: "default_image.png" has none and is taken from the skin, while a
// thumbnail file's path must contain at least one.
void PictureGridElementUI::SetThumbnail(const std::wstring& image) {
    if (!m_thumbnail) return;
    if (IsSkinImage(image)) {
        m_thumbnail->SetImageFile(L"");
        m_thumbnail->SetBkImage(image.c_str());
    } else {
        m_thumbnail->SetImageFile(image);
    }
    m_thumbnail->Invalidate();
}

// Without a check box the grid's own selection stands in for the state.
bool PictureGridElementUI::IsChecked() const { return m_checker ? m_checker->GetCheck() : IsSelected(); }

bool PictureGridElementUI::Select(bool select) {
    if (m_checker) m_checker->SetCheckState(select);
    SetBkColor(select ? kSelectedColor : kNormalColor);
    GridContainerElementUI::Select(select);
    return true;
}

void PictureGridElementUI::OnSelectChanged(bool selected) { Select(selected); }

void PictureGridElementUI::Notify(const wchar_t* type) {
    if (m_pManager) m_pManager->SendNotify(this, type);
}

void PictureGridElementUI::DoEvent(TEventUI& event) {
    if (kesto::shell::PassOnMouseEvent(*this, event, m_pOwner, [&] { CContainerUI::DoEvent(event); })) return;
    switch (event.Type) {
    case UIEVENT_DBLCLICK:
        if (IsEnabled()) OnDoubleClick();
        return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
        if (!IsEnabled()) return;
        // The state is switched before the notice goes out, so a listener already reads the new
        // selection.
        Select(!IsChecked());
        InvalidateVisiblePart();
        Notify(DUI_MSGTYPE_ITEMCLICK);
        return;
    default:
        GridContainerElementUI::DoEvent(event);
    }
}

// The first press of a double click has already toggled the cell, so this second toggle restores
// it: unselected, selected, then unselected again.
void PictureGridElementUI::OnDoubleClick() {
    Select(!IsChecked());
    Activate();
    InvalidateVisiblePart();
    if (static_cast<int64_t>(m_info.size) != 0) {
        OpenPhoneFileOnPc(m_info.path, m_info.size);
        // Both notices are sent because the same cell serves the video and the picture page.
        Notify(DUI_MSGTYPE_VIDEO_START_WAITING);
        Notify(DUI_MSGTYPE_PICTURE_START_WAITING);
    }
    Notify(DUI_MSGTYPE_ITEMCLICK);
}

}  // namespace kesto::pages
