// Importing by command over a scripted import engine that commits real photos: the import
// parameters, the import as one undo step with its album, the preview; and the watched
// folder's settings and scans.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../src/cmd/library/library.h"
#include "library_commands.h"
#include "library_samples.h"
#include "zorva/engine/import/import.h"
#include "zorva/json/value_dump.h"

namespace library_import {
namespace {

using namespace library_cmds;
using nlohmann::json;
namespace lib = zorva::engine::cmd::library;
namespace zi = zorva::engine::import;
namespace zo = samples::zo;

// Every path becomes a photo of its own, one commit each, the way an engine may commit in
// steps; a path the catalog already holds is a duplicate, one ending in ".bad" fails.
struct Scripted {
    std::vector<std::vector<std::string>> runs;  // the paths of each import
    // Pushed together with `runs`, so the options at an index belong to the paths at the same
    // index.
    std::vector<zi::ImportOptions> options;
    std::vector<zm::PhotoId> restore;  // reported as restored, after a commit of its own
};

// Replaces the session's import engine with the scripted one and returns the script, so a test can
// set `restore` before an import and read the recorded runs after it. The engine's lambda shares
// ownership of the script, so a test that ignores the returned pointer is fine too.
std::shared_ptr<Scripted> install(Session& s) {
    auto script = std::make_shared<Scripted>();
    auto engine = std::make_shared<zi::ImportEngine>();
    // Opens no file: name and duplicate come from the path and the catalog, so tests can use paths
    // that do not exist.
    engine->scan = [](Session& x, std::span<const std::string> paths)
        -> std::expected<std::vector<zi::ImportCandidate>, zorva::engine::EngineError> {
        std::vector<zi::ImportCandidate> out;
        for (const auto& path : paths) {
            zi::ImportCandidate c;
            c.path = path;
            c.name = std::filesystem::path(path).filename().string();
            c.format = "JPEG";
            // Compares the stored file path alone and does not look at the deleted flag, so a
            // photo marked deleted also makes its path a duplicate. `existing` carries the id of
            // the photo found.
            for (const auto& [id, photo] : x.library.catalog.photos())
                if (photo->source.as_file() && photo->source.as_file()->path == path) {
                    c.duplicate = "path";
                    c.existing = id;
                }
            out.push_back(std::move(c));
        }
        return out;
    };
    // Does not ask `scan` first: each path that does not end in `.bad` becomes a new photo, even
    // one the catalog holds. Keeping known files out is therefore up to the command under test,
    // and `runs` shows whether it did.
    engine->import_with = [script](Session& x, std::span<const std::string> paths, const zi::ImportOptions& options)
        -> std::expected<zi::ImportReport, zorva::engine::EngineError> {
        // Recorded before any file is handled, so an import whose files all fail still counts as a
        // run. The retry tests count on this.
        script->runs.emplace_back(paths.begin(), paths.end());
        script->options.push_back(options);
        zi::ImportReport report;
        report.scanned = paths.size();
        json failed = json::array();
        for (const auto& path : paths) {
            if (path.ends_with(".bad")) {
                // A failure is a pair of path and reason and does not end the import, so the files
                // after it are still brought in.
                failed.push_back({path, "can't read it"});
                continue;
            }
            auto photo = samples::photo(x.library.catalog.next_photo());
            // The catalog hands out the real id and moves its counter on, so the next path gets a
            // different one. The number passed to the sample above was just a look at that
            // counter.
            photo.id = x.library.catalog.alloc_photo_id();
            photo.source = zm::Source::file(path);
            photo.file_name = std::filesystem::path(path).filename().string();
            // Copied out now, because the photo is moved into the operation on the next line.
            const auto id = photo.id;
            // A commit for each photo leaves several undo steps behind, which gives the command
            // something to fold. A failed commit ends the import with its error, and the photos
            // committed before it stay.
            if (auto done = x.commit("Import", zo::AddPhoto{std::move(photo)}); !done)
                return std::unexpected(done.error());
            report.imported.push_back(id);
        }
        // Runs after the new photos, whatever the paths were. A test can thus have a restored
        // photo and no imported one by passing a path that fails.
        for (const auto id : script->restore) {
            if (auto done = x.commit("Restore", zo::SetDeleted{id, false}); !done) return std::unexpected(done.error());
            report.restored.push_back(id);
        }
        report.failed = failed;
        return report;
    };
    s.import_engine = engine;
    return script;
}

// The ids matter to the tests below: photos 1 and 2, a plain album 1, a folder 2 and a smart album
// 3. The first photo imported is then 3 and the first album made is 4.
Session with_albums() {
    Session s = shown_in_order(2);
    zm::Album plain;
    plain.id = zm::AlbumId{1};
    plain.name = "Trips";
    zm::Album folder = plain;
    folder.id = zm::AlbumId{2};
    folder.name = "Years";
    folder.folder = true;
    // Copied from `plain`, not from `folder`, so the folder flag stays off and the smart filter is
    // all that sets this album apart.
    zm::Album smart = plain;
    smart.id = zm::AlbumId{3};
    smart.name = "Good";
    // Even an empty filter makes the album a smart one, because what counts is that a filter is
    // present.
    smart.smart = zq::Filter{};
    // Applied straight to the catalog, past the session's commit, so the undo list is still empty
    // when a test starts and its steps can be counted from zero.
    for (auto& a : {plain, folder, smart}) EXPECT_TRUE(s.library.catalog.apply(zo::AddAlbum{a}));
    // Import finds metadata presets by name and develop presets by id, so the two presets here
    // have names and ids that tell the lookups apart: `Warm` is refused where `user.warm` is
    // accepted.
    s.library.prefs.metadata_presets.push_back({"Studio Ann", json::object()});
    zorva::develop::presets::Preset look;
    look.id = "user.warm";
    look.name = "Warm";
    s.library.presets.presets.push_back(look);
    return s;
}

// Values of a wrong type mostly fall back to a default instead of being refused: mode 3 reads as
// Add and organize 4 as ByDay. Text that is not a known word is refused: `Copy` with a capital
// fails. A row has either a refusal message or a check; the other is empty.
TEST(ImportParams, EachKey) {
    using Mode = zi::ImportMode;
    const struct {
        const char* name;
        json params;
        std::string message;  // a refusal
        std::function<void(const lib::ImportRequest&)> check;
    } cases[] = {
        {"defaults", {{"paths", {"/a.jpg", 3, "/b.jpg"}}}, "",
         [](const lib::ImportRequest& r) {
             // The number among the paths is dropped and the two texts keep their order.
             EXPECT_EQ(r.paths, (std::vector<std::string>{"/a.jpg", "/b.jpg"}));
             // Compares the whole struct, so any option that changed without its key being given
             // would fail here.
             EXPECT_EQ(r.options, zi::ImportOptions{});
             EXPECT_FALSE(r.album);
             EXPECT_FALSE(r.album_name);
         }},
        {"mode_copy", {{"mode", "copy"}}, "", [](const auto& r) { EXPECT_EQ(r.options.mode, Mode::Copy); }},
        {"mode_move", {{"mode", "move"}}, "", [](const auto& r) { EXPECT_EQ(r.options.mode, Mode::Move); }},
        {"mode_number_is_add", {{"mode", 3}}, "", [](const auto& r) { EXPECT_EQ(r.options.mode, Mode::Add); }},
        {"mode_capital", {{"mode", "Copy"}}, "unknown mode `Copy` (add|copy|move)", nullptr},
        {"preset_by_id", {{"preset", "user.warm"}}, "", [](const auto& r) { EXPECT_EQ(r.options.preset, "user.warm"); }},
        {"preset_empty_is_none", {{"preset", ""}}, "", [](const auto& r) { EXPECT_FALSE(r.options.preset); }},
        {"preset_by_name_is_unknown", {{"preset", "Warm"}}, "unknown preset `Warm`", nullptr},
        {"album_plain", {{"album", 1}}, "", [](const auto& r) { EXPECT_EQ(r.album, zm::AlbumId{1}); }},
        {"album_not_an_id", {{"album", "Trips"}}, "", [](const auto& r) { EXPECT_FALSE(r.album); }},
        {"album_folder", {{"album", 2}}, "album must be a regular album", nullptr},
        {"album_smart", {{"album", 3}}, "album must be a regular album", nullptr},
        {"album_missing", {{"album", 9}}, "album must be a regular album", nullptr},
        {"organize_by_date_word", {{"organize", "byDay"}}, "",
         [](const auto& r) { EXPECT_EQ(r.options.organize.kind, zi::Organize::Kind::ByDay); }},
        {"organize_month", {{"organize", "byMonth"}}, "",
         [](const auto& r) { EXPECT_EQ(r.options.organize.kind, zi::Organize::Kind::ByMonth); }},
        {"organize_flat", {{"organize", "intoOneFolder"}}, "",
         [](const auto& r) { EXPECT_EQ(r.options.organize.kind, zi::Organize::Kind::Flat); }},
        {"organize_template", {{"organize", " {date:%Y}/{date:%Y%m%d} "}}, "",
         [](const auto& r) {
             // Spaces around the template are trimmed before it is stored. Text with a placeholder
             // such as `{date:%Y}` is taken as a folder template, while a bare unknown word like
             // `byDate` is refused.
             EXPECT_EQ(r.options.organize, (zi::Organize{zi::Organize::Kind::Template, "{date:%Y}/{date:%Y%m%d}"}));
         }},
        {"organize_number_is_date", {{"organize", 4}}, "",
         [](const auto& r) { EXPECT_EQ(r.options.organize.kind, zi::Organize::Kind::ByDay); }},
        {"organize_unknown_word", {{"organize", "byDate"}},
         "unknown organize `byDate` (date|month|flat, or a folder template like {date:%Y}/{date:%Y%m%d})", nullptr},
        {"organize_absolute_template", {{"organize", "/photos/{date:%Y}"}},
         "the folder template must be relative to the destination (no leading /, \\, ~ or drive)", nullptr},
        {"organize_drive_template", {{"organize", "C:photos/{name}"}},
         "the folder template must be relative to the destination (no leading /, \\, ~ or drive)", nullptr},
        {"organize_dot_dot", {{"organize", "a/ .. /b"}}, "the folder template may not contain . or .. folders",
         nullptr},
        {"organize_dot_after_backslash", {{"organize", "a\\.\\{name}"}},
         "the folder template may not contain . or .. folders", nullptr},
        {"organize_home_template", {{"organize", "~/x/{name}"}},
         "the folder template must be relative to the destination (no leading /, \\, ~ or drive)", nullptr},
        {"organize_empty_level_accepted", {{"organize", "a//{name}"}}, "",
         [](const auto& r) { EXPECT_EQ(r.options.organize.folder_template, "a//{name}"); }},
        {"metadata_preset_any_case_trimmed", {{"metadataPreset", "  studio ANN "}}, "",
         [](const auto& r) { EXPECT_EQ(r.options.metadata_preset, "Studio Ann"); }},
        {"metadata_preset_blank_is_none", {{"metadataPreset", "  "}}, "",
         [](const auto& r) { EXPECT_FALSE(r.options.metadata_preset); }},
        {"metadata_preset_unknown", {{"metadataPreset", " Nobody "}}, "unknown metadata preset `Nobody`", nullptr},
        {"on_deleted_fresh", {{"onDeleted", "fresh"}}, "",
         [](const auto& r) { EXPECT_EQ(r.options.on_deleted, zi::OnDeleted::Fresh); }},
        {"on_deleted_unknown", {{"onDeleted", "Skip"}}, "unknown onDeleted `Skip` (restore|skip|fresh)", nullptr},
        {"the_first_failing_key_ends_the_reading", {{"mode", "x"}, {"onDeleted", "y"}},
         "unknown mode `x` (add|copy|move)", nullptr},
        {"texts_kept_as_given", {{"keywords", {"Sea", 1}}, {"destination", ""}, {"rename", "{name}_{seq}"}}, "",
         [](const auto& r) {
             // Entries that are not text are dropped, as with paths.
             EXPECT_EQ(r.options.keywords, std::vector<std::string>{"Sea"});
             // An empty destination is kept as empty text, unlike an empty preset or a blank album
             // name, which count as not given.
             EXPECT_EQ(r.options.destination, "");
             EXPECT_EQ(r.options.rename, "{name}_{seq}");
         }},
        {"rename_start_zero_is_one", {{"renameStart", 0}}, "",
         [](const auto& r) { EXPECT_EQ(r.options.rename_start, 1u); }},
        {"rename_start_capped", {{"renameStart", 5000000000}}, "",
         [](const auto& r) { EXPECT_EQ(r.options.rename_start, 1000000000u); }},
        {"rename_start_fraction_is_one", {{"renameStart", 7.5}}, "",
         [](const auto& r) { EXPECT_EQ(r.options.rename_start, 1u); }},
        {"flags", {{"dng", true}, {"local", "yes"}}, "",
         [](const auto& r) {
             // Flags count when they are the boolean true, so the text `yes` leaves `local` off.
             EXPECT_TRUE(r.options.dng);
             EXPECT_FALSE(r.options.local);
         }},
        {"album_name_trimmed", {{"albumName", "  Summer "}}, "", [](const auto& r) { EXPECT_EQ(r.album_name, "Summer"); }},
        {"album_name_blank_is_none", {{"albumName", " "}}, "", [](const auto& r) { EXPECT_FALSE(r.album_name); }},
    };
    // One const session serves all rows, since reading the parameters cannot change it.
    const Session s = with_albums();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called directly, without running an import, yet the error already carries the command's
        // full prefix.
        const auto read = lib::import_params(s, c.params);
        if (!c.message.empty()) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().message(), "invalid parameters for `library.import`: " + c.message);
            continue;
        }
        ASSERT_TRUE(read) << read.error().message();
        // Reached by rows without a message, which all have a check. The refusal rows hold a null
        // function, and calling one would throw.
        c.check(*read);
    }
}

