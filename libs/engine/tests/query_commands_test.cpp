// The query commands: the library's photos, statistics and view state, albums, one photo's
// record, develop settings and controls, presets, profiles, history and the journal.

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/dates/views.h"
#include "zorva/catalog/keywords/library.h"
#include "zorva/develop/control_keys.h"
#include "zorva/engine/cmd/library/groups.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/library/query.h"
#include "zorva/engine/session.h"
#include "zorva/json/read.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"
#include "zorva/engine/develop/profiles.h"

using zorva::engine::UndoSteps;

namespace query_commands {
namespace {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace zq = zorva::catalog::query;
namespace cmd = zorva::engine::cmd;
using nlohmann::json;
using zorva::engine::Session;
using zorva::engine::Profiles;
using zorva::engine::view::LibrarySource;

// A refused command is recorded as a test failure with its id and message, and JSON null is
// returned in place of an answer.
json run(Session& s, std::string_view id, json params = json::object()) {
    auto r = s.execute(id, std::move(params));
    if (!r) ADD_FAILURE() << id << ": " << r.error().message();
    return r ? *r : json();
}

// The counterpart of run() for commands that should be refused. An unexpected success comes back
// as text starting with "succeeded: ", so the caller's comparison fails and shows the answer.
std::string failure(Session& s, std::string_view id, json params = json::object()) {
    auto r = s.execute(id, std::move(params));
    if (r) return "succeeded: " + zorva::json::dump_text(*r);
    return r.error().message();
}

// Page order is kept, so comparing the result checks sorting as well as membership.
std::vector<std::uint64_t> ids_of(const json& page) {
    std::vector<std::uint64_t> out;
    for (const auto& p : page["photos"]) out.push_back(p["id"].get<std::uint64_t>());
    return out;
}

// Unwraps typed ids into plain numbers, which can be compared with what ids_of() reads from JSON.
std::vector<std::uint64_t> numbers(std::span<const zm::PhotoId> ids) {
    std::vector<std::uint64_t> out;
    for (const auto id : ids) out.push_back(id.value);
    return out;
}

TEST(QueryTable, SixteenReadOnlyEntriesInOrder) {
    const std::pair<const char*, const char*> wanted[] = {
        {"catalog.query", "Query Photos"},     {"catalog.stats", "Catalog Statistics"},
        {"library.state", "Library State"},    {"photo.allMetadata", "All Metadata"},
        {"albums.list", "List Albums"},        {"photo.inspect", "Inspect Photo"},
        {"develop.get", "Get Develop Settings"}, {"develop.controls", "List Develop Controls"},
        {"presets.list", "List Presets"},      {"profiles.list", "List Profiles"},
        {"profiles.menu", "Profile Menu"},     {"history.list", "List History"},
        {"app.gpu", "GPU Rendering"},          {"library.memory", "Memory Usage"},
        {"app.memoryBudget", "Memory Budget"}, {"journal.list", "Command Journal"},
    };
    const auto specs = cmd::query::specs();
    // The sizes must agree before the loop, because it indexes `wanted` by positions in `specs`.
    ASSERT_EQ(specs.size(), std::size(wanted));
    for (std::size_t i = 0; i < specs.size(); ++i) {
        SCOPED_TRACE(wanted[i].first);
        EXPECT_EQ(specs[i].id, wanted[i].first);
        EXPECT_EQ(specs[i].label, wanted[i].second);
        EXPECT_FALSE(specs[i].shortcut);
        EXPECT_TRUE(specs[i].menu.empty());
        EXPECT_FALSE(specs[i].record);
        EXPECT_FALSE(specs[i].by_ids);
        // Only history.list needs an active photo. That condition applies even when an id is
        // passed, as the HistoryList test shows.
        EXPECT_EQ(specs[i].enabled, specs[i].id == "history.list" ? cmd::has_active : cmd::always);
    }
    EXPECT_EQ(specs[0].params,
              "{filter?: Filter, sort?: Sort, offset?, limit?} \u2014 omit filter to list the current view");
    // Index 11 is history.list, counting from zero in the list above.
    EXPECT_EQ(specs[11].params,
              "{id?} \u2014 returns {history: labels oldest first, cursor: index of the step the settings are at "
              "(later steps can be returned to), versions}");
    // The group keeps its place in the whole table.
    const auto table = cmd::command_specs();
    const auto at = std::ranges::find(table, std::string_view("catalog.query"), &cmd::CommandSpec::id);
    ASSERT_NE(at, table.end());
    // Comparing by offset from catalog.query demands that the entries stand next to each other in
    // the full table, in the same order.
    for (std::size_t i = 0; i < specs.size(); ++i) EXPECT_EQ(at[static_cast<std::ptrdiff_t>(i)].id, specs[i].id);
}

// 250 photos rated 0 to 5 and captured on distinct days; the view shows those rated 1 or more.
Session rated_library() {
    Session s;
    for (std::uint64_t id = 1; id <= 250; ++id) {
        auto p = samples::photo(id);
        p.rating = static_cast<std::uint8_t>(id % 6);
        p.captured = "2024-01-01T00:00:00";
        // The replacements write hour, minute and second in place, and starting at 10 keeps each
        // number two digits wide. Hours run from 10 to 23, minutes and seconds from 10 to 59;
        // photo 250 gets 2024-01-01T22:10:10. Hour and minute together repeat only after 350 ids,
        // the least common multiple of 14 and 50, so no two photos share a capture time.
        p.captured->replace(11, 2, std::to_string(10 + id % 14));
        p.captured->replace(14, 2, std::to_string(10 + id % 50));
        p.captured->replace(17, 2, std::to_string(10 + id / 5 % 50));
        samples::add(s, p);
    }
    // Of the 250 photos, the 41 whose id is a multiple of 6 are rated 0, which leaves 209 in the
    // view.
    s.library.view.filter.rating = 1;
    return s;
}

TEST(CatalogQuery, TheViewOrAFilterAndSortPagedByOffsetAndLimit) {
    Session s = rated_library();
    const std::vector<std::uint64_t> view = numbers(s.visible());
    // More than 200 photos are needed for the default page to cut the list short, and fewer than
    // 250 to tell the view from the whole catalog.
    ASSERT_GT(view.size(), 200u);
    ASSERT_LT(view.size(), 250u);
    // The end is clamped to the view: first(198, 3) covers positions 198 to 200. `from` itself is
    // not clamped and must not exceed the view's size.
    const auto first = [&](std::size_t from, std::size_t n) {
        return std::vector<std::uint64_t>(view.begin() + static_cast<std::ptrdiff_t>(from),
                                          view.begin() + static_cast<std::ptrdiff_t>(std::min(from + n, view.size())));
    };
    struct Case {
        const char* name;
        json params;
        std::vector<std::uint64_t> photos;
        std::size_t total;
    };
    zq::Sort by_name;
    by_name.key = zq::SortKey::FileName;
    by_name.ascending = true;
    // The expected orders come straight from the catalog, so these cases test how the command
    // reads and pages its parameters, not the sorting itself.
    const auto by_name_ids = numbers(s.library.catalog.query(zq::Filter{}, by_name));
    zq::Filter fives;
    fives.rating = 5;
    fives.rating_op = zq::RatingOp::Exactly;
    // These are ids 5, 11 and so on up to 245, 41 photos in all, so a limit of 1000 returns every
    // one of them.
    const auto five_ids = numbers(s.library.catalog.query(fives, zq::Sort{}));
    // `total` counts the matches before paging, so it stays the same for an empty page. A sort
    // without a filter leaves the view's filter behind, which is why that case expects 250 photos.
    // Unusable numbers do not cause a refusal: limit -5 or "3" gives pages of 200, and offset 2.5
    // starts at 0.
    const Case cases[] = {
        {"the view, first page", json::object(), first(0, 200), view.size()},
        {"the view from an offset", {{"offset", 198}, {"limit", 3}}, first(198, 3), view.size()},
        {"offset beyond the end", {{"offset", 1000}}, {}, view.size()},
        {"limit 0", {{"limit", 0}}, {}, view.size()},
        {"negative limit means 200", {{"limit", -5}}, first(0, 200), view.size()},
        {"fractional and text values mean the defaults", {{"offset", 2.5}, {"limit", "3"}}, first(0, 200), view.size()},
        {"sort alone queries the catalog",
         {{"sort", zorva::json::to_value(by_name)}, {"limit", 5}},
         std::vector<std::uint64_t>(by_name_ids.begin(), by_name_ids.begin() + 5),
         250},
        {"a filter with the default sort", {{"filter", zorva::json::to_value(fives)}, {"limit", 1000}}, five_ids,
         five_ids.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json page = run(s, "catalog.query", c.params);
        EXPECT_EQ(ids_of(page), c.photos);
        EXPECT_EQ(page["total"], c.total);
    }
    // Each photo is its photo object.
    const json one = run(s, "catalog.query", {{"limit", 1}});
    EXPECT_EQ(one["photos"][0], cmd::query::photo_summary(*s.library.catalog.find_photo(zm::PhotoId{view[0]})));
}

TEST(CatalogQuery, AFilterOrSortThatDoesNotReadIsRefused) {
    Session s = rated_library();
    // Yields the text the Filter reader gives for the same value, so the test pins that the
    // command passes it on behind its own prefix, without fixing the wording here.
    const auto reader_message = [](const json& value) {
        return zorva::json::from_value<zq::Filter>(value).error().message();
    };
    // An explicit null is not the same as leaving the filter out: it is read as a filter and
    // refused.
    EXPECT_EQ(failure(s, "catalog.query", {{"filter", nullptr}}),
              "invalid parameters for `catalog.query`: " + reader_message(nullptr));
    EXPECT_EQ(failure(s, "catalog.query", {{"filter", {{"rating", "three"}}}}),
              "invalid parameters for `catalog.query`: " + reader_message({{"rating", "three"}}));
    const std::string sort = failure(s, "catalog.query", {{"sort", {{"key", "shoeSize"}}}});
    EXPECT_TRUE(sort.starts_with("invalid parameters for `catalog.query`: ")) << sort;
    EXPECT_NE(sort.find("shoeSize"), std::string::npos) << sort;
    EXPECT_TRUE(s.command_journal().empty());
}

TEST(CatalogStats, EachCountAsDefined) {
    Session s;
    struct Row {
        std::uint64_t id;
        bool edited, deleted, local;
        zm::Flag flag;
        const char* captured;
        std::vector<std::string> keywords;
    };
    // Each row isolates a rule. Photos 5, 6 and 7 carry edits, flags, dates or keywords that would
    // change the counts if deleted or local photos were let in.
    const Row rows[] = {
        {1, false, false, false, zm::Flag::None, "2024-03-05T10:00:00", {}},
        {2, true, false, false, zm::Flag::Pick, "2024-03-07T10:00:00", {"a"}},
        {3, false, false, false, zm::Flag::Reject, "2023-12-01T10:00:00", {"a", "b"}},
        {4, false, false, false, zm::Flag::None, nullptr, {}},
        {5, true, true, false, zm::Flag::Pick, "2025-01-01T10:00:00", {"a"}},  // deleted
        {6, true, false, true, zm::Flag::Reject, "2025-01-01T10:00:00", {"b"}},  // local
        {7, false, true, true, zm::Flag::Pick, nullptr, {}},                    // local and deleted
        {8, true, false, false, zm::Flag::Pick, nullptr, {}},
    };
    for (const auto& r : rows) {
        auto p = r.edited ? samples::edited_photo(r.id) : samples::photo(r.id);
        // Photos 1, 3, 4 and 7 get an edit time but no changed settings, so counting by the time
        // alone would give too high a number.
        if (!r.edited) p.edited = "2026-09-29T10:00:00";  // an edit taken back does not count
        p.deleted = r.deleted;
        p.local = r.local;
        p.flag = r.flag;
        if (r.captured) p.captured = r.captured;
        p.meta.keywords = r.keywords;
        samples::add(s, p);
    }
    // The fourth value marks a folder and the seventh holds the filter of a smart album. Trips and
    // Inner are folders, which leaves Rome, Picks and Loose as the three albums counted.
    zm::Album folder{zm::AlbumId{1}, "Trips", std::nullopt, true, {}, std::nullopt, std::nullopt, false, std::nullopt};
    zm::Album plain{zm::AlbumId{2}, "Rome", zm::AlbumId{1}, false, {zm::PhotoId{1}}, std::nullopt, std::nullopt, false,
                    std::nullopt};
    zm::Album smart{zm::AlbumId{3}, "Picks", zm::AlbumId{1}, false, {}, std::nullopt, zq::Filter{}, false, std::nullopt};
    zm::Album inner{zm::AlbumId{4}, "Inner", zm::AlbumId{1}, true, {}, std::nullopt, std::nullopt, false, std::nullopt};
    zm::Album top{zm::AlbumId{5}, "Loose", std::nullopt, false, {}, std::nullopt, zq::Filter{}, false, std::nullopt};
    for (const auto& a : {folder, plain, smart, inner, top}) ASSERT_TRUE(s.library.catalog.apply(zo::AddAlbum{a}));

    const json stats = run(s, "catalog.stats");
    // Photos that are deleted or local are left out of this count, while the deleted count below
    // takes in photo 7, which is both.
    EXPECT_EQ(stats["photos"], 5);   // 1, 2, 3, 4, 8
    EXPECT_EQ(stats["edited"], 2);   // 2, 8
    EXPECT_EQ(stats["picks"], 2);    // 2, 8
    EXPECT_EQ(stats["rejects"], 1);  // 3
    EXPECT_EQ(stats["deleted"], 2);  // 5, 7
    EXPECT_EQ(stats["albums"], 3);   // smart albums count, folders of albums do not
    // Photo 5 also has "a" and photo 6 also has "b", but one is deleted and the other local, so
    // neither adds to the counts.
    EXPECT_EQ(stats["keywords"], zorva::json::parse_text(R"([["a",2],["b",1]])"));
    // Photos 4 and 8 have no capture time and appear in no group, so the years add up to 3 while
    // `photos` is 5. Years and days run newest first.
    EXPECT_EQ(stats["byDate"], zorva::json::parse_text(R"([
        {"count":2,"days":[["2024-03-07",1],["2024-03-05",1]],"months":[["2024-03",2]],"year":"2024"},
        {"count":1,"days":[["2023-12-01",1]],"months":[["2023-12",1]],"year":"2023"}])"));
    EXPECT_EQ(stats["byDate"], zorva::json::to_value(zorva::catalog::dates::date_groups(s.library.catalog)));
    // The eight keys checked above are the whole answer; a new key has to be added here too.
    EXPECT_EQ(stats.size(), 8u);
    EXPECT_TRUE(s.library.stacks.undo.empty());

    // Asked again after changes, the answer follows them.
    ASSERT_TRUE(s.library.catalog.apply(zo::SetFlag{zm::PhotoId{1}, zm::Flag::Pick}));
    ASSERT_TRUE(s.library.catalog.apply(zo::SetDeleted{zm::PhotoId{3}, true}));
    ASSERT_TRUE(s.library.catalog.apply(zo::SetCaptured{zm::PhotoId{4}, "2023-12-01T09:00:00"}));
    // An answer kept from the first call would fail here. Flagging photo 1 raises picks from 2 to
    // 3; deleting photo 3 takes photos from 5 to 4, rejects to 0 and deleted to 3; photo 4 now has
    // a date and joins a group.
    const json again = run(s, "catalog.stats");
    EXPECT_EQ(again["photos"], 4);
    EXPECT_EQ(again["picks"], 3);
    EXPECT_EQ(again["rejects"], 0);
    EXPECT_EQ(again["deleted"], 3);
    EXPECT_EQ(again["byDate"], zorva::json::to_value(zorva::catalog::dates::date_groups(s.library.catalog)));
}

TEST(LibraryState, DescribesTheView) {
    Session s;
    samples::add(s, samples::photo(1));
    samples::add(s, samples::photo(2));
    const json fresh = run(s, "library.state");
    // The whole object is compared, so an added key fails the test. Values that are not set are
    // present as null, not left out.
    EXPECT_EQ(fresh, (json{{"activeMask", nullptr},
                           {"activeSpot", nullptr},
                           {"clipboard", false},
                           {"filter", zorva::json::to_value(zq::Filter{})},
                           {"libraryFolder", nullptr},
                           {"redo", nullptr},
                           {"selection", zorva::json::parse_text(R"({"active":null,"ids":[]})")},
                           {"sort", zorva::json::to_value(zq::Sort{})},
                           {"source", zorva::json::parse_text(R"({"kind":"all"})")},
                           {"sourceLabel", "All Photos"},
                           {"undo", nullptr},
                           {"visibleCount", 2}}));

    ASSERT_TRUE(s.commit("Rating", zo::SetRating{zm::PhotoId{1}, 3}));
    ASSERT_TRUE(s.commit("Flag", zo::SetFlag{zm::PhotoId{2}, zm::Flag::Pick}));
    // Undoing the second commit leaves one step on each side: Rating can be undone and Flag
    // redone. Photo 1 keeps its 3 stars, which the filter below relies on.
    ASSERT_TRUE(UndoSteps{s}.undo());
    // The order is deliberately not ascending, since the answer must keep the selection's own
    // order.
    s.library.view.selection = {zm::PhotoId{2}, zm::PhotoId{1}};
    s.library.view.active = zm::PhotoId{1};
    s.library.active_mask = 3;
    // Index 0 is a real spot and must be reported as 0, not as null.
    s.library.active_spot = 0;
    // Even an empty object counts as a filled clipboard: the answer tells whether something is
    // there, not what.
    s.develop_clipboard = zorva::json::Boxed(json::object());
    s.library.view.filter.rating = 3;
    const json later = run(s, "library.state");
    EXPECT_EQ(later["undo"], "Rating");
    EXPECT_EQ(later["redo"], "Flag");
    EXPECT_EQ(later["selection"], zorva::json::parse_text(R"({"active":1,"ids":[2,1]})"));
    EXPECT_EQ(later["activeMask"], 3);
    EXPECT_EQ(later["activeSpot"], 0);
    EXPECT_EQ(later["clipboard"], true);
    EXPECT_EQ(later["filter"]["rating"], 3);
    // Only photo 1 has 3 stars, so the count follows the filter just set.
    EXPECT_EQ(later["visibleCount"], 1);

    struct Case {
        const char* name;
        LibrarySource source;
        std::optional<std::string> folder;
        json library_folder;
        const char* label;
    };
    ASSERT_TRUE(s.library.catalog.apply(zo::AddAlbum{zm::Album{zm::AlbumId{4}, "Rome", std::nullopt, false, {},
                                                               std::nullopt, std::nullopt, false, std::nullopt}}));
    // The label of a library folder is the last two parts of its path, and falls back to "Folder"
    // without a path. The path is reported only while the source is a library folder, so Picks
    // gives null although a path is stored. An album that no longer exists is labelled "Album".
    const Case cases[] = {
        {"library folder", LibrarySource::of(LibrarySource::Kind::LibraryFolder), "/Users/ann/Pictures/2024/Rome",
         "/Users/ann/Pictures/2024/Rome", "2024/Rome"},
        {"library folder without its text", LibrarySource::of(LibrarySource::Kind::LibraryFolder), std::nullopt,
         nullptr, "Folder"},
        {"another source keeps the text to itself", LibrarySource::of(LibrarySource::Kind::Picks), "/a/b/c", nullptr,
         "Picks"},
        {"album", LibrarySource::of_album(zm::AlbumId{4}), std::nullopt, nullptr, "Rome"},
        {"album gone", LibrarySource::of_album(zm::AlbumId{9}), std::nullopt, nullptr, "Album"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.library.view.source = c.source;
        s.library.view.library_folder = c.folder;
        const json state = run(s, "library.state");
        EXPECT_EQ(state["source"], zorva::json::to_value(c.source));
        EXPECT_EQ(state["libraryFolder"], c.library_folder);
        EXPECT_EQ(state["sourceLabel"], c.label);
    }
}

TEST(AlbumsList, TopLevelAlbumsInIdOrderWithTheirChildren) {
    Session s;
    EXPECT_EQ(run(s, "albums.list"), json::array());
    const auto add = [&](std::uint64_t id, const char* name, std::optional<std::uint64_t> parent) {
        // The folder flag passed here is provisional; it is replaced below before the album is
        // added.
        zm::Album a{zm::AlbumId{id}, name, std::nullopt, parent.has_value(), {}, std::nullopt, std::nullopt, false,
                    std::nullopt};
        if (parent) a.parent = zm::AlbumId{*parent};
        // Only album 2 ends up as a folder, and it is the parent of the two albums added after it.
        a.folder = id == 2;
        ASSERT_TRUE(s.library.catalog.apply(zo::AddAlbum{a}));
    };
    add(5, "Zoo", std::nullopt);
    add(2, "Trips", std::nullopt);
    add(7, "Rome", 2);
    add(3, "Genoa", 2);
    // The albums went in as 5, 2, 7, 3 and must come out as 2 and 5, with 3 and 7 under album 2,
    // so insertion order would fail.
    const json list = run(s, "albums.list");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["name"], "Trips");
    EXPECT_EQ(list[1]["name"], "Zoo");
    ASSERT_EQ(list[0]["children"].size(), 2u);
    EXPECT_EQ(list[0]["children"][0]["name"], "Genoa");
    EXPECT_EQ(list[0]["children"][1]["name"], "Rome");
}

TEST(PhotoInspect, TheRecordWithAlbumsHistoryLabelsAndStack) {
    Session s;
    auto p = samples::edited_photo(1);
    p.rating = 4;
    p.history = {zm::HistoryStep{"Import", zm::SharedSettings()}, zm::HistoryStep{"Exposure", p.develop}};
    samples::add(s, p);
    samples::add(s, samples::photo(2));
    samples::add(s, samples::photo(3));
    // Photo 1 has 4 stars and so matches this filter, yet the smart album built from it must not
    // appear in the photo's `albums`.
    zq::Filter rated;
    rated.rating = 4;
    const zm::Album albums[] = {
        {zm::AlbumId{1}, "Rome", std::nullopt, false, {zm::PhotoId{1}}, std::nullopt, std::nullopt, false, std::nullopt},
        {zm::AlbumId{2}, "Best", std::nullopt, false, {}, std::nullopt, rated, false, std::nullopt},  // smart
        {zm::AlbumId{3}, "Other", std::nullopt, false, {zm::PhotoId{2}}, std::nullopt, std::nullopt, false,
         std::nullopt},
    };
    for (const auto& a : albums) ASSERT_TRUE(s.library.catalog.apply(zo::AddAlbum{a}));
    ASSERT_TRUE(s.library.catalog.apply(zo::AddStack{zm::Stack{zm::StackId{6}, {zm::PhotoId{3}, zm::PhotoId{1}}, true}}));

    const json inspected = run(s, "photo.inspect", {{"id", 1}});
    // The expected record starts as the photo's own JSON. The history steps are then replaced by
    // their labels alone, and the albums and stack are added.
    json expected = zorva::json::to_value(*s.library.catalog.find_photo(zm::PhotoId{1}));
    expected["albums"] = json::array({1});
    expected["history"] = json::array({"Import", "Exposure"});
    // Position counts from zero in the stack's own order: photo 1 comes second in [3, 1], so it is
    // 1.
    expected["stack"] = zorva::json::parse_text(R"({"collapsed":true,"id":6,"photos":[3,1],"position":1})");
    EXPECT_EQ(inspected, expected);

    s.library.view.active = zm::PhotoId{2};
    const json unstacked = run(s, "photo.inspect");
    EXPECT_EQ(unstacked["id"], 2);
    EXPECT_EQ(unstacked["albums"], json::array({3}));
    EXPECT_EQ(unstacked["history"], json::array());
    // A photo in no stack has no `stack` key at all, rather than a null one.
    EXPECT_FALSE(unstacked.contains("stack"));
    EXPECT_EQ(failure(s, "photo.inspect", {{"id", 9}}), "invalid parameters for `photo.inspect`: no such photo 9");
}

TEST(DevelopGet, TheSettingsWithTheirProcess) {
    Session s;
    samples::add(s, samples::edited_photo(1, 0.5));
    // A library holding a single photo is not enough: with no id given and nothing active, the
    // command has no photo to work on.
    EXPECT_EQ(failure(s, "develop.get"), "invalid parameters for `develop.get`: no photo");
    const json settings = run(s, "develop.get", {{"id", 1}});
    json expected = s.library.catalog.find_photo(zm::PhotoId{1})->develop->to_json();
    // The answer is the settings' JSON with the `process` key set on top.
    expected["process"] = 2;
    EXPECT_EQ(settings, expected);
    EXPECT_EQ(settings["light"]["exposure"], 0.5);
}

TEST(DevelopControls, EveryControlWithItsValueAndTheInstances) {
    namespace controls = zorva::develop::controls;
    Session s;
    // With no photo active the rows are not refused but show the values of default settings.
    const json defaults = run(s, "develop.controls");
    ASSERT_EQ(defaults.size(), controls::CONTROL_COUNT);
    for (std::size_t i = 0; i < controls::CONTROL_COUNT; ++i) {
        json row = controls::to_json(controls::CONTROLS[i]);
        const auto value = controls::get(zorva::develop::settings::DevelopSettings{}, controls::CONTROLS[i].id);
        // A control for which get() returns no value still has its row, with null as the value.
        row["value"] = value ? json(*value) : json(nullptr);
        EXPECT_EQ(defaults[i], row) << controls::CONTROLS[i].id;
    }

    auto p = samples::edited_photo(1, 1.25);
    auto doc = *p.develop;
    // Two point colours and one red-eye entry give the extra rows counted below: 8 for each colour
    // and 2 for the red eye, 18 in all.
    doc.point_colors().resize(2);
    doc.point_colors()[1].hue_shift = 30;
    doc.red_eye().resize(1);
    p.develop = zm::SharedSettings(doc);
    samples::add(s, p);
    s.library.view.active = zm::PhotoId{1};
    // Photo 99 does not exist, so reading the id would end in a refusal; the values come from the
    // active photo.
    const json all = run(s, "develop.controls", {{"id", 99}});  // "id" is not read
    ASSERT_EQ(all.size(), controls::CONTROL_COUNT + 2 * 8 + 2);
    const auto row_of = [](const json& rows, std::string_view id) {
        const auto at = std::ranges::find_if(rows, [&](const json& r) { return r["id"] == id; });
        return at == rows.end() ? json() : *at;
    };
    EXPECT_EQ(row_of(all, "light.exposure")["value"], 1.25);
    // Instance ids carry a zero-based index, so this is the second point colour, whose hue shift
    // was set to 30.
    const json shift = row_of(all, "pointColor.1.hueShift");
    EXPECT_EQ(shift["value"], 30);
    EXPECT_EQ(shift["label"], "Hue");
    EXPECT_EQ(shift["section"], "pointColor");
    EXPECT_EQ(row_of(all, "redEye.0.darken")["section"], "redEye");

    struct Case {
        const char* name;
        json section;
        std::size_t rows;
    };
    // Counts the fixed controls of a section by its JSON name; rows for instances are not
    // included, so the cases add those themselves.
    const auto in_section = [](std::string_view section) {
        return static_cast<std::size_t>(std::ranges::count_if(controls::CONTROLS, [&](const auto& c) {
            return zorva::json::to_value(c.section) == section;
        }));
    };
    // A section that is unknown, not text or null does not filter and is not refused: all rows
    // come back.
    const Case cases[] = {
        {"light", "light", in_section("light")},
        {"point colour with its instances", "pointColor", in_section("pointColor") + 2 * 8},
        {"red eye", "redEye", in_section("redEye") + 2},
        {"unknown section", "shoes", all.size()},
        {"not a text", 3, all.size()},
        {"null", nullptr, all.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json rows = run(s, "develop.controls", {{"section", c.section}});
        EXPECT_EQ(rows.size(), c.rows);
        // Cases that return everything hold rows from many sections, so only a section that really
        // filtered is checked row by row.
        if (c.section.is_string() && c.rows != all.size()) {
            for (const auto& r : rows) EXPECT_EQ(r["section"], c.section) << r["id"];
        }
    }
}

TEST(PresetsList, ThePresetListInOrder) {
    Session s;
    // The last two values are the favourite mark and the built-in mark, in that order. The empty
    // fourth value has no key in the answer.
    s.library.presets.presets = {
        {"bn.golden", "Golden Hour", "Film", {}, false, true},
        {"user.mine", "Mine", "User Presets", {}, true, false},
    };
    EXPECT_EQ(run(s, "presets.list"), zorva::json::parse_text(R"([
        {"builtin":true,"favorite":false,"group":"Film","id":"bn.golden","name":"Golden Hour"},
        {"builtin":false,"favorite":true,"group":"User Presets","id":"user.mine","name":"Mine"}])"));
}

TEST(Profiles, ListAndMenu) {
    Session s;
    // `bn.gone` here and `lut:gone` among the recents match no profile, to check that stale ids
    // are dropped from the menu.
    s.library.profile_favorites = {"lut:teal", "bn.bw.sepia", "bn.gone"};
    s.library.profile_recents = {"bn.mono", "lut:gone", "lut:amber"};
    s.library.prefs.lut_profiles = {{"lut:teal", "Teal", "Zeta", "/l/teal.cube"},
                                    {"lut:amber", "Amber", "Alpha", "/l/amber.cube"},
                                    {"lut:rust", "Rust", "Zeta", "/l/rust.cube"}};
    const json list = run(s, "profiles.list");
    // There are 22 built-in profiles, at indices 0 to 21, and the 3 imported ones follow in their
    // stored order.
    ASSERT_EQ(list.size(), 22u + 3u);
    EXPECT_EQ(list[0], zorva::json::parse_text(R"({"favorite":false,"group":"Basic","id":"bn.color","name":"Color"})"));
    EXPECT_EQ(list[21], zorva::json::parse_text(R"({"favorite":true,"group":"B&W","id":"bn.bw.sepia","name":"Sepia Tone"})"));
    EXPECT_EQ(list[22],
              zorva::json::parse_text(R"({"favorite":true,"group":"Zeta","id":"lut:teal","imported":true,"name":"Teal"})"));

    const json menu = run(s, "profiles.menu");
    EXPECT_EQ(menu, Profiles{s}.menu());
    // The favourites keep the order in which they are stored, so Teal comes before Sepia Tone
    // although the full list has them the other way round.
    EXPECT_EQ(menu["favorites"], json::array({list[22], list[21]}));
    EXPECT_EQ(menu["recent"],
              zorva::json::parse_text(R"([{"favorite":false,"group":"Basic","id":"bn.mono","name":"Monochrome"},
                  {"favorite":false,"group":"Alpha","id":"lut:amber","imported":true,"name":"Amber"}])"));
    std::vector<std::string> groups;
    for (const auto& g : menu["groups"]) groups.push_back(g["name"]);
    // Built-in groups come first and keep their own order. The imported ones follow by name: they
    // are stored as Zeta, Alpha, Zeta and come out as Alpha, Zeta, each once.
    EXPECT_EQ(groups, (std::vector<std::string>{"Basic", "Film", "Cinematic", "Muted", "B&W", "Alpha", "Zeta"}));
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(menu["groups"][i].contains("imported"));
    EXPECT_EQ(menu["groups"][0]["profiles"].size(), 6u);
    // Inside a group the stored order stays, so Teal precedes Rust.
    EXPECT_EQ(menu["groups"][6], zorva::json::parse_text(R"({"imported":true,"name":"Zeta","profiles":[
        {"favorite":true,"group":"Zeta","id":"lut:teal","imported":true,"name":"Teal"},
        {"favorite":false,"group":"Zeta","id":"lut:rust","imported":true,"name":"Rust"}]})"));
}

TEST(HistoryList, LabelsCursorAndVersionsOfThePhoto) {
    Session s;
    auto p = samples::edited_photo(1);
    p.history = {zm::HistoryStep{"Import", zm::SharedSettings()}, zm::HistoryStep{"Exposure", p.develop},
                 zm::HistoryStep{"Contrast", p.develop}};
    // The cursor counts from zero, so 1 means the settings are at "Exposure" and "Contrast" is a
    // later step.
    p.history_cursor = 1;
    p.versions = {zm::Version{"Warm", "2026-09-28T09:30:00", p.develop, false}};
    samples::add(s, p);
    samples::add(s, samples::photo(2));
    // The id is valid, but the command's enabled condition is tested on the view and fails first,
    // so the parameters do not matter yet.
    EXPECT_EQ(failure(s, "history.list", {{"id", 1}}),
              "command `history.list` is not available right now: no photo selected");
    s.library.view.active = zm::PhotoId{2};
    EXPECT_EQ(run(s, "history.list"), zorva::json::parse_text(R"({"cursor":null,"history":[],"versions":[]})"));
    // Once some photo is active, an explicit id wins over it. A version is listed with its name
    // and creation time only.
    EXPECT_EQ(run(s, "history.list", {{"id", 1}}), zorva::json::parse_text(R"({"cursor":1,"history":["Import","Exposure","Contrast"],
                  "versions":[{"created":"2026-09-28T09:30:00","name":"Warm"}]})"));
    EXPECT_EQ(failure(s, "history.list", {{"id", 8}}), "invalid parameters for `history.list`: no such photo 8");
}

TEST(JournalList, TheNewestEntriesOldestFirst) {
    Session s;
    EXPECT_EQ(run(s, "journal.list"), json::array());
    // library.filter is recorded in the journal, which gives three entries that differ only in
    // their rating.
    for (const int rating : {1, 2, 3}) ASSERT_TRUE(s.execute("library.filter", {{"rating", rating}}));
    // The queries themselves are never recorded.
    run(s, "catalog.stats");
    run(s, "library.state");
    const auto entry = [](int rating) { return json{{"command", "library.filter"}, {"params", {{"rating", rating}}}}; };
    EXPECT_EQ(run(s, "journal.list", {{"limit", 5}}), json::array({entry(1), entry(2), entry(3)}));
    // The limit keeps the newest entries but leaves them oldest first: of 1, 2, 3 a limit of 2
    // gives 2, 3.
    EXPECT_EQ(run(s, "journal.list", {{"limit", 2}}), json::array({entry(2), entry(3)}));
    EXPECT_EQ(run(s, "journal.list", {{"limit", 0}}), json::array());
    // A negative limit is not read as zero: all three entries come back, whereas limit 0 gives
    // none.
    EXPECT_EQ(run(s, "journal.list", {{"limit", -1}}), json::array({entry(1), entry(2), entry(3)}));
}

}  // namespace
}  // namespace query_commands
