/*
 * Names closebtn as the closing button and writes the build's version, widened from UTF-8, into
 * the skin when the window is set up.
 */
#include "shell/dialogs/about_ui.h"

#include "services/update/local_version.h"

namespace kesto::shell {

namespace {
constexpr const wchar_t* kAboutButtons[] = {L"closebtn"};
}  // namespace

std::span<const wchar_t* const> AboutUI::ClosingButtons() const { return kAboutButtons; }

std::wstring AboutUI::VersionText() {
    return L"版本号：" + DuiLib::Utf8ToWide(kesto::services::kLocalVersionName) + L"(" +
           DuiLib::Utf8ToWide(kesto::services::kLocalVersionCode) + L")";
}

void AboutUI::InitWindow() {
    // A skin without this control simply shows no version.
    if (DuiLib::CControlUI* version = m_PaintManager.FindControl(L"version")) version->SetText(VersionText().c_str());
}

}  // namespace kesto::shell
