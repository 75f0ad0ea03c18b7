/*
 * Keeps windows of separate processes from covering each other. WindowPlace::Take locks one byte
 * of a shared file, and the byte's offset is the place number that CascadePosition turns into a
 * shift from the centre. The lock lasts as long as the descriptor, so a move hands that over and
 * the destructor gives the place back.
 */
#include "apkutils/window_cascade.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "foundation/log.h"
#include "platform/os/runtime_folder.h"

namespace kesto::apkutils {

WindowPlace WindowPlace::Take() {
    const std::filesystem::path folder = platform::UserLockFolder();
    if (folder.empty()) return WindowPlace(-1, 0);
    const std::filesystem::path file = folder / "kesto-apkutils-windows";
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        KLOG_ERROR("KestoApkUtils: no window place can be had in %s; the window is centred", file.c_str());
        if (fd >= 0) close(fd);
        return WindowPlace(-1, 0);
    }
    for (int index = 0; index < kMaxWindowPlaces; ++index) {
        // The empty braces also set l_pid to 0, which an OFD lock requires. The byte may lie past
        // the end of the file, so nothing has to be written.
        struct flock place {};
        place.l_type = F_WRLCK;
        place.l_whence = SEEK_SET;
        place.l_start = index;
        place.l_len = 1;
        if (fcntl(fd, F_OFD_SETLK, &place) == 0) return WindowPlace(fd, index);
    }
    close(fd);
    return WindowPlace(-1, 0);
}

WindowPlace::~WindowPlace() {
    if (fd_ >= 0) close(fd_);
}

WindowPlace::WindowPlace(WindowPlace&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), index_(std::exchange(other.index_, 0)) {}

WindowPlace& WindowPlace::operator=(WindowPlace&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        index_ = std::exchange(other.index_, 0);
    }
    return *this;
}

DuiLib::POINT CascadePosition(const DuiLib::RECT& work, int width, int height, int index) {
    const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
    const int x = work.left + std::max(0, (workWidth - width) / 2);
    const int y = work.top + std::max(0, (workHeight - height) / 2);
    // How many steps from the centre stay inside on both axes.
    const int room = std::max(
        0, std::min((work.right - width - x) / kCascadeStep, (work.bottom - height - y) / kCascadeStep));
    // A 382 x 233 window in a 1920 x 1080 area at 0,0 is centred at 769,423 and has room for
    // min(25, 14) = 14 steps; place 14 stands at 1189,843 and place 15 is back at the centre.
    const int step = std::max(0, index) % (room + 1);
    return DuiLib::POINT{x + step * kCascadeStep, y + step * kCascadeStep};
}

}  // namespace kesto::apkutils
