// Insert and select speed of the SQLite wrapper against the raw sqlite3 C API, both measured in
// this run on the same data: 100,000 rows of an integer key, a text, a real and an integer.
// Alternated; both must leave (insert) or read (select) the same rows, by a checksum over them.

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/sqlite/cppsqlite3.h"
#include "harness/compare.h"

namespace {

// Writes the same generated rows through both interfaces into fresh files and reads them back from
// one shared file, timing only the calls under comparison. A first raw insert creates expected.db,
// whose checksum is the yardstick for every later run; a run with another checksum returns -1 in
// place of its time. The select runs read that same file, so it has to stay until they are done.
constexpr int kRows = 100000;
constexpr std::u16string_view kInsert = u"insert into t values (?, ?, ?, ?);";
constexpr std::u16string_view kSelect = u"select * from t;";

// Made once before the timing, so building the strings costs neither side anything.
struct Data {
    std::vector<std::u16string> names;
};

Data MakeData() {
    Data data;
    data.names.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        std::u16string name = u"\u5f20\u4e09 contact ";
        // The largest product, 99,999 * 7919 = 791,892,081, still fits an int. The fixed prefix
        // means that a name is never empty, which the selects rely on when they read its last
        // character.
        for (char c : std::to_string(i * 7919)) name.push_back(static_cast<char16_t>(c));
        data.names.push_back(std::move(name));
    }
    return data;
}

// Done and row are results of a successful step, not errors. Other codes end the program with
// status 1.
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
    // The length is in bytes, two for each UTF-16 unit, so the view needs no terminating zero.
    Check(sqlite3_prepare16_v2(db, sql.data(), static_cast<int>(sql.size() * 2), &stmt, nullptr), "prepare");
    return stmt;
}

void RawInsert(sqlite3* db, const Data& data) {
    // One transaction around all the rows; otherwise SQLite would commit each insert by itself,
    // and that cost would swamp the difference being measured.
    RawExec(db, "begin transaction;");
    sqlite3_stmt* stmt = RawPrepare(db, kInsert);
    for (int i = 0; i < kRows; ++i) {
        const auto& name = data.names[static_cast<size_t>(i)];
        sqlite3_bind_int(stmt, 1, i + 1);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text during the call.
        sqlite3_bind_text16(stmt, 2, name.data(), static_cast<int>(name.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_double(stmt, 3, i * 0.5);
        sqlite3_bind_int(stmt, 4, i % 97);
        Check(sqlite3_step(stmt), "step");
        // A statement that has been stepped must be reset before new values can be bound to it.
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
        // Row i = 2 holds id 3, a name of 16 units ending in '8' (code 56), score 1.0 and count 2,
        // so it adds 3 + 16 + 56 + 1 + 2 = 78. The terms are whole or half numbers and the total
        // is far below the limit of a double's exactness, so sums can be compared with ==.
        sum += sqlite3_column_int(stmt, 0);
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt, 1));
        // The byte count is asked for after the text, so it refers to the UTF-16 form. The copy is
        // needed because the pointer does not outlast the next step.
        std::u16string name(text, static_cast<size_t>(sqlite3_column_bytes16(stmt, 1)) / 2);
        sum += static_cast<double>(name.size() + name.back());
        sum += sqlite3_column_double(stmt, 2);
        sum += sqlite3_column_int(stmt, 3);
    }
    // Tells the normal end of the rows from a loop that stopped on an error.
    Check(rc, "select");
    sqlite3_finalize(stmt);
    return sum;
}

// ---- the wrapper ----

void WrapperInsert(CppSQLite3DB& db, const Data& data) {
    db.Execute(u"begin transaction;");
    // Prepared once and executed for each row, like the raw side. There is no reset in this loop,
    // so it relies on Execute leaving the statement ready for new values.
    CppSQLite3Statement insert = db.Prepare(kInsert);
    for (int i = 0; i < kRows; ++i) {
        insert.BindInt(1, i + 1);
        insert.BindText(2, data.names[static_cast<size_t>(i)]);
        insert.BindDouble(3, i * 0.5);
        insert.BindInt(4, i % 97);
        insert.Execute();
    }
    // Finalized before the caller closes the database, since SQLite will not close a connection
    // that still has open statements.
    insert.Finalize();
    db.Execute(u"commit transaction;");
}

