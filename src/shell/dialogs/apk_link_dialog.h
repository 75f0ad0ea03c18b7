#pragma once
// The offer to open ".apk" files with the program's APK installer. "关联" saves the answer and
// registers the association; "暂不" and the close button save the refusal. "不再提醒" ticked means
// the offer is not made again. The answer goes to "apk_link.ini" in the program folder, which the
// main window reads at its next start (shell/mainwnd/companion_update.h).
//
//     PopupDialogImplBase::ShowPopup(mainWindow, new ApkLinkDialog(ApkAssociationPaths::OfProgram()), true);

#include "shell/controls/kesto_base_popup_dialog.h"
#include "shell/app/apk_association.h"

namespace kesto::shell {

class ApkLinkDialog : public KestoBasePopupDialog {
public:
    // The offer has nothing to do with the phone: a phone that goes leaves it open.
    explicit ApkLinkDialog(ApkAssociationPaths paths) : paths_(std::move(paths)) { SetCloseWithOthers(false); }

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"ApkLinkDialog"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"apk_link.xml"; }

private:
    void Answer(bool link);

    ApkAssociationPaths paths_;
    bool doNotRemind_ = false;
    DuiLib::CCheckBoxUI* notRemind_ = nullptr;
};

}  // namespace kesto::shell