TEST(ImportReport, ListsWrittenOnlyWhenTheyHoldSomething) {
    zi::ImportReport report;
    // These five keys are present even in an empty report, so a reader of the result can use them
    // without testing for them first.
    EXPECT_EQ(report.to_json(), json({{"duplicates", json::array()},
                                      {"failed", json::array()},
                                      {"imported", json::array()},
                                      {"scanned", 0},
                                      {"sidecars", 0}}));
    report.imported = {zm::PhotoId{4}};
    report.restored = {zm::PhotoId{2}};
    report.moved = json::array({{{"from", "/a.jpg"}, {"to", "/lib/a.jpg"}}});
    // Set to an empty array on purpose: being assigned is not enough, the list must hold an entry
    // to be written.
    report.kept = json::array();
    report.warnings = json::array({{{"path", "/a.jpg"}, {"code", "unmappedXmp"}}});
    report.scanned = 2;
    const json out = report.to_json();
    // Ids are written as plain numbers, the form commands take them in.
    EXPECT_EQ(out["imported"], json({4}));
    EXPECT_EQ(out["restored"], json({2}));
    EXPECT_EQ(out["moved"][0]["to"], "/lib/a.jpg");
    EXPECT_FALSE(out.contains("kept"));
    EXPECT_EQ(out["warnings"].size(), 1u);

    zi::ImportCandidate candidate;
    candidate.path = "/in/a.dng";
    candidate.name = "a.dng";
    candidate.kind = "raw";
    candidate.preview_only = "an unsupported compression";
    // Fields that were not set are written as null, zero or empty text, so a candidate keeps its
    // shape. `previewOnly` is the exception: it appears here because it was set, and the preview
    // test below checks that it is left out otherwise.
    EXPECT_EQ(candidate.to_json(), json({{"captured", nullptr},
                                         {"duplicate", nullptr},
                                         {"error", nullptr},
                                         {"existing", nullptr},
                                         {"fileSize", 0},
                                         {"format", ""},
                                         {"height", 0},
                                         {"kind", "raw"},
                                         {"name", "a.dng"},
                                         {"path", "/in/a.dng"},
                                         {"previewOnly", "an unsupported compression"},
                                         {"width", 0}}));
}

