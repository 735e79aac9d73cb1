// The print job that "print.exportPdf" and the print view's task share: its pages reach the
// file one at a time, a stopped or failed print leaves the target as it was, and the page's
// working memory is taken from the export gate while it runs.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "print_command_samples.h"
#include "print_output_samples.h"
#include "shared_tools.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/print/pdf_print.h"
#include "zorva/engine/session.h"

namespace {

namespace fs = std::filesystem;
namespace pr = zorva::print;
namespace pj = zorva::engine::print_job;
namespace memory = zorva::engine::memory;
using zorva::base::ErrorKind;
using print_command_samples::demo_print;
using zorva::engine::Session;

// The sizes of the files in `folder` other than `target`.
std::vector<std::uintmax_t> others(const fs::path& folder, const fs::path& target) {
    // Looks at this one folder without descending, and in no fixed order, so a caller can name an
    // entry only when there is at most one.
    std::vector<std::uintmax_t> sizes;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path() != target) sizes.push_back(entry.file_size());
    return sizes;
}

// Prepares a print of the first `photos` visible photos to `target`. `run` is called on an rvalue
// and uses the job up, so whatever a test wants to read or replace in the job has to come before
// that call.
pj::PdfPrint print_for(Session& s, const fs::path& target, std::size_t photos) {
    auto ids = s.visible_cloned();
    EXPECT_GE(ids.size(), photos);
    ids.resize(photos);
    auto job = pj::prepare_pdf_print(s, target.string(), s.print_settings, ids);
    EXPECT_TRUE(job) << job.error();
    return std::move(*job);
}

// qpdf ends with status 0 only when it has neither errors nor warnings, so a file that is merely
// repairable fails here too.
void expect_sound_pdf(const fs::path& file, int pages) {
    const auto check = zorva_test::run("qpdf --check " + zorva_test::shell_quote(file));
    EXPECT_EQ(check.status, 0) << "qpdf (scripts/install-deps): " << check.output;
    EXPECT_EQ(print_output_samples::pdf_info(file)["Pages"], std::to_string(pages));
}

TEST(PdfPrint, PagesReachTheFileOneAtATime) {
    const zorva_test::TempDir dir;
    Session s;
    demo_print(s);
    const fs::path target = dir / "three.pdf";
    auto job = print_for(s, target, 3);
    // The bytes beside the target before each placement and at the end.
    std::vector<std::uintmax_t> written;
    // The callback comes before each page and once more after the last, so three photos give four
    // sizes. The folder holds nothing but the target and the part file, hence the one other entry
    // is the print in progress. Returning true lets the print go on.
    auto printed = std::move(job).run([&](std::size_t, std::string_view) {
        const auto part = others(dir.path(), target);
        EXPECT_LE(part.size(), 1u);
        written.push_back(part.empty() ? 0 : part.front());
        return true;
    });
    ASSERT_TRUE(printed) << printed.error();
    // Fatal, because the checks below index four entries.
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[0], 0u) << "nothing is opened before the first page is made";
    EXPECT_GT(written[1], 0u) << "the first page is in the file while the second is made";
    // Strict growth is the point: a writer that gathered its pages in memory would show the same
    // size from one call to the next.
    EXPECT_GT(written[2], written[1]);
    EXPECT_GT(written[3], written[2]);
    EXPECT_EQ(printed->path, target.string());
    EXPECT_EQ(printed->pages, 3u);
    EXPECT_EQ(printed->photos, 3u);
    EXPECT_EQ(printed->bytes, fs::file_size(target));
    EXPECT_TRUE(others(dir.path(), target).empty()) << "the part file became the target";
    expect_sound_pdf(target, 3);
    // The document's title is the target's name without its extension.
    EXPECT_EQ(print_output_samples::pdf_info(target)["Title"], "three");
}

