// The end of an import task: every report toast and how long it stays, the duplicates-only
// views, the warning texts, the file type the dialog filters by, the photos in Recently
// Deleted and the Lightroom result lines.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/import.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using engine::ImportUprightMode;
using engine::ImportWarning;
using engine::ImportWarningCode;
using import::PhotoId;

// Stands between the parts of a toast. The expected texts wrap their first part in std::string
// because two C strings can't be joined with +.
constexpr const char* DOT = " \u00b7 ";

// The path is the same each time, and the profile name and the adjustment list stay empty, so the
// texts built from these warnings differ by mode alone. The mode is optional so that a warning
// without one can be tested too.
ImportWarning upright(std::optional<ImportUprightMode> mode) {
    return {"/in/a.dng", ImportWarningCode::UprightGeometry, std::nullopt, mode, {}};
}

// Each case builds one of these afresh, so no toast, selection or deleted photo carries over from
// the case before. Photo 3 is the one the cases use when they need a duplicate that lies in
// Recently Deleted.
struct Finished {
    ZorvaApp app = testing_support::demo_app();
    Finished() {
        // Photo 3 lies in Recently Deleted.
        EXPECT_TRUE(app.session().execute("photo.delete", json{{"ids", {3}}}));
        // Cleared so that a toast read later was set by finish(), and "(none)" means that finish()
        // showed nothing.
        app.state().runtime.toast.reset();
    }
    // A missing toast becomes "(none)", which lets silent cases sit in the same table as the
    // others.
    std::string toast() const { return app.state().runtime.toast ? app.state().runtime.toast->text : "(none)"; }
    // The time left is the toast's end less the app's input time. It is 0 when there is no toast,
    // the value by which the report test recognises its silent cases.
    double seconds() const { return app.state().runtime.toast ? app.state().runtime.toast->until - app.input_time() : 0; }
};

