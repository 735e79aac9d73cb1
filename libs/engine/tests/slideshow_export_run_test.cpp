// The slideshow export's run over hand-made plans: the PDF's page texts, the JPEG names and
// numbering, slides that fail to render, the video's frame arithmetic, cancelling at every
// point leaving nothing behind, an old target kept until the commit, the part files and the
// run record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shared_tools.h"
#include "slideshow_export_samples.h"
#include "zorva/engine/session/activity.h"
#include "zorva/engine/slideshow/export/run.h"
#include "zorva/fsx/sweep.h"

namespace slideshow_export_run {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
namespace se = zorva::engine::slideshow_export;
using se::Format;
using slideshow_export_samples::solid_plan;
using slideshow_export_samples::solid_slide;
using zorva::raster::Rgba8;

using Texts = std::vector<std::string>;

// Drives real exports of small one-colour plans and checks three things: the result, the files on
// disk and the recorded progress calls. The fixture's run moves a plan in, notes each progress
// call and then hands it to the test's hook, so a hook can raise the shared cancel flag or look at
// the disk while the export is under way. Folder checks go through sorted name lists, and a folder
// that cannot be read gives an empty list, so a missing folder and an empty one look alike. Tests
// that loop over cases in one folder must remove or replace the output between cases, and set the
// flag again where they raised it. The last tests work below and above the run: the part file on
// its own, then the run record with its activity row.
Texts names_in(const fs::path& folder) {
    Texts out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The temporary files of this process in a folder.
std::size_t ours_in(const fs::path& folder) {
    // The owner is read from the file name alone, so only names that carry this process's id
    // count; a plain output or another program's file does not.
    const Texts names = names_in(folder);
    return static_cast<std::size_t>(std::count_if(names.begin(), names.end(), [](const std::string& n) {
        return zorva::fsx::temp_owner(n) == ::getpid();
    }));
}

// One progress report. The detail is copied into a string because the callback only gets a
// string_view, which need not stay valid after the call returns.
struct Call {
    std::uint64_t done, total;
    std::string detail;
};

class SlideshowExportRun : public ::testing::Test {
protected:
    // Consumes the plan, so each run needs a new one. The list of calls is cleared first and
    // describes the latest run only; the cancel flag is left as the test set it. A call is stored
    // before the hook sees it, so a hook that raises the flag does so from inside the export,
    // between two of its steps.
    se::RunOutcome run(se::Prepared p, std::function<void(const Call&)> on_progress = {}) {
        calls.clear();
        return std::move(p).run(
            [&](std::uint64_t d, std::uint64_t t, std::string_view text) {
                calls.push_back({d, t, std::string(text)});
                if (on_progress) on_progress(calls.back());
            },
            cancel);
    }
    // Counts occurrences by searching again one character after each hit, so overlapping matches
    // would count too.
    std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    zorva_test::TempDir dir;
    // Handed to every run of the fixture. GoogleTest builds a new fixture for each test, so it
    // starts false there, but it keeps its value between the cases of one test.
    std::atomic<bool> cancel{false};
    std::vector<Call> calls;
};

TEST_F(SlideshowExportRun, PdfPagesCarryDurationsAndFades) {
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full);
        const fs::path path = dir / "show.pdf";
        // The sample plan gives 4 s per slide and a 1 s fade to each slide but the first, hence
        // three durations and two transitions below. The second pass exports over the first pass's
        // file at the same path.
        auto plan = solid_plan(Format::Pdf, path.string(), 3);
        plan.request.settings.full_screen = full;
        auto r = run(std::move(plan));
        ASSERT_TRUE(r) << r.error();
        const std::string text = zorva_test::read_text(path);
        EXPECT_EQ(count(text, "/Dur 4.00"), 3u);
        EXPECT_EQ(count(text, "/Trans << /S /Fade /D 1.00 >>"), 2u);
        EXPECT_LT(text.find("/Dur 4.00"), text.find("/Trans"));  // the first page has none
        EXPECT_EQ(count(text, "/PageMode /FullScreen"), full ? 1u : 0u);
        EXPECT_EQ((*r)["pages"], 3);
        EXPECT_EQ((*r)["slides"], 3);
        EXPECT_EQ((*r)["skipped"], 0);
        EXPECT_EQ((*r)["fullScreen"], full);
        EXPECT_EQ((*r)["format"], "pdf");
        EXPECT_EQ((*r)["path"], path.string());
        EXPECT_EQ((*r)["width"], 64);
        EXPECT_EQ((*r)["height"], 36);
        const auto bytes = (*r)["bytes"].get<std::uint64_t>();
        EXPECT_GT(bytes, 0u);
        EXPECT_LT(bytes, fs::file_size(path));  // the closing part comes after
        // The finished document stands alone in the folder: the temporary file it was written to
        // is gone.
        EXPECT_EQ(names_in(dir.path()), Texts{"show.pdf"});
        ASSERT_FALSE(calls.empty());
        // Progress runs from 0 to the slide count, and the closing call has an empty detail
        // because no slide is being worked on any more.
        EXPECT_EQ(calls.front().done, 0u);
        EXPECT_EQ(calls.back().done, 3u);
        EXPECT_EQ(calls.back().detail, "");
    }
}

