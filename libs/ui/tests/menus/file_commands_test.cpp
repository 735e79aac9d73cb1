// The file and photo commands through the typed runner: the import scans they start, the
// search for missing files, relinking, the reference photo, geotagging from a track log and
// the repeated merges; their refusals leave the UI state and the open dialog as they were.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/engine_answers.h"
#include "fixtures/command_cases.h"
#include "shared_tools.h"
#include "wait_until.h"
#include "zorva/engine/import/devices.h"
#include "zorva/engine/import/import.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/pick/pick.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/tasks/tasks.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::CommandCase;
using testing_support::demo_app;
namespace kinds = state::dialogs;
namespace fs = std::filesystem;

// Task bodies kept unrun, so that a search stays running until the test lets it end.
std::shared_ptr<std::vector<std::move_only_function<void()>>> hold_tasks(ZorvaApp& app) {
    auto held = std::make_shared<std::vector<std::move_only_function<void()>>>();
    // The closure owns a share of the list, so the bodies stay alive even when the caller drops
    // the returned pointer. The pointer is needed only by a test that wants to run a body itself.
    // The thread's name, the first argument, is ignored.
    app.app_tasks().tasks.start_thread = [held](std::string, std::move_only_function<void()> body) {
        held->push_back(std::move(body));
    };
    return held;
}

// Makes the engine command `id` answer with the same value whatever parameters it gets. The answer
// is captured by value, so a temporary may be passed. Cases that must see the parameters or fail
// call answer_engine directly instead.
void stand_in(ZorvaApp& app, const std::string& id, json answer) {
    testing_support::answer_engine(app, id, [answer](engine::Session&, const json&) -> engine::cmd::Outcome { return answer; });
}

// Fills the scan slot by hand, with no thread behind it, to put the app in the state where a scan
// is under way. The values (one card folder, album 3, from a card) differ from what the commands
// under test ask for, so a refused command that overwrote the task would show up in the comparison
// with scans({"/cards/first"}, 3, true).
void scanning(ZorvaApp& app) { app.app_tasks().imports.scan = import::ScanTask{{"/cards/first"}, 3, true}; }

// Builds a check to run after a command, holding copies of the expected values. For example, paths
// ["/in/a.jpg", 4, "/in/b.nef"] with album 7 must give a task with the two text paths and album 7:
// the entry that is not text is dropped, not refused. An album that is "7" or -7 is expected as
// nullopt.
std::function<void(ZorvaApp&)> scans(std::vector<std::string> paths, std::optional<std::uint64_t> album,
                                     bool from_card = false) {
    return [=](ZorvaApp& app) {
        ASSERT_TRUE(app.app_tasks().imports.scan);
        EXPECT_EQ(app.app_tasks().imports.scan->paths, paths);
        EXPECT_EQ(app.app_tasks().imports.scan->album, album);
        EXPECT_EQ(app.app_tasks().imports.scan->from_card, from_card);
    };
}

void no_scan(ZorvaApp& app) { EXPECT_FALSE(app.app_tasks().imports.scan); }

// A refusal of a scan is said on screen too, as the Import dialog's own is.
constexpr const char* BUSY = "a scan is already running";

// Drops the running scan and waits for its thread to end: a scan thread still at work when the
// process ends runs into the thread pool's teardown.
void drop_scan(ZorvaApp& app) {
    // The slot is emptied first and only then is the gate watched, since the wait is for the
    // thread to let go after its task is gone. Resetting an empty slot does nothing, so this may
    // also be called by cases that started no scan.
    app.app_tasks().imports.scan.reset();
    EXPECT_TRUE(zorva_test::wait_until([&] { return app.app_tasks().tasks.gate.held() == 0; }));
}

// The answer expected from each command that starts a scan; what the scan was given is checked
// separately, through scans().
constexpr const char* SCANNING = R"({"scanning": true})";
// Selects the photos now visible, which in the demo library are not backed by files; the panorama
// cases use this to get past the need for two photos and reach the refusal that names a demo
// photo.
void select_all(ZorvaApp& app) { app.session().library.view.selection = app.session().visible_cloned(); }

