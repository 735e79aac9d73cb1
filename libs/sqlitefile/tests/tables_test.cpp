// Table B-trees, records and the schema: files made by the sqlite3 program and damaged in one
// place each, read to their exact message or rows; records, varints and texts in memory.

#include <gtest/gtest.h>

#include <cmath>

#include "database_samples.h"

// A named namespace: the sources of the test program are compiled in batches, and what this
// file brings into scope must not reach the next file's.
namespace sqlite_tables_tests {

namespace sq = zorva::sqlitefile;
using namespace zorva_test;
using namespace zorva_test::sqlite_samples;

using ByteVector = std::vector<std::uint8_t>;

// The fixture keeps one temporary directory for the whole suite, so a damaged file is made by the
// first test that asks for it and reused by the later ones. The tests must therefore only read
// these files.
class SqlitePatched : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir_ = new TempDir(); }
    static void TearDownTestSuite() {
        delete dir_;
        // Clearing the pointer leaves nothing dangling if the suite is set up again in the same
        // process, as with repeated runs.
        dir_ = nullptr;
    }
    // The file of one damage case.
    static std::filesystem::path patched(const std::string& name) {
        const auto out = dir_->path() / (name + ".db");
        // The file's presence serves as the cache, so the script runs once per name however often
        // a test asks for it.
        if (!std::filesystem::exists(out)) {
            std::string log;
            // EXPECT is used because the ASSERT macros return without a value and do not compile
            // in a function that returns a path.
            EXPECT_TRUE(shared_python().run(patch_script(), name + " " + shell_quote(out), log)) << log;
        }
        return out;
    }
    // The rows of table "t" as quoted values, one text per row, or the first error.
    static std::string read_t(const std::string& name, const sq::Limits& limits = {}) {
        auto db = open_files(patched(name), {}, limits);
        // The prefix tells a refused open from a refused read. An expected text without it
        // therefore also shows that the file opened and that the error came from reading the
        // table.
        if (!db) return "open: " + db.error().message();
        const auto* t = db->table("t");
        if (!t) return "no table t";
        auto rows = db->read_table(t->root_page, static_cast<std::uint32_t>(t->columns.size()));
        if (!rows) return rows.error().message();
        std::string out;
        for (const auto& r : *rows) {
            if (!out.empty()) out += " | ";
            for (std::size_t c = 0; c < r.size(); ++c) out += (c ? "," : "") + quoted(r[c]);
        }
        return out;
    }
    // The inline keyword lets the static member be defined here, with no separate definition
    // outside the class.
    static inline TempDir* dir_ = nullptr;
};

