// Exporting at once through the typed runner ("app.export", "app.exportPrevious"): the request
// resolved by the engine, the batch prepared, run and started by a stand-in exporter, the
// previous export remembered only once an export started or finished.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/command_cases.h"
#include "shared_tools.h"
#include "zorva/catalog/ops/alternatives.h"
#include "zorva/engine/files/fs.h"
#include "zorva/engine/export/request.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/control/export_active.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::CommandCase;
using testing_support::all;
namespace ex = engine::export_;

// What the stand-in exporter was asked, and how it answers.
struct Exports {
    // A step is added before it can refuse, so a refused call still shows here as the last entry.
    std::vector<std::string> steps;  // "prepare 1 2", "run /out", "start /out"
    std::optional<std::string> fails;  // the step whose name this starts with refuses with it
    // Filled in by run and start alone, before either may refuse; after a refused prepare it is
    // still empty.
    std::optional<ex::Destination> destination;
    std::vector<std::string> written;  // through the UI's file writer
    std::optional<std::string> write_into;  // the stand-in run writes a.jpg here
    bool real_writes = false;               // the UI's writer writes the files
};
// The exporter's lambdas capture nothing and the case helpers receive only the app, so this one
// global carries both the script and the record. Each test has to assign a fresh Exports before it
// starts, or the steps and refusals of the test before would leak in.
Exports exports;

// Drops the step's name and one separating character: "run a.jpg: the disk is full" asked for
// "run" gives "a.jpg: the disk is full", while "prepare" gets nothing. The text must hold at least
// a separator after the name, since substr throws when it starts past the end.
std::optional<std::string> refusal(std::string_view step) {
    if (exports.fails && exports.fails->starts_with(step)) return exports.fails->substr(step.size() + 1);
    return std::nullopt;
}

// Each id brings its own leading space, so ids 2 and 3 after "prepare" read "prepare 2 3", and an
// empty list leaves the bare step name.
std::string joined(control::Exporter::Ids ids) {
    std::string out;
    for (const auto id : ids) out += " " + std::to_string(id.value);
    return out;
}

std::shared_ptr<const control::Exporter> stand_in() {
    control::Exporter e;
    e.prepare = [](engine::Session&, control::Exporter::Ids ids,
                   const ex::ExportOptions&) -> std::expected<export_task::Batch, base::ErrorCause> {
        exports.steps.push_back("prepare" + joined(ids));
        if (auto no = refusal("prepare")) return std::unexpected(base::ErrorCause{base::ErrorKind::TooLarge, *no});
        return export_task::Batch(ids.size());
    };
    e.run = [](engine::Session&, control::Exporter::Ids ids, const ex::ExportOptions&,
               const ex::Destination& destination, const WriteFile& write) -> std::expected<json, base::ErrorCause> {
        exports.steps.push_back("run" + joined(ids));
        exports.destination = destination;
        if (auto no = refusal("run")) return std::unexpected(base::ErrorCause{base::ErrorKind::NotFound, *no});
        const std::string folder = exports.write_into.value_or(destination.folder);
        // A destination with a file of its own wins over the folder: "/out" alone gives
        // "/out/a.jpg", while the file "/out/x.jpg" is taken as it is.
        const std::string path = destination.file.value_or(folder + "/a.jpg");
        const std::string bytes = "jpeg";
        // The bytes go through the writer handed to the step, not straight to disk, so that
        // `written` shows whether the UI's own hook was used. The writer's text becomes the
        // message of an Io error.
        if (auto written = write(path, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}); !written)
            return std::unexpected(base::ErrorCause{base::ErrorKind::Io, written.error()});
        return json::array({{{"path", path}, {"name", "a.jpg"}}});
    };
    e.start = [](ZorvaApp&, export_task::Batch batch, ex::ExportOptions,
                 ex::Destination destination) -> std::expected<json, base::ErrorCause> {
        // Start gets no ids, only the batch, so it records the folder; the ids of a background
        // export are seen in the prepare step before it.
        exports.steps.push_back("start " + destination.folder);
        exports.destination = destination;
        if (auto no = refusal("start")) return std::unexpected(base::ErrorCause{base::ErrorKind::Invalid, *no});
        return json{{"background", true}, {"total", batch.size()}};
    };
    return std::make_shared<const control::Exporter>(std::move(e));
}

