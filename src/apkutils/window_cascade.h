#pragma once
// Several APKs opened at once: each window of this user's KestoApkUtils holds a numbered place for
// as long as its process runs (a lock on one byte of a file in the user's lock folder, which ends
// with the process), the lowest one free, and stands that many steps down and right of the
// centre, so no window lies exactly on another.

#include "platform/ui/UIlib.h"

namespace kesto::apkutils {

inline constexpr int kCascadeStep = 30;
inline constexpr int kMaxWindowPlaces = 64;

class WindowPlace {
public:
    // Takes the lowest free place; place 0 (the centre) without holding one when none can be had.
    static WindowPlace Take();
    ~WindowPlace();
    WindowPlace(WindowPlace&& other) noexcept;
    WindowPlace& operator=(WindowPlace&& other) noexcept;
    WindowPlace(const WindowPlace&) = delete;
    WindowPlace& operator=(const WindowPlace&) = delete;

    int index() const { return index_; }

private:
    WindowPlace(int fd, int index) : fd_(fd), index_(index) {}
    int fd_ = -1;
    int index_ = 0;
};

// The top-left corner of a window of `width` x `height` at place `index` inside `work`: centred for
// place 0, each place one step further down and right, starting again from the centre where the
// next step would leave the work area.
DuiLib::POINT CascadePosition(const DuiLib::RECT& work, int width, int height, int index);

}  // namespace kesto::apkutils