TEST(PdfPrint, AStoppedOrFailedPrintLeavesTheTargetAsItWas) {
    const std::vector<std::uint8_t> kept{'k', 'e', 'p', 't'};
    struct Case {
        const char* name;
        std::size_t stop_at;  // the progress call that answers no; past the end: none
        bool second_render_fails;
        ErrorKind kind;
        std::string error;  // the start of the message
    };
    // `stop_at` counts calls from 0. With 1, the first call answers yes and the second no, so one
    // page is already made; with 3, all three pages are made and the last call refuses. Three
    // photos give only four calls, numbered 0 to 3, so 9 is not reached and the error has to come
    // from the render.
    const Case cases[] = {
        {"stopped at the second photo", 1, false, ErrorKind::Cancelled, "Print cancelled"},
        {"stopped at the end", 3, false, ErrorKind::Cancelled, "Print cancelled"},
        {"the second render fails", 9, true, ErrorKind::NotFound, ": the file is gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const zorva_test::TempDir dir;
        Session s;
        demo_print(s);
        const fs::path target = dir / "print.pdf";
        // The target exists before the print, so a print that opened or truncated it directly
        // would show in the bytes read back.
        zorva_test::write_file(target, kept);
        auto job = print_for(s, target, 3);
        // Only the item at index 1 is replaced: the first page renders as usual, and the failure
        // meets a print that is already under way.
        if (c.second_render_fails)
            job.prepared.items[1].render = []() -> pj::RenderOutcome {
                return std::unexpected(pr::PrintError(ErrorKind::NotFound, "the file is gone"));
            };
        std::size_t calls = 0;
        auto printed = std::move(job).run([&](std::size_t, std::string_view) { return calls++ != c.stop_at; });
        ASSERT_FALSE(printed);
        EXPECT_EQ(printed.error().kind(), c.kind) << printed.error();
        // The text may stand anywhere in the message; the render's error is expected after a
        // prefix, hence the leading colon in its case.
        EXPECT_NE(printed.error().message().find(c.error), std::string::npos) << printed.error();
        EXPECT_EQ(zorva_test::read_file(target), kept);
        EXPECT_TRUE(others(dir.path(), target).empty()) << "no part file is left";
    }
}

// A target that names no file is the request's fault, not the disk's.
TEST(PdfPrint, ATargetWithoutAFileNameIsRefusedAsInvalid) {
    const zorva_test::TempDir dir;
    Session s;
    demo_print(s);
    // A path that ends in a separator has an empty `filename()`, which is what the print must
    // refuse.
    const fs::path target = dir / "folder/";
    auto printed = print_for(s, target, 1).run([](std::size_t, std::string_view) { return true; });
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error().kind(), ErrorKind::Invalid) << printed.error();
    EXPECT_EQ(printed.error().message(), target.string() + ": not a file name");
}

TEST(PdfPrint, APageIsWrittenWithinTheExportGate) {
    const zorva_test::TempDir dir;
    Session s;
    demo_print(s);
    const fs::path target = dir / "gated.pdf";
    auto job = print_for(s, target, 2);
    // Copied out now, since the job is moved into `run` below.
    const auto [w, h] = job.prepared.page_sizes.front();
    // One factor is widened first, so the product is computed in 64 bits.
    EXPECT_EQ(job.gate_bytes(), std::uint64_t{w} * h * pj::PAGE_WORK_BYTES_PER_PIXEL);
    // The gate is reached through a free function and may already have bytes in use, so the test
    // compares differences from this value.
    const std::uint64_t before = memory::export_gate().usage().first;
    std::vector<std::uint64_t> held;
    {
        // The scope covers the run alone and has ended before the final usage check.
        const memory::BackgroundScope background;
        auto printed = std::move(job).run([&](std::size_t, std::string_view) {
            held.push_back(memory::export_gate().usage().first - before);
            return true;
        });
        ASSERT_TRUE(printed) << printed.error();
    }
    // Two photos give two calls and one at the end; the permit must still be held at that last
    // one.
    ASSERT_EQ(held.size(), 3u);
    for (const std::uint64_t bytes : held) EXPECT_GE(bytes, std::uint64_t{w} * h * pj::PAGE_WORK_BYTES_PER_PIXEL);
    EXPECT_EQ(memory::export_gate().usage().first, before) << "the permit goes with the run";
}

}  // namespace
