#pragma once
// The phone's progress of a restore as the import window receives it from its worker (owned
// payload of ASYNC_UM_IMPORT_SMS_PROGRESS and ASYNC_UM_IMPORT_CONTACTS_PROGRESS).

#include <cstdint>

namespace kesto::pages {

struct RestoreProgress {
    int32_t start = 0;  // records the phone has handled so far in this restore
    int32_t total = 0;  // records it stored
    int32_t count = 0;  // records it skipped as already present (SMS only; 0 for contacts)
};

}  // namespace kesto::pages