// Clears the selection along with the active photo, so that neither can supply a photo to a
// command that was given no id.
void without_an_active_photo(ZorvaApp& app) {
    app.session().library.view.active.reset();
    app.session().library.view.selection.clear();
}

class FileCommands : public testing::TestWithParam<CommandCase> {};

TEST_P(FileCommands, AnswerOrRefuseChangingNothing) {
    const auto& c = GetParam();
    auto app = demo_app();
    // A dialog is open before each case: a refusal keeps it as it is.
    app.state().dialog = state::Dialog(kinds::About{});
    testing_support::run_case(c, app);
    // An empty expected answer marks the row as a refusal. A row that expects "null" is a success
    // with nothing to say, so it is not held to these checks, and may have replaced the About
    // dialog by one of its own.
    if (c.answer.empty()) {
        ASSERT_TRUE(app.state().dialog);
        EXPECT_TRUE(*app.state().dialog == state::Dialog(kinds::About{})) << app.state().dialog->title();
        EXPECT_TRUE(app.app_tasks().picks.empty()) << "a refusal asks for nothing";
    }
    // Done for refusals and successes alike, because a row may leave a real scan running or one
    // planted by its setup.
    drop_scan(app);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Import, FileCommands, testing::Values(
    CommandCase{"add_photos_of_an_empty_list_scans_nothing", "file.addPhotos", R"({"paths": []})", "{}", "null", "",
                "{}", {}, no_scan},
    CommandCase{"add_photos_into_album_7", "file.addPhotos", R"({"paths": ["/in/a.jpg", 4, "/in/b.nef"], "album": 7})",
                "{}", SCANNING, "", "{}", {}, scans({"/in/a.jpg", "/in/b.nef"}, 7)},
    CommandCase{"add_photos_album_as_text_is_none", "file.addPhotos", R"({"paths": ["/in/a.jpg"], "album": "7"})",
                "{}", SCANNING, "", "{}", {}, scans({"/in/a.jpg"}, std::nullopt)},
    CommandCase{"add_photos_negative_album_is_none", "file.addPhotos", R"({"paths": ["/in/a.jpg"], "album": -7})",
                "{}", SCANNING, "", "{}", {}, scans({"/in/a.jpg"}, std::nullopt)},
    CommandCase{"add_photos_while_a_scan_runs", "file.addPhotos", R"({"paths": ["/in/a.jpg"], "album": 9})", "{}", "",
                "a scan is already running", "{}", scanning, scans({"/cards/first"}, 3, true), BUSY, 6.0},
    CommandCase{"add_photos_with_no_chooser_at_all", "file.addPhotos", "{}", "{}", "null", "", "{}", {}, no_scan},
    CommandCase{"add_photos_opens_the_import_dialog_where_the_platform_has_dialogs", "file.addPhotos",
                R"({"paths": "/in/a.jpg"})", "{}", R"({"dialog": "import"})", "", "{}",
                [](ZorvaApp& app) { app.services().pick_photos = [] { return PathList{"/never/asked.jpg"}; }; },
                [](ZorvaApp& app) {
                    // The "paths" of this row is a plain text and not a list, so it does not count
                    // as paths given. With a photo chooser set on the platform the command then
                    // opens the Import dialog in place of About, and the chooser's own path must
                    // not end up in a scan.
                    no_scan(app);
                    ASSERT_TRUE(app.state().dialog);
                    EXPECT_TRUE(*app.state().dialog == state::Dialog(kinds::Import{}));
                }},
    CommandCase{"add_folder_path_wins_over_paths", "file.addFolder", R"({"path": "/in/trip", "paths": ["/in/other"]})",
                "{}", SCANNING, "", "{}", {}, scans({"/in/trip"}, std::nullopt)},
    CommandCase{"add_folder_paths", "file.addFolder", R"({"paths": ["/in/one", null, "/in/two"], "album": 2})", "{}",
                SCANNING, "", "{}", {}, scans({"/in/one", "/in/two"}, 2)},
    CommandCase{"add_folder_with_no_chooser_at_all", "file.addFolder", R"({"path": 5})", "{}", "null", "", "{}", {},
                no_scan},
    CommandCase{"add_folder_while_a_scan_runs", "file.addFolder", R"({"path": "/in/trip"})", "{}", "",
                "a scan is already running", "{}", scanning, scans({"/cards/first"}, 3, true), BUSY, 6.0},
    CommandCase{"add_from_the_card_given", "file.addFromDevice", R"({"path": "/Volumes/EOS/DCIM", "album": 4})", "{}",
                SCANNING, "", "{}", {}, scans({"/Volumes/EOS/DCIM"}, 4, true)},
    CommandCase{"add_from_a_card_while_a_scan_runs", "file.addFromDevice", R"({"path": "/Volumes/EOS/DCIM"})", "{}",
                "", "a scan is already running", "{}", scanning, scans({"/cards/first"}, 3, true), BUSY, 6.0},
    CommandCase{"backup_on_the_desktop", "file.backupLibrary", "{}", "{}", "",
                "not available here: on the desktop the library is a folder; back it up with your other files"},
    CommandCase{"restore_on_the_desktop", "file.restoreLibrary", "{}", "{}", "",
                "not available here: on the desktop the library is a folder; back it up with your other files"},
    CommandCase{"backup_through_the_platform", "file.backupLibrary", "{}", "{}", R"({"photos": 24})", "", "{}",
                [](ZorvaApp& app) {
                    // With this hook set, the command no longer refuses as it does on the desktop,
                    // and the hook's value becomes the answer. The count is read from the session
                    // handed in, so the expected 24 also shows that the hook got the demo library.
                    app.services().backup_library = [](engine::Session& session) -> std::expected<json, std::string> {
                        return json{{"photos", session.library.catalog.photos().size()}};
                    };
                }},
    CommandCase{"restore_failing_on_the_platform", "file.restoreLibrary", "{}", "{}", "", "the backup is damaged", "{}",
                [](ZorvaApp& app) {
                    // The hook's error text is expected back word for word as the refusal, with no
                    // command name put in front.
                    app.services().restore_library = [](engine::Session&) -> std::expected<json, std::string> {
                        return std::unexpected(std::string("the backup is damaged"));
                    };
                }},
    CommandCase{"browse_a_file_is_not_a_folder", "library.browse",
                R"({"path": "/proc/self/status", "subfolders": true})", "{}", "", "/proc/self/status: not a folder"},
    CommandCase{"browse_an_empty_path", "library.browse", R"({"path": ""})", "{}", "",
                "cannot make an empty path absolute"},
    CommandCase{"browse_while_an_import_scan_runs", "library.browse", R"({"path": "/"})", "{}", "",
                "an import is running", "{}", scanning}),
    testing_support::case_name);

