// Insert and select speed of the SQLite wrapper against the raw sqlite3 C API, both measured in
// this run on the same data: 100,000 rows of an integer key, a text, a real and an integer.
// Prints rows per second and the wrapper's speed as a fraction of the raw API's.

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/sqlite/cppsqlite3.h"

namespace {

constexpr int kRows = 100000;
constexpr int kRounds = 15;
constexpr std::u16string_view kCreate =
    u"create table t (id INTEGER PRIMARY KEY, name TEXT, score REAL, count INTEGER);";
constexpr std::u16string_view kInsert = u"insert into t values (?, ?, ?, ?);";
constexpr std::u16string_view kSelect = u"select * from t;";

struct Data {
    std::vector<std::u16string> names;
};

Data MakeData() {
    Data data;
    data.names.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        std::u16string name = u"\u5f20\u4e09 contact ";
        for (char c : std::to_string(i * 7919)) name.push_back(static_cast<char16_t>(c));
        data.names.push_back(std::move(name));
    }
    return data;
}

void Check(int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s failed: %d\n", what, rc);
        std::exit(1);
    }
}

// ---- the raw C API ----

void RawExec(sqlite3* db, const char* sql) { Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql); }

sqlite3_stmt* RawPrepare(sqlite3* db, std::u16string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare16_v2(db, sql.data(), static_cast<int>(sql.size() * 2), &stmt, nullptr), "prepare");
    return stmt;
}

void RawInsert(sqlite3* db, const Data& data) {
    RawExec(db, "begin transaction;");
    sqlite3_stmt* stmt = RawPrepare(db, kInsert);
    for (int i = 0; i < kRows; ++i) {
        const auto& name = data.names[static_cast<size_t>(i)];
        sqlite3_bind_int(stmt, 1, i + 1);
        sqlite3_bind_text16(stmt, 2, name.data(), static_cast<int>(name.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_double(stmt, 3, i * 0.5);
        sqlite3_bind_int(stmt, 4, i % 97);
        Check(sqlite3_step(stmt), "step");
        Check(sqlite3_reset(stmt), "reset");
    }
    sqlite3_finalize(stmt);
    RawExec(db, "commit transaction;");
}

double RawSelect(sqlite3* db) {
    sqlite3_stmt* stmt = RawPrepare(db, kSelect);
    double sum = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        sum += sqlite3_column_int(stmt, 0);
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt, 1));
        std::u16string name(text, static_cast<size_t>(sqlite3_column_bytes16(stmt, 1)) / 2);
        sum += static_cast<double>(name.size() + name.back());
        sum += sqlite3_column_double(stmt, 2);
        sum += sqlite3_column_int(stmt, 3);
    }
    Check(rc, "select");
    sqlite3_finalize(stmt);
    return sum;
}

// ---- the wrapper ----

void WrapperInsert(CppSQLite3DB& db, const Data& data) {
    db.Execute(u"begin transaction;");
    CppSQLite3Statement insert = db.Prepare(kInsert);
    for (int i = 0; i < kRows; ++i) {
        insert.BindInt(1, i + 1);
        insert.BindText(2, data.names[static_cast<size_t>(i)]);
        insert.BindDouble(3, i * 0.5);
        insert.BindInt(4, i % 97);
        insert.Execute();
    }
    insert.Finalize();
    db.Execute(u"commit transaction;");
}

double WrapperSelect(CppSQLite3DB& db) {
    CppSQLite3Query query = db.Query(kSelect);
    double sum = 0;
    for (; !query.Eof(); query.Next()) {
        sum += query.GetIntOrDefault(u"id");
        const std::u16string name = query.GetTextOrDefault(u"name");
        sum += static_cast<double>(name.size() + name.back());
        sum += query.GetDoubleOrDefault(u"score", 0);
        sum += query.GetIntOrDefault(u"count");
    }
    return sum;
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

int main() {
    char pattern[] = "/tmp/kesto-bench-sqlite-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::filesystem::path folder = pattern;
    const Data data = MakeData();

    double rawInsert = 1e9, rawSelect = 1e9, wrapInsert = 1e9, wrapSelect = 1e9;
    double rawSum = 0, wrapSum = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::string rawFile = (folder / ("raw" + std::to_string(round) + ".db")).string();
        const std::string wrapFile = (folder / ("wrap" + std::to_string(round) + ".db")).string();

        sqlite3* raw = nullptr;
        const std::u16string rawName = U16(rawFile);
        Check(sqlite3_open16(rawName.c_str(), &raw), "open");
        // Disk syncs are the same for both and only add noise here.
        RawExec(raw, "PRAGMA synchronous = OFF;");
        RawExec(raw, "create table t (id INTEGER PRIMARY KEY, name TEXT, score REAL, count INTEGER);");
        CppSQLite3DB wrapped;
        wrapped.Open(U16(wrapFile));
        wrapped.Execute(u"PRAGMA synchronous = OFF;");
        wrapped.Execute(kCreate);

        // Alternate which one goes first, so neither always runs on a warmer machine.
        auto runRaw = [&] {
            rawInsert = std::min(rawInsert, Seconds([&] { RawInsert(raw, data); }));
            rawSelect = std::min(rawSelect, Seconds([&] { rawSum = RawSelect(raw); }));
        };
        auto runWrapper = [&] {
            wrapInsert = std::min(wrapInsert, Seconds([&] { WrapperInsert(wrapped, data); }));
            wrapSelect = std::min(wrapSelect, Seconds([&] { wrapSum = WrapperSelect(wrapped); }));
        };
        if (round % 2 == 0) {
            runRaw();
            runWrapper();
        } else {
            runWrapper();
            runRaw();
        }
        sqlite3_close(raw);
        wrapped.Close();
    }
    std::filesystem::remove_all(folder);
    if (rawSum != wrapSum) {
        std::fprintf(stderr, "results differ: %f vs %f\n", rawSum, wrapSum);
        return 1;
    }
    auto report = [](const char* what, double wrapper, double raw) {
        std::printf("%-7s wrapper %10.0f rows/s   raw sqlite3 API %10.0f rows/s   wrapper/raw %.2f\n", what,
                    kRows / wrapper, kRows / raw, raw / wrapper);
    };
    std::printf("SQLite wrapper against the raw sqlite3 C API, %d rows, best of %d rounds\n", kRows, kRounds);
    report("insert", wrapInsert, rawInsert);
    report("select", wrapSelect, rawSelect);
    return 0;
}
