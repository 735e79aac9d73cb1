// Every table the reader reads equals what the sqlite3 program selects from a copy of the same
// files: page sizes, encodings, reserved bytes, overflow, deep trees, free pages and logs.

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "database_samples.h"

// A named namespace: the sources of the test program are compiled in batches, and what this
// file brings into scope must not reach the next file's.
namespace sqlite_oracle_tests {

namespace sq = zorva::sqlitefile;
using namespace zorva_test;
using namespace zorva_test::sqlite_samples;

// Reads each fixture database with the reader and compares table names, columns and cells with
// what the sqlite3 program selects. The suite's setup runs a Python script once and loads its
// manifest into a list that the tests share until teardown. The reader opens the original files
// while the program works on a copy. oracle_tables asks for the very tables the reader found, and
// expect_table_equal compares both sides as text in the notation of quoted and oracle_expr.
struct OracleFixture {
    std::string name;
    std::filesystem::path db;
    std::filesystem::path wal;
};

// The directory and the list are static, so all tests of the suite use one set of files. Tests
// must leave the originals unchanged.
class SqliteOracle : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        std::string out;
        ASSERT_TRUE(run_python(fixture_script(), shell_quote(dir_->path()), out)) << out;
        std::ifstream manifest(dir_->path() / "manifest.tsv");
        for (std::string line; std::getline(manifest, line);) {
            const auto fields = split(line, '\t');
            // A line holds a name, a database path and a log path, with "-" for no log. split
            // drops an empty last field, so a blank there would leave two fields and fail this
            // check.
            ASSERT_EQ(fields.size(), 3u) << line;
            fixtures_.push_back({fields[0], fields[1], fields[2] == "-" ? std::filesystem::path() : std::filesystem::path(fields[2])});
        }
        // With an empty list the loop over the fixtures would pass without comparing anything.
        ASSERT_FALSE(fixtures_.empty());
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        fixtures_.clear();
    }

    static const OracleFixture& fixture(const std::string& name) {
        for (const auto& f : fixtures_)
            if (f.name == name) return f;
        // An unknown name throws, which fails the test that asked, so callers can use the
        // reference without a check.
        throw std::runtime_error("no fixture " + name);
    }

    // The program's answer on a copy: it checkpoints and removes a log when it closes.
    static std::filesystem::path oracle_copy(const OracleFixture& f) {
        // A directory per fixture keeps copies, and the logs beside them, apart.
        const auto copy_dir = dir_->path() / ("copy-" + f.name);
        std::filesystem::create_directories(copy_dir);
        const auto copy = copy_dir / "copy.db";
        std::filesystem::copy_file(f.db, copy, std::filesystem::copy_options::overwrite_existing);
        // SQLite looks for a log under the database's name with "-wal" added. Under another name
        // it would be ignored, and the program would answer from the database file alone.
        if (!f.wal.empty())
            std::filesystem::copy_file(f.wal, copy_dir / "copy.db-wal", std::filesystem::copy_options::overwrite_existing);
        return copy;
    }

    static inline TempDir* dir_ = nullptr;
    static inline std::vector<OracleFixture> fixtures_;
};

// Tables the reader leaves out on purpose: WITHOUT ROWID ones, and the full-text index's
// content table, whose column names are written as string literals.
const std::set<std::string> LEFT_OUT = {"AgLibraryImportSet", "AgLibraryTextSearch_idx", "AgLibraryTextSearch_config",
                                        "AgLibraryKeywordSearch_content"};

// One table's rows from the program, the columns first.
struct OracleTable {
    std::vector<std::string> columns;
    // The first cell of each row is the rowid, so column c is at c + 1.
    std::vector<std::vector<std::string>> rows;
};

// Asks for all tables in one run of the program. The answer is one flat list of rows, so the
// parsing loop must visit the tables in the same order as the loop that wrote the queries.
std::map<std::string, OracleTable> oracle_tables(const std::filesystem::path& copy, const sq::Database& db,
                                                 const std::filesystem::path& scratch) {
    std::string sql;
    for (const auto& t : db.tables()) {
        // Joins the names with 0x1f, the separator sqlite_cli sets between fields, so the same
        // split serves for names and rows.
        sql += "SELECT group_concat(name, char(31)) FROM pragma_table_info(" + sql_name(t.name) + ");\n";
        sql += "SELECT rowid";
        for (const auto& c : t.columns) sql += ", " + oracle_expr(sql_name(c));
        // The marker row shows where a table ends, even one without rows. No data row can equal
        // it, because each starts with a rowid.
        sql += " FROM " + sql_name(t.name) + " ORDER BY rowid;\nSELECT '@@end';\n";
    }
    const auto rows = split(sqlite_cli(copy, sql, scratch), '\x1e');
    std::map<std::string, OracleTable> out;
    std::size_t at = 0;
    for (const auto& t : db.tables()) {
        OracleTable& table = out[t.name];
        if (at < rows.size()) table.columns = split(rows[at++], '\x1f');
        // A table of two rows takes four entries: the names, the two rows and the marker, which
        // the step after the loop skips. An empty table takes two.
        for (; at < rows.size() && rows[at] != "@@end"; ++at) table.rows.push_back(split(rows[at], '\x1f'));
        ++at;
    }
    return out;
}

