// A read catalog checked before it reaches the library: photo ids, virtual copies' masters and
// collection hierarchies; the identity a photo keeps across imports; whether its original
// can be opened.

#include <gtest/gtest.h>

#include "shared_tools.h"
#include "zorva/engine/migrate/lightroom_catalog.h"

namespace lightroom_validate_tests {
namespace {

namespace fs = std::filesystem;
namespace lc = zorva::engine::lightroom_catalog;
using Value = zorva::foreign::catalog_rows::RowValue;

// A photo whose id stands both in the struct and in its row. Leaving out master gives a row with
// no masterImage column, while photo(3, nullptr) gives one whose masterImage column is there and
// holds null, so the cases can cover both.
lc::CatalogPhoto photo(std::int64_t id, std::optional<Value> master = std::nullopt) {
    lc::CatalogPhoto p;
    p.id_local = id;
    p.original_path = "/p/" + std::to_string(id) + ".jpg";
    std::vector<std::pair<std::string, Value>> columns = {{"id_local", id}};
    if (master) columns.emplace_back("masterImage", *master);
    p.image = zorva::foreign::catalog_rows::CatalogRow::of(columns);
    return p;
}

zorva::foreign::catalog_rows::CatalogRow collection(std::int64_t id, Value parent) {
    return zorva::foreign::catalog_rows::CatalogRow::of({{"id_local", id}, {"parent", parent}});
}

// Collections 1..n, each below the one before.
std::vector<zorva::foreign::catalog_rows::CatalogRow> chain(std::int64_t n) {
    std::vector<zorva::foreign::catalog_rows::CatalogRow> out;
    // The first collection gets a null parent and ends the walk upwards: chain(3) has the parents
    // null, 1, 2. The depth therefore equals n.
    for (std::int64_t i = 1; i <= n; ++i) out.push_back(collection(i, i == 1 ? Value(nullptr) : Value(i - 1)));
    return out;
}

TEST(CatalogValidation, Cases) {
    struct Case {
        const char* name;
        std::vector<lc::CatalogPhoto> photos;
        std::vector<zorva::foreign::catalog_rows::CatalogRow> collections;
        std::string error;  // empty when valid
    };
    // The duplicate_ids photos also include a copy that is its own master, which alone would be
    // refused as own_master is, so duplicates must be reported first. A master has to be another
    // photo of the catalog that is not itself a copy: 3 pointing at 2 fails because 2 points at 1.
    // Collections are allowed 64 levels, and a cycle gives the same error as level 65. A parent
    // that is not in the list ends the chain without error, and when an id comes twice the later
    // row's parent counts.
    const Case cases[] = {
        {"empty", {}, {}, ""},
        {"masters_and_copies", {photo(1), photo(2, std::int64_t{1}), photo(3, nullptr), photo(4, 1.0)}, {}, ""},
        {"duplicate_ids", {photo(1), photo(2, std::int64_t{2}), photo(1)}, {}, "duplicate source photo ids"},
        {"own_master", {photo(1), photo(2, std::int64_t{2})}, {}, "invalid virtual copy master for 2"},
        {"missing_master", {photo(1), photo(2, std::int64_t{9})}, {}, "invalid virtual copy master for 2"},
        {"copy_of_a_copy", {photo(1), photo(2, std::int64_t{1}), photo(3, std::int64_t{2})}, {},
         "invalid virtual copy master for 3"},
        {"master_as_text", {photo(1), photo(2, std::string_view("1"))}, {}, ""},
        {"collection_own_parent", {}, {collection(5, std::int64_t{5})}, "cyclic or overly deep collection hierarchy"},
        {"collections_each_others_parent", {}, {collection(5, std::int64_t{6}), collection(6, std::int64_t{5})},
         "cyclic or overly deep collection hierarchy"},
        {"chain_of_64", {}, chain(64), ""},
        {"chain_of_65", {}, chain(65), "cyclic or overly deep collection hierarchy"},
        {"parent_unknown", {}, {collection(5, std::int64_t{77})}, ""},
        {"later_row_replaces", {}, {collection(5, std::int64_t{5}), collection(5, std::int64_t{0})}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lc::CatalogImport import;
        import.photos = c.photos;
        import.collections = c.collections;
        const auto result = lc::validate(import);
        if (c.error.empty()) EXPECT_TRUE(result) << result.error().message;
        else EXPECT_EQ(result.error().message, c.error);
    }
}

// Without a global id the identity is the catalog path, a colon and the local id, with backslashes
// turned into slashes so that both spellings of a path give one key. Once id_global is set it
// replaces the whole key, path included.
TEST(CatalogValidation, IdentityAndError) {
    auto p = photo(4711);
    EXPECT_EQ(lc::identity("/Volumes/Photos/Main.lrcat", p), "/Volumes/Photos/Main.lrcat:4711");
    EXPECT_EQ(lc::identity(R"(C:\Users\ann\Main.lrcat)", p), "C:/Users/ann/Main.lrcat:4711");
    p.id_global = "8F0A-11";
    EXPECT_EQ(lc::identity(R"(C:\Users\ann\Main.lrcat)", p), "8F0A-11");
    // The key function works without a photo, turns the leading double backslash of a network path
    // too, and keeps the sign of a negative id.
    EXPECT_EQ(lc::catalog_key(R"(\\nas\Main.lrcat)", -3), "//nas/Main.lrcat:-3");
    EXPECT_EQ(lc::error("duplicate source photo ids").message(),
              "invalid parameters for `library.importLightroom`: duplicate source photo ids");
}

TEST(CatalogValidation, OriginalIsFileOnlyWhenOpened) {
    zorva_test::TempDir dir;
    zorva_test::write_text(dir / "a.jpg", "x");
    // A folder with a picture's extension shows that the kind of the entry on disk is tested and
    // not its name.
    fs::create_directory(dir / "folder.jpg");
    struct Case {
        const char* name;
        std::string path;
        lc::OriginalAccess access;
        bool is_file;
    };
    // Both conditions are needed: access must be opened and the path must lead to a file. The file
    // holds the single byte "x", so true says nothing about whether it decodes.
    const Case cases[] = {
        {"opened_file", (dir / "a.jpg").string(), lc::OriginalAccess::opened(), true},
        {"unresolved_file", (dir / "a.jpg").string(), lc::OriginalAccess::unresolved(), false},
        {"refused_file", (dir / "a.jpg").string(), lc::OriginalAccess::refused("no"), false},
        {"opened_folder", (dir / "folder.jpg").string(), lc::OriginalAccess::opened(), false},
        {"opened_missing", (dir / "gone.jpg").string(), lc::OriginalAccess::opened(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lc::CatalogPhoto p;
        p.original_path = c.path;
        p.original_access = c.access;
        EXPECT_EQ(p.original_is_file(), c.is_file);
    }
}

}  // namespace
}  // namespace lightroom_validate_tests