// Numbers are given to the files written, not to the slides planned, so a failed slide leaves no
// hole. The number of digits follows the planned slides: 12 slides give three digits, 1000 give
// four even when one file comes out.
TEST_F(SlideshowExportRun, JpegFilesAreNumberedWithoutGaps) {
    struct Case {
        std::string folder;
        std::optional<std::string> name;
        std::size_t slides;
        std::vector<std::size_t> failing;
        Texts files;
    };
    Texts twelve, eleven;
    for (int i = 1; i <= 12; ++i) twelve.push_back(fmt::format("Trip-{:03}.jpg", i));
    // Slide index 4 fails in the second case, so its 11 files are Trip-001 to Trip-011: the later
    // slides move up and the last name goes unused.
    eleven.assign(twelve.begin(), twelve.end() - 1);
    const Case cases[] = {
        {"a", "Trip", 12, {}, twelve},
        {"b", "Trip", 12, {4}, eleven},
        {"Holiday 2026", std::nullopt, 2, {}, {"Holiday 2026-001.jpg", "Holiday 2026-002.jpg"}},
        {"c", std::nullopt, 1000, [] {
             std::vector<std::size_t> v;
             // Starts at 1, so slide 0 is the only one that renders, and its name still has the
             // width for 1000 slides: c-0001.jpg.
             for (std::size_t i = 1; i < 1000; ++i) v.push_back(i);
             return v;
         }(),
         {"c-0001.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = dir / c.folder;
        // The trailing slash must not hide the folder's own name, which becomes the file name when
        // the request has none.
        auto plan = solid_plan(Format::Jpeg, folder.string() + "/", c.slides);
        plan.request.name = c.name;
        for (const std::size_t i : c.failing) plan.slides[i] = solid_slide(64, 36, Rgba8{}, 4, 1, "no picture");
        auto r = run(std::move(plan));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(names_in(folder), c.files);
        EXPECT_EQ((*r)["skipped"], c.failing.size());
        EXPECT_EQ((*r)["files"].size(), c.files.size());
        std::uint64_t bytes = 0;
        for (const auto& f : c.files) bytes += fs::file_size(folder / f);
        // For JPEG the byte count is the exact sum of the files, unlike the PDF's, which stops
        // short of the closing part.
        EXPECT_EQ((*r)["bytes"], bytes);
        if (!c.failing.empty()) EXPECT_EQ((*r)["warnings"][0], "intro: no picture; skipped");
    }
}

TEST_F(SlideshowExportRun, NothingRenderedIsAnErrorAndLeavesNoFile) {
    for (const Format f : {Format::Pdf, Format::Jpeg, Format::Video}) {
        SCOPED_TRACE(se::format_name(f));
        const fs::path out = dir / std::string(se::format_name(f));
        auto plan = solid_plan(f, out.string(), 3);
        for (auto& slide : plan.slides) slide = solid_slide(64, 36, Rgba8{}, 4, 1, "broken");
        // The plan already carries a warning of its own; the error must still be the plain message
        // and not pick that warning up.
        plan.warnings = {"photo 9 is not in the library; skipped"};
        auto r = run(std::move(plan));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::Invalid, "no slide could be rendered"}));
        // Only a regular file counts as output here, since for JPEG the path names a folder, which
        // the run may have created.
        EXPECT_FALSE(fs::exists(out) && fs::is_regular_file(out));
        Texts left = names_in(dir.path());
        EXPECT_TRUE(left.empty() || (f == Format::Jpeg && names_in(out).empty())) << left.size();
        // Clears a JPEG folder that stayed behind, so the next format's look at the parent folder
        // starts from nothing.
        fs::remove_all(out);
    }
}

