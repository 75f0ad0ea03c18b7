#pragma once
// The greeting tips dialog: a signed-in user sees and changes the greetings of the phone summary
// page, one text of at most 15 characters for each of three time slots, chosen by the server
// (automatic) or typed by the user (custom). The settings are loaded when the dialog opens and the
// changed slots are saved on short-lived workers that post back to the dialog (21129, 21130);
// after a save the main window hears 21128 and the summary page reloads its greeting.
//
//     PopupDialogImplBase::ShowPopup(pageWindow, new CWarmTipsDialog(), true);

#include <array>
#include <string>
#include <vector>

#include "shell/app/post_helpers.h"
#include "shell/controls/kesto_base_popup_dialog.h"
#include "shell/dialogs/warm_tips_answer.h"

namespace kesto::shell {

// What the save worker sends: the mode and the slots whose texts changed.
struct TipsSaveRequest {
    int mode = kTipsModeUnset;
    std::vector<TipChange> changes;
};

class CWarmTipsDialog : public KestoBasePopupDialog {
public:
    // wParam of 21129.
    static constexpr int kTipsLoaded = 100;
    static constexpr int kTipsLoadFailed = 101;

    CWarmTipsDialog() { SetCloseWithOthers(false); }  // the account's greetings: a phone that goes leaves it open
    ~CWarmTipsDialog() override = default;

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"WarmTipsDialog"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;

    // Thread bodies of the workers (the dialog starts them detached).
    static void LoadTips(WindowHandle dialogWindow);
    static void SaveTips(TipsSaveRequest request, WindowHandle dialogWindow);

    void ApplyTips(const std::string& answer);
    void ShowSlotText();
    void ShowHint();
    void OnEditFocus();
    bool IsChanged() const;
    void Save();

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"WarmTipsDialog.xml"; }

private:
    void StartLoad();
    void OnTipsLoaded(DuiLib::WPARAM result, DuiLib::LPARAM answer);
    void OnSaveResult(bool saved);
    void OnTyped();
    void OnModeClicked(int mode);
    void ShowMode();
    void UpdateSaveButton();
    void EnableEditing(bool enable);
    void SetStatus(const wchar_t* text);
    int SelectedSlot() const;

    DuiLib::CButtonUI* m_save = nullptr;
    DuiLib::CButtonUI* m_clear = nullptr;
    DuiLib::CButtonUI* m_close = nullptr;
    DuiLib::CCheckBoxUI* m_auto = nullptr;
    DuiLib::CCheckBoxUI* m_custom = nullptr;
    DuiLib::CComboUI* m_slots = nullptr;
    DuiLib::CEditUI* m_edit = nullptr;
    bool m_hintShown = true;
    DuiLib::CLabelUI* m_status = nullptr;
    int m_currentMode = kTipsModeUnset;
    int m_savedMode = kTipsModeUnset;
    std::array<std::string, kTipSlotCount> m_currentTexts;
    std::array<std::string, kTipSlotCount> m_savedTexts;
    std::array<int, kTipSlotCount> m_slotIds{};
};

}  // namespace kesto::shell