TEST_F(SqlitePatched, DamagedTreesAndRecordsEndTheReadWithTheirMessage) {
    struct Case {
        const char* file;
        const char* result;
    };
    // No result starts with "open: ", so in every row the schema reads well and the outcome
    // belongs to the table. The levels pair marks the default depth limit: 65 passes, 66 does not.
    // In "plain" the real is shown by its bits, 400C000000000000 being 3.5. The "utf16-pair"
    // literal is split because a c right after \x80 would be taken as another hex digit.
    const std::vector<Case> cases = {
        {"levels-65", "'x'"},
        {"levels-66", "SQLite B-tree is too deep"},
        {"shared-child", "SQLite B-tree contains a cycle or shared page"},
        {"cycle", "SQLite B-tree contains a cycle or shared page"},
        {"child-past-end", "page 9 is outside database"},
        {"overflow-past-end", "page 999 is outside database"},
        {"overflow-self", "invalid or cyclic SQLite overflow chain"},
        {"pointer-at-usable", "invalid B-tree cell pointer"},
        {"payload-2-63", "SQLite record payload is too large"},
        {"serial-10", "reserved SQLite serial type"},
        {"serial-11", "reserved SQLite serial type"},
        {"infinite-real", "non-finite SQLite real value"},
        {"nan-real", "non-finite SQLite real value"},
        {"bad-utf8", "invalid UTF-8 SQLite text"},
        {"utf16-odd", "odd-length UTF-16 SQLite text"},
        {"utf16-lone-high", "invalid UTF-16 SQLite text"},
        {"utf16-lone-low", "invalid UTF-16 SQLite text"},
        {"utf16-pair", "'\xF0\x9F\x98\x80" "c'"},
        {"page-type-2", "SQLite index B-trees are unsupported"},
        {"page-type-10", "SQLite index B-trees are unsupported"},
        {"page-type-11", "unsupported SQLite B-tree page type 0x0b"},
        {"alias-past-stored", "'x',7"},
        {"alias-empty-record", "4"},
        {"plain", "1,'one' | 2,2 | 3,R400C000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(read_t(c.file), c.result);
    }
}

TEST_F(SqlitePatched, SchemaRowsThatFailTheOpenAndRowsLeftOut) {
    struct Case {
        const char* file;
        const char* result;  // the open's error, or the tables in order
    };
    // The first four rows end the whole open with an error. In the others the open succeeds and
    // only the unusable entry is dropped, so the names that remain are the result.
    const std::vector<Case> cases = {
        {"schema-type-null", "sqlite_schema row has invalid type"},
        {"schema-index-name-null", "sqlite_schema row has invalid name"},
        {"schema-root-2-32", "sqlite_schema root page is invalid"},
        {"schema-six-columns", "SQLite record has more columns than table schema"},
        {"schema-root-zero", "u"},
        {"schema-sql-not-text", "u"},
        {"schema-repeated-root", "first"},
        {"schema-bad-sql", "u"},
        {"plain", "t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto db = open_files(patched(c.file));
        std::string got;
        if (!db) {
            got = db.error().message();
        } else {
            // All names are joined, so a table that should have been left out shows up as an extra
            // word and fails the compare.
            for (const auto& t : db->tables()) got += (got.empty() ? "" : " ") + t.name;
        }
        EXPECT_EQ(got, c.result);
    }
}

TEST_F(SqlitePatched, RecordCountLimit) {
    // The accepted file is read directly, since read_t would build one text out of a million rows.
    // The refused one can go through read_t, which returns the error before building anything.
    auto many = open_files(patched("rows-1000000"));
    ASSERT_TRUE(many) << many.error().message();
    auto rows = many->read_table(many->table("t")->root_page, 2);
    ASSERT_TRUE(rows) << rows.error().message();
    // This has to stop the test on a mismatch, because back() on an empty vector is undefined.
    ASSERT_EQ(rows->size(), 1'000'000u);
    EXPECT_EQ(quoted(rows->back()[0]), "1000000");
    EXPECT_EQ(read_t("rows-1000001"), "SQLite table contains more than one million records");
}

TEST_F(SqlitePatched, LimitsPassedInAreTheOnesApplied) {
    struct Case {
        const char* what;
        sq::Limits limits;
        const char* file;
        const char* result;
    };
    // Each of these objects lowers one field and leaves the rest at their defaults, so a refusal
    // can be traced to that field.
    sq::Limits depth;
    depth.max_depth = 3;
    sq::Limits cells;
    cells.max_cells = 2;
    // Table t in "plain" has three rows, so a limit of 2 is passed at the third. The message still
    // speaks of one million, as its text is fixed and does not follow the limit.
    sq::Limits records;
    records.max_records = 2;
    sq::Limits payload;
    payload.max_cell_payload = 4;
    sq::Limits table;
    table.max_table_payload = 10;
    // A chain that is merely longer than the limit gets the same message as a cyclic one.
    sq::Limits chain;
    chain.max_overflow_pages = 3;
    const std::vector<Case> cases = {
        {"depth", depth, "levels-65", "SQLite B-tree is too deep"},
        {"cells", cells, "plain", "SQLite B-tree contains too many cells"},
        {"records", records, "plain", "SQLite table contains more than one million records"},
        {"cell payload", payload, "plain", "SQLite record payload is too large"},
        {"table payload", table, "plain", "SQLite table payload exceeds bounded import size"},
        {"overflow chain", chain, "long-text", "invalid or cyclic SQLite overflow chain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file must first open under the default limits, so that a refusal of the next open
        // can only come from the lowered one.
        auto db = open_files(patched(c.file));
        ASSERT_TRUE(db) << db.error().message();
        // The open is tried here before read_t is called, because read_t would put "open: " in
        // front of a refusal and the expected texts have no prefix.
        auto limited = open_files(patched(c.file), {}, c.limits);
        // The schema is read under the same limits; a refusal there is the same refusal.
        const std::string got = limited ? read_t(c.file, c.limits) : limited.error().message();
        EXPECT_EQ(got, c.result);
    }
    sq::Limits columns;
    // One column fewer than the seven in the file. Unlike the limits above, this one does not fail
    // the open but drops the table.
    columns.max_columns = 6;
    auto db = open_files(patched("seven-columns"), {}, columns);
    ASSERT_TRUE(db) << db.error().message();
    ASSERT_EQ(db->tables().size(), 1u) << "a table of more columns than the limit is left out";
    EXPECT_EQ(db->tables()[0].name, "u");
}

TEST_F(SqlitePatched, RootPageAndColumnCountOfARead) {
    auto db = open_files(patched("plain"));
    ASSERT_TRUE(db) << db.error().message();
    // Pages are numbered from 1 and this file has two, so 0 and 3 are the nearest numbers outside
    // on either side.
    EXPECT_EQ(db->read_table(0, 2).error().message(), "table root page is outside database");
    EXPECT_EQ(db->read_table(3, 2).error().message(), "table root page is outside database");
    EXPECT_EQ(db->read_table(2, 16'385).error().message(), "table has too many columns");
    // The rows store two values each. Asking for fewer is an error, while asking for more, as
    // below, fills up with Null.
    EXPECT_EQ(db->read_table(2, 1).error().message(), "SQLite record has more columns than table schema");
    auto wide = db->read_table(2, 5);
    ASSERT_TRUE(wide) << wide.error().message();
    EXPECT_EQ(quoted((*wide)[0][4]), "NULL") << "columns past the stored ones read Null";
    // The stored count stays at 2 although five columns were asked for, so a caller can tell
    // filled-up values from stored ones.
    EXPECT_EQ((*wide)[0].stored_count(), 2u);

    auto empty = open_files(patched("alias-empty-record"));
    ASSERT_TRUE(empty) << empty.error().message();
    // With zero columns asked there is no place for the alias value, and this is refused rather
    // than returned as an empty row.
    EXPECT_EQ(empty->read_table(2, 0).error().message(), "INTEGER PRIMARY KEY column is missing from record");
}

TEST_F(SqlitePatched, SharedBudgetBoundsSeveralReads) {
    auto db = open_files(patched("plain"));
    ASSERT_TRUE(db) << db.error().message();
    // The first read measures what the table costs, so the test need not know its payload size.
    // The 1000 only has to be more than that.
    sq::PayloadBudget measure{1000};
    ASSERT_TRUE(db->read_table(2, 2, &measure));
    const std::uint64_t table = 1000 - measure.remaining;
    // With a cost of 0, table - 1 would wrap to the largest 64-bit number and the next check would
    // test nothing.
    EXPECT_GT(table, 0u);
    sq::PayloadBudget short_by_one{table - 1};
    EXPECT_EQ(db->read_table(2, 2, &short_by_one).error().message(), "SQLite table payload exceeds bounded import size");
    // The budget is drawn down across calls and may be used up exactly. With a cost of 20 it would
    // go from 40 to 20 to 0, and the third read is refused.
    sq::PayloadBudget twice{2 * table};
    EXPECT_TRUE(db->read_table(2, 2, &twice));
    EXPECT_TRUE(db->read_table(2, 2, &twice));
    EXPECT_EQ(twice.remaining, 0u);
    EXPECT_EQ(db->read_table(2, 2, &twice).error().message(), "SQLite table payload exceeds bounded import size");
}

TEST_F(SqlitePatched, LocalPayloadEdgeWithFullPages) {
    // 4,096-byte pages: a 4,061-byte payload stays on the leaf; 4,062 bytes keep 489 there
    // and 3,573 on one overflow page.
    for (const auto& [file, pages] : std::vector<std::pair<std::string, std::size_t>>{{"payload-4061", 2}, {"payload-4062", 3}}) {
        SCOPED_TRACE(file);
        // The size proves the layout: one page for the schema, one for the leaf, and a third only
        // when the payload has spilled over.
        EXPECT_EQ(std::filesystem::file_size(patched(file)), pages * 4096);
        auto db = open_files(patched(file));
        ASSERT_TRUE(db) << db.error().message();
        auto rows = db->read_table(db->table("t")->root_page, 1);
        ASSERT_TRUE(rows) << rows.error().message();
        const auto text = std::get<std::string_view>((*rows)[0][0]);
        // The record header takes 3 bytes, one for its length and two for the text's serial type,
        // so 4,061 leaves 4,058 characters and 4,062 leaves 4,059.
        EXPECT_EQ(text.size(), pages == 2 ? 4058u : 4059u);
        // The text is all '0', so a wrong byte where the leaf part meets the overflow part would
        // be found.
        EXPECT_EQ(text.find_first_not_of('0'), std::string::npos);
    }
}

TEST(SqliteRecord, VarintsOfOneToNineBytes) {
    struct Case {
        ByteVector bytes;
        std::uint64_t value;
        std::size_t length;
    };
    // Each of the first eight bytes carries seven bits, and its high bit says that another
    // follows: 0x81 0x00 is 1 shifted left by 7, or 128. A ninth byte gives all eight bits, which
    // makes 56 + 8 = 64. In the 0xc0 row the one set bit is bit 55 of the first eight bytes, and
    // the last byte moves it to bit 63.
    const std::vector<Case> cases = {
        {{0x00}, 0, 1},
        {{0x7f}, 127, 1},
        {{0x81, 0x00}, 128, 2},
        {{0xff, 0x7f}, 16'383, 2},
        {{0x81, 0x80, 0x00}, 16'384, 3},
        {{0xc0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, std::uint64_t{1} << 63, 9},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, ~std::uint64_t{0}, 9},
    };
    for (const Case& c : cases) {
        std::size_t offset = 0;
        EXPECT_EQ(sq::read_varint(c.bytes, offset).value(), c.value);
        // The offset is moved past the bytes read, which is how a caller finds the next varint.
        EXPECT_EQ(offset, c.length);
    }
    std::size_t offset = 0;
    const ByteVector cut = {0x81, 0x80};
    EXPECT_EQ(sq::read_varint(cut, offset).error().message(), "truncated SQLite varint");
}

TEST(SqliteRecord, HeaderAndBodyRules) {
    struct Case {
        const char* what;
        ByteVector payload;
        std::uint32_t columns;
        const char* result;  // the values quoted, or the error
    };
    // The first byte is the header length and counts itself. In {4, 0, 17, 16, ...} the types are
    // Null, a text of (17 - 13) / 2 = 2 bytes and a blob of (16 - 12) / 2 = 2 bytes. In {2, 0x81,
    // 0x00} the type needs two bytes, but the header ends after the first. In {2, 20, 1} the blob
    // should have 4 bytes and has one.
    const std::vector<Case> cases = {
        {"integers of every width", {7, 1, 2, 3, 4, 5, 6, 0xff, 0xff, 0xfe, 0x80, 0, 0, 0, 0, 0, 1, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfb,
                                     0, 0, 0, 0, 0, 0, 0, 9},
         6, "-1,-2,-8388608,1,-5,9"},
        {"constants 0 and 1", {3, 8, 9}, 2, "0,1"},
        {"null text and blob", {4, 0, 17, 16, 'a', 'b', 0xca, 0xfe}, 3, "NULL,'ab',X'CAFE'"},
        {"bytes after the last value ignored", {2, 1, 5, 9, 9}, 1, "5"},
        {"fewer values than columns", {2, 1, 5}, 4, "5"},
        {"header length past the payload", {9, 1}, 2, "invalid SQLite record header length"},
        {"header length 0", {0}, 2, "invalid SQLite record header length"},
        {"more columns than asked", {3, 1, 1, 5, 6}, 1, "SQLite record has more columns than table schema"},
        {"serial type running past the header", {2, 0x81, 0x00}, 2, "SQLite record header is malformed"},
        {"serial type running off the payload", {3, 0, 0x81}, 2, "truncated SQLite varint"},
        {"body too short", {2, 6, 1, 2}, 1, "SQLite record body is truncated"},
        {"blob too long", {2, 20, 1}, 1, "SQLite record body is truncated"},
        {"real", {2, 7, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0}, 1, "R3FF8000000000000"},
        {"infinity", {2, 7, 0x7f, 0xf0, 0, 0, 0, 0, 0, 0}, 1, "non-finite SQLite real value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto values = sq::decode_record(c.payload, c.columns, sq::TextEncoding::Utf8);
        std::string got;
        if (!values) {
            got = values.error().message();
        } else {
            // Going only as far as the stored values keeps the Null filling out of the text, so
            // one value read for four columns gives "5".
            for (std::size_t i = 0; i < values->stored_count(); ++i) got += (i ? "," : "") + quoted((*values)[i]);
        }
        EXPECT_EQ(got, c.result);
    }
}

TEST(SqliteRecord, TextsInEachEncoding) {
    struct Case {
        const char* what;
        ByteVector bytes;
        sq::TextEncoding encoding;
        const char* result;
    };
    using E = sq::TextEncoding;
    // The bad UTF-8 rows are a two-byte form of '/', the surrogate U+D800, a sequence cut short
    // and U+110000. In "pair", D83D and DE00 join to 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    const std::vector<Case> cases = {
        {"utf-8", {'a', 0xc3, 0xa9}, E::Utf8, "a\xC3\xA9"},
        {"overlong utf-8", {0xc0, 0xaf}, E::Utf8, "invalid UTF-8 SQLite text"},
        {"utf-8 surrogate", {0xed, 0xa0, 0x80}, E::Utf8, "invalid UTF-8 SQLite text"},
        {"cut utf-8", {'a', 0xe2, 0x82}, E::Utf8, "invalid UTF-8 SQLite text"},
        {"past U+10FFFF", {0xf4, 0x90, 0x80, 0x80}, E::Utf8, "invalid UTF-8 SQLite text"},
        {"utf-16le", {'a', 0, 0xe9, 0}, E::Utf16Le, "a\xC3\xA9"},
        {"utf-16be", {0, 'a', 0x20, 0xac}, E::Utf16Be, "a\xE2\x82\xAC"},
        {"byte-order mark kept", {0xfe, 0xff, 0, 'b'}, E::Utf16Be, "\xEF\xBB\xBF" "b"},
        {"pair", {0xd8, 0x3d, 0xde, 0x00}, E::Utf16Be, "\xF0\x9F\x98\x80"},
        {"odd length", {0, 'a', 0}, E::Utf16Be, "odd-length UTF-16 SQLite text"},
        {"high surrogate at the end", {0, 'a', 0xd8, 0x00}, E::Utf16Be, "invalid UTF-16 SQLite text"},
        {"two high surrogates", {0xd8, 0, 0xd8, 0}, E::Utf16Be, "invalid UTF-16 SQLite text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto text = sq::decode_text(c.bytes, c.encoding);
        EXPECT_EQ(text ? *text : text.error().message(), c.result);
    }
}

}  // namespace sqlite_tables_tests
