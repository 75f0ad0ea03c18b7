/*
 * Runs UTF-16 SQL on one SQLite connection and turns failing result codes into exceptions. Compile
 * makes a raw statement from the text; the one-shot calls Execute, Query and HasTable compile and
 * step it under the schema retry, while Prepare hands it to an object the caller binds and runs.
 * Query makes the first step itself, so its caller reads a row first and calls Next afterwards.
 * Statements and queries must be finalized before Close, because SQLite refuses to close a
 * connection that still has some.
 */
#include "foundation/sqlite/cppsqlite3.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <utility>

#include "foundation/sqlite/schema_retry.h"
#include "platform/os/encoding.h"

namespace {

constexpr std::u16string_view kNotOpen = u"Database not open";
constexpr std::u16string_view kNullStatement = u"Null Virtual Machine pointer";
constexpr std::u16string_view kInvalidScalar = u"Invalid scalar query";
constexpr std::u16string_view kInvalidName = u"Invalid field name requested";
constexpr std::u16string_view kInvalidIndex = u"Invalid field index requested";

// Copies the text at once, because SQLite may overwrite its buffer on the next call on the
// connection. A null handle is what a failed open leaves when not even the handle could be
// allocated.
std::u16string ErrorText(sqlite3* db) {
    const void* text = db ? sqlite3_errmsg16(db) : nullptr;
    return text ? std::u16string(static_cast<const char16_t*>(text)) : std::u16string(u"out of memory");
}

// Reads the message at the moment of the throw, so call it before anything else uses the
// connection.
[[noreturn]] void ThrowSqlite(int code, sqlite3* db) { throw CppSQLite3Exception(code, ErrorText(db)); }

// For failures the wrapper finds itself. Code 1000 lies outside SQLite's own codes, so the schema
// retry passes it straight on.
[[noreturn]] void ThrowOwn(std::u16string_view text) { throw CppSQLite3Exception(CPPSQLITE_ERROR, text); }

// The code to report for a failed step: the step's own result, or the more precise one a
// following reset or finalize gives.
int FailureCode(int stepResult, int closingResult) {
    // A step of 1 (SQLITE_ERROR) closed with 17 (SQLITE_SCHEMA) gives 17, which lets the schema
    // retry recognise it; a step of 5 (SQLITE_BUSY) stays 5 whatever the closing call returned.
    return (stepResult == SQLITE_ERROR && closingResult != SQLITE_OK) ? closingResult : stepResult;
}

// Drops the result of the finalize. Paths that need that result release the statement from its
// holder and finalize it by hand.
struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using StatementHolder = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Finalizes a statement whose step failed and throws the failure.
[[noreturn]] void ThrowStepFailure(int stepResult, StatementHolder& stmt, sqlite3* db) {
    // The message is saved first, since the finalize may change the connection's error text.
    std::u16string message = ErrorText(db);
    // Releasing keeps the holder from finalizing the same statement again while the exception
    // unwinds.
    const int finalized = sqlite3_finalize(stmt.release());
    throw CppSQLite3Exception(FailureCode(stepResult, finalized), message);
}

// Like the C library's wide decimal conversion: leading white space, an optional sign, the digits
// up to the first other character; 0 when there are none. Out-of-range values saturate.
int32_t ParseLeadingInt(std::u16string_view text) {
    size_t i = 0;
    auto isSpace = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    // Takes a single sign, and the digits must follow it directly: "-5" gives -5, but "- 5" gives
    // 0.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Stops long before the 64-bit value could overflow. The limit is one above INT_MAX so
        // that "-2147483648" is still read exactly; "99999999999" stops at 9999999999 and is
        // clamped to 2147483647 below.
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int32_t>(value);
}

std::u16string ColumnText16(sqlite3_stmt* stmt, int index) {
    // The text has to be fetched before its size: this call converts the value to UTF-16, and the
    // byte count then refers to the converted form. The pointer belongs to the statement, hence
    // the copy.
    const void* text = sqlite3_column_text16(stmt, index);
    if (!text) return {};
    const int bytes = sqlite3_column_bytes16(stmt, index);
    // The length is in bytes, two to a code unit, so 6 bytes make 3 units. Using it instead of a
    // terminator keeps embedded zeros.
    return std::u16string(static_cast<const char16_t*>(text), static_cast<size_t>(bytes) / 2);
}

}  // namespace