// Sets both the exporter and the file writer. It has to come before the helpers that change these
// hooks, because it would overwrite what they did.
void install_exporter(ZorvaApp& app) {
    app.app_tasks().exports.set_exporter(stand_in());
    app.services().write_file = [](std::string_view path, std::span<const std::uint8_t> bytes) -> Outcome {
        // Recorded before any writing, so an empty list proves that the writer was not called at
        // all.
        exports.written.emplace_back(path);
        if (exports.real_writes) {
            std::ofstream out{std::string(path), std::ios::binary};
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            // A stream that could not be opened is in a failed state too, so this one check
            // answers for a missing folder as well as for a failed write.
            if (!out) return std::unexpected(std::string(path) + ": can't be written");
        }
        return {};
    };
}

// Copies the writer that is set at this moment, so it must run after install_exporter. Without
// this shared writer a request with "background": true runs in place, as one of the cases below
// checks.
void background_writer(ZorvaApp& app) {
    app.services().write_file_shared = std::make_shared<const WriteFile>(app.services().write_file);
}
// With the selection emptied and photo 2 active, a request that names no id can only mean photo 2,
// hence the "run 2" expected of the previous export.
void only_two(ZorvaApp& app) {
    app.session().library.view.selection.clear();
    app.session().library.view.active = catalog::model::PhotoId{2};
}
// Assigning {} empties the function. The refusal is then "no writer" and the exporter isn't asked
// for anything.
void no_writers(ZorvaApp& app) { app.services().write_file = {}; }
// Both have to go: a request without an id could otherwise still find a photo through the one that
// is left.
void no_photo(ZorvaApp& app) {
    app.session().library.view.active.reset();
    app.session().library.view.selection.clear();
}
// The step is captured by value because the returned function outlives this call. It changes the
// global only when the case runs, after the test's own reset.
std::function<void(ZorvaApp&)> failing(std::string step) {
    return [step](ZorvaApp&) { exports.fails = step; };
}
// The text is parsed when the case runs, and boxed as the preferences hold it.
std::function<void(ZorvaApp&)> remembered(std::string last) {
    return [last](ZorvaApp& app) { app.session().library.prefs.last_export = zorva::json::Boxed(zorva::json::parse_text(last)); };
}
// The exporter's steps, the folder it was given, and the previous export afterwards (none:
// there is none).
std::function<void(ZorvaApp&)> expect(std::vector<std::string> steps, std::optional<std::string> folder,
                                      std::optional<std::string> last) {
    // Everything is copied into the closure, which runs long after the arguments are gone. An
    // absent `folder` skips the destination check, but an absent `last` is a check in itself: no
    // export may be remembered.
    return [=](ZorvaApp& app) {
        EXPECT_EQ(exports.steps, steps);
        if (folder) {
            // ASSERT leaves the lambda here, before the next line would read an empty optional.
            ASSERT_TRUE(exports.destination);
            EXPECT_EQ(exports.destination->folder, *folder);
        }
        if (last) {
            ASSERT_TRUE(app.session().library.prefs.last_export);
            // One dereference opens the optional, the other the box. Both sides are parsed JSON,
            // so spacing and key order don't count.
            EXPECT_EQ(**app.session().library.prefs.last_export, zorva::json::parse_text(*last));
        } else {
            // The streamed text is evaluated only when the check fails, which is just when there
            // is a value to dereference.
            EXPECT_FALSE(app.session().library.prefs.last_export) << zorva::json::dump_text((**app.session().library.prefs.last_export));
        }
    };
}

class ExportActive : public testing::TestWithParam<CommandCase> {};

// The order matters: the global is cleared, the hooks are installed, and only then does the case
// run, so that its set-up can script a refusal or take a hook away.
TEST_P(ExportActive, ExportsOrRefusesKeepingThePreviousExport) {
    exports = Exports{};
    auto app = testing_support::demo_app();
    install_exporter(app);
    testing_support::run_case(GetParam(), app);
}

constexpr const char* WROTE_A = R"({"name": "a.jpg", "path": "/out/a.jpg",
                                    "files": [{"name": "a.jpg", "path": "/out/a.jpg"}]})";
