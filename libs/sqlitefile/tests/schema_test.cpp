// Column names and the rowid alias out of CREATE TABLE texts, and why a text is refused.

#include <gtest/gtest.h>

#include "zorva/sqlitefile/database.h"

// A named namespace: the sources of the test program are compiled in batches, and what this
// file brings into scope must not reach the next file's.
namespace sqlite_schema_tests {

namespace sq = zorva::sqlitefile;

// "a|b @1" for columns a and b with the rowid alias at 1; the refusal reason otherwise.
std::string parsed_table(std::string_view sql, std::uint32_t max_columns = 16'384) {
    // The column limit goes straight to the parser, so a test can lower it and reach the limit
    // with a short text.
    auto def = sq::parse_create_table(sql, max_columns);
    // A refusal comes back as its own message, so one string compare covers both outcomes, and a
    // text refused by mistake shows its reason in the failure.
    if (!def) return def.error().message();
    std::string out;
    for (const auto& c : def->columns) out += (out.empty() ? "" : "|") + c;
    // This asks whether an alias is there, not what its value is: index 0 is a valid alias, and a
    // leading id INTEGER PRIMARY KEY gives "@0".
    if (def->rowid_alias) out += " @" + std::to_string(*def->rowid_alias);
    return out;
}

TEST(SqliteSchema, ColumnsAndRowidAlias) {
    struct Case {
        const char* sql;
        const char* result;
    };
    // The alias needs a declared type of exactly INTEGER: INT, INTEGER(8) and INTEGER UNSIGNED
    // give none. DESC on the column takes the alias away, but in a table-level PRIMARY KEY (ID
    // DESC) it stays. Of two column-level keys the later one counts, @1; of two table-level ones
    // the first, @0. Case matters when looking for duplicates, so a and A both stay, but not when
    // a key names its column, so "b" finds B.
    const std::vector<Case> cases = {
        {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)", "id|name @0"},
        {"CREATE TABLE t (id integer primary key desc, x)", "id|x"},
        {"CREATE TABLE t (x, id INTEGER, PRIMARY KEY (ID DESC))", "x|id @1"},
        {"CREATE TABLE t (id INT PRIMARY KEY)", "id"},
        {"CREATE TABLE t (id INTEGER(8) PRIMARY KEY)", "id"},
        {"CREATE TEMP TABLE t (a)", "a"},
        {"create temporary table t (a)", "a"},
        {"CREATE TABLE IF NOT EXISTS main.t ([a]]b] TEXT, [c d])", "a]b|c d"},
        {"CREATE TABLE t (\"x\"\"y\" , `p``q`)", "x\"y|p`q"},
        {"CREATE TABLE t (a, A)", "a|A"},
        {"CREATE TABLE t (a -- x\n, b) -- x", "a|b"},
        {"CREATE TABLE t (a /* c */ TEXT, /* c */ b)", "a|b"},
        {"CREATE TABLE t (id INTEGER PRIMARY KEY ASC, b)", "id|b @0"},
        {"CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT)", "id @0"},
        {"CREATE TABLE t (id INTEGER NOT NULL PRIMARY KEY)", "id @0"},
        {"CREATE TABLE t (id INTEGER CONSTRAINT pk PRIMARY KEY)", "id @0"},
        {"CREATE TABLE t (id INTEGER UNSIGNED PRIMARY KEY)", "id"},
        {"CREATE TABLE t (id INTEGER 'x' PRIMARY KEY)", "id"},
        {"CREATE TABLE t (id INTEGER CHECK (x PRIMARY KEY))", "id"},
        {"CREATE TABLE t (id INTEGER PRIMARY KEY (a))", "id"},
        {"CREATE TABLE t (a INTEGER PRIMARY KEY, b INTEGER PRIMARY KEY)", "a|b @1"},
        {"CREATE TABLE t (a, b INTEGER, PRIMARY KEY (b))", "a|b @1"},
        {"CREATE TABLE t (a, B INTEGER, PRIMARY KEY (\"b\" ASC))", "a|B @1"},
        {"CREATE TABLE t (a, b INT, PRIMARY KEY (b))", "a|b"},
        {"CREATE TABLE t (a INTEGER, b INTEGER, PRIMARY KEY (a, b))", "a|b"},
        {"CREATE TABLE t (a INTEGER, PRIMARY KEY (a COLLATE nocase))", "a"},
        {"CREATE TABLE t (a INTEGER, UNIQUE (a), PRIMARY KEY (a))", "a @0"},
        {"CREATE TABLE t (a INTEGER, CONSTRAINT k PRIMARY KEY (a))", "a @0"},
        {"CREATE TABLE t (a INTEGER, b INTEGER, PRIMARY KEY (a), PRIMARY KEY (b))", "a|b @0"},
        {"CREATE TABLE t (a DEFAULT (1, 2), b CHECK (b > 0))", "a|b"},
        {"CREATE TABLE t (a) STRICT", "a"},
        {"CREATE TABLE t (a DEFAULT 'x,y', b)", "a|b"},
        {"CREATE TABLE t (a DEFAULT 3.5, b)", "a|b"},
        {"CREATE TABLE t (a-b, c/d)", "a-b|c/d"},
        {"CREATE\tTABLE\nt\f(\ra)", "a"},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed_table(c.sql), c.result) << c.sql;
}

TEST(SqliteSchema, RefusalsAndTheirReasons) {
    struct Case {
        const char* sql;
        const char* reason;
    };
    // Some rows also fix which reason wins or how brackets pair up. An open comment after WITHOUT
    // ROWID is reported instead of the clause. In (a, (b) the only closing bracket ends the inner
    // pair, which leaves the column list open.
    const std::vector<Case> cases = {
        {"", "malformed CREATE TABLE SQL"},
        {"-- only a comment", "malformed CREATE TABLE SQL"},
        {"CREATE INDEX i ON t (a)", "malformed CREATE TABLE SQL"},
        {"CREATE", "malformed CREATE TABLE SQL"},
        {"CREATE TEMP", "malformed CREATE TABLE SQL"},
        {"SELECT 1", "malformed CREATE TABLE SQL"},
        {"CREATE VIRTUAL TABLE f USING fts4(x)", "virtual tables are unsupported"},
        {"CREATE TABLE t AS SELECT 1", "CREATE TABLE has no column list"},
        {"CREATE TABLE t (a, (b)", "unterminated CREATE TABLE column list"},
        {"CREATE TABLE t (a, b) WITHOUT ROWID", "WITHOUT ROWID tables are unsupported"},
        {"CREATE TABLE t (a, b) without rowid", "WITHOUT ROWID tables are unsupported"},
        {"CREATE TABLE t (a,)", "empty CREATE TABLE column definition"},
        {"CREATE TABLE t ()", "empty CREATE TABLE column definition"},
        {"CREATE TABLE t (a,, b)", "empty CREATE TABLE column definition"},
        {"CREATE TABLE t ('a')", "column name is not an identifier"},
        {"CREATE TABLE t ((a))", "column name is not an identifier"},
        {"CREATE TABLE t (a, a)", "duplicate SQLite column name"},
        {"CREATE TABLE t (PRIMARY KEY (a))", "CREATE TABLE has no columns"},
        {"CREATE TABLE t (a /* open", "unterminated SQL comment"},
        {"CREATE TABLE t (a DEFAULT 'open)", "unterminated SQL string"},
        {"CREATE TABLE t (\"a)", "unterminated quoted SQL identifier"},
        {"CREATE TABLE t ([a)", "unterminated quoted SQL identifier"},
        {"CREATE TABLE t (`a)", "unterminated quoted SQL identifier"},
        {"CREATE TABLE t (a, b) WITHOUT ROWID /* open", "unterminated SQL comment"},
        {"CREATE TABLE t (a, b, c)", "CREATE TABLE has too many columns"},
    };
    // With the limit at 2 only the last row, with its three columns, reaches it. A new row must
    // name at most two columns, or the limit may be reported in place of the reason it is there
    // for.
    for (const Case& c : cases) EXPECT_EQ(parsed_table(c.sql, 2), c.reason) << c.sql;
    // The limit itself is still allowed: two columns pass where three were refused.
    EXPECT_EQ(parsed_table("CREATE TABLE t (a, b)", 2), "a|b");
}

TEST(SqliteSchema, HugeTextsCostOnlyTheirColumns) {
    // A definition of megabytes in one column's CHECK: scanned without a token list.
    std::string sql = "CREATE TABLE t (a CHECK (";
    // Each round adds 9 characters, so the CHECK grows to about 1.8 million.
    for (int i = 0; i < 200'000; ++i) sql += "a = 1 OR ";
    // The last comparison completes the trailing OR, the first bracket closes the CHECK, and b
    // shows that the column after it is still found.
    sql += "a = 2), b)";
    EXPECT_EQ(parsed_table(sql), "a|b");
    std::string many = "CREATE TABLE t (c0";
    // Running up to and including 16,384 gives c0 to c16384, which is 16,385 columns and one more
    // than parsed_table allows by default.
    for (int i = 1; i <= 16'384; ++i) many += ", c" + std::to_string(i);
    EXPECT_EQ(parsed_table(many + ")"), "CREATE TABLE has too many columns");
}

}  // namespace sqlite_schema_tests