// Most refusals here name a folder, so that only the bad parameter can stop the search; the row
// without one shows that the parameters are checked before a folder is asked for. The timeout is
// judged by its sign and not just by comparing with zero: -0.0 is refused, while 0 is accepted and
// times out at once. Both 18446744073709551615, the largest unsigned 64-bit value, and 1e300 are
// too large.
INSTANTIATE_TEST_SUITE_P(FindMissing, FileCommands, testing::Values(
    CommandCase{"within_empty", "file.findMissing", R"({"within": "", "folder": "/backup"})", "{}", "",
                "file.findMissing: `within` must not be empty"},
    CommandCase{"within_a_number", "file.findMissing", R"({"within": 3, "folder": "/backup"})", "{}", "",
                "file.findMissing: `within` must be a folder path, not 3"},
    CommandCase{"within_a_list", "file.findMissing", R"({"within": ["/a"], "folder": "/backup"})", "{}", "",
                R"(file.findMissing: `within` must be a folder path, not ["/a"])"},
    CommandCase{"timeout_negative", "file.findMissing", R"({"timeout": -1, "folder": "/backup"})", "{}", "",
                "file.findMissing: `timeout` must be a non-negative number of seconds"},
    CommandCase{"timeout_negative_zero", "file.findMissing", R"({"timeout": -0.0, "folder": "/backup"})", "{}", "",
                "file.findMissing: `timeout` must be a non-negative number of seconds"},
    CommandCase{"timeout_as_text", "file.findMissing", R"({"timeout": "10", "folder": "/backup"})", "{}", "",
                R"(file.findMissing: `timeout` must be a number of seconds, not "10")"},
    CommandCase{"timeout_as_boolean", "file.findMissing", R"({"timeout": true, "wait": true})", "{}", "",
                "file.findMissing: `timeout` must be a number of seconds, not true"},
    CommandCase{"timeout_too_large", "file.findMissing", R"({"timeout": 18446744073709551615, "folder": "/backup"})",
                "{}", "", "file.findMissing: `timeout` is too large"},
    CommandCase{"timeout_too_large_as_a_fraction", "file.findMissing", R"({"timeout": 1e300, "folder": "/backup"})",
                "{}", "", "file.findMissing: `timeout` is too large"},
    CommandCase{"parameters_are_checked_before_asking", "file.findMissing", R"({"within": ""})", "{}", "",
                "file.findMissing: `within` must not be empty"},
    CommandCase{"starts_in_the_background", "file.findMissing", R"({"folder": "/backup", "timeout": 0.5, "wait": 1})",
                "{}", R"({"background": true})", "", "{}",
                [](ZorvaApp& app) {
                    // Holding the body keeps the search from ending before the checks below look
                    // at it. The row passes "wait": 1, which is not the boolean true, so the
                    // command answers at once instead of waiting.
                    hold_tasks(app);
                    // An old result and an old error are planted together; with both fields empty
                    // from the start, the checks that they are forgotten would pass without
                    // anything having cleared them.
                    app.state().runtime.library.find_missing_last = zorva::json::Boxed(json{{"missing", 3}});
                    app.state().runtime.library.find_missing_outcome = std::unexpected(std::string("old"));
                },
                [](ZorvaApp& app) {
                    // The search counts as running from the moment it is handed to start_thread,
                    // although its body has not run here.
                    EXPECT_TRUE(app.app_tasks().tasks.is_running(tasks::FIND_MISSING));
                    EXPECT_FALSE(app.state().runtime.library.find_missing_last) << "a new search forgets the last result";
                    EXPECT_FALSE(app.state().runtime.library.find_missing_outcome);
                }},
    CommandCase{"a_thread_that_cannot_start", "file.findMissing", R"({"folder": "/backup"})", "{}", "",
                "Find Missing Photos: could not start: " +
                    std::make_error_code(std::errc::resource_unavailable_try_again).message(),
                "{}",
                [](ZorvaApp& app) {
                    // Throws what std::thread throws when the system has no thread to give. The
                    // expected text is built from the same error code, because the wording of
                    // message() differs between standard libraries.
                    app.app_tasks().tasks.start_thread = [](std::string, std::move_only_function<void()>) {
                        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                    };
                }},
    CommandCase{"waiting_past_a_zero_timeout", "file.findMissing", R"({"folder": "/backup", "timeout": 0, "wait": true})",
                "{}", "", "Find Missing Photos: search timed out (search continues in the background)", "{}",
                [](ZorvaApp& app) { hold_tasks(app); },
                [](ZorvaApp& app) { EXPECT_TRUE(app.app_tasks().tasks.is_running(tasks::FIND_MISSING)); }},
    // The search's own failure, once it has ended: here the folder is not there.
    CommandCase{"waiting_takes_the_outcome", "file.findMissing", R"({"folder": "/backup", "wait": true, "timeout": 60})",
                "{}", "", "/backup: not a folder", "{}", {},
                [](ZorvaApp& app) {
                    // Unlike a timeout, which leaves the search running, a wait that sees the end
                    // also clears the task away. The error is handed to the caller, so it must not
                    // stay in the state to be reported a second time.
                    EXPECT_FALSE(app.app_tasks().tasks.is_running(tasks::FIND_MISSING));
                    EXPECT_FALSE(app.state().runtime.library.find_missing_outcome) << "the waiting outcome is taken";
                },
                "/backup: not a folder"}),
    testing_support::case_name);

