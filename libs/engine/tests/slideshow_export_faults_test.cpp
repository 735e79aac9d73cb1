// A slideshow export that fails on the disk or dies leaves nothing partial: a file-size limit
// in a forked child (as on a full disk) is reported, its part file removed and the old target
// kept byte for byte; a child killed mid-export leaves the old target as it was; an original
// in the JPEG folder is refused before it is written.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "in_child.h"
#include "rerun_child.h"
#include "shared_tools.h"
#include "slideshow_export_samples.h"
#include "zorva/engine/files/originals.h"
#include "zorva/engine/slideshow/export/run.h"

namespace slideshow_export_faults {
namespace {

namespace fs = std::filesystem;
namespace se = zorva::engine::slideshow_export;
using se::Format;
using slideshow_export_samples::solid_plan;

std::string old_bytes() { return std::string(3000, 'o'); }

se::RunOutcome run_plan(se::Prepared plan, const se::Progress& progress) {
    std::atomic<bool> cancel{false};
    return std::move(plan).run(progress, cancel);
}

void no_progress(std::uint64_t, std::uint64_t, std::string_view) {}

TEST(SlideshowExportFaults, AFullDiskIsReportedAndKeepsTheOldTarget) {
    struct Case {
        Format format;
        std::string target;  // the file that exists before, inside the output
        std::string says;    // in the error
    };
    const Case cases[] = {
        {Format::Pdf, "show.pdf", "PDF: File too large"},
        {Format::Video, "show.mp4", "File too large"},
        {Format::Jpeg, "Trip-001.jpg", "Trip-001.jpg: File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        zorva_test::TempDir dir;
        const fs::path target = dir / c.target;
        zorva_test::write_text(target, old_bytes());
        const fs::path out = c.format == Format::Jpeg ? dir.path() : target;
        const std::string said = zorva_test::in_child([&](std::string& text) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit small{700, 700};
            ::setrlimit(RLIMIT_FSIZE, &small);
            auto plan = solid_plan(c.format, out.string(), 3, 320, 180);
            plan.request.name = c.format == Format::Jpeg ? std::optional<std::string>("Trip") : std::nullopt;
            auto r = run_plan(std::move(plan), no_progress);
            text = r ? "succeeded" : r.error().message + "\n" + std::string(zorva::base::kind_name(r.error().kind));
        });
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        // A full disk is the system's refusal, not a fault of the request.
        EXPECT_TRUE(said.ends_with("\ni/o")) << said;
        EXPECT_EQ(said.find("[child failed]"), std::string::npos);
        EXPECT_EQ(zorva_test::read_text(target), old_bytes());
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{c.target});
    }
}

// In the child the killed-export test starts, and only there: the export in the format given
// to the target given, killed once its first slide is done.
void as_killed_export_child() {
    const char* format = std::getenv("ZORVA_KILLED_EXPORT_FORMAT");
    const char* target = std::getenv("ZORVA_KILLED_EXPORT_TO");
    if (format == nullptr || target == nullptr) return;
    (void)run_plan(solid_plan(std::string_view(format) == "video" ? Format::Video : Format::Pdf, target, 3),
                   [](std::uint64_t done, std::uint64_t, std::string_view) {
                       if (done > 0) ::kill(::getpid(), SIGKILL);
                   });
    ::_exit(0);
}

// The child is this test program again, not a fork: a forked copy of a threaded program can
// wait for ever on a lock another thread held.
TEST(SlideshowExportFaults, AKilledExportLeavesTheOldTargetIntact) {
    as_killed_export_child();
    for (const Format format : {Format::Pdf, Format::Video}) {
        SCOPED_TRACE(se::format_name(format));
        zorva_test::TempDir dir;
        const fs::path target = dir / "show.out";
        zorva_test::write_text(target, old_bytes());
        const auto child = zorva_test::rerun_in_child(
            "SlideshowExportFaults.AKilledExportLeavesTheOldTargetIntact",
            {{"ZORVA_KILLED_EXPORT_FORMAT", format == Format::Video ? "video" : "pdf"}, {"ZORVA_KILLED_EXPORT_TO", target.string()}},
            2);
        EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGKILL) << child.status << "\n" << child.text;
        EXPECT_EQ(zorva_test::read_text(target), old_bytes());
    }
}

TEST(SlideshowExportFaults, AnOriginalInTheJpegFolderIsNotWritten) {
    zorva_test::TempDir dir;
    const fs::path original = dir / "Trip-002.jpg";
    zorva_test::write_text(original, old_bytes());
    auto guard = std::make_shared<zorva::engine::originals::OriginalGuard>();
    guard->add(original.string(), "Trip-002.jpg");
    auto plan = solid_plan(Format::Jpeg, dir.path().string(), 3);
    plan.request.name = "Trip";
    plan.guard = guard;
    auto r = run_plan(std::move(plan), no_progress);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("never writes over an original"), std::string::npos) << r.error();
    EXPECT_EQ(r.error().kind, zorva::base::ErrorKind::Invalid);
    EXPECT_EQ(zorva_test::read_text(original), old_bytes());
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Trip-002.jpg"});
}

}  // namespace
}  // namespace slideshow_export_faults