// The restored count names the step just when nothing was imported: 2 imported and 5 restored
// reads `Add 2 Photos`. With both at zero the Add form is used, in the plural.
TEST(ImportCommand, UndoLabels) {
    const struct {
        std::size_t imported, restored;
        const char* label;
    } cases[] = {
        {12, 0, "Add 12 Photos"}, {1, 0, "Add 1 Photo"}, {0, 1, "Restore 1 Photo"},
        {0, 3, "Restore 3 Photos"}, {0, 0, "Add 0 Photos"}, {2, 5, "Add 2 Photos"},
    };
    for (const auto& c : cases) EXPECT_EQ(lib::import_undo_label(c.imported, c.restored), c.label);
}

TEST(ImportCommand, WithANewAlbumIsOneUndoStep) {
    // Run once with an empty undo list and once with a full one. In the full list old steps fall
    // off during the import, so a fold that relied on the list's length before the import would
    // take the wrong number of steps.
    for (const std::size_t earlier : {std::size_t{0}, std::size_t{1000}}) {
        SCOPED_TRACE(earlier);
        Session s = with_albums();
        auto script = install(s);
        // The value goes round from 0 to 4, so each commit sets a rating that differs from the one
        // before it.
        for (std::size_t i = 0; i < earlier; ++i)
            ASSERT_TRUE(s.commit("Rating", zo::SetRating{zm::PhotoId{1}, static_cast<std::uint8_t>(i % 5)}));
        ASSERT_EQ(s.library.stacks.undo.size(), earlier);
        // Photo 2 is selected so that the move of the selection to the first imported photo can be
        // seen.
        select_ids(s, {2}, 2);
        const std::string start = s.library.catalog.to_snapshot();
        // The album name has spaces to trim and the mode is a number, so this also checks that the
        // command passes its parameters through the same reading as above.
        const auto r = s.execute("library.import", {{"paths", {"/in/a.jpg", "/in/b.jpg", "/in/c.jpg"}},
                                                    {"albumName", " Harbour "}, {"mode", 3}});
        ASSERT_TRUE(r) << r.error().message();
        ASSERT_EQ(script->runs.size(), 1u);
        EXPECT_EQ(script->options[0].mode, zi::ImportMode::Add);
        // Photos 1 and 2 and albums 1 to 3 exist already, so the new ones are photos 3 to 5 and
        // album 4.
        EXPECT_EQ((*r)["imported"], json({3, 4, 5}));
        EXPECT_EQ((*r)["album"], 4);
        const auto* album = s.library.catalog.album(zm::AlbumId{4});
        ASSERT_TRUE(album);
        EXPECT_EQ(album->name, "Harbour");
        EXPECT_EQ(numbers(album->photos), (std::vector<std::uint64_t>{3, 4, 5}));
        EXPECT_EQ(numbers(s.library.view.selection), std::vector<std::uint64_t>{3});
        EXPECT_EQ(active_of(s), 3u);
        // Five commits (three photos, the album, its photos) folded into one, also when the
        // full list dropped its oldest steps as they came.
        ASSERT_EQ(s.library.stacks.undo.size(), earlier == 0 ? 1u : zorva::engine::Session::UNDO_LIMIT - 4);
        EXPECT_EQ(s.library.stacks.undo.back().label, "Add 3 Photos");
        // With earlier steps the last but one must still be a rating, which shows that the fold
        // did not swallow a step made before the import. Without them the list has one step, and
        // the index points at that one.
        EXPECT_EQ(s.library.stacks.undo[s.library.stacks.undo.size() - (earlier ? 2 : 1)].label,
                  earlier ? "Rating" : "Add 3 Photos");
        // A single undo must take back the photos, the album and its contents together. Any step
        // left out of the fold would leave some of them behind.
        ASSERT_TRUE(s.execute("edit.undo", json::object()));
        EXPECT_FALSE(s.library.catalog.album(zm::AlbumId{4}));
        for (std::uint64_t id : {3, 4, 5}) EXPECT_FALSE(s.library.catalog.find_photo(zm::PhotoId{id}));
        if (earlier == 0) {
            // Undo does not turn back the counters that hand out ids, so they are dropped from
            // both sides and all the rest must match the start.
            auto snapshot = zorva::json::parse_text(s.library.catalog.to_snapshot());
            auto before = zorva::json::parse_text(start);
            for (const char* counter : {"next_photo", "next_album"}) snapshot.erase(counter), before.erase(counter);
            EXPECT_EQ(snapshot, before);
        }
    }
}