double WrapperSelect(CppSQLite3DB& db) {
    CppSQLite3Query query = db.Query(kSelect);
    double sum = 0;
    for (; !query.Eof(); query.Next()) {
        // Columns are fetched by name here and by index in the raw select, so the name lookup is
        // part of the measured cost. The names must match the table that Fresh creates.
        sum += query.GetIntOrDefault(u"id");
        const std::u16string name = query.GetTextOrDefault(u"name");
        sum += static_cast<double>(name.size() + name.back());
        sum += query.GetDoubleOrDefault(u"score", 0);
        sum += query.GetIntOrDefault(u"count");
    }
    return sum;
}

// Widens byte by byte, which is right for ASCII only; the paths passed here are ASCII.
std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A fresh database file of the benchmark's table, opened both ways (the same file), so each
// insert run starts from the same empty table.
class Fresh {
public:
    explicit Fresh(const std::filesystem::path& file) : file_(file.string()) {
        // A missing file is no error, so this serves the first run and the repeats alike.
        std::filesystem::remove(file);
        Check(sqlite3_open16(U16(file_).c_str(), &raw_), "open");
        // The setting belongs to the connection, not to the file, which is why the wrapper's
        // connection sets it again for itself.
        RawExec(raw_, "PRAGMA synchronous = OFF;");  // disk syncs are the same for both: noise here
        RawExec(raw_, "create table t (id INTEGER PRIMARY KEY, name TEXT, score REAL, count INTEGER);");
    }
    ~Fresh() { sqlite3_close(raw_); }
    sqlite3* raw() { return raw_; }
    const std::string& file() const { return file_; }

private:
    std::string file_;
    sqlite3* raw_ = nullptr;
};

// The rows' checksum as the raw API reads it (the same query both selects make).
double Checksum(const std::string& file) {
    // A connection of its own sees only what was committed, so a lost commit shows up as a wrong
    // sum.
    sqlite3* db = nullptr;
    Check(sqlite3_open16(U16(file).c_str(), &db), "open");
    const double sum = RawSelect(db);
    sqlite3_close(db);
    return sum;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/kesto-bench-sqlite-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::filesystem::path folder = pattern;
    const Data data = MakeData();
    double expected = 0;
    {
        // The block closes this connection before the other files are measured, but the file
        // itself stays for the selects.
        Fresh db(folder / "expected.db");
        RawInsert(db.raw(), data);
        expected = RawSelect(db.raw());
    }
    namespace bench = kesto::bench;
    const auto insert = bench::Alternate(
        [&] {
            Fresh db(folder / "wrapper.db");
            CppSQLite3DB wrapped;
            wrapped.Open(U16(db.file()));
            wrapped.Execute(u"PRAGMA synchronous = OFF;");
            // Creating the file, opening it and checking the sum lie outside the timed call.
            const double t = bench::Timed([&] { WrapperInsert(wrapped, data); return true; });
            wrapped.Close();
            return Checksum(db.file()) == expected ? t : -1;
        },
        [&] {
            Fresh db(folder / "raw.db");
            const double t = bench::Timed([&] { RawInsert(db.raw(), data); return true; });
            return Checksum(db.file()) == expected ? t : -1;
        });
    CppSQLite3DB wrapped;
    wrapped.Open(U16((folder / "expected.db").string()));
    sqlite3* raw = nullptr;
    Check(sqlite3_open16(U16((folder / "expected.db").string()).c_str(), &raw), "open");
    // Shared by both selects and overwritten by each run before it is compared.
    double sum = 0;
    const auto select = bench::Alternate(
        [&] {
            const double t = bench::Timed([&] { sum = WrapperSelect(wrapped); return true; });
            return sum == expected ? t : -1;
        },
        [&] {
            const double t = bench::Timed([&] { sum = RawSelect(raw); return true; });
            return sum == expected ? t : -1;
        });
    // Both connections are closed before their folder is removed.
    sqlite3_close(raw);
    wrapped.Close();
    std::filesystem::remove_all(folder);
    const bool a = bench::Report("SQLite wrapper insert of 100,000 rows vs raw sqlite3 API", insert);
    const bool b = bench::Report("SQLite wrapper select of 100,000 rows vs raw sqlite3 API", select);
    return a && b ? 0 : 1;
}