const char* const TAGGED = R"({"tagged": 5, "skipped": {"outside": 2, "hasGps": 1}})";

INSTANTIATE_TEST_SUITE_P(Photo, FileCommands, testing::Values(
    CommandCase{"locate_without_an_active_photo", "photo.locate", R"({"path": "/new/a.jpg"})", "{}", "",
                "no photo selected", "{}", without_an_active_photo},
    CommandCase{"locate_relinks_the_active_photo", "photo.locate", R"({"path": "/new/a.jpg"})", "{}",
                R"({"relinked": true})", "", "{}",
                [](ZorvaApp& app) {
                    testing_support::answer_engine(app, "photo.relink", [](engine::Session& s, const json& p) -> engine::cmd::Outcome {
                        EXPECT_EQ(p, (json{{"id", s.active()->value}, {"path", "/new/a.jpg"}}));
                        return json{{"relinked", true}};
                    });
                }},
    CommandCase{"locate_answers_the_relink_error", "photo.locate", R"({"path": "/new/a.jpg"})", "{}", "",
                "the file is not a photo", "{}",
                [](ZorvaApp& app) {
                    // The engine's refusal must come back with its message unchanged and with
                    // Engine as its origin, which tells it apart from refusals made by the UI
                    // command itself.
                    testing_support::answer_engine(app, "photo.relink", [](engine::Session&, const json&) -> engine::cmd::Outcome {
                        return std::unexpected(engine::EngineError(engine::EngineError::Message{"the file is not a photo"}));
                    });
                },
                {}, std::nullopt, 1.4, command_error::Origin::Engine},
    CommandCase{"reference_by_id", "photo.setReference", R"({"id": 12})", "{}", R"({"reference": 12})", "", "{}", {},
                [](ZorvaApp& app) { EXPECT_EQ(app.state().runtime.library.reference, catalog::model::PhotoId{12}); }},
    CommandCase{"reference_id_as_text_takes_the_active_photo", "photo.setReference", R"({"id": "12"})", "{}", "?", "",
                "{}", {},
                [](ZorvaApp& app) {
                    // Without this, an empty reference would equal an empty active photo and the
                    // comparison would pass with nothing set. The id "12" is text, so it is passed
                    // over and the active photo is taken, not photo 12.
                    ASSERT_TRUE(app.session().active());
                    EXPECT_EQ(app.state().runtime.library.reference, app.session().active());
                }},
    CommandCase{"reference_without_an_active_photo", "photo.setReference", "{}", "{}", R"({"reference": null})", "",
                "{}",
                [](ZorvaApp& app) {
                    // Reference 3 is set beforehand so that the command has something to clear:
                    // with no id and no active photo it succeeds, answers null and removes the
                    // reference.
                    without_an_active_photo(app);
                    app.state().runtime.library.reference = catalog::model::PhotoId{3};
                },
                [](ZorvaApp& app) { EXPECT_FALSE(app.state().runtime.library.reference); }},
    CommandCase{"tracklog_without_offset_asks_the_time_zone", "photo.tagFromTracklog",
                R"({"path": "/gps/day.gpx", "offset": 2, "ids": [1]})", "{}", "null", "", "{}",
                [](ZorvaApp& app) { stand_in(app, "photo.autoTagTracklog", zorva::json::parse_text(TAGGED)); },
                [](ZorvaApp& app) {
                    // An offset of 2 is a number and not text, so it counts as not given and the
                    // command asks for it. The prompt carries the whole of the request, the odd
                    // offset included, so that the ids and the path are still there when the
                    // command is run again with the typed text under "offset".
                    ASSERT_TRUE(app.state().dialog);
                    EXPECT_TRUE(*app.state().dialog ==
                                state::Dialog(kinds::Prompt{"Auto-Tag from Tracklog",
                                                            "Camera time zone, e.g. -07:00 (empty: UTC)", "",
                                                            "photo.tagFromTracklog", "offset",
                                                            json{{"path", "/gps/day.gpx"}, {"offset", 2}, {"ids", {1}}}}));
                }},
    CommandCase{"tracklog_tags_one", "photo.tagFromTracklog", R"({"path": "/gps/day.gpx", "offset": ""})", "{}",
                R"({"tagged": 1, "skipped": {"outside": 0, "hasGps": 0}})", "", "{}",
                [](ZorvaApp& app) {
                    // The empty offset is text and so counts as given: no prompt opens. One photo
                    // takes the singular, and skips of zero are left out of the message, giving
                    // just "Tagged 1 photo from the tracklog".
                    stand_in(app, "photo.autoTagTracklog", json{{"tagged", 1}, {"skipped", {{"outside", 0}, {"hasGps", 0}}}});
                },
                {}, "Tagged 1 photo from the tracklog"},
    CommandCase{"tracklog_tags_with_both_skips", "photo.tagFromTracklog", R"({"path": "/gps/day.gpx", "offset": "-07:00"})",
                "{}", TAGGED, "", "{}",
                [](ZorvaApp& app) { stand_in(app, "photo.autoTagTracklog", zorva::json::parse_text(TAGGED)); },
                {}, "Tagged 5 photos from the tracklog; 2 outside its time range; 1 already had a location"},
    CommandCase{"tracklog_tags_none_all_located", "photo.tagFromTracklog", R"({"path": "/gps/day.gpx", "offset": "+01:00"})",
                "{}", R"({"tagged": 0, "skipped": {"hasGps": 3}})", "", "{}",
                [](ZorvaApp& app) { stand_in(app, "photo.autoTagTracklog", json{{"tagged", 0}, {"skipped", {{"hasGps", 3}}}}); },
                {}, "Tagged 0 photos from the tracklog; 3 already had a location"},
    CommandCase{"tracklog_answers_the_engine_error", "photo.tagFromTracklog", R"({"path": "/gps/day.gpx", "offset": "x"})",
                "{}", "", "bad offset", "{}",
                [](ZorvaApp& app) {
                    // An offset that is text is not judged by the UI: "x" goes through to the
                    // engine, whose error is the answer, and no message of photos tagged is
                    // expected.
                    testing_support::answer_engine(app, "photo.autoTagTracklog", [](engine::Session&, const json&) -> engine::cmd::Outcome {
                        return std::unexpected(engine::EngineError(engine::EngineError::Message{"bad offset"}));
                    });
                },
                {}, std::nullopt, 1.4, command_error::Origin::Engine},
    CommandCase{"hdr_again_needs_two_photos", "merge.hdrLast", "{}", "{}", "", "select at least 2 photos to merge"},
    CommandCase{"panorama_again_of_demo_photos", "merge.panoramaLast", "{}", "{}", "", "BN01347.JPG is a demo photo; Photo Merge needs photo files",
                "{}", select_all},
    CommandCase{"hdr_panorama_again_needs_two_photos", "merge.hdrPanoramaLast", "{}", "{}", "",
                "select at least 2 photos to merge"},
    CommandCase{"hdr_batch_of_demo_photos", "merge.hdrBatch", R"({"ids": [1, 2, 3]})", "{}", "",
                "no bracket sets among these photos: select stacks, or photos taken less than a second apart at "
                "different exposures"}),
    testing_support::case_name);
