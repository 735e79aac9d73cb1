// Folders browsed in place: what a browse lists and records as Local photos, the stamps it
// writes, the Local records it forgets when their files are gone (and those it must keep),
// forgetting stale ones by command, and adding Local photos to the library. No file changes.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "import_calls.h"
#include "sync_samples.h"
#include "zorva/catalog/catalog_error.h"
#include "zorva/engine/cmd/view/browse_local.h"
#include "zorva/engine/library/smart.h"
#include "zorva/json/value_dump.h"

using zorva::engine::UndoSteps;

namespace browse_local {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using nlohmann::json;
using sync_samples::Desk;

// The listing takes name, size and modification time of each entry, folders included, and the
// checksums follow for regular files. Both parts are sorted, with names separated by NUL, so an
// untouched tree gives the same text twice and a new, removed or rewritten file makes it differ.
std::string manifest(const std::string& folder) {
    const auto r = zorva_test::run("cd " + zorva_test::shell_quote(folder) +
                                   " && find . -print0 | sort -z | xargs -0 stat -c '%n %s %Y' && "
                                   "find . -type f -print0 | sort -z | xargs -0 sha256sum");
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

std::vector<std::string> local_names(const Desk& desk) {
    std::vector<std::string> out;
    // The source is read as a file without a check, so a Local photo without a file source must
    // not be in the catalog here. Names are relative to the desk's folder, such as `sub/c.jpg`,
    // and sorted so that a test need not know the catalog's order.
    for (const auto& [id, photo] : desk.s.library.catalog.photos())
        if (photo->local) out.push_back(fs::relative(photo->source.as_file()->path, desk.folder()).string());
    std::sort(out.begin(), out.end());
    return out;
}

// What a browse selected and made active is let go of, so that nothing holds a photo.
void let_go(Desk& d) {
    // These are three of the holds that `AFileGoneLosesItsRecordUnlessSomethingHoldsIt` tries one
    // by one. The undo history, before states and smart previews stay as they are.
    d.s.library.view.selection.clear();
    d.s.library.view.active.reset();
    d.s.library.last_photo_left.reset();
}

// A browse of the top folder should record two photos, one of them with an upper-case extension,
// and three with subfolders. The hidden file and the text file are there to be passed over.
struct Tree : Desk {
    Tree() {
        put("a.jpg", "a");
        put("b.JPG", "b");
        put(".hidden.jpg", "hidden");
        put("notes.txt", "not a photo");
        put("sub/c.jpg", "c");
    }
};

TEST(BrowseLocal, ListsSupportedVisibleFilesAndFollowsTheSubfolderSetting) {
    Tree t;
    const std::string files_before = manifest(t.folder());
    const auto first = t.ok("library.browse", {{"path", t.folder()}});
    EXPECT_EQ(first, json({{"failed", 0}, {"forgotten", 0}, {"new", 2}, {"path", t.folder()}, {"photos", 2},
                           {"subfolders", false}}));
    EXPECT_EQ(local_names(t), (std::vector<std::string>{"a.jpg", "b.JPG"}));
    // `new` counts photos that had no record yet. The two at the top were recorded by the first
    // browse, so just `sub/c.jpg` is counted.
    EXPECT_EQ(t.ok("library.browse", {{"path", t.folder()}, {"subfolders", true}})["new"], 1);
    // Without the parameter the browse keeps the current setting.
    EXPECT_EQ(t.ok("library.browse", {{"path", t.folder()}})["subfolders"], true);
    // `photos` follows what this browse lists, not what the catalog holds: it drops to 2 while the
    // record of `sub/c.jpg` stays, as the next check shows.
    EXPECT_EQ(t.ok("library.browse", {{"path", t.folder()}, {"subfolders", false}})["photos"], 2);
    EXPECT_EQ(local_names(t), (std::vector<std::string>{"a.jpg", "b.JPG", "sub/c.jpg"}));
    EXPECT_EQ(manifest(t.folder()), files_before);

    // A path to a file and a path to nothing get the same answer, while a missing parameter gets
    // its own.
    for (const auto& [params, message] : std::vector<std::pair<json, std::string>>{
             {json::object(), "missing `path`"},
             {{{"path", t.at("a.jpg")}}, t.at("a.jpg") + ": not a folder"},
             {{{"path", t.at("nowhere")}}, t.at("nowhere") + ": not a folder"}})
        EXPECT_EQ(t.refused("library.browse", params), "invalid parameters for `library.browse`: " + message);
}

TEST(BrowseLocal, AFolderIsStampedAtMostOnceAnHour) {
    Tree t;
    // The subfolder setting outlives this call. The browses in the loop below leave the parameter
    // out and still reach `sub`, which is why both folders are checked there.
    t.ok("library.browse", {{"path", t.folder()}, {"subfolders", true}});
    const auto stamps = [&] { return t.s.library.catalog.browsed(); };
    EXPECT_EQ(stamps(), (std::map<std::string, std::string>{{t.folder(), "2026-09-30T12:00:00"},
                                                                       {t.at("sub"), "2026-09-30T12:00:00"}}));
    struct Row {
        const char* now;
        const char* stamp;  // what both folders hold afterwards
        bool written;
    };
    // The rows run in order on one catalog, so each starts from the stamp the previous one left.
    // From 12:00:00, 12:59:59 is a second short of the hour and 13:00:00 is enough; 13:30:00 is
    // then measured from 13:00:00. A clock earlier than the stamp writes nothing, so a stamp does
    // not move back.
    const Row rows[] = {
        {"2026-09-30T12:59:59", "2026-09-30T12:00:00", false},
        {"2026-09-30T13:00:00", "2026-09-30T13:00:00", true},
        {"2026-09-30T13:30:00", "2026-09-30T13:00:00", false},
        {"2026-10-02T08:00:00", "2026-10-02T08:00:00", true},
        {"2026-10-02T07:00:00", "2026-10-02T08:00:00", false},  // the clock set back
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.now);
        *t.now = row.now;
        // The queue's length is taken before the browse because earlier rows have already added to
        // it. Two folders are stamped, yet it may grow by one at most.
        const auto queued = t.s.library.queued.size();
        EXPECT_EQ(t.ok("library.browse", {{"path", t.folder()}})["new"], 0);
        EXPECT_EQ(t.s.library.queued.size(), queued + (row.written ? 1 : 0)) << "the stamps go as one change";
        for (const auto& folder : {t.folder(), t.at("sub")}) EXPECT_EQ(stamps().at(folder), row.stamp) << folder;
    }
}

TEST(BrowseLocal, AFileGoneLosesItsRecordUnlessSomethingHoldsIt) {
    struct Row {
        const char* name;
        // Puts one kind of hold on the photo whose file is about to go. It runs while the record
        // still exists, since some rows read the photo through `find_photo`.
        std::function<void(Desk&, zm::PhotoId)> hold;
        bool forgotten;
    };
    const std::vector<Row> rows{
        {"nothing", [](Desk&, zm::PhotoId) {}, true},
        {"selected", [](Desk& d, zm::PhotoId id) { d.s.library.view.selection = {id}; }, false},
        {"active", [](Desk& d, zm::PhotoId id) { d.s.library.view.active = id; }, false},
        {"active_before", [](Desk& d, zm::PhotoId id) { d.s.library.last_photo_left = id; }, false},
        {"in_an_interaction",
         [](Desk& d, zm::PhotoId id) {
             d.s.library.interaction = zorva::engine::Interaction{"Exposure", d.s.library.catalog.find_photo(id)->develop,
                                                                  id, std::nullopt};
         },
         false},
        {"in_the_undo_history",
         [](Desk& d, zm::PhotoId id) {
             // This goes through `commit`, so it leaves a step that can be undone and that names
             // the photo. The last row uses `apply_system` with a rating of 3, where the changed
             // rating is what keeps the record.
             ASSERT_TRUE(d.s.commit("Rate", zo::SetRating{id, 0}));
         },
         false},
        {"with_a_before_state",
         [](Desk& d, zm::PhotoId id) { d.s.library.before_map[id] = d.s.library.catalog.find_photo(id)->develop; },
         false},
        {"with_a_smart_preview",
         [](Desk& d, zm::PhotoId id) {
             // The preview's path is worked out from the photo itself, so the folder must be set
             // to the same place the file is written to. A file with any text in it is enough to
             // hold the record.
             const fs::path folder = d.root / "smart";
             d.s.library.sources.smart_previews_dir = folder;
             const auto file = zorva::engine::smart::sharded_file_path(folder, *d.s.library.catalog.find_photo(id));
             import_samples::write_at(file, "preview");
         },
         false},
        {"changed", [](Desk& d, zm::PhotoId id) { ASSERT_TRUE(d.s.apply_system(zo::SetRating{id, 3})); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new desk for each row keeps one row's hold from reaching the next.
        Desk d;
        d.put("a.jpg", "a");
        d.put("b.jpg", "b");
        d.ok("library.browse", {{"path", d.folder()}});
        // The browse itself selects and activates photos. Without letting go first, that could
        // hold the record and the `nothing` row would prove nothing.
        let_go(d);
        // The id is fetched while the record is there, because the last check has to look it up
        // after it may have been forgotten.
        const auto gone = d.must_id("b.jpg");
        row.hold(d, gone);
        fs::remove(d.at("b.jpg"));
        const auto reply = d.ok("library.browse", {{"path", d.folder()}});
        EXPECT_EQ(reply["forgotten"], row.forgotten ? 1 : 0);
        // The reply's count and the catalog must agree: a record counted as forgotten is no longer
        // found by its id.
        EXPECT_EQ(d.s.library.catalog.find_photo(gone) == nullptr, row.forgotten);
    }
    // With subfolders off, a record in a subfolder is not the browse's to forget.
    Desk d;
    d.put("sub/c.jpg", "c");
    d.ok("library.browse", {{"path", d.folder()}, {"subfolders", true}});
    let_go(d);
    fs::remove(d.at("sub/c.jpg"));
    // The same missing file is browsed twice. The first reply is 0 because the folder was out of
    // reach, not because something held the record, since the second one forgets it.
    EXPECT_EQ(d.ok("library.browse", {{"path", d.folder()}, {"subfolders", false}})["forgotten"], 0);
    EXPECT_EQ(d.ok("library.browse", {{"path", d.folder()}, {"subfolders", true}})["forgotten"], 1);
}

// Browsed at the desk's time, the two folders' three Local photos, one of them rated since.
struct Stale : Tree {
    Stale() {
        s.library.prefs.auto_xmp = true;  // forgetting and adding write no sidecar even so
        ok("library.browse", {{"path", folder()}, {"subfolders", true}});
        let_go(*this);
        s.library.view.source = zorva::engine::view::LibrarySource::of(zorva::engine::view::LibrarySource::Kind::All);
        // The rating makes `a.jpg` a touched record. That leaves `b.JPG` and `sub/c.jpg` as the
        // two that can be forgotten, which the counts in the tests below rest on.
        EXPECT_TRUE(s.apply_system(zo::SetRating{must_id("a.jpg"), 4}));
    }
};

// Works on its own copy, so the caller can still read `dryRun`. With that key gone, a dry run and
// a real run can be compared with the same expected object.
json counts(json reply) {
    reply.erase("dryRun");
    return reply;
}

TEST(BrowseLocal, ForgettingStaleLocalPhotosByCommand) {
    Stale t;
    const std::string files_before = manifest(t.folder());
    // The second of each pair is a label for the trace, not the expected text: the four values
    // share one message. A bool is refused too, rather than read as 1.
    for (const auto& [days, message] : std::vector<std::pair<json, const char*>>{{-1, "negative"}, {1.5, "fraction"},
                                                                                 {"2", "text"}, {true, "bool"}}) {
        SCOPED_TRACE(message);
        EXPECT_EQ(t.refused("library.forgetLocal", {{"days", days}, {"dryRun", true}}),
                  "invalid parameters for `library.forgetLocal`: days must be a whole number (0 = never)");
    }
    t.s.library.prefs.forget_local_days = 10;
    // In both answers the kept and forgotten counts add up to `local`: 3 recent here, and 2
    // forgotten plus 1 touched in `stale`.
    const json recent = {{"days", 10},       {"foldersStamped", 0}, {"forgotten", 0}, {"keptInUse", 0},
                         {"keptRecent", 3}, {"keptTouched", 0},    {"local", 3}};
    const json stale = {{"days", 10},       {"foldersStamped", 0}, {"forgotten", 2}, {"keptInUse", 0},
                        {"keptRecent", 0}, {"keptTouched", 1},    {"local", 3}};
    // The reply repeats the number of days it used, so a row with other days needs the same counts
    // under another `days`.
    const auto with_days = [](json counts, json days) {
        counts["days"] = std::move(days);
        return counts;
    };
    struct Row {
        const char* now;
        json params;
        json answer;
    };
    // The stamps are from 2026-09-30T12:00:00, so ten days end at 2026-10-10T12:00:00: a second
    // earlier is still recent, that moment is stale, and 11 days are not yet over. Zero turns
    // forgetting off even years later. A count of 2^40 is cut to 4294967295, the largest 32-bit
    // value, and keeps the photos. A clock that is not a time forgets nothing.
    const std::vector<Row> rows{
        {"2026-10-10T11:59:59", {{"days", 10}}, recent},
        {"2026-10-10T12:00:00", {{"days", 10}}, stale},
        {"2026-10-10T12:00:00", {{"days", nullptr}}, stale},  // the preference
        {"2026-10-10T12:00:00", json::object(), stale},
        {"2026-10-10T12:00:00", {{"days", 11}}, with_days(recent, 11)},
        {"2029-01-01T00:00:00", {{"days", 0}}, with_days(recent, 0)},  // never
        {"2029-01-01T00:00:00", {{"days", 1}}, with_days(stale, 1)},
        {"2029-01-01T00:00:00", {{"days", std::uint64_t{1} << 40}}, with_days(recent, 4'294'967'295ull)},
        {"not a time", {{"days", 1}}, with_days(recent, 1)},
    };
    // The rows can share one catalog because they are dry runs: if one removed a record, the rows
    // after it would count fewer than three.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.now) + " " + zorva::json::dump_text(row.params));
        *t.now = row.now;
        json params = row.params;
        params["dryRun"] = true;
        const auto queued = t.s.library.queued.size();
        const auto reply = t.ok("library.forgetLocal", params);
        EXPECT_EQ(reply["dryRun"], true);
        EXPECT_EQ(counts(reply), row.answer);
        EXPECT_EQ(t.s.library.queued.size(), queued) << "a dry run changes nothing";
        EXPECT_EQ(local_names(t).size(), 3u);
    }
    EXPECT_EQ(manifest(t.folder()), files_before);

    *t.now = "2026-10-10T12:00:00";
    // `dryRun` is left out, which means a real run, and null days take the 10 from the preference.
    const auto real = t.ok("library.forgetLocal", {{"days", nullptr}});
    EXPECT_EQ(real["dryRun"], false);
    EXPECT_EQ(counts(real), stale) << "the real run is what its dry run said";
    EXPECT_EQ(local_names(t), (std::vector<std::string>{"a.jpg"}));
    // The folder that keeps a Local photo keeps its stamp; the other's is cleared.
    EXPECT_EQ(t.s.library.catalog.browsed(),
              (std::map<std::string, std::string>{{t.folder(), "2026-09-30T12:00:00"}}));
    EXPECT_EQ(manifest(t.folder()), files_before);
    // Browsing again brings the forgotten photos back.
    EXPECT_EQ(t.ok("library.browse", {{"path", t.folder()}})["new"], 2);
    // The browse just above reached `sub/c.jpg` as well because the subfolder setting is still on
    // from `Stale`.
    EXPECT_EQ(manifest(t.folder()), files_before);
}

// The catalog refuses the first finding the test picks; the others still go in.
void refuse(Desk& d, std::function<bool(const zorva::catalog::Op&)> which) {
    // The hook is asked about an op and returns nothing to let it through or an error to refuse
    // it. The test's choice is moved into the lambda so it lives as long as the hook. Set it after
    // `Stale` is built, as that fixture makes system changes of its own.
    d.s.system_refusal = [which = std::move(which)](const zorva::catalog::Op& op) -> std::optional<zorva::engine::EngineError> {
        if (!which(op)) return std::nullopt;
        return zorva::engine::EngineError::from(zorva::catalog::CatalogError::invalid("no room for it"));
    };
}

// Records are removed in one batch, so its first op tells what it is. The empty check has to come
// before `front()`, which needs an element.
bool removals(const zorva::catalog::Op& op) {
    const auto* batch = std::get_if<zo::Batch>(&op.value);
    return batch && !batch->ops.empty() && std::holds_alternative<zo::RemovePhoto>(batch->ops.front().value);
}

// A stamp without a time is one being cleared. Stamps that a browse writes carry a time and are
// not matched.
bool cleared_stamp(const zorva::catalog::Op& op) {
    const auto* stamp = std::get_if<zo::SetBrowsed>(&op.value);
    return stamp && !stamp->at;
}

TEST(BrowseLocal, ARefusedChangeWhileForgettingIsLoggedAndTheRestGoesOn) {
    {
        SCOPED_TRACE("the removals refused");
        Stale t;
        refuse(t, removals);
        *t.now = "2026-10-10T12:00:00";
        import_calls::LogLines log;
        const auto reply = t.ok("library.forgetLocal", {{"days", 10}});
        // `library.forgetLocal` still reports 2 here although the three records stay, so the log,
        // not the reply, tells that the removal failed.
        EXPECT_EQ(reply["forgotten"], 2) << "the plan's counts";
        EXPECT_TRUE(log.has("zorva_engine::cmd::browse: forget Local records: invalid: no room for it"));
        EXPECT_FALSE(log.has("forgot "));
        EXPECT_EQ(local_names(t).size(), 3u);
        EXPECT_FALSE(t.s.library.catalog.browsed().contains(t.at("sub"))) << "the stamps are cleared all the same";
    }
    {
        SCOPED_TRACE("a cleared stamp refused");
        Stale t;
        refuse(t, cleared_stamp);
        *t.now = "2026-10-10T12:00:00";
        import_calls::LogLines log;
        t.ok("library.forgetLocal", {{"days", 10}});
        EXPECT_TRUE(log.has("forget Local records: invalid: no room for it"));
        // The removals and the cleared stamp are separate changes: refusing the stamp leaves the
        // two records gone and `sub` still stamped.
        EXPECT_TRUE(log.has("forgot 2 untouched Local record(s) of folders not browsed for 10 days"));
        EXPECT_EQ(local_names(t), (std::vector<std::string>{"a.jpg"}));
        EXPECT_TRUE(t.s.library.catalog.browsed().contains(t.at("sub")));
    }
    {
        SCOPED_TRACE("a file gone, its removal refused");
        Stale t;
        const auto gone = t.must_id("b.JPG");
        fs::remove(t.at("b.JPG"));
        refuse(t, removals);
        let_go(t);
        import_calls::LogLines log;
        // Unlike `library.forgetLocal`, a browse counts what was really removed, so a refused
        // removal gives 0.
        EXPECT_EQ(t.ok("library.browse", {{"path", t.folder()}})["forgotten"], 0);
        EXPECT_TRUE(log.has("zorva_engine::cmd::browse: forget Local records of files gone from " + t.folder() +
                            ": invalid: no room for it"));
        EXPECT_NE(t.s.library.catalog.find_photo(gone), nullptr);
        // With the hook gone the next browse tries the same missing file again. The selection is
        // let go once more because the refused browse may have set it.
        t.s.system_refusal = nullptr;
        let_go(t);
        EXPECT_EQ(t.ok("library.browse", {{"path", t.folder()}})["forgotten"], 1);
        EXPECT_TRUE(log.has("forgot 1 untouched Local record(s) of files gone from " + t.folder()));
    }
}

TEST(BrowseLocal, AddingLocalPhotosIsOneUndoStep) {
    Tree t;
    // With sidecars switched on, one written by adding or undoing would show up as a new file in
    // the manifest.
    t.s.library.prefs.auto_xmp = true;
    t.ok("library.browse", {{"path", t.folder()}});
    const std::string files_before = manifest(t.folder());
    const auto a = t.must_id("a.jpg"), b = t.must_id("b.JPG");
    // Taken after the browse, so the later `undo + 1` counts the steps of the two
    // `photo.addToLibrary` calls together.
    const auto undo = t.s.library.stacks.undo.size();
    EXPECT_EQ(t.ok("photo.addToLibrary", {{"ids", {a.value, b.value}}}), json({{"added", 2}}));
    EXPECT_FALSE(t.s.library.catalog.find_photo(a)->local);
    EXPECT_EQ(t.s.library.stacks.undo.back().label, "Add to My Photos");
    // A selection without a Local photo adds nothing and makes no step.
    t.s.library.view.selection = {a};
    // Without `ids` the command takes the selection. The selected photo was added a moment ago and
    // is no longer Local, so the count is 0.
    EXPECT_EQ(t.ok("photo.addToLibrary", json::object()), json({{"added", 0}}));
    EXPECT_EQ(t.s.library.stacks.undo.size(), undo + 1);
    EXPECT_EQ(manifest(t.folder()), files_before);
    // A single undo has to make both photos Local again, which shows that they were added in one
    // step.
    ASSERT_TRUE(UndoSteps{t.s}.undo());
    EXPECT_TRUE(t.s.library.catalog.find_photo(a)->local);
    EXPECT_TRUE(t.s.library.catalog.find_photo(b)->local);
    EXPECT_EQ(manifest(t.folder()), files_before);
}

}  // namespace
}  // namespace browse_local