TEST(ImportFinish, ReportToastsAndTheirDurations) {
    struct Case {
        const char* name;
        // Fills in the fields of a fresh task by hand, so a report can be tested without running
        // an import.
        std::function<void(import::ImportTask&)> counts;
        std::string text;
        double seconds;
    };
    // Built with the same function that finish() is expected to agree with; its exact wording is
    // checked in OneLinePerWarningCodeAndMode.
    const std::string warning_text = "Import warnings (1):\n" + import::xmp_warning_text(upright(ImportUprightMode::Vertical));
    // Plain reports stay 1.4 seconds, those with failures or warnings 8. The exception is a local
    // task, whose unreadable photo gets 1.4. In "duplicates_in_recently_deleted" the ids are 3 and
    // 2, and only 3 was deleted, which gives "2 duplicates skipped (1 in Recently Deleted)". Ids
    // 900 and 901 name no photo in Recently Deleted, so they add no such note.
    const std::vector<Case> cases{
        {"new_and_duplicates", [](auto& t) { t.imported = 10; t.duplicates = 2; t.duplicate_ids = {PhotoId{1}, PhotoId{2}}; },
         std::string("Imported 10 photos") + DOT + "2 duplicates skipped", 1.4},
        {"duplicates_in_recently_deleted",
         [](auto& t) { t.imported = 1; t.duplicates = 2; t.duplicate_ids = {PhotoId{3}, PhotoId{2}}; },
         std::string("Imported 1 photo") + DOT + "2 duplicates skipped (1 in Recently Deleted)", 1.4},
        {"cancelled", [](auto& t) { t.imported = 5; t.cancelled = true; },
         std::string("Import cancelled") + DOT + "5 photos added", 1.4},
        {"cancelled_with_restores", [](auto& t) { t.restored = 1; t.cancelled = true; },
         std::string("Import cancelled") + DOT + "0 photos added" + DOT + "1 restored from Recently Deleted", 1.4},
        {"only_restored", [](auto& t) { t.restored = 3; }, "Restored 3 photos from Recently Deleted", 1.4},
        {"new_and_restored", [](auto& t) { t.imported = 2; t.restored = 1; },
         std::string("Imported 2 photos") + DOT + "1 restored from Recently Deleted", 1.4},
        {"move_with_one_kept",
         [](auto& t) { t.imported = 4; t.moved = 4; t.kept = 1; t.options = json{{"mode", "move"}}; },
         std::string("Imported 4 photos") + DOT + "4 moved" + DOT + "1 original left at the source", 1.4},
        {"move_none_kept", [](auto& t) { t.imported = 1; t.moved = 1; t.options = json{{"mode", "move"}}; },
         std::string("Imported 1 photo") + DOT + "1 moved", 1.4},
        {"copy_says_nothing_of_moves", [](auto& t) { t.imported = 2; t.kept = 2; t.options = json{{"mode", "copy"}}; },
         "Imported 2 photos", 1.4},
        // Failures name their files with why, in words, and stay to be read.
        {"failed_one", [](auto& t) { t.imported = 3; t.failed = 1; t.failures = {{"a.jpg", "/in/a.jpg: not a picture"}}; },
         std::string("Imported 3 photos") + DOT + "“a.jpg” wasn't imported: not a picture", 8.0},
        {"failed_several",
         [](auto& t) {
             t.imported = 1;
             t.failed = 2;
             // The first reason is shown as given. The second loses its path and its system error
             // number, is put into words, and brings the advice that closes the sentence.
             t.failures = {{"a.jpg", "unrecognised image format"}, {"b.jpg", "/out/b.jpg: Permission denied (os error 13)"}};
         },
         std::string("Imported 1 photo") + DOT +
             "2 files weren't imported: “a.jpg” (unrecognised image format), “b.jpg” (permission was refused). Check the "
             "permissions of the file and of its folder, then try again.",
         8.0},
        {"failed_more_than_named",
         [](auto& t) {
             // The count is larger than the list of names: 5 failed and 3 are named, so the text
             // ends with "and 2 more".
             t.failed = 5;
             t.failures = {{"a.jpg", "x"}, {"b.jpg", "y"}, {"c.jpg", "z"}};
         },
         std::string("Imported 0 photos") + DOT + "5 files weren't imported: “a.jpg” (x), “b.jpg” (y), “c.jpg” (z) and 2 more",
         8.0},
        {"failed_batch", [](auto& t) { t.failed = 16; t.failures = {{"", "catalog storage: No space left on device (os error 28)"}}; },
         std::string("Imported 0 photos") + DOT + "16 files weren't imported: the disk is full. Free some space on the disk, then try again.",
         8.0},
        {"failed_unnamed", [](auto& t) { t.imported = 1; t.failed = 1; },
         std::string("Imported 1 photo") + DOT + "1 file wasn't imported", 8.0},
        {"warnings_stay_longer", [](auto& t) { t.imported = 1; t.warnings = {upright(ImportUprightMode::Vertical)}; },
         "Imported 1 photo\n\n" + warning_text, 8.0},
        {"duplicates_gone_for_good", [](auto& t) { t.duplicates = 2; t.duplicate_ids = {PhotoId{900}, PhotoId{901}}; },
         std::string("Imported 0 photos") + DOT + "2 duplicates skipped", 1.4},
        {"auto_added", [](auto& t) { t.is_auto = true; t.imported = 3; }, "Auto Import: added 3 photos", 1.4},
        {"auto_warnings", [](auto& t) { t.is_auto = true; t.imported = 3; t.warnings = {upright(ImportUprightMode::Vertical)}; },
         warning_text, 8.0},
        {"auto_failed", [](auto& t) { t.is_auto = true; t.failed = 1; t.failures = {{"a.jpg", "not a picture"}}; },
         std::string("Auto Import: added 0 photos") + DOT + "“a.jpg” wasn't imported: not a picture", 8.0},
        {"auto_nothing", [](auto& t) { t.is_auto = true; }, "(none)", 0},
        {"local_unreadable", [](auto& t) { t.local = true; t.imported = 4; t.failed = 1; }, "1 photo not readable", 1.4},
        {"local_fine", [](auto& t) { t.local = true; t.imported = 4; }, "(none)", 0},
    };
    for (const auto& c : cases) {
        Finished f;
        auto task = import::ImportTask::create({}, json{{"mode", "add"}}, import::undo_depth(f.app), false);
        c.counts(task);
        // Copied before finish() runs, since a reference would show the selection as finish() left
        // it.
        const auto selection = f.app.session().library.view.selection;
        import::finish(f.app, std::move(task));
        EXPECT_EQ(f.toast(), c.text) << c.name;
        // The seconds come from subtracting two doubles, so they are compared within a small
        // tolerance.
        EXPECT_NEAR(f.seconds(), c.seconds, 1e-9) << c.name;
        // A silent end has to be silent in the view as well: with no toast to explain it, a
        // changed selection would puzzle the user.
        if (c.seconds == 0) EXPECT_EQ(f.app.session().library.view.selection, selection) << c.name;
    }
}

