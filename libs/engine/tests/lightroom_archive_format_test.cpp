// Source-row archives read back by Python's zlib and json: the realistic catalog member by
// member, in order; the header; compact text; real numbers with a point, negative ids and
// control characters; the same bytes as Python's zlib at level 6; and both 32 MiB bounds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lightroom_catalog_samples.h"
#include "python_ref.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/migrate/lightroom_archive.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/foreign/catalog_rows.h"

namespace lightroom_archive_format_tests {
namespace {

namespace fs = std::filesystem;
namespace la = zorva::engine::lightroom_archive;
namespace lc = zorva::engine::lightroom_catalog;
using ordered = nlohmann::ordered_json;
using namespace zorva_test;

std::string checker() { return std::string(ZORVA_TEST_DIR) + "/py/lightroom_archive_check.py"; }

// The archive written to a file, then read by the Python checker.
ordered read_back(const lc::CatalogImport& import, const TempDir& dir) {
    // The file name is fixed, so a second call with the same folder replaces the first archive.
    // The archive goes through a real file because the checker reads it from a path.
    const fs::path file = dir / "a.bna";
    const auto written = zorva::fsx::replace_with(
        file, [&](zorva::catalog::store::OutStream& out) { return la::write_archive(out, import); });
    // A function that returns a value cannot use ASSERT, so a failed write is recorded here and
    // the run goes on. The streamed error is evaluated only on failure, when there is an error to
    // read.
    EXPECT_TRUE(written) << written.error().message();
    std::string out;
    EXPECT_TRUE(run_python(checker(), shell_quote(file), out)) << out;
    // Output that is not JSON makes parse throw, which ends the calling test as a failure.
    return ordered::parse(out);
}

// The columns go in as for_each hands them out, and ordered_json keeps that order for
// expect_same_order to compare.
ordered row_json(const zorva::foreign::catalog_rows::CatalogRow& row) {
    ordered o = ordered::object();
    row.for_each([&](std::string_view name, const zorva::foreign::catalog_rows::RowValue& v) {
        // Integers and doubles keep separate JSON kinds, so a real such as 3.0 is expected back as
        // a real and not as 3. A value of none of the three kinds becomes null.
        if (const auto* i = std::get_if<std::int64_t>(&v)) o[std::string(name)] = *i;
        else if (const auto* d = std::get_if<double>(&v)) o[std::string(name)] = *d;
        else if (const auto* t = std::get_if<std::string_view>(&v)) o[std::string(name)] = std::string(*t);
        else o[std::string(name)] = nullptr;
    });
    return o;
}

ordered rows_json(const std::vector<zorva::foreign::catalog_rows::CatalogRow>& rows) {
    ordered a = ordered::array();
    for (const auto& r : rows) a.push_back(row_json(r));
    return a;
}

// What the document must hold, member for member.
ordered expected_doc(const lc::CatalogImport& import) {
    // A braced list in which each element is a pair starting with a string becomes a JSON object,
    // and the pairs' order here is the member order the archive must have.
    ordered photos = ordered::array();
    for (const auto& p : import.photos)
        photos.push_back(ordered{{"source_id", p.id_local},   {"uuid", p.id_global},
                                 {"path", p.original_path},   {"image", row_json(p.image)},
                                 {"settings", p.develop_settings}, {"xmp", p.xmp},
                                 {"keywords", p.keywords},    {"history", rows_json(p.history)},
                                 {"snapshots", rows_json(p.snapshots)}});
    return ordered{{"version", 1},
                   {"source", import.catalog_path},
                   {"photos", photos},
                   {"collections", rows_json(import.collections)},
                   {"members", rows_json(import.collection_images)},
                   {"collection_content", rows_json(import.collection_contents)},
                   {"warnings", import.warnings}};
}

// Equal values with equal member order all the way down (ordered_json compares values only).
void expect_same_order(const ordered& got, const ordered& want, const std::string& where) {
    // Numbers come before the type check because the library gives integers two types: 7 built
    // from an int64_t is signed, while 7 parsed from text is unsigned. Only the split between real
    // and integer matters here.
    if (got.is_number() && want.is_number()) {
        EXPECT_EQ(got.is_number_float(), want.is_number_float()) << where;
        EXPECT_EQ(got, want) << where;
        return;
    }
    // ASSERT leaves just this level of the recursion, so the caller goes on to the next member and
    // one run can report several differences.
    ASSERT_EQ(got.type(), want.type()) << where;
    if (got.is_object()) {
        ASSERT_EQ(got.size(), want.size()) << where;
        // Both iterators move in step, which needs the equal sizes asserted above.
        auto g = got.begin();
        for (auto w = want.begin(); w != want.end(); ++w, ++g) {
            ASSERT_EQ(g.key(), w.key()) << where;
            expect_same_order(*g, *w, where + "/" + w.key());
        }
    } else if (got.is_array()) {
        ASSERT_EQ(got.size(), want.size()) << where;
        // The path grows with each level, so a mismatch in the first photo's image row is reported
        // under /photos/0/image.
        for (std::size_t i = 0; i < got.size(); ++i) expect_same_order(got[i], want[i], where + "/" + std::to_string(i));
    } else {
        EXPECT_EQ(got, want) << where;
    }
}

TEST(CatalogArchive, TheRealisticCatalogReadsBackWhole) {
    TempDir dir;
    std::string out;
    ASSERT_TRUE(run_python(catalog_samples::realistic_script(), shell_quote(dir.path()), out)) << out;
    const auto read = catalog_samples::read_catalog(dir / "Main.lrcat");
    ASSERT_TRUE(read.result) << read.result.error().message;
    const ordered back = read_back(*read.result, dir);
    EXPECT_EQ(back["header"], "424e2d4c524152434800015a");
    EXPECT_TRUE(back["compact"].get<bool>());
    EXPECT_TRUE(back["zlib_same"].get<bool>());
    // The expected document comes from the same import, so this compares the writing and not the
    // catalog read. The count of 8 below is what catches a read that found too few photos.
    expect_same_order(back["doc"], expected_doc(*read.result), "");
    EXPECT_EQ(back["doc"]["photos"].size(), 8u);
}

TEST(CatalogArchive, NumbersAndTextsKeepTheirForms) {
    TempDir dir;
    lc::CatalogImport import;
    import.catalog_path = R"(C:\Users\ann\Main "2".lrcat)";
    lc::CatalogPhoto p;
    p.id_local = -42;
    // 0x01 and 0x1f must be escaped in JSON, while 0x7f may stand as it is. The last hex escape
    // ends at the dot, which is not a hex digit.
    p.original_path = "/p/line\nbreak\ttab\x01\x1f\x7f.jpg";
    // 3.0 is a whole number held as a double, the case where a writer could drop the point. 1e-7
    // and 1e17 are sizes at which number formatting often turns to an exponent.
    p.image = zorva::foreign::catalog_rows::CatalogRow::of({{"aspectRatioCache", 3.0}, {"fileWidth", std::int64_t{-6000}}, {"note", nullptr},
                                  {"tiny", 1e-7}, {"big", 1e17}});
    // The text itself holds quotes and two backslashes in a row, so its JSON form needs four
    // backslashes.
    p.develop_settings = "s = { name = \"quoted \\\\ back\" }";
    import.photos.push_back(p);
    import.warnings = {"Zürich \u00e9\u4e2d"};
    const ordered back = read_back(import, dir);
    EXPECT_TRUE(back["compact"].get<bool>()) << back;
    expect_same_order(back["doc"], expected_doc(import), "");
    EXPECT_EQ(back["doc"]["photos"][0]["source_id"], -42);

    // The text itself: reals always with a point or an exponent.
    struct Capture final : zorva::catalog::store::OutStream {
        std::string bytes;
        la::IoResult<void> write(std::string_view b) override {
            bytes.append(b);
            return {};
        }
        la::IoResult<void> flush() override { return {}; }
    } capture;
    // Parsing hides how a number was spelled, so the same import is written again to memory and
    // its raw text searched.
    ASSERT_TRUE(la::write_archive(capture, import));
    // The 12 bytes dropped are the header; zlib.decompress must be given the stream from its first
    // byte.
    write_text(dir / "z.bin", capture.bytes.substr(12));
    const auto r = run("/usr/bin/python3 -c \"import sys, zlib; sys.stdout.write(zlib.decompress(open(sys.argv[1], 'rb')"
                       ".read()).decode())\" " + shell_quote(dir / "z.bin"));
    ASSERT_EQ(r.status, 0) << r.output;
    // The comma is part of each searched text, so 3.00 would not match here, nor -6000.0 below.
    EXPECT_NE(r.output.find(R"("aspectRatioCache":3.0,)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(R"("fileWidth":-6000,)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(R"("source_id":-42,)"), std::string::npos) << r.output;
}

TEST(CatalogArchive, AnEmptyCatalog) {
    TempDir dir;
    lc::CatalogImport import;
    import.catalog_path = "/cat/Empty.lrcat";
    const ordered back = read_back(import, dir);
    // Comparing the dumped text pins the member order too, and shows that empty lists are written
    // as [] and not left out or null.
    EXPECT_EQ(back["doc"].dump(), R"({"version":1,"source":"/cat/Empty.lrcat","photos":[],"collections":[],"members":[],)"
                                  R"("collection_content":[],"warnings":[]})");
    EXPECT_EQ(back["header"], "424e2d4c524152434800015a");
}

// Counts what reaches it.
struct Counting final : zorva::catalog::store::OutStream {
    std::uint64_t bytes = 0;
    int interruptions = 0;  // the next writes that report an interruption
    // An interrupted write takes nothing and adds nothing to bytes, so the total shows whether a
    // caller that tried again lost or doubled data.
    la::IoResult<void> write(std::string_view b) override {
        if (interruptions > 0) {
            --interruptions;
            return std::unexpected(la::IoError::make(zorva::fsx::IoKind::Interrupted, "interrupted"));
        }
        bytes += b.size();
        return {};
    }
    la::IoResult<void> flush() override { return {}; }
};

TEST(CatalogArchive, BothBoundsTakeExactly32MiB) {
    // One chunk is 1 MiB, so 32 of them make 33,554,432 bytes, exactly ARCHIVE_LIMIT.
    const std::string chunk(1 << 20, 'a');
    {
        Counting sink;
        // The first write_all meets both interruptions and must still succeed, so it has to repeat
        // the write itself.
        sink.interruptions = 2;
        la::BoundedWriter bounded(sink);
        for (int i = 0; i < 32; ++i) ASSERT_TRUE(bounded.write_all(chunk));
        EXPECT_EQ(bounded.count(), la::ARCHIVE_LIMIT);
        // One byte past the bound is refused before it reaches the sink: neither the sink's total
        // nor the count moves.
        const auto more = bounded.write_all("b");
        ASSERT_FALSE(more);
        EXPECT_EQ(more.error().message(), la::TOO_LARGE);
        EXPECT_EQ(sink.bytes, la::ARCHIVE_LIMIT);
        EXPECT_EQ(bounded.count(), la::ARCHIVE_LIMIT);
    }
    {
        Counting sink;
        la::BoundedWriter bounded(sink);
        // This bound is on the text going in. A run of one letter compresses to a tiny part of its
        // size, so the outer writer's own bound is far from reached.
        la::ZlibWriter z(bounded);
        for (int i = 0; i < 32; ++i) ASSERT_TRUE(z.write_all(chunk));
        EXPECT_EQ(z.count(), la::ARCHIVE_LIMIT);
        // An empty write at the full count adds nothing and so is still accepted.
        EXPECT_TRUE(z.write_all(""));
        const auto more = z.write_all("b");
        ASSERT_FALSE(more);
        EXPECT_EQ(more.error().message(), la::TOO_LARGE);
        // A refused write does not spoil the stream, which can still be closed.
        EXPECT_TRUE(z.finish());
    }
    // A whole archive whose text passes the bound.
    lc::CatalogImport big;
    lc::CatalogPhoto p;
    // The settings alone fill the limit, so the JSON around them takes the text past it, though
    // the compressed bytes would be small.
    p.develop_settings = std::string(la::ARCHIVE_LIMIT, 'x');
    big.photos.push_back(p);
    Counting sink;
    const auto r = la::write_archive(sink, big);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), la::TOO_LARGE);
}

}  // namespace
}  // namespace lightroom_archive_format_tests
