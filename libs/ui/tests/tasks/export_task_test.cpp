// The background jobs that write files: their words (summaries, the slideshow's end), one job
// at a time with progress and cancel, a worker that ends without a word, real PDFs read back by
// qpdf and pdfinfo, and the report window's OK.

#include "zorva/json/value_dump.h"
#include "zorva/ui/tasks/export_task.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fixtures/answered_picker.h"
#include "fixtures/demo_app.h"
#include "panels/right/app_window.h"
#include "shared_tools.h"
#include "../../src/tasks/export_finish.h"
#include "zorva/engine/cmd/slideshow/slideshow.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/slideshow/export/run.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/pick/pick.h"
#include "zorva/ui/tasks/slideshow_export.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::demo_app;
using L = i18n::Locale;

// ---- words ------------------------------------------------------------------------------

struct SummaryCase {
    // The items are JSON text, parsed in the test's loop. The total is given apart from them
    // because a batch can end early: one item of a total of 2 reads "1 of 2".
    std::string name, items;
    std::uint64_t total;
    bool cancelled;
    std::string text;
};

// Starts with a blank line because it is appended to the counting line. This is the form for one
// photo left; the plural "4 more photos" is checked at the end of the test.
const std::string FULL_ONE =
    "\n\nThe destination drive is full, so the export stopped: 1 more photo were not tried. Free up space or choose a "
    "folder on another drive, then export again.";

TEST(ExportWords, SummariesCountWhatTheItemsSay) {
    // The second number is the total handed in, the first counts the items that were written. With
    // one path, two errors and a total of 3 this gives "1 of 3" and "2 failed", followed by the
    // first error's text. An error that is no string becomes the word "error", a remaining count
    // of -1 drops the disk-full sentence, and a page count that is absent prints as null.
    const SummaryCase cases[] = {
        {"one photo, singular", R"([{"path": "/o/a.jpg"}])", 1, false, "Exported 1 of 1 photo"},
        {"skipped counts apart", R"([{"path": "/o/a"}, {"path": "/o/b"}, {"skipped": true}])", 3, false,
         "Exported 2 of 3 photos · 1 skipped (file exists)"},
        {"rendered without AI Denoise", R"([{"path": "/o/a", "withoutDenoise": true}, {"path": "/o/b"}])", 2, false,
         "Exported 2 of 2 photos · 1 without AI Denoise (not possible for their raw files)"},
        {"first failure's reason", R"([{"path": "/o/a"}, {"error": "gone"}, {"error": "late"}])", 3, false,
         "Exported 1 of 3 photos · 2 failed: gone"},
        {"a reason that is no text", R"([{"error": 7}])", 1, false, "Exported 0 of 1 photo · 1 failed: error"},
        {"cancelled", R"([{"path": "/o/a"}])", 2, true, "Exported 1 of 2 photos · cancelled"},
        {"disk full, one left", R"([{"path": "/o/a"}, {"stopped": "diskFull", "remaining": 1}])", 3, false,
         "Exported 1 of 3 photos" + FULL_ONE},
        {"only the first disk-full item counts",
         R"([{"stopped": "diskFull", "remaining": 1}, {"stopped": "diskFull", "remaining": 9}])", 2, false,
         "Exported 0 of 2 photos" + FULL_ONE},
        {"disk full without a count", R"([{"stopped": "diskFull", "remaining": -1}])", 2, false,
         "Exported 0 of 2 photos"},
        {"contact sheet", R"([{"path": "/o/s.pdf", "pages": 2, "photos": 25, "contactSheet": true}])", 25, false,
         "Exported contact sheet: 25 photos, 2 pages"},
        {"print, a count missing", R"([{"path": "/o/p.pdf", "photos": 3, "print": true}])", 3, false,
         "Printed to PDF: 3 photos, null pages"},
    };
    // The checks do not stop the loop, so one wrong row still lets the others run; the row's name
    // tells which one failed.
    for (const auto& c : cases) {
        export_task::Outcome outcome;
        outcome.items = zorva::json::parse_text(c.items);
        outcome.cancelled = c.cancelled;
        EXPECT_EQ(export_task::summary(L::English, outcome, c.total), c.text) << c.name;
    }
    // The disk-full sentence has a Japanese form only once the Japanese catalog holds it.
    export_task::Outcome full;
    full.items = zorva::json::parse_text(R"([{"stopped": "diskFull", "remaining": 1}])");
    // Just the part from the blank line on is compared, so the counting line before it may be
    // translated. If a summary had no blank line, find would give npos and substr would throw,
    // which also fails the test.
    const std::string japanese = export_task::summary(L::Japanese, full, 1);
    const std::string english = export_task::summary(L::English, full, 1);
    EXPECT_EQ(japanese.substr(japanese.find("\n\n")), english.substr(english.find("\n\n")));
    export_task::Outcome plural;
    plural.items = zorva::json::parse_text(R"([{"stopped": "diskFull", "remaining": 4}])");
    EXPECT_NE(export_task::summary(L::English, plural, 4).find(": 4 more photos were not tried."), std::string::npos);
}