TEST(ImportFinish, OnlyDuplicatesAreShownAndSelected) {
    struct Case {
        const char* name;
        // These ids may repeat and may come in any order; the selection expected from them is
        // sorted and has each photo once.
        std::vector<PhotoId> ids;
        engine::view::LibrarySource::Kind kind;
        std::vector<PhotoId> selected;
        std::string text;
    };
    using Kind = engine::view::LibrarySource::Kind;
    // The first case names 5 twice and still selects two photos. In the second, one of the two
    // duplicates is in Recently Deleted, and that one decides: the view goes there and photo 2 is
    // left out of both the selection and the count.
    const std::vector<Case> cases{
        {"live_ones_in_all_photos", {PhotoId{5}, PhotoId{2}, PhotoId{5}}, Kind::All, {PhotoId{2}, PhotoId{5}},
         "Already in the library: 2 photos selected in All Photos"},
        {"one_in_recently_deleted", {PhotoId{2}, PhotoId{3}}, Kind::RecentlyDeleted, {PhotoId{3}},
         "Already in the library, in Recently Deleted: 1 photo selected \u00b7 right-click \u25b8 Restore, or Delete "
         "Permanently to import afresh"},
    };
    for (const auto& c : cases) {
        Finished f;
        // The starting source differs from both expected ones and the panel starts hidden, so a
        // pass shows that finish() changed them.
        f.app.session().library.view.source = engine::view::LibrarySource::of(Kind::Picks);
        f.app.state().left_panel = false;
        auto task = import::ImportTask::create({}, json{{"mode", "add"}}, import::undo_depth(f.app), false);
        // For the first case this count is 3, yet the toast says 2 photos: the text counts
        // distinct photos.
        task.duplicates = c.ids.size();
        task.duplicate_ids = c.ids;
        import::finish(f.app, std::move(task));
        EXPECT_EQ(f.toast(), c.text) << c.name;
        // Longer than the 1.4 seconds of a plain report, as this toast may tell the user what to
        // do next.
        EXPECT_NEAR(f.seconds(), 6.0, 1e-9) << c.name;
        EXPECT_EQ(f.app.session().library.view.source.kind, c.kind) << c.name;
        EXPECT_EQ(f.app.session().library.view.selection, c.selected) << c.name;
        EXPECT_TRUE(f.app.state().left_panel) << c.name;
    }
}

TEST(ImportFinish, TheFirstPhotoIsShownUnlessTheUserMovedTheView) {
    for (const bool touched : {false, true}) {
        Finished f;
        // Starts away from All Photos with another photo selected. The untouched run has to change
        // both the source and the selection, and the touched run has to keep both.
        f.app.session().library.view.source = engine::view::LibrarySource::of(engine::view::LibrarySource::Kind::RecentlyDeleted);
        f.app.session().library.view.selection = {PhotoId{3}};
        auto task = import::ImportTask::create({}, json{{"mode", "add"}}, import::undo_depth(f.app), false);
        task.imported = 1;
        task.first = PhotoId{7};
        // Set by hand here; import_run_test.cpp gets the same outcome by clearing the selection
        // while an import is under way.
        task.view_touched = touched;
        import::finish(f.app, std::move(task));
        const auto& view = f.app.session().library.view;
        EXPECT_EQ(view.source.kind, touched ? engine::view::LibrarySource::Kind::RecentlyDeleted
                                            : engine::view::LibrarySource::Kind::All)
            << touched;
        EXPECT_EQ(view.selection, touched ? std::vector<PhotoId>{PhotoId{3}} : std::vector<PhotoId>{PhotoId{7}}) << touched;
    }
}