// Its folder is in none of the requests, so a refused export that was remembered after all would
// show as a different value.
constexpr const char* EARLIER = R"({"dir": "/earlier", "format": "png"})";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Export, ExportActive, testing::Values(
    CommandCase{"in_place_into_the_trimmed_dir", "app.export", R"({"id": 2, "dir": "  /out\t"})", "{}", WROTE_A, "",
                "{}", {}, expect({"run 2"}, "/out", R"({"dir": "/out"})")},
    CommandCase{"blank_dir_into_a_specific_folder", "app.export", R"({"id": 2, "dir": " \n "})", "{}", "",
                "Choose an export folder first.", "{}", remembered(EARLIER), expect({}, std::nullopt, EARLIER)},
    CommandCase{"blank_dir_beside_the_originals", "app.export",
                R"({"id": 2, "dir": "  ", "destinationMode": "sameAsOriginal"})", "{}", "?", "", "{}", {},
                expect({"run 2"}, "", R"({"dir": "", "destinationMode": "sameAsOriginal"})")},
    CommandCase{"blank_output_path_is_no_path", "app.export", R"({"id": 2, "dir": " ", "path": "   "})", "{}", "",
                "Choose an export folder first.", "{}", {}, expect({}, std::nullopt, std::nullopt)},
    CommandCase{"output_path_without_a_folder", "app.export", R"({"id": 2, "dir": " ", "path": "/out/x.jpg"})", "{}",
                R"({"name": "a.jpg", "path": "/out/x.jpg", "files": [{"name": "a.jpg", "path": "/out/x.jpg"}]})", "",
                "{}", {}, expect({"run 2"}, "", R"({"dir": ""})")},
    CommandCase{"nothing_to_export", "app.export", R"({"dir": "/out"})", "{}", "", "no photo selected", "{}",
                no_photo, expect({}, std::nullopt, std::nullopt)},
    CommandCase{"hand_off_refused_before_anything_runs", "app.export", R"({"id": 2, "dir": "/out", "addToPhotos": true})",
                "{}", "", std::string(ex::request::NO_APPLE_PHOTOS), "{}", remembered(EARLIER),
                expect({}, std::nullopt, EARLIER)},
    CommandCase{"in_place_failing_remembers_nothing", "app.export", R"({"id": 2, "dir": "/out"})", "{}", "",
                "a.jpg: the disk is full", "{}", all({remembered(EARLIER), failing("run a.jpg: the disk is full")}),
                expect({"run 2"}, "/out", EARLIER)},
    CommandCase{"no_writer", "app.export", R"({"id": 2, "dir": "/out"})", "{}", "", "no writer", "{}",
                all({remembered(EARLIER), no_writers}), expect({}, std::nullopt, EARLIER)},
    CommandCase{"background_starts_the_task", "app.export", R"({"ids": [2, 3], "dir": "/out", "background": true})",
                "{}", R"({"background": true, "total": 2})", "", "{}", background_writer,
                expect({"prepare 2 3", "start /out"}, "/out", R"({"dir": "/out", "background": true})")},
    CommandCase{"background_while_one_runs_keeps_the_previous_export", "app.export",
                R"({"id": 2, "dir": "/out", "background": true})", "{}", "", "an export is already running", "{}",
                all({background_writer, remembered(EARLIER), failing("start an export is already running")}),
                expect({"prepare 2", "start /out"}, "/out", EARLIER)},
    CommandCase{"background_batch_refused", "app.export", R"({"id": 2, "dir": "/out", "background": true})", "{}", "",
                "a.jpg: photo missing", "{}", all({background_writer, failing("prepare a.jpg: photo missing")}),
                expect({"prepare 2"}, std::nullopt, std::nullopt)},
    CommandCase{"background_without_its_writer_runs_in_place", "app.export",
                R"({"id": 2, "dir": "/out", "background": true})", "{}", WROTE_A, "", "{}", {},
                expect({"run 2"}, "/out", R"({"dir": "/out", "background": true})")},
    CommandCase{"background_only_as_a_boolean", "app.export", R"({"id": 2, "dir": "/out", "background": "true"})",
                "{}", WROTE_A, "", "{}", background_writer,
                expect({"run 2"}, "/out", R"({"dir": "/out", "background": "true"})")},
    CommandCase{"previous_without_one", "app.exportPrevious", "{}", "{}", "", "nothing exported yet \u2014 use Export\u2026",
                "{}", {}, expect({}, std::nullopt, std::nullopt)},
    CommandCase{"previous_with_the_keys_the_options_know", "app.exportPrevious", R"({"dir": "/ignored"})", "{}", "?",
                "", "{}", all({remembered(R"({"dir": "/prev", "format": "png", "flavour": "sweet"})"), only_two}),
                expect({"run 2"}, "/prev", R"({"dir": "/prev", "format": "png"})")}),
    testing_support::case_name);
