#pragma once
// What a list filled in slices from the UI loop (a slice per timer tick) needs: the slice's end, so
// that no slice holds the UI thread for more than a share of a frame, and a mark of the list as the
// fill left it, so that the fill notices rows changed apart from it.

#include <chrono>
#include <cstddef>

#include "shell/controls/multi_select_list.h"

namespace kesto::shell {

// When a slice stops: after its share of time, the clock read every 16 rows. The first slice of a
// fill counts from the fill's start (emptying the list is part of it).
class ListFillDeadline {
public:
    ListFillDeadline(bool firstSlice, std::chrono::steady_clock::time_point fillStart, std::chrono::milliseconds share)
        : end_((firstSlice ? fillStart : std::chrono::steady_clock::now()) + share) {}
    bool Passed(std::size_t added) const { return added % 16 == 15 && std::chrono::steady_clock::now() >= end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

// The list's rows as the last slice left them.
struct ListFillMark {
    int rows = 0;
    DuiLib::CControlUI* lastRow = nullptr;

    bool Holds(MultiSelectListUI& list) const {
        const int count = list.GetCount();
        return count == rows && (count == 0 || list.GetItemAt(count - 1) == lastRow);
    }
    void Take(MultiSelectListUI& list) {
        rows = list.GetCount();
        lastRow = rows > 0 ? list.GetItemAt(rows - 1) : nullptr;
    }
};

}  // namespace kesto::shell
