#pragma once
// How the workers reach the window: by its class and the APK path as title, through the queue.
// A window that is gone (closed already) gets nothing; the payload is freed.

#include <memory>
#include <string>
#include <vector>

#include "apkutils/apk_impl.h"
#include "platform/ui/UIlib.h"

namespace kesto::apkutils {

// Finds the window "KestoApkUtilsWnd" titled `title` and posts there; false (logged) when it is gone.
template <class T>
bool PostToApkUtilsWnd(const std::wstring& title, DuiLib::UINT message, DuiLib::WPARAM wParam, std::unique_ptr<T> payload);

class WindowPoster : public IApkStatusSink {
public:
    // The box the APK's icon is kept within (larger icons are scaled down to it).
    static constexpr int kApkIconBox = 128;
    // Checks the APK's icon first (see DuiLib::StoreOutsidePicture): one that is refused is removed
    // and not shown.
    explicit WindowPoster(std::wstring title) : title_(std::move(title)) {}
    void OnApkInfoReady(std::unique_ptr<ApkInfoReady> info) override;
    void OnInstallStatus(int status, const std::wstring& reason) override;
    void OnDevicesListed(std::vector<std::wstring> serials);

private:
    const std::wstring title_;
};

}  // namespace kesto::apkutils