// clang-format on

// The demo app exporting with the engine's own steps through the UI's writer, which writes.
ZorvaApp engine_exporting_app() {
    // The writer looks at the global when it is called, so the reset must come before real_writes
    // is set, not after.
    exports = Exports{};
    exports.real_writes = true;
    auto app = testing_support::demo_app();
    install_exporter(app);
    app.app_tasks().exports.set_exporter(nullptr);
    return app;
}

// A failing step's kind reaches the command's error: an oversized batch, a missing file, and
// with the engine's own steps a photo whose file is gone.
TEST(ExportActiveKinds, AFailureKeepsItsKindUpToTheCommandsError) {
    // The flag chooses the path: prepare is reached only by a background export and run only by
    // one in place. The first row therefore needs the shared writer as well, or it would fall back
    // to running in place.
    for (const auto& [step, kind, background] :
         {std::tuple{"prepare a.jpg: over the limit", base::ErrorKind::TooLarge, true},
          std::tuple{"run a.jpg: gone", base::ErrorKind::NotFound, false}}) {
        SCOPED_TRACE(step);
        exports = Exports{};
        exports.fails = step;
        auto app = testing_support::demo_app();
        install_exporter(app);
        if (background) background_writer(app);
        const auto refused = app.run_typed("app.export", json{{"id", 2}, {"dir", "/out"}, {"background", background}});
        ASSERT_FALSE(refused);
        // Names are compared rather than the enum values, so that a failure prints readable words.
        EXPECT_EQ(base::kind_name(refused.error().kind), base::kind_name(kind)) << refused.error().message;
        EXPECT_EQ(refused.error().origin, command_error::Origin::Ui);
    }

    zorva_test::TempDir dir;
    auto app = engine_exporting_app();
    app.session().media.plain_loader = engine::files::fs_hooks().loader;
    // Points photo 2 at a path in the fresh temporary folder where no file was ever made, so
    // loading it has to fail.
    ASSERT_TRUE(app.session().library.catalog.apply(catalog::ops::SetFile{
        catalog::model::PhotoId{2}, "gone.jpg", catalog::model::Source::file((dir / "gone.jpg").string())}));
    const auto gone = app.run_typed("app.export", json{{"id", 2}, {"dir", (dir / "out").string()}, {"format", "png"}});
    ASSERT_FALSE(gone);
    EXPECT_EQ(base::kind_name(gone.error().kind), base::kind_name(base::ErrorKind::NotFound)) << gone.error().message;
    // The system's own wording must survive into the message, next to the kind.
    EXPECT_NE(gone.error().message.find("No such file or directory"), std::string::npos) << gone.error().message;
    EXPECT_TRUE(exports.written.empty());
}

// The engine's own steps write a real file through the UI's writer, and never over one that
// is there unless the options allow it.
TEST(ExportActiveEngine, WritesThroughTheFileWriterBesideWhatIsThere) {
    zorva_test::TempDir dir;
    auto app = engine_exporting_app();
    // Joining with an empty name adds a trailing separator and parent_path removes it again, which
    // yields the folder itself as a path.
    const std::string folder = (dir / "").parent_path().string();
    const json params = {{"id", 2}, {"dir", folder}, {"longEdge", 48}, {"format", "png"}};
    auto first = app.run_typed("app.export", params);
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_EQ(exports.written.size(), 1u);
    ASSERT_TRUE(std::filesystem::exists(exports.written[0])) << exports.written[0];
    // The same request once more. The first file is really on disk by now, thanks to real_writes,
    // so the engine has to choose another name.
    auto second = app.run_typed("app.export", params);
    ASSERT_TRUE(second) << second.error().message;
    ASSERT_EQ(exports.written.size(), 2u);
    EXPECT_NE(exports.written[1], exports.written[0]) << "the first file stays";
}

}  // namespace
}  // namespace zorva::ui
