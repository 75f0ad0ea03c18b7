#pragma once
// The about dialog: the skin's picture and texts, and the running build's version in "version".

#include "shell/dialogs/notice_dialog.h"

#include <string>

namespace kesto::shell {

class AboutUI final : public NoticeDialog {
public:
    AboutUI() { SetCloseWithOthers(false); }  // a phone that goes leaves it open
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"AboutUI"; }
    void InitWindow() override;

    // "版本号：V2.3.0.0(100217)": the version name, then the version code in parentheses.
    static std::wstring VersionText();

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"about.xml"; }
    std::span<const wchar_t* const> ClosingButtons() const override;
};

}  // namespace kesto::shell