TEST_F(SlideshowExportRun, CancellingAtAnyPointLeavesNoOutput) {
    struct Case {
        std::string what;
        Format format;
        std::size_t slides;
        // Raises the flag when it returns true for a progress call.
        std::function<bool(const Call&)> when;
    };
    // PDF and JPEG progress counts slides, video progress counts frames. At 30 frames a second the
    // first 4 s slide takes frames 0 to 119, so 120 is the point before the second slide and 130
    // lies inside its 30-frame fade. The AV1 detail comes in the last call but one, when all
    // frames are encoded but the target is not yet in place.
    const Case cases[] = {
        {"pdf before the first slide", Format::Pdf, 3, nullptr},
        {"pdf at the last slide", Format::Pdf, 3, [](const Call& c) { return c.done == 2; }},
        {"jpeg after 20 of 50 files", Format::Jpeg, 50, [](const Call& c) { return c.done == 20; }},
        {"video inside a fade", Format::Video, 3, [](const Call& c) { return c.done == 130; }},
        {"video before a slide", Format::Video, 3, [](const Call& c) { return c.done == 120 && c.detail == "intro"; }},
        {"video once the file is finished", Format::Video, 3, [](const Call& c) { return c.detail == "AV1"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = dir / "out";
        // A case without a predicate is cancelled before the run starts; the others begin with the
        // flag lowered again after the previous case raised it.
        cancel = !c.when;
        auto r = run(solid_plan(c.format, out.string(), c.slides), [&](const Call& call) {
            if (c.when && c.when(call)) cancel = true;
        });
        ASSERT_FALSE(r);
        // Cancelled, not failed: the command and the UI tell a stop from a failure by it.
        EXPECT_EQ(r.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::Cancelled, "Slideshow export cancelled"}));
        EXPECT_FALSE(fs::is_regular_file(out));
        EXPECT_TRUE(names_in(out).empty());
        // A cancelled JPEG export removes the files it wrote, 20 in this case, but keeps the
        // folder; the other formats leave nothing at all.
        EXPECT_EQ(names_in(dir.path()), c.format == Format::Jpeg ? Texts{"out"} : Texts{});
        fs::remove_all(out);
    }
}

TEST_F(SlideshowExportRun, AnOldTargetStaysUntilTheCommit) {
    for (const Format f : {Format::Pdf, Format::Video}) {
        SCOPED_TRACE(se::format_name(f));
        const fs::path out = dir / "show.out";
        zorva_test::write_text(out, "old bytes");
        bool checked = false;
        auto r = run(solid_plan(f, out.string(), 2), [&](const Call& c) {
            // Looks once, at the first call that reports progress. By then the new bytes must be
            // in a temporary file next to the target, while the target still holds the old ones.
            if (c.done == 0 || checked) return;
            checked = true;
            EXPECT_EQ(zorva_test::read_text(out), "old bytes");
            EXPECT_EQ(ours_in(dir.path()), 1u);
        });
        ASSERT_TRUE(r) << r.error();
        // Without this, the checks inside the hook would pass unnoticed if no call ever reached
        // them.
        EXPECT_TRUE(checked);
        EXPECT_NE(zorva_test::read_text(out), "old bytes");
        EXPECT_EQ(names_in(dir.path()), Texts{"show.out"});
    }
}