// clang-format on

TEST(FileCommandsFindMissing, ASecondSearchIsRefusedWhileOneRuns) {
    auto app = demo_app();
    // The list is kept here, unlike in the table rows, because this test has to end the first
    // search itself.
    auto held = hold_tasks(app);
    ASSERT_EQ(app.run_typed("file.findMissing", json{{"folder", "/backup"}}), json({{"background", true}}));
    app.state().dialog = state::Dialog(kinds::About{});
    // Taken after the dialog is opened and while the first search runs, so the comparison below
    // covers the whole state as the refused command found it.
    const json before = app.state().to_value();
    auto again = app.run_typed("file.findMissing", json{{"folder", "/elsewhere"}, {"within", "/photos"}});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "Find Missing Photos is already searching");
    EXPECT_EQ(app.state().to_value(), before);
    EXPECT_TRUE(*app.state().dialog == state::Dialog(kinds::About{}));
    // Still one task: the refused search was not queued behind the first.
    EXPECT_EQ(app.app_tasks().tasks.size(), 1u);
    // Once the first has ended a new one starts.
    ASSERT_EQ(held->size(), 1u);
    (*held)[0]();
    // Running the held body finishes the work, here on the test's own thread; the poll then lets
    // the app take in that the task has ended, before the next search is asked for. That next
    // search is held as well and its body is not run.
    tasks::poll(app, app.kit());
    EXPECT_TRUE(app.run_typed("file.findMissing", json{{"folder", "/elsewhere"}}));
}

