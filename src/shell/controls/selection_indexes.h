#pragma once
// Row indexes a list keeps for its selection, moved with their rows when rows come and go.

#include <algorithm>
#include <vector>

namespace kesto::shell {

// A row was inserted at `index`: the rows from there on moved down by one.
inline void ShiftForInsertedRow(std::vector<int>& indexes, int index) {
    for (int& at : indexes)
        if (at >= index) ++at;
}

// The row at `index` was removed: it leaves the selection and the rows below it move up by one.
inline void ShiftForRemovedRow(std::vector<int>& indexes, int index) {
    std::erase(indexes, index);
    for (int& at : indexes)
        if (at > index) --at;
}

}  // namespace kesto::shell
