#pragma once
// A small wrapper over SQLite's UTF-16 interface: one open database, prepared statements with
// bound parameters, the rows of a query, and the one exception type all of them throw.
//
// Statement texts, column names, texts and messages are UTF-16 (std::u16string). Every failure is
// a thrown CppSQLite3Exception; nothing is reported through return values.
//
// Statements and queries keep the database handle without owning it: the CppSQLite3DB must stay
// open while they exist. One database and everything prepared on it belong to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The wrapper's own error code (SQLite's codes are used as they are).
inline constexpr int CPPSQLITE_ERROR = 1000;

class CppSQLite3Exception {
public:
    // The message is "<code name>[<code>]: <text>".
    CppSQLite3Exception(int code, std::u16string_view text);
    // `text` may be null.
    CppSQLite3Exception(int code, const char16_t* text);
    CppSQLite3Exception(const CppSQLite3Exception&) = default;
    CppSQLite3Exception& operator=(const CppSQLite3Exception&) = default;
    virtual ~CppSQLite3Exception();

    int errorCode() const { return code_; }
    const std::u16string& errorMessage() const { return message_; }

    // SQLite's name for a result code, "CPPSQLITE_ERROR" for 1000, "UNKNOWN_ERROR" otherwise.
    static const char* CodeName(int code);

private:
    int code_;
    std::u16string message_;
};

class CppSQLite3Statement;
class CppSQLite3Query;

class CppSQLite3DB {
public:
    static constexpr int kDefaultBusyTimeoutMs = 60000;

    CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
    // Closes the database; a failure to close is ignored.
    virtual ~CppSQLite3DB();

    // Opens (creating when missing) the file; new files use SQLite's UTF-16 text encoding.
    void Open(std::u16string_view fileName);
    // Nothing when not open; a failure keeps the handle and throws.
    void Close();
    bool IsOpen() const { return db_ != nullptr; }

    CppSQLite3Statement Prepare(std::u16string_view sql);
    // Runs one statement that returns no rows; 0 on success.
    int Execute(std::u16string_view sql);
    // A query positioned on its first row (or at its end when there is none).
    CppSQLite3Query Query(std::u16string_view sql);
    // The first column of the first row as a 32-bit integer (NULL gives 0).
    int32_t QueryScalar(std::u16string_view sql);
    bool HasTable(std::u16string_view tableName);
    // Rows inserted, updated or deleted through this connection since it opened (0 when closed).
    int64_t TotalChanges() const;

protected:
    sqlite3* handle() const { return db_; }
    sqlite3_stmt* Compile(std::u16string_view sql);

private:
    void CheckOpen() const;

    sqlite3* db_ = nullptr;
    int busyTimeoutMs_ = kDefaultBusyTimeoutMs;
};

class CppSQLite3Statement {
public:
    CppSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt);
    CppSQLite3Statement(CppSQLite3Statement&& other) noexcept;
    CppSQLite3Statement& operator=(CppSQLite3Statement&& other) noexcept;
    CppSQLite3Statement(const CppSQLite3Statement&) = delete;
    CppSQLite3Statement& operator=(const CppSQLite3Statement&) = delete;
    // Finalizes the statement, ignoring any failure.
    virtual ~CppSQLite3Statement();

    // Parameters are 1-based. SQLite copies the text.
    void BindText(int index, std::u16string_view value);
    void BindInt(int index, int32_t value);
    void BindDouble(int index, double value);

    // Runs the statement once; the number of rows changed. The statement is reset afterwards,
    // ready for new bindings. A statement that yields a row throws (code 0).
    int Execute();
    void Reset();
    void Finalize();

private:
    void CheckStatement() const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

class CppSQLite3Query {
public:
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownsStatement);
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
    // Finalizes an owned statement, ignoring any failure.
    virtual ~CppSQLite3Query();

    bool Eof() const { return eof_; }
    void Next();

    // Exact (case-sensitive) match; the first column of that name.
    int ColumnIndex(std::u16string_view name) const;
    std::u16string ColumnName(int index) const;
    // SQLite's type code of the value in the current row: 1 integer, 2 float, 3 text, 4 blob, 5 null.
    int ColumnType(int index) const;
    std::u16string FirstColumnText() const;

    int32_t GetIntOrDefault(std::u16string_view name) const;
    int32_t GetIntOrDefault(int index) const;
    std::u16string GetTextOrDefault(std::u16string_view name) const;
    double GetDoubleOrDefault(std::u16string_view name, double defaultValue) const;

    void Finalize();

private:
    void CheckStatement() const {
        if (!stmt_) [[unlikely]]
            ThrowNullStatement();
    }
    void CheckIndex(int index) const {
        CheckStatement();
        if (index < 0 || index >= columns_) [[unlikely]]
            ThrowInvalidIndex();
    }
    [[noreturn]] static void ThrowNullStatement();
    [[noreturn]] static void ThrowInvalidIndex();
    void ReadColumnNames() const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    bool eof_ = true;
    int columns_ = 0;
    bool ownsStatement_ = false;
    // Column names, read once on the first lookup by name.
    struct ColumnName16 {
        std::u16string name;
        bool first;  // no earlier column has the same name
    };
    mutable std::vector<ColumnName16> names_;
    mutable size_t nextHint_ = 0;  // where the next lookup by name starts
};
