// The catalog's tables as rows by column name: missing and misnamed tables, each kind of
// cell, the number rule every id is read with, XMP packets and their faults, the removal of
// the deferred-adjustment marker, and whole-file reading under the 4 GiB limit.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "catalog_samples.h"
#include "zorva/foreign/catalog_rows.h"
#include "zorva/foreign/lua_settings.h"
#include "zorva/json/value_dump.h"

namespace lightroom_rows_tests {
namespace {

namespace fs = std::filesystem;
namespace lc = zorva::foreign::catalog_rows;
namespace pi = zorva::foreign;
using nlohmann::json;
using namespace zorva_test;
using namespace zorva_test::catalog_samples;

// Hands the file image on to the database and the database on to the reader by move, so the
// returned Reader owns what it reads from. The checks are EXPECT_ rather than ASSERT_, since a
// fatal assertion does a bare return and this function has a result to give.
lc::Reader open_reader(const fs::path& db) {
    auto image = lc::open_catalog_file(db);
    EXPECT_TRUE(image) << image.error().message;
    auto opened = zorva::sqlitefile::Database::open(std::move(*image), {}, 0);
    EXPECT_TRUE(opened) << opened.error().message();
    return lc::Reader(std::move(*opened));
}

// Takes the number after the six characters of VmRSS:, which the kernel gives in kB; stoull skips
// the blanks before it and stops at the unit. Without that line the result is 0.
std::uint64_t resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6));
    return 0;
}

TEST(CatalogRows, TablesByExactName) {
    TempDir dir;
    const auto db = dir / "small.lrcat";
    // a, b and c have no declared type, so SQLite keeps each value in the class it was written
    // with: 3.9 stays a real, '42' a text and X'0102' a blob.
    sqlite_script(db, "CREATE TABLE Adobe_images (id_local INTEGER PRIMARY KEY, a, b, c);\n"
                      "INSERT INTO Adobe_images VALUES (1, NULL, 3.9, 'x'), (2, -3.9, '42', X'0102');\n");
    const auto reader = open_reader(db);
    // The flag says whether the table must exist: with false a missing one gives no rows, with
    // true the same name is refused.
    const auto none = reader.table("AgLibraryKeyword", false);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(reader.table("AgLibraryKeyword", true).error().message, "unsupported Lightroom catalog: missing AgLibraryKeyword");
    // The table is there as Adobe_images. SQL would match it in either case; this lookup goes by
    // the exact spelling.
    EXPECT_EQ(reader.table("adobe_images", true).error().message, "unsupported Lightroom catalog: missing adobe_images");
    // Adobe_AdditionalMetadata is not in this database, which xmp_table takes as no rows and no
    // warnings, not as an error.
    const auto xmp = reader.xmp_table();
    ASSERT_TRUE(xmp);
    EXPECT_TRUE(xmp->rows.empty());
    EXPECT_TRUE(xmp->warnings.empty());

    const auto rows = reader.table("Adobe_images", true);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    // Keys in byte order, the rowid alias filled in, a null kept, a blob left out.
    EXPECT_EQ(zorva::json::dump_text((*rows)[0].to_json()), R"({"a":null,"b":3.9,"c":"x","id_local":1})");
    EXPECT_EQ(zorva::json::dump_text((*rows)[1].to_json()), R"({"a":-3.9,"b":"42","id_local":2})");
}

