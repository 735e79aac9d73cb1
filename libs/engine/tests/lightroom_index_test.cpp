// The import index file: its reader's forms and refusals, the 16 MiB limit both ways, the
// compact writer, the atomic replacement, and the same file read and written by Python's json.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/engine/migrate/lightroom_index.h"
#include "zorva/json/value_dump.h"

namespace lightroom_index_tests {
namespace {

namespace fs = std::filesystem;
namespace lc = zorva::engine::lightroom_catalog;
using zorva::catalog::model::AlbumId;
using zorva::catalog::model::PhotoId;
using namespace zorva_test;

// Checks the file that maps catalog keys to photo and album ids, on the way in through load_index
// and on the way out through index_text and save_index. Texts are written to a temporary folder
// and loaded; a failure is recognised by this prefix and the message after it. The writer is
// checked for its exact text, for leaving the old file in place when an index is too large, and by
// exchanging files in both directions with a Python script.
const std::string PREFIX = "invalid parameters for `library.importLightroom`: ";

std::string index_script() { return std::string(ZORVA_TEST_DIR) + "/py/lightroom_index_json.py"; }

TEST(ImportIndex, Reading) {
    struct Case {
        const char* name;
        std::string text;
        lc::ImportIndex index;
        std::string error;  // the start of the message after the prefix; empty when it loads
    };
    // Ids run up to 18446744073709551615, the largest 64-bit value; one more is refused, as are
    // negative, fractional and quoted ids. A key repeated inside a map keeps its last value, so
    // "a" ends as 5, while a repeated top-level field is an error. The array form goes by
    // position, photos first and then collections, so a single element is too few. Unknown fields
    // are skipped.
    const Case cases[] = {
        {"empty", R"({"photos":{},"collections":{}})", {}, ""},
        {"entries", R"({"photos":{"b":2,"a":18446744073709551615},"collections":{"/c.lrcat:4":9}})",
         {{{"a", PhotoId{18446744073709551615u}}, {"b", PhotoId{2}}}, {{"/c.lrcat:4", AlbumId{9}}}}, ""},
        {"spaced", " {\n \"collections\" : {},\t\"photos\": {\"x\": 1} }\n\n ", {{{"x", PhotoId{1}}}, {}}, ""},
        {"unknown_key", R"({"version":3,"photos":{},"collections":{},"extra":{"a":[1]}})", {}, ""},
        {"array_form", R"([{"p":1},{"c":2}])", {{{"p", PhotoId{1}}}, {{"c", AlbumId{2}}}}, ""},
        {"repeated_map_key", R"({"photos":{"a":1,"a":5},"collections":{}})", {{{"a", PhotoId{5}}}, {}}, ""},
        {"case_kept", R"({"photos":{"Key":1,"key":2},"collections":{}})", {{{"Key", PhotoId{1}}, {"key", PhotoId{2}}}, {}}, ""},
        {"no_collections", R"({"photos":{}})", {}, "invalid Lightroom import index: missing field `collections`"},
        {"no_photos", R"({"collections":{}})", {}, "invalid Lightroom import index: missing field `photos`"},
        {"key_twice", R"({"photos":{},"collections":{},"photos":{}})", {}, "invalid Lightroom import index: duplicate field `photos`"},
        {"negative_id", R"({"photos":{"a":-1},"collections":{}})", {}, "invalid Lightroom import index: "},
        {"fractional_id", R"({"photos":{"a":1.5},"collections":{}})", {}, "invalid Lightroom import index: "},
        {"id_past_64_bits", R"({"photos":{"a":18446744073709551616},"collections":{}})", {}, "invalid Lightroom import index: "},
        {"id_as_text", R"({"photos":{"a":"1"},"collections":{}})", {}, "invalid Lightroom import index: "},
        {"one_element", R"([{}])", {}, "invalid Lightroom import index: "},
        {"text_after", R"({"photos":{},"collections":{}} x)", {}, "invalid Lightroom import index: "},
        {"not_json", "photos", {}, "invalid Lightroom import index: "},
        {"empty_file", "", {}, "invalid Lightroom import index: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_text(dir / "index.json", c.text);
        const auto loaded = lc::load_index(dir / "index.json");
        if (c.error.empty()) {
            // A failed ASSERT leaves the whole test, so later cases do not run; the trace names
            // the case that stopped it. It also guards the dereference on the next line.
            ASSERT_TRUE(loaded) << loaded.error().message();
            EXPECT_EQ(*loaded, c.index);
        } else {
            ASSERT_FALSE(loaded);
            const std::string message = loaded.error().message();
            EXPECT_TRUE(message.starts_with(PREFIX + c.error)) << message;
            // The reader's place of the fault.
            EXPECT_NE(message.find(" at line "), std::string::npos) << message;
        }
    }
}

TEST(ImportIndex, NoFolderNoFileAndTheSizeLimit) {
    // No path at all and a path without a file both load as an empty index, not as an error.
    EXPECT_EQ(lc::load_index(std::nullopt), lc::ImportIndex{});
    TempDir dir;
    EXPECT_EQ(lc::load_index(dir / "none.json"), lc::ImportIndex{});
    const std::string small = R"({"photos":{"a":1},"collections":{}})";
    // The JSON takes 35 bytes and spaces fill the rest, so the file is exactly INDEX_LIMIT bytes
    // long and must still load. Trailing blanks are valid JSON, which leaves the size as the only
    // thing tested.
    write_text(dir / "exact.json", small + std::string(lc::INDEX_LIMIT - small.size(), ' '));
    const auto exact = lc::load_index(dir / "exact.json");
    ASSERT_TRUE(exact) << exact.error().message();
    EXPECT_EQ(exact->photos.at("a"), PhotoId{1});
    // One space more is enough to be refused, which makes the limit inclusive.
    write_text(dir / "over.json", small + std::string(lc::INDEX_LIMIT - small.size() + 1, ' '));
    EXPECT_EQ(lc::load_index(dir / "over.json").error().message(), PREFIX + "Lightroom import index exceeds 16 MiB");
    fs::create_directory(dir / "folder.json");
    // Only a missing file counts as empty. A path that exists but cannot be read as a file has to
    // be reported.
    EXPECT_TRUE(lc::load_index(dir / "folder.json").error().message().starts_with(PREFIX)) << "a folder is no index";
}

TEST(ImportIndex, Writing) {
    EXPECT_EQ(lc::index_text({}), R"({"photos":{},"collections":{}})");
    lc::ImportIndex index;
    index.photos = {{"b", PhotoId{2}}, {"B", PhotoId{3}}, {"a:1", PhotoId{18446744073709551615u}}};
    index.collections = {{"/x.lrcat:1", AlbumId{7}}};
    // Keys are written in byte order whatever order they were added in: "B" comes before "a:1",
    // and that before "b".
    EXPECT_EQ(lc::index_text(index), R"({"photos":{"B":3,"a:1":18446744073709551615,"b":2},"collections":{"/x.lrcat:1":7}})");

    TempDir dir;
    // save_index is given the folder above Interop and does not create Interop itself, so the
    // first call fails and the same call succeeds once the folder exists.
    EXPECT_FALSE(lc::save_index(dir.path(), index)) << "the Interop folder is made by the archive store";
    fs::create_directory(dir / "Interop");
    ASSERT_TRUE(lc::save_index(dir.path(), index));
    EXPECT_EQ(lc::load_index(dir / "Interop" / "lightroom-index.json"), index);

    // Past 16 MiB nothing is written and the old file stays.
    lc::ImportIndex big;
    // Each entry is counted as 60 bytes, but its key alone has 60 letters plus digits, and quotes,
    // a colon and the id follow. The real text is therefore longer than the estimate and surely
    // past the limit. The number at the end keeps the keys distinct, so the map grows on each pass
    // and the loop ends.
    for (std::uint64_t i = 0; big.photos.size() * 60 < lc::INDEX_LIMIT + 1000; ++i)
        big.photos.emplace(std::string(60, 'k') + std::to_string(i), PhotoId{i});
    ASSERT_FALSE(lc::index_text(big));
    EXPECT_EQ(lc::index_text(big).error().message(), PREFIX + "Lightroom import index exceeds 16 MiB");
    EXPECT_EQ(lc::save_index(dir.path(), big).error().message(), PREFIX + "Lightroom import index exceeds 16 MiB");
    // Loads the index saved before the oversized attempt, which shows the refusal came before the
    // old file was touched.
    EXPECT_EQ(lc::load_index(dir / "Interop" / "lightroom-index.json"), index);
}

TEST(ImportIndex, SameFileAsPythonsJson) {
    TempDir dir;
    std::string out;
    ASSERT_TRUE(run_python(index_script(), "write " + shell_quote(dir / "theirs.json"), out)) << out;
    const auto theirs = lc::load_index(dir / "theirs.json");
    ASSERT_TRUE(theirs) << theirs.error().message();
    lc::ImportIndex expected;
    // Two keys differ only in case and must stay two entries. The others bring a non-ASCII letter,
    // slashes, colons and the largest id through both programs.
    expected.photos = {{"8F0A-11", PhotoId{1}},
                       {"8f0a-11", PhotoId{2}},
                       {"/Volumes/Ph\xc3\xb6tos/Main.lrcat:4711", PhotoId{18446744073709551615u}},
                       {"C:/x.lrcat:2", PhotoId{7}}};
    expected.collections = {{"/a.lrcat:9", AlbumId{3}}};
    EXPECT_EQ(*theirs, expected);

    const auto ours = lc::index_text(expected);
    ASSERT_TRUE(ours);
    write_text(dir / "ours.json", *ours);
    ASSERT_TRUE(run_python(index_script(), "echo " + shell_quote(dir / "ours.json"), out)) << out;
    // Parsed values are compared instead of text, because two JSON writers may differ in spacing
    // and in how they escape non-ASCII letters.
    EXPECT_EQ(zorva::json::parse_text(out), zorva::json::parse_text(*ours));
    // Asks for the largest id as an integer. A double has 53 bits of precision and would round it
    // up to 18446744073709551616, so an id that passed through one would not come back the same.
    EXPECT_EQ(zorva::json::parse_text(out)["photos"]["/Volumes/Ph\xc3\xb6tos/Main.lrcat:4711"].get<std::uint64_t>(),
              18446744073709551615u);
}

}  // namespace
}  // namespace lightroom_index_tests
