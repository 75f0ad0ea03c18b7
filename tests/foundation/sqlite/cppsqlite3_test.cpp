/*
 * Tests the SQLite wrapper against real database files in a temporary directory. A database hands
 * out prepared statements, which are bound and run repeatedly, and queries, which stand on their
 * first row at once and move on with Next until Eof. Failures arrive as CppSQLite3Exception,
 * carrying either SQLite's own code or CPPSQLITE_ERROR for misuse that the wrapper detects itself.
 * Statements must be finalized before Close can succeed, so several tests end with a Close to show
 * that a failure left nothing open. The schema retry helper is tested with plain callables and no
 * database.
 */
#include "foundation/sqlite/cppsqlite3.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <functional>
#include <string>

#include "foundation/sqlite/schema_retry.h"
#include "platform/os/encoding.h"
#include "support/temp_dirs.h"

namespace {

using kesto::platform::U16ToWide;
using kesto::platform::WideToU16;

// Turns UTF-16 into UTF-8 by way of wide text, so that failure messages can be streamed readably.
std::string Narrow(const std::u16string& text) {
    return kesto::platform::EncodeFromWide(U16ToWide(text), kesto::platform::Charset::Utf8);
}

// Runs `call`, expecting a CppSQLite3Exception; returns it.
CppSQLite3Exception Caught(const std::function<void()>& call) {
    // Other exception types pass through and fail the test. When nothing is thrown, the failure is
    // recorded but the caller goes on with a stand-alone exception of code -1, so its own
    // comparisons fail as well.
    try {
        call();
    } catch (const CppSQLite3Exception& e) {
        return e;
    }
    ADD_FAILURE() << "no exception";
    return CppSQLite3Exception(-1, u"none");
}

class CppSQLite3Test : public ::testing::Test {
protected:
    void SetUp() override {
        db_.Open(WideToU16(kesto::platform::WideFromPath(dir_.path() / "test.db")));
        // The constraints give later tests three ways to fail: a repeated id, a NULL name and a
        // negative score. A NULL score is allowed.
        db_.Execute(
            u"create table t (id INTEGER PRIMARY KEY, name TEXT NOT NULL, score REAL, note TEXT,"
            u" CHECK (score IS NULL OR score >= 0));");
    }