TEST(FileCommandsImport, OneScanAtATimeAndNoPathsFromOutsideMeanwhile) {
    auto app = demo_app();
    // This starts a real scan, unlike the table's planted one. The second request does not race
    // with its thread: the task in imports.scan is what blocks, as the rows with a planted task
    // and no thread show.
    auto scanned = app.run_typed("file.addFolder", json{{"path", "/in/trip"}});
    ASSERT_TRUE(scanned) << scanned.error().message;
    ASSERT_TRUE(app.app_tasks().imports.scan);
    auto again = app.run_typed("file.addFolder", json{{"path", "/in/other"}});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "a scan is already running");
    EXPECT_EQ(app.app_tasks().imports.scan->paths, std::vector<std::string>{"/in/trip"});
    // Paths that arrive other than through a command meet the same block, but with their own
    // wording, the one library.browse also uses.
    EXPECT_EQ(import::start_paths(app, {"/in/a.jpg"}).error(), "an import is running");
    drop_scan(app);
}

// A refusal of the request itself, or of the photos it names, is invalid.
TEST(FileCommandsKinds, ARefusedRequestIsInvalid) {
    struct Case {
        const char* id;
        const char* params;
        base::ErrorKind kind;
        // Left empty where the demo app as it starts already leads to the refusal.
        std::function<void(ZorvaApp&)> given = {};
    };
    for (const auto& c : {
             Case{"file.addFolder", R"({"path": "/in/trip"})", base::ErrorKind::Invalid, scanning},
             Case{"library.browse", R"({"path": "/proc/self/status"})", base::ErrorKind::Invalid},
             Case{"merge.panoramaLast", "{}", base::ErrorKind::Invalid, select_all},
             Case{"merge.hdrBatch", R"({"ids": [1, 2, 3]})", base::ErrorKind::Invalid},
             Case{"merge.hdrLast", "{}", base::ErrorKind::Invalid},
         }) {
        SCOPED_TRACE(std::string(c.id) + " " + c.params);
        // A new app for each case, so that the scan planted for the first does not make
        // library.browse refuse for the wrong reason.
        auto app = demo_app();
        // Calling an empty std::function throws std::bad_function_call, hence the check.
        if (c.given) c.given(app);
        const auto refused = app.run_typed(c.id, zorva::json::parse_text(c.params));
        ASSERT_FALSE(refused);
        // The kinds are compared by name so that a failure prints words and not bare enum values.
        EXPECT_EQ(base::kind_name(refused.error().kind), base::kind_name(c.kind)) << refused.error().message;
    }
}

