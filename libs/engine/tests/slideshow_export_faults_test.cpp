// A slideshow export that fails on the disk or dies leaves nothing partial: a file-size limit
// in a forked child (as on a full disk) is reported, its part file removed and the old target
// kept byte for byte; a child killed mid-export leaves the old target as it was; an original
// in the JPEG folder is refused before it is written.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "in_child.h"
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

TEST(SlideshowExportFaults, AKilledExportLeavesTheOldTargetIntact) {
    for (const Format format : {Format::Pdf, Format::Video}) {
        SCOPED_TRACE(se::format_name(format));
        zorva_test::TempDir dir;
        const fs::path target = dir / "show.out";
        zorva_test::write_text(target, old_bytes());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            (void)run_plan(solid_plan(format, target.string(), 3), [](std::uint64_t done, std::uint64_t, std::string_view) {
                if (done > 0) ::kill(::getpid(), SIGKILL);
            });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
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