TEST(ImportCommand, OtherOutcomes) {
    // Nothing imported: no album is made, and nothing needs merging.
    {
        // The album is named in the command but comes into being when there is a photo to put in
        // it, so a failed import leaves neither an empty album nor an undo step, and the selection
        // stays where it was.
        Session s = with_albums();
        install(s);
        select_ids(s, {1}, 1);
        const auto r = s.execute("library.import", {{"paths", {"/in/x.bad"}}, {"albumName", "Never"}});
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ((*r)["imported"], json::array());
        EXPECT_EQ((*r)["failed"], json::array({json::array({"/in/x.bad", "can't read it"})}));
        EXPECT_FALSE(r->contains("album"));
        EXPECT_EQ(s.library.catalog.albums().size(), 3u);
        EXPECT_TRUE(s.library.stacks.undo.empty());
        EXPECT_EQ(numbers(s.library.view.selection), std::vector<std::uint64_t>{1});
    }
    // Restored into an existing album: one step named for the restored photo.
    {
        Session s = with_albums();
        auto script = install(s);
        // Marked deleted straight in the catalog, so this adds no undo step and the count of one
        // below belongs to the import alone.
        ASSERT_TRUE(s.library.catalog.apply(zo::SetDeleted{zm::PhotoId{2}, true}));
        script->restore = {zm::PhotoId{2}};
        // The path ends in `.bad`, so nothing is imported and the restored photo is the sole
        // outcome. Restoring it and adding it to album 1 must end up as one step.
        const auto r = s.execute("library.import", {{"paths", {"/in/2.bad"}}, {"album", 1}, {"onDeleted", "restore"}});
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ((*r)["imported"], json::array());
        EXPECT_EQ((*r)["restored"], json({2}));
        EXPECT_EQ((*r)["album"], 1);
        EXPECT_EQ(numbers(s.library.catalog.album(zm::AlbumId{1})->photos), std::vector<std::uint64_t>{2});
        ASSERT_EQ(s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(s.library.stacks.undo.back().label, "Restore 1 Photo");
        // With nothing imported, the restored photo becomes the active one.
        EXPECT_EQ(active_of(s), 2u);
    }
    // Refusals come before the engine is asked.
    {
        Session s = with_albums();
        auto script = install(s);
        // Recorded before both refusals, so a change made by either shows in the comparison at the
        // end.
        const std::string before = state_of(s);
        EXPECT_EQ(message_of(s.execute("library.import", {{"paths", json::array()}})),
                  "invalid parameters for `library.import`: no paths");
        EXPECT_EQ(message_of(s.execute("library.import", {{"paths", {"/a.jpg"}}, {"metadataPreset", "Nobody"}})),
                  "invalid parameters for `library.import`: unknown metadata preset `Nobody`");
        // An unknown preset is found before the engine is called, so no photo has been added by
        // the time the error is returned.
        EXPECT_TRUE(script->runs.empty());
        EXPECT_EQ(state_of(s), before);
    }
    // Without a stand-in the import's own engine runs, and the preview scans the files
    // itself (without a prober, a file's extension stands for its format and nothing is read).
    {
        // `install` is not called here. The format tells the engines apart: the scripted scan says
        // `JPEG`, the import's own takes `JPG` from the file's extension.
        Session s = with_albums();
        const auto imported = s.execute("library.import", {{"paths", {"/a.jpg"}}});
        ASSERT_TRUE(imported) << imported.error().message();
        ASSERT_EQ((*imported)["imported"].size(), 1u);
        // The id is read from the result, so the lookup also proves that the reported id belongs
        // to a photo in the catalog.
        const auto* photo = s.library.catalog.find_photo(zm::PhotoId{(*imported)["imported"][0].get<std::uint64_t>()});
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->format, "JPG");
        EXPECT_EQ(s.library.stacks.undo.back().label, "Add 1 Photo");
        const auto preview = s.execute("library.importPreview", {{"paths", {"/a.jpg"}}});
        ASSERT_TRUE(preview) << preview.error().message();
        EXPECT_EQ((*preview)["scanned"], 1);
        EXPECT_EQ((*preview)["candidates"][0]["format"], "JPG");
        // No file exists at this path, yet no error is given, since the file is not opened.
        EXPECT_EQ((*preview)["candidates"][0]["error"], nullptr);
    }
}

