// "library.inspectLightroom" and "library.importLightroom" over a scripted catalog reader and
// importer: the counting of collections, the missing originals in the reader's order, the
// reader's and the importer's errors passed on, and nothing changed by an inspection.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "shared_tools.h"
#include "zorva/engine/lightroom_catalog.h"
#include "zorva/engine/session.h"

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
    std::expected<lr::CatalogImport, std::string> catalog;
    std::expected<json, EngineError> report = json{{"imported", 0}};
    mutable std::vector<std::string> read_paths;
    mutable std::vector<std::pair<std::string, bool>> imports;

    std::expected<lr::CatalogImport, std::string> read(const fs::path& path, lr::Progress&,
                                                       const std::atomic<bool>& cancel) const override {
        read_paths.push_back(path.string());
        EXPECT_FALSE(cancel.load());
        return catalog;
    }
    std::expected<json, EngineError> import(Session&, const fs::path& path, bool update_existing) const override {
        imports.emplace_back(path.string(), update_existing);
        return report;
    }
};

lr::CollectionRow row(json columns) {
    lr::CollectionRow out;
    out.columns = zorva::json::Boxed(std::move(columns));
    return out;
}

TEST(InspectLightroom, CountsCollectionsAndListsMissingOriginals) {
    zorva_test::TempDir dir;
    const std::vector<std::string> names = {"b.jpg", "a.jpg", "c.jpg"};
    for (const auto& name : names) zorva_test::write_text(dir / name, "x");
    auto access = std::make_shared<Scripted>();
    lr::CatalogImport catalog;
    for (const auto& name : names) catalog.photos.push_back({(dir / name).string()});
    catalog.photos.push_back({"/nowhere/z.jpg"});
    catalog.photos.push_back({(dir / "folder").string()});  // a folder is no original
    fs::create_directory(dir / "folder");
    catalog.collections = {row({{"name", "no column"}}),
                           row({{"name", "text"}, {"systemOnly", "1"}}),
                           row({{"name", "zero"}, {"systemOnly", 0}}),
                           row({{"name", "system"}, {"systemOnly", 1}}),
                           row({{"name", "system fraction"}, {"systemOnly", 0.5}}),
                           row({{"name", "null"}, {"systemOnly", nullptr}})};
    catalog.warnings = {"2 photos have no folder", "a smart collection was skipped"};
    access->catalog = catalog;
    Session s;
    s.lightroom = access;
    const auto r = s.execute("library.inspectLightroom", {{"path", "/cat/Lightroom.lrcat"}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->dump(), json({{"collections", 4},
                               {"missing", {"/nowhere/z.jpg", (dir / "folder").string()}},
                               {"photos", 5},
                               {"warnings", catalog.warnings}})
                             .dump());
    EXPECT_EQ(access->read_paths, std::vector<std::string>{"/cat/Lightroom.lrcat"});

    // Moving an original away puts it on the list, in the reader's order; the same answer twice
    // otherwise, with no undo step and nothing journaled.
    fs::rename(dir / "a.jpg", dir / "moved.jpg");
    const auto again = s.execute("library.inspectLightroom", {{"path", "/cat/Lightroom.lrcat"}});
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["missing"], json({(dir / "a.jpg").string(), "/nowhere/z.jpg", (dir / "folder").string()}));
    EXPECT_EQ(s.execute("library.inspectLightroom", {{"path", "/cat/Lightroom.lrcat"}}), again);
    EXPECT_TRUE(s.library.stacks.undo.empty());
    EXPECT_TRUE(s.command_journal().empty());

    access->catalog = lr::CatalogImport{{{(dir / "b.jpg").string()}}, {row({{"systemOnly", 1}})}, {}};
    const auto all_there = s.execute("library.inspectLightroom", {{"path", "/cat/x.lrcat"}});
    ASSERT_TRUE(all_there);
    EXPECT_EQ(all_there->dump(), R"({"collections":0,"missing":[],"photos":1,"warnings":[]})");
}

TEST(InspectLightroom, Refusals) {
    auto access = std::make_shared<Scripted>();
    access->catalog = std::unexpected(std::string("catalog changed during reading; close Lightroom and retry"));
    struct Case {
        const char* name;
        bool installed;
        json params;
        std::string message;
    };
    const Case cases[] = {
        {"path_a_number", true, {{"path", 5}}, "invalid parameters for `library.inspectLightroom`: missing path"},
        {"no_path", true, json::object(), "invalid parameters for `library.inspectLightroom`: missing path"},
        {"reader_error", true, {{"path", "/c.lrcat"}},
         "invalid parameters for `library.inspectLightroom`: catalog changed during reading; close Lightroom and "
         "retry"},
        {"no_reader_yet", false, {{"path", "/c.lrcat"}},
         "invalid parameters for `library.inspectLightroom`: catalog import is not available yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        samples::add(s, samples::photo(1));
        if (c.installed) s.lightroom = access;
        const auto before = s.library.catalog.to_snapshot();
        const auto r = s.execute("library.inspectLightroom", c.params);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_EQ(s.library.catalog.to_snapshot(), before);
    }
    EXPECT_EQ(access->read_paths.size(), 1u);  // a bad path fails before any reading
}

TEST(ImportLightroom, PassesItsParametersAndAnswersUnchanged) {
    auto access = std::make_shared<Scripted>();
    access->report = json{{"imported", 12}, {"collections", 3}};
    Session s;
    s.lightroom = access;
    EXPECT_EQ(s.execute("library.importLightroom", {{"path", "/a.lrcat"}}), access->report);
    EXPECT_EQ(s.execute("library.importLightroom", {{"path", "/b.lrcat"}, {"updateExisting", true}}), access->report);
    EXPECT_EQ(s.execute("library.importLightroom", {{"path", "/c.lrcat"}, {"updateExisting", "yes"}}), access->report);
    EXPECT_EQ(access->imports, (std::vector<std::pair<std::string, bool>>{
                                   {"/a.lrcat", false}, {"/b.lrcat", true}, {"/c.lrcat", false}}));
    EXPECT_EQ(s.command_journal().size(), 3u);

    access->report = std::unexpected(EngineError(EngineError::Io{"the library is full"}));
    const auto failed = s.execute("library.importLightroom", {{"path", "/d.lrcat"}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), EngineError(EngineError::Io{"the library is full"}));
    EXPECT_EQ(s.execute("library.importLightroom", {{"path", true}}).error().message(),
              "invalid parameters for `library.importLightroom`: missing path");
    EXPECT_EQ(access->imports.size(), 4u);

    Session without;
    const auto unavailable = without.execute("library.importLightroom", {{"path", "/a.lrcat"}});
    ASSERT_FALSE(unavailable);
    EXPECT_EQ(unavailable.error().message(), "catalog import is not available yet");
}

}  // namespace
}  // namespace library_catalogs