// Compares one table cell by cell.
void expect_table_equal(const sq::LiveTable& t, const std::vector<sq::Record>& ours, const OracleTable& theirs) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.columns, theirs.columns);
    // A differing row count ends this comparison, as the rows could no longer be paired by index.
    // The caller still goes on to the next table.
    ASSERT_EQ(ours.size(), theirs.rows.size());
    int mismatches = 0;
    // The count is tested between rows, so the row that reaches five mismatches is still compared
    // to its end, and a badly read table doesn't flood the output.
    for (std::size_t r = 0; r < ours.size() && mismatches < 5; ++r) {
        const auto& row = theirs.rows[r];
        ASSERT_EQ(row.size(), t.columns.size() + 1) << "row " << r;
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            // Both sides are in rowid order, so index r is the same row in each. A record may
            // store fewer values than the table has columns; the missing ones read as Null.
            const sq::Value v = ours[r][c];
            const std::string& expected = row[c + 1];
            if (quoted(v) != expected) {
                ++mismatches;
                ADD_FAILURE() << "row " << row[0] << " column " << t.columns[c] << ": ours "
                              << quoted(v).substr(0, 200) << ", sqlite3 " << expected.substr(0, 200);
            }
        }
    }
}

TEST_F(SqliteOracle, EveryTableReadsAsTheProgramSelectsIt) {
    for (const auto& f : fixtures_) {
        // For rows older than the column the program gives the default and the reader NULL, so a
        // cell by cell comparison would fail.
        if (f.name == "added-column") continue;  // asserted apart below
        SCOPED_TRACE(f.name);
        auto db = open_files(f.db, f.wal);
        ASSERT_TRUE(db) << db.error().message();
        const auto copy = oracle_copy(f);

        // Virtual tables have a row in the schema but root page 0, so the condition leaves them
        // out.
        const auto names = split(sqlite_cli(copy, "SELECT name FROM sqlite_schema WHERE type = 'table' AND rootpage > 0 "
                                                  "ORDER BY rowid;",
                                            dir_->path()),
                                 '\x1e');
        std::vector<std::string> expected_names, our_names;
        for (const auto& n : names)
            if (!LEFT_OUT.contains(n)) expected_names.push_back(n);
        for (const auto& t : db->tables()) our_names.push_back(t.name);
        // Compares whole lists, so the reader must also give the tables in the schema's rowid
        // order.
        EXPECT_EQ(our_names, expected_names);

        const auto theirs = oracle_tables(copy, *db, dir_->path());
        // One budget serves all tables of a fixture and starts from the bytes the open database
        // already holds.
        sq::PayloadBudget budget{db->held_bytes()};
        for (const auto& t : db->tables()) {
            auto rows = db->read_table(t.root_page, static_cast<std::uint32_t>(t.columns.size()), &budget);
            ASSERT_TRUE(rows) << t.name << ": " << rows.error().message();
            expect_table_equal(t, *rows, theirs.at(t.name));
        }
    }
}

TEST_F(SqliteOracle, RowsOlderThanAnAddedColumnReadNullWhereTheProgramShowsTheDefault) {
    const auto& f = fixture("added-column");
    auto db = open_files(f.db);
    ASSERT_TRUE(db) << db.error().message();
    const auto* people = db->table("people");
    ASSERT_NE(people, nullptr);
    EXPECT_EQ(people->columns, (std::vector<std::string>{"id", "name", "city"}));
    auto rows = db->read_table(people->root_page, 3);
    ASSERT_TRUE(rows) << rows.error().message();
    const auto theirs = split(sqlite_cli(oracle_copy(f), "SELECT quote(city) FROM people ORDER BY rowid;", dir_->path()),
                              '\x1e');
    // The first three rows predate the column. The fourth stored its own city and the fifth an
    // explicit NULL, which the program doesn't replace with the default.
    const std::vector<std::string> program = {"'Oslo'", "'Oslo'", "'Oslo'", "'Bergen'", "NULL"};
    const std::vector<std::string> reader = {"NULL", "NULL", "NULL", "'Bergen'", "NULL"};
    EXPECT_EQ(theirs, program);
    ASSERT_EQ(rows->size(), reader.size());
    for (std::size_t i = 0; i < rows->size(); ++i) {
        EXPECT_EQ(quoted((*rows)[i][2]), reader[i]) << "row " << i;
        EXPECT_EQ(quoted((*rows)[i][0]), std::to_string(i + 1)) << "the rowid fills the key column";
    }
    // The old rows keep only what they stored.
    EXPECT_EQ((*rows)[0].stored_count(), 2u);
}

TEST_F(SqliteOracle, LogsAreCutToTheirLastValidCommitFrame) {
    struct Case {
        std::string fixture;
        std::size_t page_size;
        bool whole;  // whether every frame of the log is committed and valid
    };
    for (const Case& c : std::vector<Case>{{"wal-open", 4096, true},
                                           {"wal-restarted", 1024, false},
                                           {"wal-bad-checksum", 1024, false},
                                           {"wal-cut", 1024, false}}) {
        SCOPED_TRACE(c.fixture);
        const auto& f = fixture(c.fixture);
        const auto image = read_file(f.db);
        const auto log = read_file(f.wal);
        auto prefix = sq::committed_wal_prefix(image, log);
        ASSERT_TRUE(prefix) << prefix.error().message();
        // More than the 32-byte header means at least one frame survived, so the shortened logs
        // are cut back and not dropped altogether.
        EXPECT_GT(*prefix, 32u);
        EXPECT_EQ(*prefix == log.size(), c.whole);
        // The cut has to fall between frames. With 1,024-byte pages a frame takes 1,048 bytes, so
        // two frames end at 32 + 2,096 = 2,128.
        EXPECT_EQ((*prefix - 32) % (c.page_size + 24), 0u);
    }
}

}  // namespace sqlite_oracle_tests