TEST(ImportTexts, OneLinePerWarningCodeAndMode) {
    struct Case {
        ImportWarning warning;
        std::string text;
    };
    // A missing profile name shows as empty quotes, so the line keeps its form. Auto, Level,
    // Vertical and Full share one sentence with the mode's name in it, Off and Guided have their
    // own, and a missing mode reads the same as Unknown.
    const std::vector<Case> cases{
        {{"/a.nef", ImportWarningCode::CameraProfile, "Camera Vivid", std::nullopt, {}},
         "XMP profile \"Camera Vivid\" was not applied for /a.nef; colors may differ from Lightroom."},
        {{"/a.nef", ImportWarningCode::CameraProfile, std::nullopt, std::nullopt, {}},
         "XMP profile \"\" was not applied for /a.nef; colors may differ from Lightroom."},
        {upright(ImportUprightMode::Off),
         "Lightroom geometry for /in/a.dng was not preserved; saved transform is ignored because Upright is Off."},
        {upright(ImportUprightMode::Auto), "Lightroom geometry was not preserved for /in/a.dng; Auto will be recalculated."},
        {upright(ImportUprightMode::Level), "Lightroom geometry was not preserved for /in/a.dng; Level will be recalculated."},
        {upright(ImportUprightMode::Vertical),
         "Lightroom geometry was not preserved for /in/a.dng; Vertical will be recalculated."},
        {upright(ImportUprightMode::Full), "Lightroom geometry was not preserved for /in/a.dng; Full will be recalculated."},
        {upright(ImportUprightMode::Guided),
         "Lightroom geometry for /in/a.dng was not preserved; Guided Upright saved transform is unsupported."},
        {upright(ImportUprightMode::Unknown),
         "Lightroom geometry for /in/a.dng was not preserved; saved Upright transform is unsupported."},
        {upright(std::nullopt),
         "Lightroom geometry for /in/a.dng was not preserved; saved Upright transform is unsupported."},
        {{"/b.cr3", ImportWarningCode::UnmappedXmp, std::nullopt, std::nullopt, {"Texture", "Clarity2012"}},
         "XMP adjustments were not imported for /b.cr3: Texture, Clarity2012."},
    };
    std::vector<ImportWarning> all;
    std::string lines;
    for (const auto& c : cases) {
        EXPECT_EQ(import::xmp_warning_text(c.warning), c.text);
        all.push_back(c.warning);
        // The line break goes in front of each text but the first, so the expected block has none
        // at its end.
        lines += (lines.empty() ? "" : "\n") + c.text;
    }
    // The 11 is the number of rows in the table above and has to change with it. The lines keep
    // the order of the warnings.
    EXPECT_EQ(import::xmp_warnings_text(all), "Import warnings (11):\n" + lines);
}

TEST(ImportTexts, FileTypesRecentlyDeletedAndLightroomLines) {
    struct Case {
        std::string format, path, type;
    };
    // A given format wins over the extension and is trimmed first: "jpeg " with ".x" is JPG. A
    // blank format falls back to the extension, so ".tiff" gives TIF. "/a/.hidden" has no
    // extension, since a leading dot begins the name, and gives "?".
    for (const auto& c : std::vector<Case>{{"jpeg ", "/a.x", "JPG"},
                                           {"", "/a/b.tiff", "TIF"},
                                           {"  ", "/a/b.Arw", "ARW"},
                                           {"", "/a/noext", "?"},
                                           {"", "/a/.hidden", "?"},
                                           {"heif", "/a/b.heic", "HEIF"}}) {
        engine::import::ImportCandidate candidate;
        candidate.format = c.format;
        candidate.path = c.path;
        EXPECT_EQ(import::file_type(candidate), c.type) << c.format << " " << c.path;
    }

    Finished f;
    // Photo 3 is named twice and returned once; photo 2 is not deleted and 999 is not in Recently
    // Deleted, so both drop out.
    EXPECT_EQ(import::deleted_of(f.app, {PhotoId{3}, PhotoId{2}, PhotoId{3}, PhotoId{999}}), std::vector<PhotoId>{PhotoId{3}});

    // Malformed rows still give a line and count towards the limit of 4. A missing reason leaves
    // "b.cr2: ", a row that is no array gives ": ", and a name that is no string is left blank, as
    // in ": x". The rows for "c" and "e" fall past the limit.
    const json failed = zorva::json::parse_text(R"([["a.nef", "unreadable"], ["b.cr2"], "text", [1, "x"], ["c", "d"], ["e", "f"]])");
    EXPECT_EQ(import::lightroom_result_lines(failed, 4),
              (std::vector<std::string>{"a.nef: unreadable", "b.cr2: ", ": ", ": x"}));
    // An object in place of the array gives no lines and no error.
    EXPECT_TRUE(import::lightroom_result_lines(json::object(), 4).empty());
}

}  // namespace
}  // namespace zorva::ui