TEST(FileCommandsDevices, TheFirstCardFoundIsScanned) {
    zorva_test::TempDir temp;
    const auto dir = temp.path();
    fs::create_directories(dir / "mounts" / "Untitled");       // no DCIM: not a card
    // The lower-case name is deliberate in effect: this folder must be found as a card too, and
    // its path must keep the spelling it has on disk.
    fs::create_directories(dir / "mounts" / "EOS_DIGITAL" / "dcim");
    fs::create_directories(dir / "mounts" / "NIKON" / "DCIM");
    fs::create_directories(dir / "none");
    fs::create_directory_symlink(dir / "mounts" / "NIKON", dir / "mounts" / "Alias");  // links are not volumes
    // A colon separates the roots. The first exists but holds no volume, so the look has to go on
    // to the second.
    const auto roots = (dir / "none").string() + ":" + (dir / "mounts").string();
    // Must be set before the first command that looks for cards, so that the machine's real mounts
    // play no part.
    ASSERT_EQ(::setenv("ZORVA_DEVICE_ROOTS", roots.c_str(), 1), 0);

    auto app = demo_app();
    // The first card found is scanned, as from a card, into album 5.
    auto scanned = app.run_typed("file.addFromDevice", json{{"album", 5}});
    ASSERT_TRUE(scanned) << scanned.error().message;
    scans({(dir / "mounts" / "EOS_DIGITAL" / "dcim").string()}, 5, true)(app);
    // The slot has to be free again, or the next file.addFromDevice would be refused as a second
    // scan.
    drop_scan(app);
    // Each entry is the volume's name, its photo folder and its mount folder. Of the four entries
    // under "mounts" only two qualify: Untitled has no photo folder and Alias is a link, although
    // it leads to a real card.
    const std::vector<engine::devices::Device> found = {
        {"EOS_DIGITAL", (dir / "mounts" / "EOS_DIGITAL" / "dcim").string(), (dir / "mounts" / "EOS_DIGITAL").string()},
        {"NIKON", (dir / "mounts" / "NIKON" / "DCIM").string(), (dir / "mounts" / "NIKON").string()}};
    EXPECT_EQ(engine::devices::devices(), found) << "the fresh look is kept";

    // The known list is used while its card is there, else a fresh look decides.
    fs::remove_all(dir / "mounts" / "EOS_DIGITAL");
    // EOS_DIGITAL is still in the kept list but gone from disk, so a fresh look is taken and NIKON
    // is now the first card. No album is given this time, so the scan must have none rather than
    // the earlier 5.
    scanned = app.run_typed("file.addFromDevice", json::object());
    ASSERT_TRUE(scanned) << scanned.error().message;
    scans({(dir / "mounts" / "NIKON" / "DCIM").string()}, std::nullopt, true)(app);
    drop_scan(app);

    // Now one root is empty and the other does not exist at all; neither is an error of its own,
    // and the outcome is simply that no card is found.
    fs::remove_all(dir / "mounts");
    auto none = app.run_typed("file.addFromDevice", json::object());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "no camera or memory card found");
    EXPECT_FALSE(app.app_tasks().imports.scan);
    // The failed look replaces the kept list too, so the cards that were removed are not offered
    // any longer.
    EXPECT_TRUE(engine::devices::devices().empty());
    ::unsetenv("ZORVA_DEVICE_ROOTS");
}