// ---- CppSQLite3Exception ----

CppSQLite3Exception::CppSQLite3Exception(int code, std::u16string_view text) : code_(code) {
    // Code 5 with the text "database is locked" becomes "SQLITE_BUSY[5]: database is locked".
    const std::string head = std::string(CodeName(code)) + "[" + std::to_string(code) + "]: ";
    message_.reserve(head.size() + text.size());
    message_.assign(head.begin(), head.end());  // the head is ASCII
    message_.append(text);
}

CppSQLite3Exception::CppSQLite3Exception(int code, const char16_t* text)
    : CppSQLite3Exception(code, text ? std::u16string_view(text) : std::u16string_view()) {}

CppSQLite3Exception::~CppSQLite3Exception() = default;

const char* CppSQLite3Exception::CodeName(int code) {
    // The position in the array is the result code (SQLITE_BUSY is entry 5), so entries must keep
    // their order and none may be left out.
    static constexpr std::array<const char*, 26> kNames = {
        "SQLITE_OK",       "SQLITE_ERROR",   "SQLITE_INTERNAL", "SQLITE_PERM",     "SQLITE_ABORT",
        "SQLITE_BUSY",     "SQLITE_LOCKED",  "SQLITE_NOMEM",    "SQLITE_READONLY", "SQLITE_INTERRUPT",
        "SQLITE_IOERR",    "SQLITE_CORRUPT", "SQLITE_NOTFOUND", "SQLITE_FULL",     "SQLITE_CANTOPEN",
        "SQLITE_PROTOCOL", "SQLITE_EMPTY",   "SQLITE_SCHEMA",   "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
        "SQLITE_MISMATCH", "SQLITE_MISUSE",  "SQLITE_NOLFS",    "SQLITE_AUTH",     "SQLITE_FORMAT",
        "SQLITE_RANGE",
    };
    if (code >= 0 && code < static_cast<int>(kNames.size())) return kNames[static_cast<size_t>(code)];
    switch (code) {
        case 100:
            return "SQLITE_ROW";
        case 101:
            return "SQLITE_DONE";
        case CPPSQLITE_ERROR:
            return "CPPSQLITE_ERROR";
        default:
            return "UNKNOWN_ERROR";
    }
}

// ---- CppSQLite3DB ----

CppSQLite3DB::CppSQLite3DB() = default;

CppSQLite3DB::~CppSQLite3DB() {
    // A destructor is noexcept, so an exception leaving it would terminate the program.
    try {
        Close();
    } catch (const CppSQLite3Exception&) {
        // A database that cannot be closed now is left to the library.
    }
}

void CppSQLite3DB::Open(std::u16string_view fileName) {
    // If this close throws, the old database stays open. If the close works and the open below
    // fails, the object is left closed.
    if (db_) Close();
    const std::string path = kesto::platform::FsPath(kesto::platform::U16ToWide(fileName)).string();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        std::u16string message = ErrorText(db);
        // SQLite normally supplies a handle even when opening fails, and it must still be closed.
        // The message belongs to that handle, so it was copied beforehand.
        sqlite3_close(db);
        throw CppSQLite3Exception(rc, message);
    }
    // As with SQLite's 16-bit open: a new file keeps its texts in UTF-16 (ignored for existing ones).
    sqlite3_exec(db, "PRAGMA encoding = 'UTF-16'", nullptr, nullptr, nullptr);
    // Lets a call wait for another connection's lock up to this time before it fails with
    // SQLITE_BUSY. The handle is stored only after this, so IsOpen is true only for a fully set up
    // connection.
    sqlite3_busy_timeout(db, busyTimeoutMs_);
    db_ = db;
}

void CppSQLite3DB::Close() {
    if (!db_) return;
    // While a statement is still unfinalized this returns SQLITE_BUSY and the handle remains
    // valid. It is therefore kept, and Close can be called again later.
    const int rc = sqlite3_close(db_);
    if (rc != SQLITE_OK) ThrowSqlite(rc, db_);
    db_ = nullptr;
}

void CppSQLite3DB::CheckOpen() const {
    if (!db_) ThrowOwn(kNotOpen);
}

