/*
 * Keeps one poster per window handle in a static map, created on first request and looked up under
 * a mutex; entries are never erased, so returned pointers stay valid.
 */
#include "pages/sms/run_long_poster.h"

#include <map>
#include <memory>
#include <mutex>

#include "shell/app/ui_poster.h"

namespace kesto::pages {

connection::IWindowsMessageHandler* RunLongPoster(DuiLib::HWND window) {
    static std::mutex mutex;
    static std::map<DuiLib::HWND, std::unique_ptr<shell::WindowMessageTarget>> posters;
    std::lock_guard<std::mutex> guard(mutex);
    std::unique_ptr<shell::WindowMessageTarget>& poster = posters[window];
    if (!poster) poster = std::make_unique<shell::WindowMessageTarget>(window);
    return poster.get();
}

}  // namespace kesto::pages
