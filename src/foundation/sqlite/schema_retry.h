#pragma once
// Running a one-shot statement again when SQLite reports that the schema changed under it, a
// bounded number of times, so a schema that keeps changing cannot hold the caller in a loop.

#include <sqlite3.h>

#include "foundation/sqlite/cppsqlite3.h"

namespace kesto::sqlite {

inline constexpr int kMaxSchemaAttempts = 8;

// Calls `attempt` until it returns, or throws anything but an SQLITE_SCHEMA exception; after
// kMaxSchemaAttempts attempts that all hit SQLITE_SCHEMA the last exception is passed on.
template <class Attempt>
auto RetryOnSchemaChange(Attempt&& attempt) -> decltype(attempt()) {
    for (int made = 1;; ++made) {
        try {
            return attempt();
        } catch (const CppSQLite3Exception& e) {
            if (e.errorCode() != SQLITE_SCHEMA || made >= kMaxSchemaAttempts) throw;
        }
    }
}

}  // namespace kesto::sqlite