// The caller owns the returned statement and has to finalize it.
sqlite3_stmt* CppSQLite3DB::Compile(std::u16string_view sql) {
    CheckOpen();
    sqlite3_stmt* stmt = nullptr;
    // The length is given in bytes ("select 1" is 8 units, 16 bytes), so the view needs no
    // terminator. Only the first statement of the text is compiled; the rest is ignored, as no
    // tail pointer is passed.
    const int rc = sqlite3_prepare16_v2(db_, sql.data(), static_cast<int>(sql.size() * sizeof(char16_t)),
                                        &stmt, nullptr);
    if (rc != SQLITE_OK) ThrowSqlite(rc, db_);
    return stmt;  // null for a text without a statement
}

// The returned object takes over the statement. A text without a statement does not fail here but
// at the first bind or Execute.
CppSQLite3Statement CppSQLite3DB::Prepare(std::u16string_view sql) {
    CheckOpen();
    return CppSQLite3Statement(db_, Compile(sql));
}

int64_t CppSQLite3DB::TotalChanges() const { return db_ ? sqlite3_total_changes64(db_) : 0; }

int CppSQLite3DB::Execute(std::u16string_view sql) {
    CheckOpen();
    // Each attempt compiles the text afresh, so the new statement is built against the current
    // schema.
    return kesto::sqlite::RetryOnSchemaChange([&] {
        StatementHolder stmt(Compile(sql));
        // Blank or comment-only text counts as success here, whereas Query throws for it.
        if (!stmt) return SQLITE_OK;
        const int rc = sqlite3_step(stmt.get());
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) ThrowStepFailure(rc, stmt, db_);
        const int finalized = sqlite3_finalize(stmt.release());
        if (finalized != SQLITE_OK) ThrowSqlite(finalized, db_);
        return SQLITE_OK;
    });
}

CppSQLite3Query CppSQLite3DB::Query(std::u16string_view sql) {
    CheckOpen();
    return kesto::sqlite::RetryOnSchemaChange([&] {
        StatementHolder stmt(Compile(sql));
        if (!stmt) ThrowOwn(kNullStatement);
        const int rc = sqlite3_step(stmt.get());
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) ThrowStepFailure(rc, stmt, db_);
        // Ownership moves to the query, which is told whether the first step found a row. Later
        // steps, made by Next, are outside the retry.
        return CppSQLite3Query(db_, stmt.release(), rc == SQLITE_DONE, true);
    });
}

int32_t CppSQLite3DB::QueryScalar(std::u16string_view sql) {
    CppSQLite3Query query = Query(sql);
    if (query.Eof()) ThrowOwn(kInvalidScalar);
    int32_t value = 0;
    // The type is asked before the text, because fetching the text may convert the value and make
    // its type unreliable. The number is parsed from the text: "12.7" gives 12 and "abc" gives 0.
    if (query.ColumnType(0) != SQLITE_NULL) value = ParseLeadingInt(query.FirstColumnText());
    // Finalized explicitly so that a failure is thrown; the destructor would swallow it.
    query.Finalize();
    return value;
}