TEST(CatalogRows, ValuesReadAsTextAndNumbers) {
    TempDir dir;
    const auto db = dir / "values.lrcat";
    // id_local numbers the rows in the order of this list, and the cases below must keep that
    // order because the two are paired by index.
    sqlite_script(db, "CREATE TABLE T (id_local INTEGER PRIMARY KEY, v);\n"
                      "INSERT INTO T (v) VALUES (NULL), (3.9), (-3.9), ('42'), (X'3432'), (17), (-17), (1e300), "
                      "(-1e300), (9223372036854775807), (-9223372036854775808), (0.999), (''), ('Zürich');\n");
    // The reader is a temporary that is gone after this statement, so the rows must hold their own
    // data.
    const auto rows = open_reader(db).table("T", true);
    ASSERT_TRUE(rows);
    // One cell as each accessor sees it: number from number_for_job, text from both text and xmp,
    // present from get. A null is present yet reads as 0 and empty text; a blob is not present at
    // all.
    struct Case {
        const char* name;
        std::int64_t number;
        std::string text;
        bool present;
    };
    constexpr auto MAX = std::numeric_limits<std::int64_t>::max();
    constexpr auto MIN = std::numeric_limits<std::int64_t>::min();
    // Reals are cut towards zero, 3.9 to 3 and -3.9 to -3, and held at the ends of the 64-bit
    // range, so 1e300 gives MAX; a plain C++ cast of such a value is undefined. Text is not parsed
    // for digits: '42' has the number 0.
    const Case cases[] = {
        {"null", 0, "", true},          {"real", 3, "", true},         {"negative_real", -3, "", true},
        {"text_digits", 0, "42", true}, {"blob", 0, "", false},        {"integer", 17, "", true},
        {"negative", -17, "", true},    {"huge", MAX, "", true},       {"huge_negative", MIN, "", true},
        {"max", MAX, "", true},         {"min", MIN, "", true},        {"below_one", 0, "", true},
        {"empty_text", 0, "", true},    {"text", 0, "Zürich", true},
    };
    ASSERT_EQ(rows->size(), std::size(cases));
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const auto& row = (*rows)[i];
        EXPECT_EQ(lc::number_for_job(row, "v"), c.number);
        EXPECT_EQ(lc::text(row, "v"), c.text);
        EXPECT_EQ(row.get("v").has_value(), c.present);
        EXPECT_EQ(lc::xmp(row.get("v")), c.text);
        EXPECT_EQ(lc::number_for_job(row, "missing"), 0);
        EXPECT_EQ(lc::text(row, "missing"), "");
    }
}

TEST(CatalogRows, UnreadableTableNamesItselfBeforeTheQuotedMessage) {
    TempDir dir;
    const auto db = dir / "broken.lrcat";
    // The table is filled first, then its root is pointed at page 1, where SQLite keeps the
    // schema's own tree. The file still opens, and the damage shows when the table is read.
    // writable_schema is needed for the UPDATE to be let through.
    sqlite_script(db, "CREATE TABLE AgLibraryFile (id_local INTEGER PRIMARY KEY, v);\nINSERT INTO AgLibraryFile (v) "
                      "VALUES (1);\nPRAGMA writable_schema=ON;\nUPDATE sqlite_master SET rootpage = 1 WHERE name = "
                      "'AgLibraryFile';\n");
    const auto reader = open_reader(db);
    const auto rows = reader.table("AgLibraryFile", true);
    ASSERT_FALSE(rows);
    EXPECT_TRUE(rows.error().message.starts_with("AgLibraryFile: \"")) << rows.error().message;
    EXPECT_TRUE(rows.error().message.ends_with("\"")) << rows.error().message;
}

TEST(CatalogRows, MessagesQuoted) {
    // The quotes are part of the result, even for an empty message. The expected texts are raw
    // strings, so their backslashes stand as written, while the third message holds a real
    // newline, tab and byte 1.
    const std::pair<std::string, std::string> cases[] = {
        {"SQLite B-tree is too deep", R"("SQLite B-tree is too deep")"},
        {R"(a "b" c\d)", R"("a \"b\" c\\d")"},
        {"line\nnext\ttab\x01", R"("line\nnext\ttab\u{1}")"},
        {"", R"("")"},
    };
    for (const auto& [message, expected] : cases) EXPECT_EQ(lc::quoted_message(message), expected);
}