TEST(ImportCommand, PreviewAddsNothing) {
    Session s = with_albums();
    install(s);
    EXPECT_EQ(message_of(s.execute("library.importPreview", {{"paths", json::array()}})),
              "invalid parameters for `library.importPreview`: no paths");
    // Numbers are dropped from the list, and a list with nothing left is refused like an empty
    // one.
    EXPECT_EQ(message_of(s.execute("library.importPreview", {{"paths", {1, 2}}})),
              "invalid parameters for `library.importPreview`: no paths");
    const std::string before = state_of(s);
    // The first path is that of photo 1, which the catalog already holds, and the second is new,
    // so one call shows both kinds of candidate.
    const auto r = s.execute("library.importPreview", {{"paths", {"/p/1.jpg", "/in/new.jpg"}}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)["scanned"], 2);
    EXPECT_EQ((*r)["duplicates"], 1);
    EXPECT_EQ((*r)["candidates"][0]["duplicate"], "path");
    EXPECT_EQ((*r)["candidates"][0]["existing"], 1);
    EXPECT_EQ((*r)["candidates"][1]["name"], "new.jpg");
    EXPECT_EQ((*r)["candidates"][1]["duplicate"], nullptr);
    EXPECT_FALSE((*r)["candidates"][1].contains("previewOnly"));
    EXPECT_EQ(state_of(s), before);
    // A preview is a question and not a change, so the journal of commands stays empty as well.
    EXPECT_TRUE(s.command_journal().empty());
}

// ---- the watched folder ----