// The name is compared exactly, so case counts, and views and temporary tables are not found.
bool CppSQLite3DB::HasTable(std::u16string_view tableName) {
    CheckOpen();
    static constexpr std::u16string_view kSql =
        u"select count(*) from sqlite_master where type='table' and name=?";
    return kesto::sqlite::RetryOnSchemaChange([&] {
        StatementHolder stmt(Compile(kSql));
        // Binding the name means quotes in it need no escaping. A view with a null data pointer
        // binds NULL, which equals nothing, so the result is false.
        const int bound =
            sqlite3_bind_text16(stmt.get(), 1, tableName.data(),
                                static_cast<int>(tableName.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
        if (bound != SQLITE_OK) throw CppSQLite3Exception(bound, u"Error binding string param");
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE) ThrowOwn(kInvalidScalar);
        if (rc != SQLITE_ROW) ThrowStepFailure(rc, stmt, db_);
        // The count is read before the finalize, which destroys the row.
        const int count = sqlite3_column_int(stmt.get(), 0);
        const int finalized = sqlite3_finalize(stmt.release());
        if (finalized != SQLITE_OK) ThrowSqlite(finalized, db_);
        return count > 0;
    });
}

// ---- CppSQLite3Statement ----

CppSQLite3Statement::CppSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

// The source loses its statement, so its destructor finalizes nothing and its other calls throw or
// do nothing.
CppSQLite3Statement::CppSQLite3Statement(CppSQLite3Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

CppSQLite3Statement& CppSQLite3Statement::operator=(CppSQLite3Statement&& other) noexcept {
    if (this != &other) {
        // The replaced statement is finalized with its result ignored, as this operator must not
        // throw.
        if (stmt_) sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

CppSQLite3Statement::~CppSQLite3Statement() {
    try {
        Finalize();
    } catch (const CppSQLite3Exception&) {
    }
}

void CppSQLite3Statement::CheckStatement() const {
    if (!stmt_) ThrowOwn(kNullStatement);
}

void CppSQLite3Statement::BindText(int index, std::u16string_view value) {
    CheckStatement();
    // An empty view may carry a null pointer, which SQLite would store as NULL; the literal makes
    // it an empty string instead.
    const int rc = sqlite3_bind_text16(stmt_, index, value.empty() ? u"" : value.data(),
                                       static_cast<int>(value.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, u"Error binding string param");
}

void CppSQLite3Statement::BindInt(int index, int32_t value) {
    CheckStatement();
    const int rc = sqlite3_bind_int(stmt_, index, value);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, u"Error binding int param");
}

void CppSQLite3Statement::BindDouble(int index, double value) {
    CheckStatement();
    const int rc = sqlite3_bind_double(stmt_, index, value);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, u"Error binding double param");
}

int CppSQLite3Statement::Execute() {
    if (!db_) ThrowOwn(kNotOpen);
    CheckStatement();
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) {
        // SQLite's count covers the latest INSERT, UPDATE or DELETE on the connection; other
        // statements, such as CREATE TABLE, leave the earlier number standing.
        const int changes = sqlite3_changes(db_);
        // A reset keeps the bound values, so the next run reuses every parameter that is not bound
        // again.
        const int reset = sqlite3_reset(stmt_);
        if (reset == SQLITE_OK) return changes;
        ThrowSqlite(reset, db_);
    }
    // Resetting on failure as well lets the caller bind and run the statement again after catching
    // the exception.
    const int reset = sqlite3_reset(stmt_);
    // A row is no failure of SQLite's: the reset gives 0, and that is the code thrown.
    ThrowSqlite(rc == SQLITE_ROW ? reset : FailureCode(rc, reset), db_);
}

void CppSQLite3Statement::Reset() {
    if (!stmt_) return;
    const int rc = sqlite3_reset(stmt_);
    if (rc != SQLITE_OK) ThrowSqlite(rc, db_);
}

void CppSQLite3Statement::Finalize() {
    if (!stmt_) return;
    // The pointer is cleared first because SQLite frees the statement even when it reports an
    // error; otherwise the destructor would finalize it a second time.
    const int rc = sqlite3_finalize(std::exchange(stmt_, nullptr));
    if (rc != SQLITE_OK) ThrowSqlite(rc, db_);
}

// ---- CppSQLite3Query ----

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownsStatement)
    : db_(db),
      stmt_(stmt),
      eof_(eof),
      columns_(stmt ? sqlite3_column_count(stmt) : 0),
      ownsStatement_(ownsStatement) {}

// The source is left at its end without a statement, so a loop on Eof stops and its destructor has
// nothing to finalize.
CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      eof_(std::exchange(other.eof_, true)),
      columns_(std::exchange(other.columns_, 0)),
      ownsStatement_(std::exchange(other.ownsStatement_, false)),
      names_(std::move(other.names_)),
      nextHint_(std::exchange(other.nextHint_, 0)) {}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept {
    if (this != &other) {
        // A statement the query does not own is left to its owner.
        if (stmt_ && ownsStatement_) sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = std::exchange(other.stmt_, nullptr);
        eof_ = std::exchange(other.eof_, true);
        columns_ = std::exchange(other.columns_, 0);
        ownsStatement_ = std::exchange(other.ownsStatement_, false);
        // The names must move with the statement: they are read only when the list is empty, so
        // stale ones would give wrong indexes.
        names_ = std::move(other.names_);
        nextHint_ = std::exchange(other.nextHint_, 0);
    }
    return *this;
}

CppSQLite3Query::~CppSQLite3Query() {
    try {
        Finalize();
    } catch (const CppSQLite3Exception&) {
    }
}

void CppSQLite3Query::ThrowNullStatement() { ThrowOwn(kNullStatement); }

void CppSQLite3Query::ThrowInvalidIndex() { ThrowOwn(kInvalidIndex); }

// Call it only while Eof() is false: stepping a finished statement makes SQLite run it again from
// the start.
void CppSQLite3Query::Next() {
    CheckStatement();
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) {
        eof_ = true;
    } else if (rc != SQLITE_ROW) {
        // After a failed step the statement is gone, and further reads or steps throw the null
        // statement error.
        const int finalized = sqlite3_finalize(std::exchange(stmt_, nullptr));
        ThrowSqlite(FailureCode(rc, finalized), db_);
    }
}

