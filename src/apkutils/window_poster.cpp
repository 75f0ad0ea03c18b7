/*
 * Carries results from the worker threads to the window. Each call puts its data in a heap payload
 * and posts it under its own message number, for HandleCustomMessage to take back. The window is
 * looked up by class and title at every post, so no stored handle can go stale, and a result that
 * finds no window is logged and dropped.
 */
#include "apkutils/window_poster.h"

#include "apkutils/apk_path.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "platform/os/encoding.h"
#include "platform/ui/outside_picture.h"
#include "platform/ui/picture_decoder.h"

#include <filesystem>
#include <system_error>

namespace kesto::apkutils {

template <class T>
bool PostToApkUtilsWnd(const std::wstring& title, DuiLib::UINT message, DuiLib::WPARAM wParam, std::unique_ptr<T> payload) {
    DuiLib::HWND window = DuiLib::FindWindow(kApkUtilsWndClass, title.c_str());
    // Without a window the payload is still owned here and is freed on return.
    if (!window || !DuiLib::PostMessageOwned(window, message, wParam, std::move(payload))) {
        KLOG_INFO("##### post ######The HWND of main window is invalid ##########");
        return false;
    }
    return true;
}

void WindowPoster::OnApkInfoReady(std::unique_ptr<ApkInfoReady> info) {
    // The APK's launcher icon is a picture from outside: checked here, on the worker, and kept as
    // a small raster copy, or dropped (the skin's placeholder stays).
    if (info && !info->info.icon.empty() &&
        !DuiLib::StoreOutsidePicture(info->info.icon, info->info.icon, kApkIconBox, kApkIconBox,
                                      DuiLib::BoxPictureLimits(kApkIconBox, kApkIconBox))) {
        KLOG_INFO("the APK's icon is not shown: not a raster picture within the limits");
        std::error_code error;
        // The file goes before the path is cleared, which would lose its name; the error code
        // keeps a failed removal from throwing on the worker.
        std::filesystem::remove(platform::FsPath(info->info.icon), error);
        info->info.icon.clear();
    }
    PostToApkUtilsWnd(title_, WM_APK_INFO_READY, 0, std::move(info));
}

void WindowPoster::OnInstallStatus(int status, const std::wstring& reason) {
    PostToApkUtilsWnd(title_, WM_APK_INSTALL_STATUS, static_cast<DuiLib::WPARAM>(status),
                      std::make_unique<std::wstring>(reason));
}

void WindowPoster::OnDevicesListed(std::vector<std::wstring> serials) {
    PostToApkUtilsWnd(title_, WM_APK_DEVICES_READY, 0, std::make_unique<std::vector<std::wstring>>(std::move(serials)));
}

}  // namespace kesto::apkutils