// A held picture is stored as one long sample and each fade frame as a sample of its own. Three 4
// s slides with two 1 s fades at 30 fps give 3 × 120 = 360 frames, but 1 + 30 + 1 + 30 + 1 = 63
// samples. A fade is taken out of the time of the slide it leads into, so it adds no frames.
TEST_F(SlideshowExportRun, VideoFramesHoldsFadesAndSkippedSlides) {
    struct Case {
        std::string what;
        std::vector<double> durations, fades;
        std::vector<bool> fails;
        std::uint32_t fps;
        std::uint64_t frames, samples, slides;
    };
    // The other rows by the same sum: the short slide has 120 + 15 frames in 1 + 15 samples; the
    // failed middle leaves 120 + 30 + 90 frames in 1 + 30 + 1 samples; at 24 fps, 18 + 12 frames
    // are held in two samples.
    const Case cases[] = {
        // 120 held; then 30 fade frames and 90 held, twice.
        {"three slides", {4, 4, 4}, {0, 1, 1}, {false, false, false}, 30, 360, 63, 3},
        // a fade longer than its slide's 15 frames is cut to them: nothing of it is held
        {"short slide", {4, 0.5}, {0, 1}, {false, false}, 30, 135, 16, 2},
        // the failed slide takes no time; the next fades in from the one before it
        {"failed middle", {4, 4, 4}, {0, 1, 1}, {false, true, false}, 30, 240, 32, 2},
        {"at 24 fps", {0.75, 0.5}, {0, 0}, {false, false}, 24, 30, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = dir / "v.mp4";
        // Starts from an empty plan to get the settings, size and guard, then adds slides with
        // their own times. The red value grows by 80 per slide, so a fade really changes the
        // picture.
        se::Prepared plan = solid_plan(Format::Video, out.string(), 0);
        plan.request.settings.fps = c.fps;
        for (std::size_t i = 0; i < c.durations.size(); ++i)
            plan.slides.push_back(solid_slide(64, 36, Rgba8{static_cast<std::uint8_t>(80 * i), 50, 20, 255},
                                              c.durations[i], c.fades[i],
                                              c.fails[i] ? std::optional<std::string>("broken") : std::nullopt));
        auto r = run(std::move(plan));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["frames"], c.frames);
        EXPECT_EQ((*r)["samples"], c.samples);
        // At least one key frame for each held stretch. The short slide is all fade and has no
        // held stretch, so one fewer is accepted there.
        EXPECT_GE((*r)["keyFrames"].get<std::uint64_t>(), c.slides - (c.what == "short slide" ? 1 : 0));
        EXPECT_EQ((*r)["slides"], c.slides);
        EXPECT_DOUBLE_EQ((*r)["seconds"].get<double>(), static_cast<double>(c.frames) / c.fps);
        EXPECT_EQ((*r)["bytes"], fs::file_size(out));
        EXPECT_EQ((*r)["codec"], "av1");
        EXPECT_EQ((*r)["container"], "mp4");
        EXPECT_EQ((*r)["audio"], false);
        // Must be an ASSERT: with fewer than two calls the index below would wrap around.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2].detail, "AV1");
        EXPECT_EQ(calls.back().detail, "");
        EXPECT_EQ(calls.back().done, calls.back().total);
        fs::remove(out);
    }
}

// Covers a part file's whole life: created beside its target, removed when dropped, put in place
// by commit, and refused for targets that cannot be written.
TEST_F(SlideshowExportRun, PartFilesAndTheirRefusals) {
    {
        // Missing parent folders are created on the way. The inner scope ends the object's life
        // without a commit, which is what removes the part file.
        auto made = se::PartFile::create(dir / "new" / "deeper" / "a.pdf");
        ASSERT_TRUE(made) << made.error();
        EXPECT_EQ(made->first.part().parent_path(), dir / "new" / "deeper");
        EXPECT_EQ(zorva::fsx::temp_owner(made->first.part().filename().string()), ::getpid());
        EXPECT_TRUE(fs::exists(made->first.part()));
    }
    EXPECT_TRUE(names_in(dir / "new" / "deeper").empty());  // dropped uncommitted

    // A regular file standing where the second case needs a folder.
    zorva_test::write_text(dir / "file", "x");
    using zorva::base::ErrorKind;
    struct Case {
        fs::path target;
        std::string message;
        ErrorKind kind;  // a caller's bad name, else what the system's refusal stands for
    };
    const Case cases[] = {
        {dir / "folder/", (dir / "folder/").string() + ": not a file name", ErrorKind::Invalid},
        {dir / "file" / "a.pdf", (dir / "file").string() + ": Not a directory", ErrorKind::NotFound},
    };
    for (const Case& c : cases) {
        auto made = se::PartFile::create(c.target);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error(), (zorva::base::ErrorCause{c.kind, c.message}));
    }

    auto made = se::PartFile::create(dir / "b.pdf");
    ASSERT_TRUE(made);
    ASSERT_TRUE(std::move(made->first).commit(zorva::engine::originals::OriginalGuard()));
    EXPECT_TRUE(fs::exists(dir / "b.pdf"));
    // The commit leaves only the target, with no part file beside it. The folders made for the
    // dropped file remain, and the refused "folder/" was never created.
    EXPECT_EQ(names_in(dir.path()), (Texts{"b.pdf", "file", "new"}));
}