void CppSQLite3Query::ReadColumnNames() const {
    names_.reserve(static_cast<size_t>(columns_));
    for (int i = 0; i < columns_; ++i) {
        const void* column = sqlite3_column_name16(stmt_, i);
        std::u16string name = column ? static_cast<const char16_t*>(column) : u"";
        // For columns id, name, id the flags are true, true, false; ColumnIndex relies on them to
        // skip a later duplicate.
        const bool first = std::none_of(names_.begin(), names_.end(),
                                        [&](const ColumnName16& earlier) { return earlier.name == name; });
        names_.push_back({std::move(name), first});
    }
}

int CppSQLite3Query::ColumnIndex(std::u16string_view name) const {
    CheckStatement();
    if (name.empty()) ThrowOwn(kInvalidName);
    if (names_.empty()) ReadColumnNames();
    // Callers mostly read the columns in order: try the one after the last found first. The
    // answer is still the first column of that name.
    const size_t count = names_.size();
    if (nextHint_ < count) {
        const ColumnName16& hint = names_[nextHint_];
        // With columns id, name, size, finding id sets the hint to 1, so name then takes one
        // comparison. With id, name, id the hint after name points at the second id; its flag is
        // false, so the scan below runs and returns 0.
        if (hint.first && std::u16string_view(hint.name) == name) return static_cast<int>(nextHint_++);
    }
    for (size_t i = 0; i < count; ++i) {
        if (std::u16string_view(names_[i].name) == name) {
            nextHint_ = i + 1;
            return static_cast<int>(i);
        }
    }
    ThrowOwn(kInvalidName);
}

std::u16string CppSQLite3Query::ColumnName(int index) const {
    CheckIndex(index);
    const void* column = sqlite3_column_name16(stmt_, index);
    return column ? std::u16string(static_cast<const char16_t*>(column)) : std::u16string();
}

int CppSQLite3Query::ColumnType(int index) const {
    CheckIndex(index);
    return sqlite3_column_type(stmt_, index);
}

std::u16string CppSQLite3Query::FirstColumnText() const {
    CheckIndex(0);
    return ColumnText16(stmt_, 0);
}

int32_t CppSQLite3Query::GetIntOrDefault(int index) const {
    CheckIndex(index);
    // An integer beyond 32 bits keeps only its low 32 bits, so 4294967297 reads as 1; QueryScalar
    // would clamp it instead.
    return sqlite3_column_int(stmt_, index);  // 0 for NULL
}

int32_t CppSQLite3Query::GetIntOrDefault(std::u16string_view name) const {
    return GetIntOrDefault(ColumnIndex(name));
}

std::u16string CppSQLite3Query::GetTextOrDefault(std::u16string_view name) const {
    // ColumnIndex has already checked the statement and yields an index in range, so no further
    // check is needed.
    return ColumnText16(stmt_, ColumnIndex(name));  // empty for NULL
}

// A stored 0 is returned as 0; the default replaces only NULL.
double CppSQLite3Query::GetDoubleOrDefault(std::u16string_view name, double defaultValue) const {
    const int index = ColumnIndex(name);
    const double value = sqlite3_column_double(stmt_, index);
    // NULL reads as 0.0; only then is the type worth asking for.
    if (value == 0.0 && sqlite3_column_type(stmt_, index) == SQLITE_NULL) return defaultValue;
    return value;
}

void CppSQLite3Query::Finalize() {
    if (!stmt_) return;
    // Cleared before anything can throw, so a second call does nothing. A statement that is not
    // owned is merely let go.
    sqlite3_stmt* stmt = std::exchange(stmt_, nullptr);
    if (!ownsStatement_) return;
    const int rc = sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) ThrowSqlite(rc, db_);
}