TEST(ExportWords, TheSlideshowsEndInEveryListedLanguage) {
    // One result serves all the languages: 12 pages and 1 skipped, so both the main phrase and the
    // skipped part appear in each row.
    const engine::slideshow_export::RunOutcome pdf(json{{"format", "pdf"}, {"pages", 12}, {"skipped", 1}});
    // Czech and Georgian expect the English text, which is what a language without its own form
    // falls back to.
    const std::pair<L, const char*> forms[] = {
        {L::English, "Slideshow exported: 12 pages · 1 skipped (could not be rendered)"},
        {L::SimplifiedChinese, "幻灯片放映已导出：12 页 · 已跳过 1 张（无法渲染）"},
        {L::TraditionalChinese, "幻燈片播放已匯出：12 頁 · 已略過 1 張（無法算繪）"},
        {L::Japanese, "スライドショーを書き出しました：12 ページ · 1 枚をスキップ（レンダリングできません）"},
        {L::Portuguese, "Apresentação exportada: 12 páginas · 1 ignoradas (não foi possível renderizar)"},
        {L::Spanish, "Presentación exportada: 12 páginas · 1 omitidas (no se pudieron representar)"},
        {L::German, "Diashow exportiert: 12 Seiten · 1 übersprungen (nicht darstellbar)"},
        {L::Russian, "Слайд-шоу экспортировано: Страниц: 12 · пропущено: 1 (не удалось отрисовать)"},
        {L::French, "Diaporama exporté : 12 pages · 1 ignorées (rendu impossible)"},
        {L::Ukrainian, "Слайд-шоу експортовано: Сторінок: 12 · пропущено: 1 (не вдалося відтворити)"},
        {L::Czech, "Slideshow exported: 12 pages · 1 skipped (could not be rendered)"},
        {L::Georgian, "Slideshow exported: 12 pages · 1 skipped (could not be rendered)"},
    };
    for (const auto& [language, text] : forms) EXPECT_EQ(slideshow_export::end_message(language, pdf), text) << language.code();
}

TEST(ExportWords, TheSlideshowsEnd) {
    using engine::slideshow_export::RunOutcome;
    // The result has three states. A JSON value is a finished export, an unexpected holds an error
    // whose text is shown as it is, and nullopt is a run that left no result at all. Seconds are
    // rounded to whole ones, with halves going up: 61.6 gives 62 and 2.5 gives 3. A page count
    // that is no number reads as 0, and a skipped count of 0 leaves that part out.
    const std::tuple<L, std::optional<RunOutcome>, std::string> cases[] = {
        {L::English, RunOutcome(json{{"format", "video"}, {"seconds", 61.6}}), "Slideshow exported: 62 s of AV1 video"},
        {L::English, RunOutcome(json{{"format", "video"}, {"seconds", 2.5}}), "Slideshow exported: 3 s of AV1 video"},
        {L::English, RunOutcome(json{{"format", "pdf"}, {"pages", 12}, {"skipped", 1}}),
         "Slideshow exported: 12 pages · 1 skipped (could not be rendered)"},
        {L::English, RunOutcome(json{{"format", "jpeg"}, {"slides", 5}, {"skipped", 0}}),
         "Slideshow exported: 5 JPEG files"},
        {L::English, RunOutcome(json{{"format", "pdf"}, {"pages", "many"}}), "Slideshow exported: 0 pages"},
        {L::English,
         RunOutcome(std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Cancelled, "Slideshow export cancelled"})),
         "Slideshow export cancelled"},
        {L::English, std::nullopt, "Export stopped unexpectedly"},
        {L::Japanese, RunOutcome(json{{"format", "pdf"}, {"pages", 3}}), "スライドショーを書き出しました：3 ページ"},
        {L::German, RunOutcome(json{{"format", "jpeg"}, {"slides", 2}, {"skipped", 1}}),
         "Diashow exportiert: 2 JPEG-Dateien · 1 übersprungen (nicht darstellbar)"},
        {L::Polish, RunOutcome(json{{"format", "pdf"}, {"pages", 3}}), "Slideshow exported: 3 pages"},
    };
    for (const auto& [language, result, text] : cases)
        EXPECT_EQ(slideshow_export::end_message(language, result), text) << language.code() << " " << text;
}

