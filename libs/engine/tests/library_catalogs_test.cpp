// "library.inspectLightroom" on catalogs made for it, and "library.importLightroom" over a
// scripted importer: the counting of collections, the missing originals in the reader's
// order, the reader's and the importer's errors passed on, and nothing changed by an
// inspection.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "lightroom_catalog_samples.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

namespace library_catalogs {
namespace {

namespace fs = std::filesystem;
namespace lr = zorva::engine::lightroom_catalog;
using nlohmann::json;
using zorva::engine::EngineError;
using zorva::engine::Session;

// Answers what it was given, and notes what it was asked.
class Scripted final : public lr::CatalogAccess {
public:
    // Handed back by import() on every call until a test replaces it, so the same object can play
    // a success first and a refusal later.
    std::expected<json, EngineError> report = json{{"imported", 0}};
    // One entry per call, the path and then the update flag. It is mutable because import() is
    // const in the interface and still has to note the call.
    mutable std::vector<std::pair<std::string, bool>> imports;

    // The call is noted before the answer is given, so an import that answers with an error is
    // recorded too.
    std::expected<json, EngineError> import(Session&, const fs::path& path, bool update_existing) const override {
        imports.emplace_back(path.string(), update_existing);
        return report;
    }
};

// Builds a catalog with the Python script, reads it once directly and once through the command,
// and holds the two against each other. The direct read supplies the expected warnings, while the
// counts and missing paths are written out here.
TEST(InspectLightroom, DescribesARealCatalog) {
    zorva_test::TempDir dir;
    std::string out;
    ASSERT_TRUE(zorva_test::run_python(zorva_test::catalog_samples::realistic_script(),
                                       zorva_test::shell_quote(dir.path()), out))
        << out;
    const std::string catalog = (dir / "Main.lrcat").string();
    const auto read = zorva_test::catalog_samples::read_catalog(catalog);
    ASSERT_TRUE(read.result) << read.result.error();
    // Neither path can be found on the machine running the test. Both are expected back as spelled
    // here, backslashes in the first part and a slash after it, which is why they are raw
    // literals.
    const std::string unresolved = R"(C:\Users\ann\Pictures\/2022/P0005.jpg)";
    const std::string remote = R"(\\nas\share\Photos\/Family/mum.jpg)";
    Session s;
    const auto r = s.execute("library.inspectLightroom", {{"path", catalog}});
    ASSERT_TRUE(r) << r.error().message();
    // Three collections and a set; the Quick Collection is the program's own.
    EXPECT_EQ(zorva::json::dump_text(*r), zorva::json::dump_text(json({{"collections", 3},
                               {"missing", {unresolved, remote}},
                               {"photos", 8},
                               {"warnings", read.result->warnings}})));
    // The comparison above would also pass if the reader and the command both gave no warnings, so
    // the number is pinned separately.
    EXPECT_EQ(read.result->warnings.size(), 5u);

    // Moving an original away puts it on the list, with its virtual copy, in the reader's
    // order; the same answer twice otherwise, with no undo step and nothing journaled.
    const fs::path moved = dir / "Photos/2024/06 Paris/Day 2/IMG_0002.JPG";
    // The photo still exists under another name, but the path the catalog gives for it no longer
    // leads anywhere, and that is what makes it missing.
    fs::rename(moved, dir / "elsewhere.jpg");
    const auto again = s.execute("library.inspectLightroom", {{"path", catalog}});
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["missing"], json({moved.string(), moved.string(), unresolved, remote}));
    // `again` is known to hold a value by now, so this cannot pass by two equal errors.
    EXPECT_EQ(s.execute("library.inspectLightroom", {{"path", catalog}}), again);
    EXPECT_TRUE(s.library.stacks.undo.empty());
    EXPECT_TRUE(s.command_journal().empty());
}

TEST(InspectLightroom, OnlySystemCollections) {
    zorva_test::TempDir dir;
    // The catalog has one photo, a.jpg under p/, and two collections whose systemOnly is written
    // as 1 and as 1.0. A count of 0 needs both spellings to be taken as set.
    const auto db = zorva_test::catalog_samples::make_catalog(
        dir / "Cat.lrcat", zorva_test::catalog_samples::photos_sql((dir / "p").string() + "/", {"a.jpg"}) +
                               "INSERT INTO AgLibraryCollection (id_local, name, systemOnly) VALUES (1, 'Quick', 1), "
                               "(2, 'Also', 1.0);");
    // The original has to be on disk, or its path would appear under "missing" and the exact text
    // below would not match.
    fs::create_directory(dir / "p");
    zorva_test::write_text(dir / "p" / "a.jpg", "x");
    Session s;
    const auto r = s.execute("library.inspectLightroom", {{"path", db.string()}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(zorva::json::dump_text(*r), R"({"collections":0,"missing":[],"photos":1,"warnings":[]})");
}

// Each refusal must give the exact message and leave a session that already holds a photo as it
// was.
TEST(InspectLightroom, Refusals) {
    zorva_test::TempDir dir;
    struct Case {
        const char* name;
        json params;
        std::string message;
    };
    // The table holds paths and expected texts and creates no files. none.lrcat is never made,
    // while text.lrcat is written below, before the loop runs the commands.
    const Case cases[] = {
        {"path_a_number", {{"path", 5}}, "invalid parameters for `library.inspectLightroom`: missing path"},
        {"no_path", json::object(), "invalid parameters for `library.inspectLightroom`: missing path"},
        {"no_catalog", {{"path", (dir / "none.lrcat").string()}},
         "invalid parameters for `library.inspectLightroom`: No such file or directory"},
        {"not_a_database", {{"path", (dir / "text.lrcat").string()}},
         "invalid parameters for `library.inspectLightroom`: invalid SQLite catalog: \"invalid SQLite header signature\""},
    };
    // SQLite's header is 100 bytes, so 200 bytes are enough to fill it and the refusal is about
    // the signature, not about a file that ends too early.
    zorva_test::write_text(dir / "text.lrcat", std::string(200, 'x'));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        // With a photo in the catalog, the snapshots compared below have content that a wrongly
        // applied change could alter.
        samples::add(s, samples::photo(1));
        const auto before = s.library.catalog.to_snapshot();
        const auto r = s.execute("library.inspectLightroom", c.params);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_EQ(s.library.catalog.to_snapshot(), before);
    }
}

TEST(ImportLightroom, PassesItsParametersAndAnswersUnchanged) {
    // The pointer is shared with the session, so setting access->report later in the test also
    // changes what the session's next import answers.
    auto access = std::make_shared<Scripted>();
    access->report = json{{"imported", 12}, {"collections", 3}};
    Session s;
    s.lightroom = access;
    EXPECT_EQ(s.execute("library.importLightroom", {{"path", "/a.lrcat"}}), access->report);
    EXPECT_EQ(s.execute("library.importLightroom", {{"path", "/b.lrcat"}, {"updateExisting", true}}), access->report);
    // A flag that is not a boolean counts as false and is not refused: "yes" reaches the importer
    // as false in the third entry below.
    EXPECT_EQ(s.execute("library.importLightroom", {{"path", "/c.lrcat"}, {"updateExisting", "yes"}}), access->report);
    EXPECT_EQ(access->imports, (std::vector<std::pair<std::string, bool>>{
                                   {"/a.lrcat", false}, {"/b.lrcat", true}, {"/c.lrcat", false}}));
    // One journal entry for each of the three imports that succeeded, where an inspection leaves
    // the journal empty.
    EXPECT_EQ(s.command_journal().size(), 3u);

    access->report = std::unexpected(EngineError(EngineError::Io{"the library is full"}));
    const auto failed = s.execute("library.importLightroom", {{"path", "/d.lrcat"}});
    ASSERT_FALSE(failed);
    // The importer's error comes back equal to the one it gave, without the "invalid parameters"
    // wording that the command puts on its own refusals.
    EXPECT_EQ(failed.error(), EngineError(EngineError::Io{"the library is full"}));
    EXPECT_EQ(s.execute("library.importLightroom", {{"path", true}}).error().message(),
              "invalid parameters for `library.importLightroom`: missing path");
    // Three successes and the failed /d.lrcat make four. The call whose path was `true` was
    // refused before it reached the importer.
    EXPECT_EQ(access->imports.size(), 4u);

    // Without one the migration itself runs, and a catalog that is not there is refused.
    Session without;
    const auto missing = without.execute("library.importLightroom", {{"path", "/a.lrcat"}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "invalid parameters for `library.importLightroom`: No such file or directory");
}

}  // namespace
}  // namespace library_catalogs