// A file named like the output plus ".part" is someone else's (a download, another program's
// export): every format's run leaves it as it was, whether it ends or fails.
TEST_F(SlideshowExportRun, AnotherProgramsPartFileIsNeverTouched) {
    for (const Format f : {Format::Pdf, Format::Jpeg, Format::Video}) {
        for (const bool cancelled : {false, true}) {
            SCOPED_TRACE(std::string(se::format_name(f)) + (cancelled ? ", cancelled" : ""));
            // A new folder for each case, so neither the other program's file nor an output
            // carries over to the next one.
            zorva_test::TempDir folder;
            const fs::path out = f == Format::Jpeg ? folder.path() : folder / "show.out";
            // For JPEG this is the first file the run will write, show-001.jpg, plus the suffix;
            // the request's name is set to "show" below to make the two meet.
            const fs::path theirs = f == Format::Jpeg ? folder / "show-001.jpg.part" : folder / "show.out.part";
            zorva_test::write_text(theirs, "half of another program's download");
            cancel = false;
            auto plan = solid_plan(f, out.string(), 2);
            if (f == Format::Jpeg) plan.request.name = "show";
            auto r = run(std::move(plan), [&](const Call& c) {
                // Waits until some progress is reported, so the cancelled run has started work and
                // has something to clean up.
                if (cancelled && c.done > 0) cancel = true;
            });
            EXPECT_EQ(r.has_value(), !cancelled) << (r ? "" : r.error().message);
            EXPECT_EQ(zorva_test::read_text(theirs), "half of another program's download");
            EXPECT_EQ(ours_in(folder.path()), 0u);
        }
    }
    cancel = false;
}

// The record and the activity row are two views of one run: run_to_end feeds both, and the flag
// shared by them is how a stop request reaches the export.
TEST_F(SlideshowExportRun, TheRunRecordAndItsActivityRow) {
    zorva::engine::Activity activity;
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto task = activity.start("export", "Exporting slideshow", zorva::engine::Cancel::shared(flag));
    se::ExportRun record("pdf", (dir / "s.pdf").string(), flag, task.id(), 3, 1);
    // While the run is going there is neither a result nor an error key; exactly one of them
    // appears at the end, as the two halves of this test show.
    EXPECT_EQ(record.json(), (json{{"taskId", task.id()}, {"format", "pdf"}, {"path", (dir / "s.pdf").string()},
                                   {"running", true}, {"done", 0}, {"total", 3}, {"cancelled", false}}));
    auto handle = task.handle();
    se::run_to_end(solid_plan(Format::Pdf, (dir / "s.pdf").string(), 3), record, handle.entry());
    EXPECT_FALSE(record.running());
    const json status = record.json();
    EXPECT_EQ(status["done"], 3);
    ASSERT_TRUE(status.contains("result"));
    EXPECT_EQ(status["result"]["pages"], 3);
    EXPECT_FALSE(status.contains("error"));
    const auto row = activity.list().at(0);
    EXPECT_EQ(row.done, 3u);
    EXPECT_EQ(row.total, 3u);

    // The path given to a record is only what it reports; the files go where the plan says.
    se::ExportRun failed("jpeg", "/nowhere", flag, 1, 1, 1);
    // Raised before the start, so the run ends at once as cancelled. The record then shows both
    // the cancelled mark and the error text, and has no result.
    flag->store(true);
    auto plan = solid_plan(Format::Jpeg, (dir / "j").string(), 1);
    se::run_to_end(std::move(plan), failed, handle.entry());
    const json failed_status = failed.json();
    EXPECT_EQ(failed_status["running"], false);
    EXPECT_EQ(failed_status["cancelled"], true);
    EXPECT_EQ(failed_status["error"], "Slideshow export cancelled");
    EXPECT_FALSE(failed_status.contains("result"));
}

}  // namespace
}  // namespace slideshow_export_run