// ---- one job at a time --------------------------------------------------------------------

// Threads the test runs when it wants, or drops unrun (their sender then goes unsent).
struct HeldThreads {
    std::vector<std::move_only_function<void()>> bodies;
    void run_all() {
        // The bodies are moved out before any runs. A body that starts another thread then appends
        // to an empty list instead of the one being walked, and a second run_all does not run the
        // same bodies again.
        auto now = std::move(bodies);
        for (auto& body : now) body();
    }
};

// A demo app that writes real files but whose workers wait in the given holder. The holder is
// shared between the test and the thread starter, so it lives as long as either needs it.
ZorvaApp exporting_app(const std::shared_ptr<HeldThreads>& held) {
    auto app = demo_app();
    app.services().write_file = [](std::string_view path,
                                 std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
        // The cast just views the same bytes as characters; nothing is copied or converted here.
        // Of an error, the message alone is passed on.
        auto written =
            engine::export_::write_file(std::string(path), {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        if (!written) return std::unexpected(std::move(written.error().message));
        return {};
    };
    // Holds a copy of the writer, so it must come after write_file is set. Replacing one later
    // leaves the other as it was, which the throwing-writer test relies on.
    app.services().write_file_shared = std::make_shared<const WriteFile>(app.services().write_file);
    // The body is stored instead of run, so a started job stays at zero progress until the test
    // calls run_all.
    app.app_tasks().tasks.start_thread = [held](std::string, std::move_only_function<void()> body) {
        held->bodies.push_back(std::move(body));
    };
    return app;
}

// An empty string stands for no toast, so comparing with "" checks that nothing was told.
std::string toast(const ZorvaApp& app) { return app.state().runtime.toast ? app.state().runtime.toast->text : ""; }

// Filters by kind, so that entries of other tasks do not disturb the counts.
std::vector<engine::TaskInfo> export_rows(const ZorvaApp& app) {
    std::vector<engine::TaskInfo> rows;
    for (auto& row : app.session().activity.list())
        if (row.kind == "export") rows.push_back(row);
    return rows;
}

TEST(ExportJobs, APhotoExportRunsAloneAndEndsInOneToast) {
    zorva_test::TempDir dir;
    auto held = std::make_shared<HeldThreads>();
    auto app = exporting_app(held);
    const json params = {{"ids", {1, 2, 3}}, {"dir", dir.path().string()}, {"longEdge", 48},
                         {"format", "png"},  {"background", true}};
    // The reply comes before any photo is worked on, since the worker's body is still held. Its
    // total of 3 is the number of ids asked for.
    auto started = app.run_typed("app.export", params);
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(*started, (json{{"background", true}, {"total", 3}}));
    ASSERT_EQ(export_rows(app).size(), 1u);
    EXPECT_EQ(export_rows(app)[0].label, "Exporting");
    EXPECT_TRUE(export_rows(app)[0].cancellable);

    // Any other job is refused meanwhile and the running one is untouched.
    for (const char* id : {"app.print", "app.contactSheet"}) {
        // A path is given, so the refusal comes from the running job and not from a missing file
        // name.
        auto refused = app.run_typed(id, json{{"path", (dir / "x.pdf").string()}});
        ASSERT_FALSE(refused) << id;
        EXPECT_EQ(refused.error().message, "an export is already running");
    }
    EXPECT_FALSE(app.run_typed("app.export", params));
    ASSERT_TRUE(app.app_tasks().exports.running());
    // Still the photo export's own numbers: a total of 3 and nothing done. A refused start that
    // had taken the slot would show here.
    EXPECT_EQ(app.app_tasks().exports.running()->status(), (json{{"total", 3}, {"done", 0}, {"current", ""}}));

    // Two steps, in this order: the body writes the files and sends its outcome, then the poll
    // takes the outcome on this thread, frees the slot and shows the toast. Polling first would
    // find nothing sent yet.
    held->run_all();
    export_task::poll(app, app.kit());
    EXPECT_FALSE(app.app_tasks().exports.running());
    EXPECT_TRUE(export_rows(app).empty()) << "the entry leaves with the job";
    EXPECT_EQ(toast(app), "Exported 3 of 3 photos");
    // The toast's end equals its plain duration because no frame has moved the app's time on from
    // zero.
    EXPECT_DOUBLE_EQ(app.state().runtime.toast->until, panels::toast::SHORT_SECONDS);
    ASSERT_TRUE(app.app_tasks().exports.last());
    EXPECT_EQ((*app.app_tasks().exports.last())["files"].size(), 3u);
    EXPECT_EQ((*app.app_tasks().exports.last())["cancelled"], false);
    // Each item names the file it wrote, so the result is compared with the disk and not merely
    // counted.
    for (const auto& item : (*app.app_tasks().exports.last())["files"])
        EXPECT_TRUE(std::filesystem::exists(item["path"].get<std::string>())) << zorva::json::dump_text(item);
    EXPECT_FALSE(app.app_tasks().exports.report());
    EXPECT_TRUE(app.run_typed("app.export", params)) << "the slot is free again";
}

// A photo that came out without its Denoise is told long enough to be read.
TEST(ExportJobs, AnExportWithoutDenoiseIsToldLonger) {
    auto app = demo_app();
    for (const bool undenoised : {false, true}) {
        // The outcome is built by hand and given to finish directly, so no worker or real Denoise
        // is needed. The same app serves both rounds, and the second toast replaces the first.
        export_task::Outcome outcome;
        outcome.items = json::array({json{{"path", "/o/a.jpg"}}});
        // The item keeps its path, so the photo still counts as exported: "1 of 1", with the note
        // added behind it.
        if (undenoised) outcome.items[0]["withoutDenoise"] = true;
        export_task::finish(app, app.kit(), std::move(outcome), false, 1);
        EXPECT_EQ(toast(app), undenoised ? "Exported 1 of 1 photo · 1 without AI Denoise (not possible for their raw files)"
                                         : "Exported 1 of 1 photo");
        EXPECT_DOUBLE_EQ(app.state().runtime.toast->until, undenoised ? 15 : panels::toast::SHORT_SECONDS);
        EXPECT_FALSE(app.app_tasks().exports.report());
    }
}

TEST(ExportJobs, ACancelStopsTheBatchAndSaysSo) {
    zorva_test::TempDir dir;
    auto held = std::make_shared<HeldThreads>();
    auto app = exporting_app(held);
    ASSERT_TRUE(app.run_typed("app.export", json{{"ids", {1, 2, 3}}, {"dir", dir.path().string()}, {"longEdge", 32},
                                                 {"format", "png"}, {"background", true}}));
    // The cancel goes through the activity entry, as a user's would. It arrives while the body is
    // still held, so the worker finds it set before its first photo and the count stays at 0 of 3.
    ASSERT_TRUE(app.session().activity.cancel(export_rows(app).at(0).id));
    held->run_all();
    export_task::poll(app, app.kit());
    ASSERT_TRUE(app.app_tasks().exports.last());
    EXPECT_EQ((*app.app_tasks().exports.last())["cancelled"], true);
    EXPECT_TRUE(toast(app).ends_with(" · cancelled")) << toast(app);
    EXPECT_TRUE(toast(app).starts_with("Exported 0 of 3 photos")) << toast(app);
}

TEST(ExportJobs, AWorkerGoneWithoutAWordFreesTheSlot) {
    zorva_test::TempDir dir;
    auto held = std::make_shared<HeldThreads>();
    auto app = exporting_app(held);
    ASSERT_TRUE(app.run_typed("app.contactSheet", json{{"path", (dir / "s.pdf").string()}, {"ids", {1}}}));
    held->bodies.clear();  // the thread ends without running: nothing is sent
    // The poll has to tell a worker that has sent nothing yet from one that never will. Here the
    // sender was destroyed with the body, so the job must end; otherwise the slot would stay taken
    // and later exports would be refused.
    export_task::poll(app, app.kit());
    EXPECT_FALSE(app.app_tasks().exports.running());
    EXPECT_EQ(toast(app), "Export stopped unexpectedly");
    EXPECT_TRUE(app.run_typed("app.contactSheet", json{{"path", (dir / "s.pdf").string()}, {"ids", {1}}}));
}

TEST(ExportJobs, AThrowInsideTheWorkerIsCaughtAndTheNextStartWorks) {
    zorva_test::TempDir dir;
    auto held = std::make_shared<HeldThreads>();
    auto app = exporting_app(held);
    // Just the shared writer is replaced. The plain write_file stays intact, and the working
    // writer is restored from it further down.
    app.services().write_file_shared = std::make_shared<const WriteFile>(
        [](std::string_view, std::span<const std::uint8_t>) -> std::expected<void, std::string> {
            throw std::runtime_error("the writer broke");
        });
    // The registry's own thread body: its catch-all sends nothing.
    app.app_tasks().tasks.start_thread = [held](std::string, std::move_only_function<void()> body) {
        held->bodies.push_back(std::move(body));
    };
    ASSERT_TRUE(app.run_typed("app.contactSheet", json{{"path", (dir / "s.pdf").string()}, {"ids", {1}}}));
    // This returns normally although the writer throws, because the exception is caught inside the
    // body. One that got out would end the test here.
    held->run_all();
    export_task::poll(app, app.kit());
    EXPECT_FALSE(app.app_tasks().exports.running());
    EXPECT_EQ(toast(app), "Export stopped unexpectedly");
    EXPECT_FALSE(std::filesystem::exists(dir / "s.pdf"));
    // The same app and path are used again with a working writer, which shows that the failed run
    // left nothing behind that blocks a new one.
    app.services().write_file_shared = std::make_shared<const WriteFile>(app.services().write_file);
    ASSERT_TRUE(app.run_typed("app.contactSheet", json{{"path", (dir / "s.pdf").string()}, {"ids", {1}}}));
    held->run_all();
    export_task::poll(app, app.kit());
    EXPECT_EQ(toast(app), "Exported contact sheet: 1 photos, 1 pages");
}

TEST(ExportJobs, StartsThatFailChangeNothing) {
    zorva_test::TempDir dir;
    auto held = std::make_shared<HeldThreads>();
    auto app = exporting_app(held);
    const std::string pdf = (dir / "p.pdf").string();
    // An empty text accepts any message and checks just that the start is refused. A path that is
    // blank, a number or null counts as given but unusable: "missing path". With no path key at
    // all the command wants to ask for one, and this app has no save dialog, hence the other
    // message.
    const std::tuple<std::string, json, std::string> refusals[] = {
        {"app.print", json{{"path", "   "}}, "missing path"},
        {"app.print", json{{"path", 3}}, "missing path"},
        {"app.contactSheet", json::object(), "no save dialog on this platform; supply path"},
        {"app.contactSheet", json{{"path", nullptr}}, "missing path"},
        {"app.contactSheet", json{{"path", pdf}, {"ids", {1}}, {"columns", 0}}, ""},
        {"app.print", json{{"path", pdf}, {"ids", {999}}}, ""},
    };
    for (const auto& [id, params, text] : refusals) {
        auto refused = app.run_typed(id, params);
        ASSERT_FALSE(refused) << id << " " << zorva::json::dump_text(params);
        if (!text.empty()) EXPECT_EQ(refused.error().message, text) << zorva::json::dump_text(params);
        // Checked after each refusal, because a start that took the slot or added its entry too
        // early would block the exports that follow.
        EXPECT_FALSE(app.app_tasks().exports.running());
        EXPECT_TRUE(export_rows(app).empty());
    }
    // The photo export needs the background writer.
    app.services().write_file_shared.reset();
    // Called directly with empty arguments: the absent writer is reported before their emptiness
    // matters.
    auto unwritable = export_task::start(app, {}, {}, {});
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().message, "no background writer");
    // A thread the system refuses: its reason, and no entry left behind.
    app.app_tasks().tasks.start_thread = [](std::string, std::move_only_function<void()>) {
        throw std::system_error(EAGAIN, std::generic_category());
    };
    auto refused = app.run_typed("app.print", json{{"path", pdf}, {"ids", {1}}});
    ASSERT_FALSE(refused);
    // The expected text is asked from the same error category, since its wording differs between
    // platforms.
    EXPECT_EQ(refused.error().message, std::generic_category().message(EAGAIN));
    EXPECT_FALSE(app.app_tasks().exports.running());
    EXPECT_TRUE(export_rows(app).empty());
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

// ---- real files ---------------------------------------------------------------------------

int pdf_pages(const std::filesystem::path& pdf) {
    // qpdf checks the file's structure and pdfinfo reads its page count, both through a shell, so
    // the path is quoted; one test uses a name with blanks at its ends. These are EXPECTs because
    // gtest's ASSERTs cannot return from a function that gives an int.
    const auto check = zorva_test::run("qpdf --check " + zorva_test::shell_quote(pdf));
    EXPECT_EQ(check.status, 0) << check.output;
    const auto info = zorva_test::run("pdfinfo " + zorva_test::shell_quote(pdf));
    EXPECT_EQ(info.status, 0) << info.output;
    const auto at = info.output.find("Pages:");
    // "Pages:" is 6 characters long and stoi skips the blanks after it, so "Pages:   2" gives 2.
    // Without that line the result is -1, which matches no real count.
    return at == std::string::npos ? -1 : std::stoi(info.output.substr(at + 6));
}

TEST(ExportJobs, PrintAndContactSheetWriteWholePdfs) {
    // Asked for before any work, as pdf_pages runs both tools.
    for (const char* tool : {"qpdf", "pdfinfo"}) zorva_test::require_tool(tool);
    zorva_test::TempDir dir;
    auto held = std::make_shared<HeldThreads>();
    auto app = exporting_app(held);

    // The name as given, blanks kept.
    const auto sheet = dir / " sheet.pdf ";
    // A grid of 2 by 2 holds 4 photos, so 5 photos need a second page: the toast, the result and
    // the file itself must all say 2.
    auto started = app.run_typed("app.contactSheet", json{{"path", sheet.string()},
                                                         {"ids", {1, 2, 3, 4, 5}},
                                                         {"columns", 2},
                                                         {"rows", 2}});
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ((*started)["total"], 5);
    EXPECT_EQ(export_rows(app).at(0).label, "Exporting contact sheet");
    held->run_all();
    export_task::poll(app, app.kit());
    EXPECT_EQ(toast(app), "Exported contact sheet: 5 photos, 2 pages");
    EXPECT_EQ(pdf_pages(sheet), 2);
    ASSERT_TRUE(app.app_tasks().exports.last());
    // The size reported by the job is compared with the file on disk, which would show a write cut
    // short.
    EXPECT_EQ((*app.app_tasks().exports.last())["files"][0]["bytes"], std::filesystem::file_size(sheet));

    const auto print = dir / "Trip.pdf";
    started = app.run_typed("app.print", json{{"path", print.string()}, {"ids", {1, 2}}});
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(export_rows(app).at(0).label, "Printing to PDF");
    held->run_all();
    export_task::poll(app, app.kit());
    ASSERT_TRUE(app.app_tasks().exports.last());
    // A copy, so that it does not depend on the app's stored result. The page count is taken from
    // it instead of being fixed here, and the toast and the real file must agree with it.
    const json item = (*app.app_tasks().exports.last())["files"][0];
    EXPECT_EQ(item["print"], true);
    EXPECT_EQ(item["photos"], 2);
    EXPECT_EQ(toast(app), fmt::format("Printed to PDF: 2 photos, {} pages", zorva::json::dump_text(item["pages"])));
    EXPECT_EQ(pdf_pages(print), item["pages"].get<int>());
    const auto info = zorva_test::run("pdfinfo " + zorva_test::shell_quote(print));
    EXPECT_NE(info.output.find("Trip"), std::string::npos) << "the document is named after the file\n" << info.output;
}

TEST(ExportJobs, AFailedWriteLeavesNoFileAndOpensTheReport) {
    zorva_test::TempDir dir;
    auto held = std::make_shared<HeldThreads>();
    // The window builds its own app from a session, so exporting_app cannot be used: the demo
    // library is loaded by hand and the held threads are set again.
    engine::Session session;
    engine::demo::load(session);
    testing_support::right_panel::AppWindow window(std::move(session), 1200, 800);
    auto& app = window.app;
    app.app_tasks().tasks.start_thread = [held](std::string, std::move_only_function<void()> body) {
        held->bodies.push_back(std::move(body));
    };
    // The writer fails: the report says why, and no file is there.
    app.services().write_file_shared = std::make_shared<const WriteFile>(
        [](std::string_view, std::span<const std::uint8_t>) -> std::expected<void, std::string> {
            return std::unexpected(std::string("the disk is on fire"));
        });
    const auto pdf = dir / "sheet.pdf";
    ASSERT_TRUE(app.run_typed("app.contactSheet", json{{"path", pdf.string()}, {"ids", {1}}}));
    held->run_all();
    // No direct poll here: the frame itself takes the finished job's outcome, as in the running
    // application.
    window.frame();
    ASSERT_TRUE(app.app_tasks().exports.report());
    // The writer's text reaches the report unchanged.
    EXPECT_EQ(*app.app_tasks().exports.report(), "the disk is on fire");
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_FALSE(app.app_tasks().exports.last()) << "an error text is no result";
    // The report was set during the frame before, so its window is looked for after one more.
    window.frame();
    ASSERT_TRUE(window.has("button:exportReportOk"));
    window.frames(2);  // the window settles in the middle once its height is known
    window.click("button:exportReportOk");
    // The click clears the report at once, but the button leaves the window's contents with the
    // next frame.
    EXPECT_FALSE(app.app_tasks().exports.report());
    window.frame();
    EXPECT_FALSE(window.has("button:exportReportOk"));
}

// ---- the slideshow's export ---------------------------------------------------------------

TEST(SlideshowExportStart, AsksWhereToSaveByFormat) {
    // Each row holds the parameters, then the proposed name, the filter and the title. A video
    // without a container becomes MP4, an unknown or absent format becomes PDF, and a path of
    // blanks counts as none, so the dialog still opens. JPEG files go into a folder, which has no
    // extension and no filter.
    const std::tuple<json, std::string, std::optional<std::string>, std::optional<std::string>> cases[] = {
        {json{{"format", "video"}, {"container", "webm"}}, "Slideshow.webm", "WebM", "Export Slideshow"},
        {json{{"format", "video"}}, "Slideshow.mp4", "MP4", "Export Slideshow"},
        {json{{"format", "jpeg"}}, "Slideshow", std::nullopt, "Export Slideshow: folder for the JPEG files"},
        {json{{"format", "gif"}}, "Slideshow.pdf", "PDF", "Export Slideshow"},
        {json{{"path", "  "}}, "Slideshow.pdf", "PDF", "Export Slideshow"},
    };
    for (const auto& [params, name, filter, title] : cases) {
        // A new app and picker for each row, so that exactly one question is expected every time.
        auto picker = std::make_shared<testing_support::AnsweredPicker>();
        auto app = demo_app();
        testing_support::AnsweredPicker::install(app, picker);
        std::vector<std::string> ran;
        testing_support::record_commands(app, [&](std::string_view id, const json&) { ran.emplace_back(id); });
        auto asked = app.run_typed("app.slideshowExport", params);
        ASSERT_TRUE(asked) << asked.error().message;
        // A null reply means the dialog was opened and no run exists yet; a started run answers
        // with its task id instead.
        EXPECT_EQ(*asked, json(nullptr));
        ASSERT_EQ(picker->asked.size(), 1u) << zorva::json::dump_text(params);
        EXPECT_EQ(picker->asked[0].file_name, name);
        EXPECT_EQ(picker->asked[0].filter_name, filter);
        EXPECT_EQ(picker->asked[0].title, title);
        EXPECT_EQ(ran, std::vector<std::string>{"app.slideshowExport"}) << "nothing starts before the answer";
    }
}

TEST(SlideshowExportStart, APathStartsAtOnceAndTheEndIsToldOnce) {
    auto app = demo_app();
    std::vector<json> engine_runs;
    testing_support::answer_commands(app, [&](std::string_view id,
                             const json& params) -> std::optional<std::expected<json, CommandError>> {
        // nullopt lets a command go on to its real handler, so app.slideshowExport itself runs and
        // just the engine's part is answered here.
        if (id != "slideshow.export") return std::nullopt;
        engine_runs.push_back(params);
        app.session().slideshow_export = std::make_shared<engine::slideshow_export::ExportRun>(
            "pdf", params["path"].get<std::string>(), std::make_shared<std::atomic<bool>>(false), 1, 4,
            app.session().library_generation());
        return json{{"taskId", 1}};
    });
    // Set to true first, so that the false seen after the start proves that the start resets it.
    // Left at true, the end of this run would pass without a toast.
    app.app_tasks().exports.set_slideshow_told(true);
    auto started = app.run_typed("app.slideshowExport", json{{"path", "/out/show.pdf"}, {"format", "pdf"}});
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(*started, (json{{"taskId", 1}}));
    ASSERT_EQ(engine_runs.size(), 1u);
    EXPECT_FALSE(app.app_tasks().exports.slideshow_told());

    // Pressed again while it runs: refused, no picker, no second run.
    auto again = app.run_typed("app.slideshowExport", json{{"format", "pdf"}});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "a slideshow export is already running");
    EXPECT_EQ(engine_runs.size(), 1u);

    slideshow_export::poll(app);
    EXPECT_EQ(toast(app), "") << "nothing while it runs";
    // The result is stored before the run is finished. In the other order a poll in between could
    // see an ended run without a result, which reads as "Export stopped unexpectedly".
    app.session().slideshow_export->store(json{{"format", "pdf"}, {"pages", 12}, {"skipped", 1}});
    app.session().slideshow_export->finish();
    slideshow_export::poll(app);
    EXPECT_EQ(toast(app), "Slideshow exported: 12 pages · 1 skipped (could not be rendered)");
    // Cleared so that a second telling would be visible as a new toast.
    app.state().runtime.toast.reset();
    slideshow_export::poll(app);
    EXPECT_FALSE(app.state().runtime.toast) << "told once";
}

// A slideshow export that ends after another library was opened is the library left's: its
// end is not told in the new one (the file is still written where it was asked).
TEST(SlideshowExportStart, TheEndOfARunOfALibraryLeftIsNotTold) {
    zorva_test::TempDir dir;
    auto app = demo_app();
    std::move_only_function<void()> held;
    const json params = {{"format", "pdf"}, {"size", 64}, {"ids", {1, 2}}, {"path", (dir / "show.pdf").string()}};
    // The run is started through the engine with a thread starter that keeps the body, so it
    // belongs to the first library while none of its work is done.
    ASSERT_TRUE(engine::cmd::slideshow::export_with(app.session(), params,
                                                    [&](std::move_only_function<void()> body) { held = std::move(body); }));
    // This run did not go through the app's command, so the flag is set by hand. The true expected
    // at the end can then come just from the poll.
    app.app_tasks().exports.set_slideshow_told(false);
    // The library changes between the start and the work, so the run ends under another generation
    // than the one it began with.
    ASSERT_TRUE(engine::LibraryFiles{app.session()}.open_library(dir / "Other", false));
    // The body runs on a real thread, and the join makes sure that the file and the result are
    // complete before they are looked at.
    std::thread(std::move(held)).join();
    ASSERT_FALSE(app.session().slideshow_export->running());
    // Both layers are checked: that there is a result and that it is a success. The silence below
    // is then due to the change of library and not to a failed export.
    ASSERT_TRUE(app.session().slideshow_export->result() && *app.session().slideshow_export->result());
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "show.pdf"));
    slideshow_export::poll(app);
    EXPECT_EQ(toast(app), "");
    EXPECT_TRUE(app.app_tasks().exports.slideshow_told()) << "looked at once, as an end that was told";
}

}  // namespace
}  // namespace zorva::ui
