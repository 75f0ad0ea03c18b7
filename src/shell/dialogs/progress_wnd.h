#pragma once
// The modal progress window of a long file transfer started from a page (pictures, videos, music,
// files): a title, a bar, three lines of text and a cancel button. The page gives it a title and
// its own message id and shows it modally over its window; the window tells the page of a cancel
// (wParam 1, to its parent or else the main window; the window stays open) and of its end
// (wParam 4, to the main window and the parent) with that id. lParam is always kNoText, which the
// receiver does not free.
//
// SetProgress may be called from any thread while the object lives: the latest record is kept
// under a lock and at most one refresh (ASYNC_UM_PROGRESS_REFRESH) is queued to the window at a
// time, so a burst of reports costs one refresh and the window shows the last record. Shown
// modally (ShowPopup), the object is deleted when its loop ends, which a close from outside (the
// main window's, the phone's going) can bring about at any moment: a worker therefore never holds
// a pointer to it, but posts its reports to the page's window, whose UI thread sets them here. What it shows of a record:
// `percent` on the bar, `title` on the first line (and as its tooltip from 20 UTF-16 units on),
// `status` on the second line and `speed` on the third.

#include "phonedata/files/file_updaters.h"
#include "shell/controls/kesto_base_popup_dialog.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace kesto::shell {

class ProgressWnd final : public KestoBasePopupDialog {
public:
    static constexpr wchar_t kNoText[] = L"";  // one object: receivers may compare its address
    // A first line of this many UTF-16 units or more is also the line's tooltip.
    static constexpr int kTooltipFromUnits = 20;

    ProgressWnd(std::wstring title, int32_t messageId);

    // Any thread. Keeps the record and has the window show it (when the window exists).
    void SetProgress(kesto::phonedata::FileTransferProgress progress);

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"ProgressWnd"; }
    DuiLib::UINT GetClassStyle() const override { return DuiLib::CS_DBLCLKS; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;
    DuiLib::LRESULT OnDestroy(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                              DuiLib::BOOL& bHandled) override;

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"import_progress_wnd.xml"; }

private:
    void Refresh();
    void ReportToPage(int32_t wParam, bool toMainWindow, bool toParent);

    const std::wstring title_;
    const int32_t messageId_;

    std::mutex lock_;  // guards the three below
    kesto::phonedata::FileTransferProgress record_;
    bool refreshQueued_ = false;
    DuiLib::HWND window_ = 0;  // while the window exists

    DuiLib::CProgressUI* bar_ = nullptr;
    DuiLib::CControlUI* titleLabel_ = nullptr;
    DuiLib::CControlUI* statusLine_ = nullptr;  // "text_label_import_sms"
    DuiLib::CControlUI* hintLine_ = nullptr;    // "text_import_progress"
    DuiLib::CControlUI* speedLine_ = nullptr;   // "text_label_repeat_sms"
};

}  // namespace kesto::shell