TEST(FileCommandsRouting, BrowseWithoutAPathAndLightroomReachTheirOwners) {
    auto app = demo_app();
    std::vector<std::pair<std::string, json>> ran;
    testing_support::record_commands(app, [&](std::string_view id, const json& params) { ran.emplace_back(id, params); });
    // Only the path is left out. With a path the table's refusals come from the UI side; here the
    // origin shows that the request went on to the engine's command.
    auto browsed = app.run_typed("library.browse", json{{"subfolders", true}});
    ASSERT_FALSE(browsed);
    EXPECT_EQ(browsed.error().origin, command_error::Origin::Engine) << "the engine's own library.browse answers";

    // Forgets what the browse recorded, so that the count and the positions below belong to the
    // import alone.
    ran.clear();
    auto imported = app.run_typed("file.importLightroom", json{{"path", "/lr/Catalog.lrcat"}, {"wait", true}});
    ASSERT_TRUE(imported) << imported.error().message;
    // The UI's Lightroom import started on the catalog.
    EXPECT_EQ((*imported)["kind"], "import");
    EXPECT_EQ((*imported)["path"], "/lr/Catalog.lrcat");
    // The import is made of two recorded commands, the second being the engine's. The "wait" given
    // to the first is not passed along.
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[1].first, "library.importLightroom");
    EXPECT_EQ(ran[1].second, json({{"path", "/lr/Catalog.lrcat"}})) << "only the path is handed on";
}

}  // namespace
}  // namespace zorva::ui