    // Members are destroyed in reverse order, so db_ goes before the directory that holds its
    // file. Keep dir_ first.
    kesto::test::TempDir dir_;
    CppSQLite3DB db_;
};

TEST(CppSQLite3Exception, MessageNamesTheCode) {
    struct Case {
        int code;
        const char16_t* text;
        std::u16string message;
    };
    // The message is the code's name, the number in brackets, then the text. Codes without a name
    // in the wrapper, such as 26 and -3, become UNKNOWN_ERROR but keep their number, and a null
    // text counts as empty.
    const Case cases[] = {
        {1, u"near \"x\": syntax error", u"SQLITE_ERROR[1]: near \"x\": syntax error"},
        {0, u"not an error", u"SQLITE_OK[0]: not an error"},
        {19, u"t", u"SQLITE_CONSTRAINT[19]: t"},
        {25, u"t", u"SQLITE_RANGE[25]: t"},
        {26, u"t", u"UNKNOWN_ERROR[26]: t"},
        {100, u"", u"SQLITE_ROW[100]: "},
        {101, nullptr, u"SQLITE_DONE[101]: "},
        {1000, u"Database not open", u"CPPSQLITE_ERROR[1000]: Database not open"},
        {-3, u"\u4e2d", u"UNKNOWN_ERROR[-3]: \u4e2d"},
    };
    for (const auto& c : cases) {
        const CppSQLite3Exception e(c.code, c.text);
        EXPECT_EQ(e.errorCode(), c.code);
        EXPECT_EQ(e.errorMessage(), c.message) << Narrow(c.message);
        const CppSQLite3Exception copy = e;
        EXPECT_EQ(copy.errorMessage(), c.message);
    }
}

TEST(CppSQLite3DB, ClosedDatabaseRefusesEveryOperation) {
    CppSQLite3DB db;
    const std::function<void()> calls[] = {
        [&] { db.HasTable(u"t"); },       [&] { db.Execute(u"select 1"); },
        [&] { db.Query(u"select 1"); },   [&] { db.QueryScalar(u"select 1"); },
        [&] { db.Prepare(u"select 1"); },
    };
    for (const auto& call : calls) {
        const auto e = Caught(call);
        EXPECT_EQ(e.errorCode(), CPPSQLITE_ERROR);
        EXPECT_EQ(e.errorMessage(), u"CPPSQLITE_ERROR[1000]: Database not open");
    }
    // Closing a database that was never opened does nothing, however often it is called.
    EXPECT_NO_THROW(db.Close());
    EXPECT_NO_THROW(db.Close());
}

TEST_F(CppSQLite3Test, SyntaxErrorThrowsAndLeavesNothingOpen) {
    const auto e = Caught([&] { db_.Execute(u"creat table x (a);"); });
    EXPECT_EQ(e.errorCode(), SQLITE_ERROR);
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(e.errorMessage().rfind(u"SQLITE_ERROR[1]: ", 0), 0u) << Narrow(e.errorMessage());
    EXPECT_NE(e.errorMessage().find(u"syntax error"), std::u16string::npos);
    // SQLite refuses to close while a statement is alive, so this also shows that the failed
    // Execute kept none.
    EXPECT_NO_THROW(db_.Close());
    EXPECT_NO_THROW(db_.Close());
}

TEST_F(CppSQLite3Test, EveryFailedStepThrowsItsCode) {
    db_.Execute(u"insert into t values (1, 'a', 1.0, NULL);");
    struct Case {
        const char16_t* sql;
        int code;
    };
    // Each statement goes through Execute, Query and Prepare plus Execute, which must agree on the
    // code. The missing table already fails while the statement is compiled, the others only when
    // it is stepped: abs() of the smallest 64-bit integer has no positive counterpart and
    // overflows.
    const Case cases[] = {
        {u"insert into t values (1, 'dup', 1.0, NULL);", SQLITE_CONSTRAINT},  // primary key
        {u"insert into t values (2, NULL, 1.0, NULL);", SQLITE_CONSTRAINT},   // not null
        {u"insert into t values (3, 'c', -5.0, NULL);", SQLITE_CONSTRAINT},   // check
        {u"select abs(-9223372036854775808);", SQLITE_ERROR},                 // error at run time
        {u"insert into missing values (1);", SQLITE_ERROR},                   // at compile time
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.sql));
        EXPECT_EQ(Caught([&] { db_.Execute(c.sql); }).errorCode(), c.code);
        EXPECT_EQ(Caught([&] { db_.Query(c.sql); }).errorCode(), c.code);
        EXPECT_EQ(Caught([&] { db_.Prepare(c.sql).Execute(); }).errorCode(), c.code);
    }
    // Only the row inserted at the start remains; no failed insert left anything behind.
    EXPECT_EQ(db_.QueryScalar(u"select count(*) from t;"), 1);
    EXPECT_NO_THROW(db_.Close());
}

TEST_F(CppSQLite3Test, PreparedInsertRunsAgainWithNewBindings) {
    // Parameters count from 1, while result columns count from 0. The fourth one is never bound,
    // and SQLite treats an unbound parameter as NULL, which `note` accepts.
    auto insert = db_.Prepare(u"insert into t values (?, ?, ?, ?);");
    // Covers non-ASCII text, both kinds of quote, a surrogate pair and the empty string. The last
    // must be bound as empty text, not as NULL, or the NOT NULL column would refuse the row.
    const std::u16string names[] = {u"\u5f20\u4e09", u"a'b\"c", u"\U0001F600 x", u""};
    for (int i = 0; i < 4; ++i) {
        insert.BindInt(1, i + 1);
        insert.BindText(2, names[i]);
        insert.BindDouble(3, i * 1.5);
        EXPECT_EQ(insert.Execute(), 1);
    }
    // A failed run leaves the statement usable for the next bindings.
    insert.BindInt(1, 1);
    EXPECT_EQ(Caught([&] { insert.Execute(); }).errorCode(), SQLITE_CONSTRAINT);
    // Only the id is bound anew. The name and score from the last loop pass (empty text and 4.5)
    // must survive the failed run, since a lost name would break NOT NULL.
    insert.BindInt(1, 9);
    EXPECT_EQ(insert.Execute(), 1);

    // The limit leaves out row 9, which was added after the loop.
    auto query = db_.Query(u"select id, name, score from t where id <= 4 order by id;");
    for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(query.Eof());
        EXPECT_EQ(query.GetIntOrDefault(u"id"), i + 1);
        EXPECT_EQ(query.GetTextOrDefault(u"name"), names[i]);
        EXPECT_DOUBLE_EQ(query.GetDoubleOrDefault(u"score", -1), i * 1.5);
        query.Next();
    }
    EXPECT_TRUE(query.Eof());
    auto encoding = db_.Query(u"pragma encoding;");
    // Text is stored as UTF-16 in this file, not in SQLite's default UTF-8.
    EXPECT_EQ(encoding.FirstColumnText(), u"UTF-16le");
}

