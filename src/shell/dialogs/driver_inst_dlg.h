#pragma once
// The driver download and install dialog, opened by the main window for a phone whose USB driver
// is missing. It runs a DriverDownloader and shows each step it posts: a status text, a progress
// bar with its percentage, and on failure a Chinese message with a retry button that starts over
// from the server query. A successful install posts 2577 to the main window and closes.
//
// At most one driver dialog exists: a new one closes the current one. Run creates the window and
// runs it modally; the dialog deletes itself when its window is gone, so the caller allocates it
// with new and does not touch it after Run returns.

#include <memory>
#include <string>

#include "shell/controls/kesto_base_popup_dialog.h"

namespace kesto::shell {

class DriverDownloader;

class DriverInstDlg : public KestoBasePopupDialog {
public:
    DriverInstDlg(std::wstring productId, std::wstring vendorId);
    ~DriverInstDlg() override;

    // The open driver dialog, or null.
    static DriverInstDlg* GetCurrent();
    std::wstring GetProductId() const { return productId_; }
    std::wstring GetVendorId() const { return vendorId_; }

    // Creates the window over `parent`, starts the query and returns when the dialog has closed:
    // 1 after a successful install, else the close code (0 for the close button).
    DuiLib::UINT Run(DuiLib::HWND parent);

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"DriverInstDlg"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                   bool& bHandled) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR) override { return nullptr; }

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"DriverInstDlg.xml"; }

private:
    void StartQuery();
    void ShowQueryFailure(DuiLib::WPARAM reason);
    void StartDownload();
    void ShowProgress(DuiLib::WPARAM percent);
    void ShowDownloadFailure();
    void StartInstall();
    void ShowInstallResult(DuiLib::WPARAM result);
    // Hides the progress and shows the failure mark and the retry button with this text.
    void ShowRetry(const wchar_t* buttonText);
    void Retry();

    DuiLib::CControlUI* statusText_ = nullptr;
    DuiLib::CControlUI* progressArea_ = nullptr;
    DuiLib::CControlUI* progressNum_ = nullptr;
    DuiLib::CProgressUI* progressBar_ = nullptr;
    DuiLib::CButtonUI* resetButton_ = nullptr;
    DuiLib::CControlUI* errorIcon_ = nullptr;  // the skin's failure mark, shown with the retry button
    std::wstring productId_;
    std::wstring vendorId_;
    std::shared_ptr<DriverDownloader> downloader_;
};

}  // namespace kesto::shell
