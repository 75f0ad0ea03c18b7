#pragma once
// Reads a database file directly through the sqlite3 C API (tests look at what the program wrote).

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kesto::test {

class SqlitePeek {
public:
    explicit SqlitePeek(const std::filesystem::path& file) {
        sqlite3_open_v2(file.string().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~SqlitePeek() { sqlite3_close(db_); }
    SqlitePeek(const SqlitePeek&) = delete;
    SqlitePeek& operator=(const SqlitePeek&) = delete;

    // Every row of the query, columns joined with '|'.
    std::vector<std::string> Rows(const std::string& sql) const {
        std::vector<std::string> rows;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return {"error"};
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (i) row += '|';
                const auto* text = sqlite3_column_text(stmt, i);
                row += text ? reinterpret_cast<const char*>(text) : "NULL";
            }
            rows.push_back(row);
        }
        sqlite3_finalize(stmt);
        return rows;
    }
    bool Exec(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace kesto::test