TEST_F(CppSQLite3Test, StatementYieldingRowsThrowsCodeZero) {
    db_.Execute(u"insert into t values (1, 'a', 1.0, NULL);");
    auto select = db_.Prepare(u"select * from t;");
    // Execute is meant for statements that finish without a row. SQLite itself met no error here,
    // so the exception carries code 0; callers can't take a zero code for success.
    const auto e = Caught([&] { select.Execute(); });
    EXPECT_EQ(e.errorCode(), 0);
    EXPECT_EQ(e.errorMessage().rfind(u"SQLITE_OK[0]: ", 0), 0u);
}

TEST_F(CppSQLite3Test, QueryWalksRowsAndSetsEndFlag) {
    // Query has already taken the first step, so Eof is meaningful before any Next: true at once
    // means no rows.
    auto empty = db_.Query(u"select * from t;");
    EXPECT_TRUE(empty.Eof());

    db_.Execute(u"insert into t values (1, 'a', 1.0, NULL);");
    db_.Execute(u"insert into t values (2, 'b', 2.0, NULL);");
    auto query = db_.Query(u"select id from t order by id;");
    EXPECT_FALSE(query.Eof());
    EXPECT_EQ(query.GetIntOrDefault(0), 1);
    query.Next();
    EXPECT_FALSE(query.Eof());
    EXPECT_EQ(query.GetIntOrDefault(0), 2);
    query.Next();
    EXPECT_TRUE(query.Eof());
    query.Finalize();
    // Once finalized, the query has no statement left, and the wrapper reports that itself instead
    // of calling it the end of the rows.
    EXPECT_EQ(Caught([&] { query.Next(); }).errorMessage(),
              u"CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
}

TEST_F(CppSQLite3Test, FailedNextThrowsAndFinalizes) {
    db_.Execute(u"create table n (v INTEGER);");
    db_.Execute(u"insert into n values (1);");
    // The second row makes abs() overflow. Ordering by rowid puts the good row first, so Query
    // succeeds and the error appears only in Next.
    db_.Execute(u"insert into n values (-9223372036854775808);");
    auto query = db_.Query(u"select abs(v) from n order by rowid;");
    ASSERT_FALSE(query.Eof());
    const auto e = Caught([&] { query.Next(); });
    EXPECT_EQ(e.errorCode(), SQLITE_ERROR);
    EXPECT_NE(e.errorMessage().find(u"integer overflow"), std::u16string::npos);
    // The code changes from SQLite's to the wrapper's because the failed Next has already
    // finalized the statement. That is also why Close succeeds below.
    EXPECT_EQ(Caught([&] { query.Next(); }).errorCode(), CPPSQLITE_ERROR);
    EXPECT_NO_THROW(db_.Close());
}

TEST_F(CppSQLite3Test, NullValuesGiveDefaults) {
    db_.Execute(u"create table z (i INTEGER, s TEXT, d REAL);");
    db_.Execute(u"insert into z values (NULL, NULL, NULL);");
    auto query = db_.Query(u"select * from z;");
    // The type must be asked to tell a stored NULL from a real 0 or empty text, as the getters
    // give the same result for both.
    EXPECT_EQ(query.ColumnType(0), SQLITE_NULL);
    EXPECT_EQ(query.GetIntOrDefault(u"i"), 0);
    EXPECT_EQ(query.GetIntOrDefault(0), 0);
    EXPECT_EQ(query.GetTextOrDefault(u"s"), u"");
    EXPECT_DOUBLE_EQ(query.GetDoubleOrDefault(u"d", 7.5), 7.5);
}

TEST_F(CppSQLite3Test, RepeatedColumnNamesFindTheFirst) {
    auto query = db_.Query(u"select 1 as a, 2 as a, 0.0 as b, 4 as a, NULL as c;");
    // Columns 0, 1 and 3 are all called `a`, and the lowest index wins. Lookups repeat and jump
    // back and forth, so a result that depended on an earlier lookup would show.
    const std::pair<std::u16string, int> lookups[] = {
        {u"a", 0}, {u"a", 0}, {u"b", 2}, {u"a", 0}, {u"c", 4}, {u"b", 2}, {u"a", 0},
    };
    for (const auto& [name, index] : lookups) EXPECT_EQ(query.ColumnIndex(name), index) << Narrow(name);
    EXPECT_EQ(query.GetIntOrDefault(u"a"), 1);
    EXPECT_DOUBLE_EQ(query.GetDoubleOrDefault(u"b", 9.0), 0.0);  // a stored zero is no NULL
    EXPECT_DOUBLE_EQ(query.GetDoubleOrDefault(u"c", 9.0), 9.0);
}

TEST_F(CppSQLite3Test, ColumnsAreFoundByExactNameAndValidIndex) {
    db_.Execute(u"insert into t values (1, 'a', 1.0, NULL);");
    auto query = db_.Query(u"select id, name from t;");
    EXPECT_EQ(query.ColumnIndex(u"id"), 0);
    EXPECT_EQ(query.ColumnIndex(u"name"), 1);
    EXPECT_EQ(query.ColumnName(1), u"name");
    EXPECT_EQ(query.ColumnType(0), SQLITE_INTEGER);
    EXPECT_EQ(query.ColumnType(1), SQLITE_TEXT);
    // Reads the integer 1 as text, whatever the column's own type.
    EXPECT_EQ(query.FirstColumnText(), u"1");

    // Names must match in full and in case, although SQL itself would accept ID for id. With two
    // columns the valid indexes are 0 and 1, so 2 is the first one past the end.
    const std::pair<std::function<void()>, std::u16string> cases[] = {
        {[&] { query.ColumnIndex(u"ID"); }, u"Invalid field name requested"},
        {[&] { query.ColumnIndex(u""); }, u"Invalid field name requested"},
        {[&] { query.GetTextOrDefault(u"nam"); }, u"Invalid field name requested"},
        {[&] { query.ColumnName(2); }, u"Invalid field index requested"},
        {[&] { query.ColumnType(-1); }, u"Invalid field index requested"},
        {[&] { query.GetIntOrDefault(5); }, u"Invalid field index requested"},
    };
    for (const auto& [call, text] : cases) {
        const auto e = Caught(call);
        EXPECT_EQ(e.errorCode(), CPPSQLITE_ERROR);
        EXPECT_EQ(e.errorMessage(), u"CPPSQLITE_ERROR[1000]: " + text);
    }
}

TEST_F(CppSQLite3Test, HasTableBindsTheName) {
    const std::u16string longName(100, u'q');
    db_.Execute(u"create table " + longName + u" (a);");
    db_.Execute(u"create table \"it's\" (a);");
    // The name is compared as plain data, so quotes in it can't change the lookup: `x' or '1'='1`
    // is merely a table that doesn't exist. Case counts too, so T is not found although SQL treats
    // it as t.
    const std::pair<std::u16string, bool> cases[] = {
        {u"t", true},
        {longName, true},
        {u"it's", true},
        {u"T", false},
        {u"missing", false},
        {u"x' or '1'='1", false},
        {u"t'; drop table t; --", false},
        {u"", false},
    };
    for (const auto& [name, exists] : cases) {
        EXPECT_EQ(db_.HasTable(name), exists) << Narrow(name);
    }
    // Asked again to show that the name containing `drop table t` dropped nothing.
    EXPECT_TRUE(db_.HasTable(u"t"));
}

TEST_F(CppSQLite3Test, ScalarQueryReadsLeadingDecimal) {
    // The value is read as text: leading blanks are skipped, a sign is taken, and digits count up
    // to the first other character. So ' \t-17abc' gives -17 and 3.9 gives 3. Values beyond 32
    // bits stop at INT_MAX or INT_MIN instead of wrapping, and NULL or text without digits gives
    // 0.
    const std::pair<std::u16string, int32_t> cases[] = {
        {u"select 42;", 42},
        {u"select ' \t-17abc';", -17},
        {u"select '+8';", 8},
        {u"select 'abc';", 0},
        {u"select 3.9;", 3},
        {u"select NULL;", 0},
        {u"select 99999999999;", INT_MAX},
        {u"select -99999999999;", INT_MIN},
        {u"select count(*) from t;", 0},
    };
    for (const auto& [sql, value] : cases) {
        EXPECT_EQ(db_.QueryScalar(sql), value) << Narrow(sql);
    }
    // No row at all is an error, unlike a row holding NULL.
    const auto e = Caught([&] { db_.QueryScalar(u"select 1 where 0;"); });
    EXPECT_EQ(e.errorMessage(), u"CPPSQLITE_ERROR[1000]: Invalid scalar query");
}

TEST_F(CppSQLite3Test, FinalizedStatementRefusesUse) {
    auto stmt = db_.Prepare(u"insert into t values (?, 'a', 1.0, NULL);");
    stmt.Finalize();
    // Finalizing twice is harmless; only later use throws.
    EXPECT_NO_THROW(stmt.Finalize());
    const std::function<void()> calls[] = {
        [&] { stmt.BindText(1, u"x"); },
        [&] { stmt.BindInt(1, 1); },
        [&] { stmt.BindDouble(1, 1.0); },
        [&] { stmt.Execute(); },
    };
    for (const auto& call : calls) {
        EXPECT_EQ(Caught(call).errorMessage(), u"CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
    }
}

TEST_F(CppSQLite3Test, BindingOutOfRangeCarriesSqliteCode) {
    auto stmt = db_.Prepare(u"insert into t values (?, 'a', 1.0, NULL);");
    // The statement has a single parameter, so 1 is the only valid index. The exception pairs
    // SQLite's code with the wrapper's text, which names the type being bound.
    const std::pair<std::function<void()>, std::u16string> cases[] = {
        {[&] { stmt.BindText(5, u"x"); }, u"SQLITE_RANGE[25]: Error binding string param"},
        {[&] { stmt.BindInt(0, 1); }, u"SQLITE_RANGE[25]: Error binding int param"},
        {[&] { stmt.BindDouble(2, 1.0); }, u"SQLITE_RANGE[25]: Error binding double param"},
    };
    for (const auto& [call, message] : cases) EXPECT_EQ(Caught(call).errorMessage(), message);
}

TEST_F(CppSQLite3Test, OpenStatementKeepsCloseFromSucceeding) {
    auto stmt = db_.Prepare(u"select 1;");
    // A refused Close keeps the connection open, so it can be repeated once the statement is
    // finalized.
    EXPECT_EQ(Caught([&] { db_.Close(); }).errorCode(), SQLITE_BUSY);
    EXPECT_TRUE(db_.IsOpen());
    stmt.Finalize();
    EXPECT_NO_THROW(db_.Close());
    EXPECT_FALSE(db_.IsOpen());
}

TEST(SchemaRetry, StopsAfterBoundedAttempts) {
    struct Case {
        int schemaFailures;  // attempts that hit a changed schema before the call succeeds
        int expectedCalls;
        bool throws;
    };
    // The expected calls are the failures plus one, capped at kMaxSchemaAttempts: two failures
    // mean success on the third call. With one failure fewer than the cap, the last permitted
    // attempt still succeeds; with as many as the cap, its exception reaches the caller.
    const Case cases[] = {
        {0, 1, false},
        {2, 3, false},
        {kesto::sqlite::kMaxSchemaAttempts - 1, kesto::sqlite::kMaxSchemaAttempts, false},
        {kesto::sqlite::kMaxSchemaAttempts, kesto::sqlite::kMaxSchemaAttempts, true},
        {1000000, kesto::sqlite::kMaxSchemaAttempts, true},
    };
    for (const auto& c : cases) {
        int calls = 0;
        auto attempt = [&] {
            if (++calls <= c.schemaFailures) throw CppSQLite3Exception(SQLITE_SCHEMA, u"schema changed");
            return 7;
        };
        if (c.throws) {
            EXPECT_EQ(Caught([&] { kesto::sqlite::RetryOnSchemaChange(attempt); }).errorCode(),
                      SQLITE_SCHEMA);
        } else {
            EXPECT_EQ(kesto::sqlite::RetryOnSchemaChange(attempt), 7);
        }
        EXPECT_EQ(calls, c.expectedCalls);
    }
    // Any other code, here SQLITE_BUSY, passes straight through after a single call.
    int calls = 0;
    const auto other = Caught([&] {
        kesto::sqlite::RetryOnSchemaChange([&]() -> int {
            ++calls;
            throw CppSQLite3Exception(SQLITE_BUSY, u"busy");
        });
    });
    EXPECT_EQ(other.errorCode(), SQLITE_BUSY);
    EXPECT_EQ(calls, 1);
}

TEST(CppSQLite3DB, OpenCreatesFileWithUnicodeName) {
    kesto::test::TempDir dir;
    const std::wstring name = kesto::platform::WideFromPath(dir.path() / "x") + L"\u624b\u673a.db";
    {
        // The scope destroys the database object before the file is looked for.
        CppSQLite3DB db;
        db.Open(WideToU16(name));
        db.Execute(u"create table a (b);");
    }
    EXPECT_TRUE(std::filesystem::exists(kesto::platform::FsPath(name)));
    CppSQLite3DB db;
    const auto e = Caught(
        [&] { db.Open(WideToU16(kesto::platform::WideFromPath(dir.path() / "no" / "such" / "x.db"))); });
    // SQLite creates a missing file but not missing directories. The failed Open must leave the
    // object closed.
    EXPECT_EQ(e.errorCode(), SQLITE_CANTOPEN);
    EXPECT_FALSE(db.IsOpen());
}

}  // namespace