TEST(XmpPackets, Decoding) {
    const std::string text = "<x:xmpmeta>Zürich</x:xmpmeta>";
    auto bad_checksum = packet(text);
    // A zlib stream ends in a four-byte checksum, so this bit spoils the sum and leaves the
    // compressed text whole. Cutting three bytes below likewise leaves the text complete but its
    // checksum unfinished; both must be refused.
    bad_checksum.back() ^= 1;
    auto cut = packet(text);
    cut.resize(cut.size() - 3);
    const std::string big(lc::XMP_LIMIT, 'a');
    struct Case {
        const char* name;
        std::vector<std::uint8_t> blob;
        std::string result;  // the text, or the refusal
        bool ok;
    };
    // A length over the limit is refused by that number although the stream itself is sound. 101
    // bytes for a declared 100 still inflate and then mismatch, whereas big + "a" overruns the
    // limit while inflating and so fails as compressed data. UTF-8 faults give the zero-based
    // offset where the bad sequence starts: two letters precede the 0xff, hence byte 2.
    const Case cases[] = {
        {"valid", packet(text), text, true},
        {"empty_text", packet(std::string()), "", true},
        {"three_bytes", {0, 0, 1}, "truncated XMP header", false},
        {"shorter_than_declared", packet(zlib_stream(std::string(99, 'x')), 100), "XMP packet length mismatch", false},
        {"longer_than_declared", packet(zlib_stream(std::string(101, 'x')), 100), "XMP packet length mismatch", false},
        {"declared_past_limit", packet(zlib_stream("x"), lc::XMP_LIMIT + 1), "XMP packet exceeds 16 MiB", false},
        {"declared_at_limit_but_short", packet(zlib_stream("x"), lc::XMP_LIMIT), "XMP packet length mismatch", false},
        {"bad_checksum", bad_checksum, "invalid compressed XMP", false},
        {"cut_short", cut, "invalid compressed XMP", false},
        {"not_zlib", {0, 0, 0, 4, 'a', 'b', 'c', 'd'}, "invalid compressed XMP", false},
        {"at_limit", packet(big), big, true},
        {"inflates_past_limit", packet(zlib_stream(big + "a"), lc::XMP_LIMIT), "invalid compressed XMP", false},
        {"bad_utf8", packet(std::string("ab\xff" "cd")), "invalid UTF-8 in XMP at byte 2", false},
        {"cut_sequence", packet(std::string("abc\xc3")), "invalid UTF-8 in XMP at byte 3", false},
        {"surrogate", packet(std::string("a\xed\xa0\x80")), "invalid UTF-8 in XMP at byte 1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = lc::decode_xmp_packet(c.blob);
        ASSERT_EQ(decoded.has_value(), c.ok);
        EXPECT_EQ(c.ok ? *decoded : decoded.error().message, c.result);
    }
}

TEST(XmpPackets, TableRowsAndWarnings) {
    TempDir dir;
    const auto db = dir / "xmp.lrcat";
    make_catalog(db, "INSERT INTO Adobe_AdditionalMetadata (id_local, id_global, image, xmp) VALUES (1, 'X1', 17, X'000001'),"
                     " (2, 'X2', 18, " + hex_blob(packet("<ok/>")) + "), (3, 'X3', 'nine', X'00'), (4, 'X4', 19, 'text')," +
                     " (5, 'X5', 20, " + hex_blob(packet(zlib_stream(std::string(99, 'x')), 100)) + ");");
    const auto read = open_reader(db).xmp_table();
    ASSERT_TRUE(read) << read.error().message;
    // Warnings follow row order and name the image by the number rule, so the text 'nine' becomes
    // image 0.
    EXPECT_EQ(read->warnings, (std::vector<std::string>{"image 17: truncated XMP header", "image 0: truncated XMP header",
                                                         "image 20: XMP packet length mismatch"}));
    ASSERT_EQ(read->rows.size(), 5u);
    // A packet that cannot be decoded costs the row its xmp value, not its place: five rows went
    // in and five come back.
    EXPECT_FALSE(read->rows[0].get("xmp"));
    EXPECT_EQ(lc::xmp(read->rows[1].get("xmp")), "<ok/>");
    EXPECT_EQ(lc::text(read->rows[2], "image"), "nine");
    EXPECT_EQ(lc::xmp(read->rows[3].get("xmp")), "text");  // a text is no packet, and kept
    EXPECT_EQ(zorva::json::dump_text(read->rows[4].to_json()),
              R"({"additionalInfoSet":0,"id_global":"X5","id_local":5,"image":20})");
}

TEST(DeferredMarker, LuaSettings) {
    auto parsed = pi::parse_lua("s = { -999999, 2, a = -999999, b = 1, c = { -999999, d = -999999.0, e = 'x' }, n = nil }");
    ASSERT_TRUE(parsed) << parsed.error().message;
    pi::Lua value = *parsed;
    // The four are the first item and a of the outer table, and the first item and d of c. A
    // marker among the items turns into nil so that 2 keeps its position, while a named one loses
    // its entry.
    EXPECT_EQ(lc::strip_lua_sentinels(value), 4u);
    const auto expected = pi::parse_lua("s = { nil, 2, b = 1, c = { nil, e = 'x' } }");
    ASSERT_TRUE(expected) << expected.error().message;
    EXPECT_EQ(value, *expected);
    // A second pass finds nothing, since the nils left behind do not count as markers.
    EXPECT_EQ(lc::strip_lua_sentinels(value), 0u);

    auto spec = pi::parse_lua("{ -999999, a = -999999, b = 1 }");
    ASSERT_TRUE(spec);
    EXPECT_EQ(lc::strip_lua_sentinels(*spec), 2u);
    ASSERT_TRUE(spec->as_table());
    EXPECT_EQ(spec->as_table()->items.size(), 1u);
    EXPECT_EQ(spec->as_table()->items[0].kind(), pi::Lua::Kind::Nil);
    ASSERT_EQ(spec->as_table()->entries.size(), 1u);
    EXPECT_EQ(spec->as_table()->entries[0].first, "b");

    // Near misses must stay as they are: a neighbouring number, the marker's digits as text, and a
    // boolean.
    for (const char* plain : {"-999998", "'-999999'", "true"}) {
        auto leaf = pi::parse_lua(std::string("{ x = ") + plain + " }");
        ASSERT_TRUE(leaf);
        const auto before = *leaf;
        EXPECT_EQ(lc::strip_lua_sentinels(*leaf), 0u) << plain;
        EXPECT_EQ(*leaf, before);
    }
}

TEST(DeferredMarker, JsonSettings) {
    // Unlike Lua items, an array holding the marker directly is emptied whole: [1,-999999] becomes
    // [], losing the 1 too. In [[-999999],[3]] just the inner array is emptied. An object loses
    // the one member, and a bare marker at the top stays, having no container to leave.
    const std::pair<json, json> cases[] = {
        {zorva::json::parse_text(R"({"x":-999999,"y":[1,-999999],"z":{"w":-999999.0}})"), zorva::json::parse_text(R"({"y":[],"z":{}})")},
        {zorva::json::parse_text(R"({"a":[{"b":-999999,"c":2}],"d":"-999999","e":-999999.5})"),
         zorva::json::parse_text(R"({"a":[{"c":2}],"d":"-999999","e":-999999.5})")},
        {zorva::json::parse_text(R"([[-999999],[3]])"), zorva::json::parse_text(R"([[],[3]])")},
        {zorva::json::parse_text(R"(-999999)"), zorva::json::parse_text(R"(-999999)")},
    };
    for (const auto& [in, out] : cases) {
        json v = in;
        lc::strip_xmp_sentinels(v);
        EXPECT_EQ(v, out) << zorva::json::dump_text(in);
    }
}

TEST(CatalogFiles, ReadWholeOrRefused) {
    TempDir dir;
    write_text(dir / "plain.lrcat", "SQLite format 3");
    write_text(dir / "empty.lrcat", "");
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end, so a
    // reader that did not check the file type first would hang or fill memory here.
    ASSERT_EQ(::mkfifo((dir / "fifo.lrcat").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.lrcat");
    fs::create_directory(dir / "folder.lrcat");
    {
        std::ofstream sparse(dir / "sparse.lrcat");
    }
    // Growing the file this way leaves a hole where the file system allows it, so one byte past
    // the limit needs hardly any disk space.
    fs::resize_file(dir / "sparse.lrcat", lc::FILE_LIMIT + 1);

    const auto path_of = [&](const char* name) { return (dir / name).string(); };
    struct Case {
        const char* name;
        std::string result;  // the content, or the refusal
        bool ok;
    };
    // Opening does not judge the content: fifteen bytes of text and an empty file both pass.
    const Case cases[] = {
        {"plain.lrcat", "SQLite format 3", true},
        {"empty.lrcat", "", true},
        {"fifo.lrcat", path_of("fifo.lrcat") + ": not a regular file", false},
        {"zero.lrcat", path_of("zero.lrcat") + ": not a regular file", false},
        {"folder.lrcat", path_of("folder.lrcat") + ": not a regular file", false},
        {"missing.lrcat", path_of("missing.lrcat") + ": No such file or directory", false},
        {"sparse.lrcat", "catalog or WAL exceeds 4 GiB import limit", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rss = resident_kib();
        const auto t0 = std::chrono::steady_clock::now();
        const auto opened = lc::open_catalog_file(dir / c.name);
        // Refused at once, before anything is reserved: no wait on the FIFO, no read of the device.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        EXPECT_LT(resident_kib(), rss + 16 * 1024);
        ASSERT_EQ(opened.has_value(), c.ok);
        if (c.ok) {
            std::string content(opened->size(), '\0');
            // For the empty file the span has no bytes, and the read must still succeed.
            ASSERT_TRUE(opened->read(0, std::span(reinterpret_cast<std::uint8_t*>(content.data()), content.size())));
            EXPECT_EQ(content, c.result);
        } else {
            EXPECT_EQ(opened.error().message, c.result);
        }
    }
}

TEST(CatalogFiles, SizeLimitIsInclusive) {
    EXPECT_TRUE(lc::check_file_size(0));
    EXPECT_TRUE(lc::check_file_size(lc::FILE_LIMIT));
    // Compares the kind as well as the message, so callers can rely on TooLarge.
    EXPECT_EQ(lc::check_file_size(lc::FILE_LIMIT + 1).error(),
              (zorva::base::ErrorCause{zorva::base::ErrorKind::TooLarge, "catalog or WAL exceeds 4 GiB import limit"}));
}

}  // namespace
}  // namespace lightroom_rows_tests