struct Entry {
    std::string path;
    std::uint64_t size = 0;
    // Left unset, the entry is sent as a pair without a time, and the file is then told apart by
    // path and size alone.
    std::optional<std::int64_t> modified;
};

// A listing as the UI passes it: [path, size, modified] arrays (the time when given), then
// whatever else `extra` holds.
json scan(Session& s, const std::vector<Entry>& entries, std::optional<bool> start = std::nullopt,
          const json& extra = json::array()) {
    // The listing is made up here instead of read from disk, so a test can let a file grow, vanish
    // or return without touching one.
    json listing = json::array();
    for (const auto& [path, size, modified] : entries)
        listing.push_back(modified ? json::array({path, size, *modified}) : json::array({path, size}));
    for (const auto& e : extra) listing.push_back(e);
    json params{{"listing", listing}};
    // Passed just when the test gives it. With false the command hands back the parameters of the
    // import under `import` and does not run it; left out, it imports at once.
    if (start) params["start"] = *start;
    const auto r = s.execute("library.autoImportScan", params);
    EXPECT_TRUE(r) << r.error().message();
    // On failure a null value is returned after the expectation has been recorded, because reading
    // `*r` without a result would be undefined.
    return r ? *r : json();
}

// The folder is set through the command, which refuses a path that is not a folder, so callers
// need one that exists. Without an album the key is left out altogether.
Session watching(const std::filesystem::path& folder, std::optional<std::string> album = std::nullopt) {
    Session s = with_albums();
    json params{{"folder", folder.string()}};
    if (album) params["album"] = *album;
    EXPECT_TRUE(s.execute("library.autoImport", params));
    return s;
}

// A file still being copied changes between looks, so it is held back until two looks in a row
// agree. The test follows a steady file, a growing one, an empty one and one the catalog knows
// through several looks.
TEST(AutoImportScan, FilesAreTakenAtTheSecondLookWithTheSameSize) {
    zorva_test::TempDir folder;
    const std::string dir = folder.path().string();
    const std::string a = dir + "/a.jpg", b = dir + "/b.jpg", empty = dir + "/e.jpg";
    Session s = watching(folder.path());
    auto script = install(s);
    select_ids(s, {1}, 1);
    // First look, so nothing can be taken yet. The extra entries are malformed: plain text, a
    // number for a path, a missing size, a negative size. They must be passed over without
    // spoiling the good entries for `a` and `b`, as the next looks show.
    EXPECT_EQ(scan(s, {{a, 1000}, {b, 1000}, {empty, 0}, {"/p/1.jpg", 5}}, std::nullopt,
                   json::array({"junk", json::array({3, 4}), json::array({a}), json::array({b, -1})})),
              json({{"folder", dir}, {"imported", json::array()}}));
    // b grew; a and the empty file stayed; the catalog's own file is never taken.
    auto r = scan(s, {{a, 1000}, {b, 2000}, {empty, 0}, {"/p/1.jpg", 5}});
    EXPECT_EQ(r, json({{"folder", dir}, {"imported", {3}}}));
    // The import ran once and with `a` alone: the files held back are not part of its paths.
    ASSERT_EQ(script->runs.size(), 1u);
    EXPECT_EQ(script->runs[0], std::vector<std::string>{a});
    // Skip keeps the scan from bringing back photos the user removed from the library, and Add
    // leaves the files where they are.
    EXPECT_EQ(script->options[0].on_deleted, zi::OnDeleted::Skip);
    EXPECT_EQ(script->options[0].mode, zi::ImportMode::Add);
    // The user's selection stays.
    EXPECT_EQ(numbers(s.library.view.selection), std::vector<std::uint64_t>{1});
    EXPECT_EQ(active_of(s), 1u);
    // b at its third look; a is never tried again; the empty file never.
    r = scan(s, {{a, 1000}, {b, 2000}, {empty, 0}});
    // `b` was 1000 bytes, then 2000, then 2000 again. The change at the second look started the
    // wait afresh, so the third look takes it as photo 4.
    EXPECT_EQ(r["imported"], json({4}));
    EXPECT_EQ(script->runs.size(), 2u);
    r = scan(s, {{a, 1000}, {b, 2000}, {empty, 0}});
    EXPECT_EQ(r["imported"], json::array());
    // The count stays at 2, so the engine is not even called when a look has nothing to take.
    EXPECT_EQ(script->runs.size(), 2u);
    // A file removed from the library and put back in the folder is still known.
    EXPECT_EQ(scan(s, {{"/p/2.jpg", 9}})["imported"], json::array());
    // Asked twice because the first look takes no file at all: the second is the one where an
    // unknown file would be imported.
    EXPECT_EQ(scan(s, {{"/p/2.jpg", 9}})["imported"], json::array());
    EXPECT_EQ(script->runs.size(), 2u);
}

// Files that fail, change, go and come back, look by look: how many imports ran after each.
TEST(AutoImportScan, FilesAreKnownAsTheyAreAndFailuresTriedAgain) {
    zorva_test::TempDir folder;
    const std::string bad = folder.path().string() + "/x.bad", good = folder.path().string() + "/y.jpg";
    struct Look {
        std::vector<Entry> listed;
        // A running total and not the number for that look, so two equal numbers in a row mean
        // that the look imported nothing.
        std::size_t runs;  // imports run so far
    };
    // In the first row the look that first sees the file imports nothing, the next three each run
    // and fail, and the fifth gives up with the total at 3. A new time of 2 clears the failures
    // but needs its own second look, so the total reaches 4 at the seventh.
    const struct {
        const char* name;
        std::vector<Look> looks;
    } cases[] = {
        // Each failure is handed out again at the next look, until three failed; a changed
        // file starts afresh.
        {"failure_tried_again",
         {{{{bad, 10, 1}}, 0},
          {{{bad, 10, 1}}, 1},
          {{{bad, 10, 1}}, 2},
          {{{bad, 10, 1}}, 3},
          {{{bad, 10, 1}}, 3},
          {{{bad, 10, 2}}, 3},
          {{{bad, 10, 2}}, 4}}},
        // The time counts as the size does: a file written again waits for a second look.
        {"time_changed_waits", {{{{good, 10, 1}}, 0}, {{{good, 10, 2}}, 0}, {{{good, 10, 2}}, 1}}},
        // A file gone from the folder is forgotten: back again, it is new.
        {"gone_forgotten", {{{{good, 10}}, 0}, {{}, 0}, {{{good, 10}}, 0}, {{{good, 10}}, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What the scan knows about files is held in the session, so each row starts with a new
        // one. Otherwise the failures of one row would count in the next.
        Session s = watching(folder.path());
        auto script = install(s);
        for (std::size_t i = 0; i < c.looks.size(); ++i) {
            scan(s, c.looks[i].listed);
            EXPECT_EQ(script->runs.size(), c.looks[i].runs) << "look " << i;
            // The record may not outgrow the listing: files that are gone must be dropped, or the
            // record would grow for as long as the folder is watched.
            EXPECT_LE(s.library.auto_import_scan.files.size(), c.looks[i].listed.size()) << "look " << i;
        }
    }
}

// What the scan handed out and the import did not bring in is handed out again, also when
// the import ran elsewhere (the UI's import task commits through the same batch step).
TEST(AutoImportScan, FailuresOfAnImportRunElsewhereAreTriedAgain) {
    zorva_test::TempDir folder;
    const std::string bad = folder.path().string() + "/x.bad";
    Session s = watching(folder.path());
    auto script = install(s);
    // With `start` false the scan only offers the import. This first look merely notes the file.
    scan(s, {{bad, 10, 1}}, false);
    const json offered = scan(s, {{bad, 10, 1}}, false);
    ASSERT_TRUE(offered.contains("import"));
    // The offer is still open: its import may be running, so the file must not be offered a second
    // time before the outcome is known.
    EXPECT_FALSE(scan(s, {{bad, 10, 1}}, false).contains("import")) << "handed out";
    // The offered parameters are run unchanged through the ordinary import command. This is where
    // the scan's record learns that the file failed, although no scan started the import.
    ASSERT_TRUE(s.execute("library.import", offered["import"]));
    ASSERT_EQ(script->runs.size(), 1u);
    // The file has not changed, so it needs no further wait and is offered at the very next look.
    EXPECT_EQ(scan(s, {{bad, 10, 1}}, false)["import"]["paths"], json({bad}));
}

// The album's name is matched without regard to letter case and against plain albums: `TRIPS`
// becomes album 1. `good` and `Years` match just a smart album and a folder, which cannot take
// imported photos, so the name is passed on for a new album to be made.
TEST(AutoImportScan, WhatItWouldImportAndWhere) {
    zorva_test::TempDir folder;
    const std::string f = folder.path().string() + "/f.jpg";
    const struct {
        const char* name;
        std::optional<std::string> album;
        bool copy;
        json import;
    } cases[] = {
        {"no_album", std::nullopt, false, {{"mode", "add"}, {"onDeleted", "skip"}, {"paths", {f}}}},
        {"album_in_other_letter_case", "TRIPS", true,
         {{"album", 1}, {"mode", "copy"}, {"onDeleted", "skip"}, {"paths", {f}}}},
        {"only_a_smart_album_of_that_name", "good", false,
         {{"albumName", "good"}, {"mode", "add"}, {"onDeleted", "skip"}, {"paths", {f}}}},
        {"only_a_folder_of_that_name", "Years", false,
         {{"albumName", "Years"}, {"mode", "add"}, {"onDeleted", "skip"}, {"paths", {f}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = watching(folder.path(), c.album);
        // A second call that names `copy` alone: the folder and album set before stay as they are.
        ASSERT_TRUE(s.execute("library.autoImport", {{"copy", c.copy}}));
        auto script = install(s);
        scan(s, {{f, 10}}, false);
        const auto r = scan(s, {{f, 10}}, false);
        // The import is offered in `import` while `imported` stays empty, which tells an offer
        // from an import that was run.
        EXPECT_EQ(r, json({{"folder", folder.path().string()}, {"import", c.import}, {"imported", json::array()}}));
        EXPECT_TRUE(script->runs.empty());
        // Handed out once: marked as done.
        EXPECT_EQ(scan(s, {{f, 10}})["imported"], json::array());
        EXPECT_TRUE(script->runs.empty());
    }
    // Into a new album made of the name, in the same step.
    Session s = watching(folder.path(), "Harbour");
    auto script = install(s);
    scan(s, {{f, 10}});
    // The second look imports photo 3 and makes the album. The commits for the photo, the album
    // and its contents count as the one undo step checked below.
    ASSERT_EQ(scan(s, {{f, 10}})["imported"], json({3}));
    const auto* made = s.library.catalog.album(zm::AlbumId{4});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, "Harbour");
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
}

TEST(AutoImportScan, WithoutAFolderOrWithOneThatIsGone) {
    Session s = with_albums();
    // Without a watched folder the scan succeeds with a null folder and ignores the listing, so a
    // caller may go on asking while watching is off.
    EXPECT_EQ(scan(s, {{"/x.jpg", 1}}), json({{"folder", nullptr}, {"imported", json::array()}}));
    zorva_test::TempDir folder;
    // The unnamed stream closes the file at the end of this statement, so its four bytes are on
    // disk before the first look and the size is the same at both.
    std::ofstream(folder / "one.jpg") << "data";
    Session w = watching(folder.path());
    auto script = install(w);
    // The folder listed by the command itself.
    ASSERT_TRUE(w.execute("library.autoImportScan", json::object()));
    const auto second = w.execute("library.autoImportScan", json::object());
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_EQ((*second)["imported"], json({3}));
    // The folder goes while it is still the watched one. The scan must then report an error and
    // not an empty listing, which would read as every file having been removed.
    std::filesystem::remove_all(folder.path());
    const std::string before = state_of(w);
    const auto gone = w.execute("library.autoImportScan", json::object());
    ASSERT_FALSE(gone);
    // The reason is the system's own text for the error number, so it is built the same way here
    // instead of being spelled out.
    EXPECT_EQ(gone.error().message(), "invalid parameters for `library.autoImportScan`: " + folder.path().string() +
                                          ": " + std::strerror(ENOENT));
    EXPECT_EQ(zorva::base::kind_name(gone.error().kind()), "not found") << "a folder gone is no refused parameter";
    EXPECT_EQ(state_of(w), before);
}

TEST(AutoImportSettings, RoundTripThroughPrefs) {
    samples::LibraryDir dir;
    zorva_test::TempDir watched;
    // Other settings stored in the same section of the file. The command rewrites that section, so
    // each step checks that these come through unchanged.
    const json others{{"cameras", {{{"camera", "Canon EOS R5"}, {"preset", "user.warm"}}}},
                      {"rawPreset", "soft"},
                      {"copyright", "Ana"}};
    json import = others;
    import["autoCopy"] = false;
    // The file has `autoCopy` but no folder, and a library opened from it must not be watching
    // anything.
    dir.put("prefs.json", zorva::json::dump_text(json{{"import", import}}));
    Session s;
    dir.open(s);
    EXPECT_FALSE(s.library.auto_import_folder);

    // The steps run in order on one session, and each builds on the settings left by the one
    // before. Wrong types are treated differently: `copy` as text is ignored and the old value
    // kept, while `folder` as a number turns watching off.
    const struct {
        const char* name;
        json params;
        json result;
        std::string message;
    } steps[] = {
        {"on_with_album", {{"folder", "  " + watched.path().string() + " "}, {"copy", true}, {"album", " Trips "}},
         {{"album", "Trips"}, {"copy", true}, {"folder", watched.path().string()}}, ""},
        {"copy_of_another_type_kept", {{"copy", "no"}},
         {{"album", "Trips"}, {"copy", true}, {"folder", watched.path().string()}}, ""},
        {"not_a_folder", {{"folder", "/no/such/folder"}}, nullptr, "`/no/such/folder` is not a folder"},
        {"album_blank_clears", {{"album", "  "}}, {{"album", nullptr}, {"copy", true}, {"folder", watched.path().string()}},
         ""},
        {"folder_of_another_type_is_off", {{"folder", 5}}, {{"album", nullptr}, {"copy", true}, {"folder", nullptr}},
         ""},
        {"on_again", {{"folder", watched.path().string()}, {"copy", false}, {"album", "A"}},
         {{"album", "A"}, {"copy", false}, {"folder", watched.path().string()}}, ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The file's text is kept so that a refused step can be shown to have written nothing.
        const auto file_before = dir.text("prefs.json");
        const auto r = s.execute("library.autoImport", step.params);
        if (!step.message.empty()) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), "invalid parameters for `library.autoImport`: " + step.message);
            EXPECT_EQ(dir.text("prefs.json"), file_before);
            continue;
        }
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, step.result);
        // Read back from disk, so the step passes when the settings were really saved and not just
        // changed in memory.
        const json written = zorva::json::parse_text(*dir.text("prefs.json"))["import"];
        for (const auto& [key, value] : others.items()) EXPECT_EQ(zorva::json::dump_text(written[key]), zorva::json::dump_text(value)) << key;
        // A setting that was cleared is expected as null in the file, the same as in the command's
        // result.
        EXPECT_EQ(written["autoFolder"], step.result["folder"]);
        EXPECT_EQ(written["autoCopy"], step.result["copy"]);
        EXPECT_EQ(written["autoAlbum"], step.result["album"]);
        // Watching in the running session must follow the saved setting at once, without opening
        // the library again.
        EXPECT_EQ(s.library.auto_import_folder.has_value(), !step.result["folder"].is_null());
    }
    // Opening the library again watches the folder it names.
    Session again;
    // The last step left the folder switched on, and the new session gets it from the file alone.
    // A step added after that one which turns watching off would break this check.
    dir.open(again);
    EXPECT_EQ(again.library.auto_import_folder, watched.path());
}

}  // namespace
}  // namespace library_import
