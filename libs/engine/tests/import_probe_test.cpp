// Probing many files on the probe threads: results in the order of the paths whatever order
// the threads finish in, placeholders without a prober, a cancelled run, a prober that throws.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "zorva/engine/files/probe.h"
#include "zorva/engine/import/probe.h"

namespace import_probe {
namespace {

namespace files = zorva::engine::files;
namespace import = zorva::engine::import;
using zorva::engine::ProbeInfo;

// "p7.jpg" probes as 7 pixels wide, after a wait that makes early paths finish last; paths
// holding "bad" fail with their path.
files::Prober numbered_prober() {
    return files::Prober{[](const std::string& path) -> std::expected<ProbeInfo, zorva::base::ErrorCause> {
        if (path.find("bad") != std::string::npos)
            return std::unexpected(zorva::base::ErrorCause{zorva::base::ErrorKind::Io, path + ": unreadable"});
        const auto n = std::stoul(path.substr(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(n < 4 ? 20 : 0));
        ProbeInfo info;
        info.width = static_cast<std::uint32_t>(n);
        return info;
    }};
}

// Each width, or the failure's text and kind: the prober's kind is kept, a path not reached is
// cancelled.
std::vector<std::string> shown(const std::vector<import::ProbeResult>& results) {
    std::vector<std::string> out;
    for (const auto& r : results)
        out.push_back(r ? std::to_string(r->width)
                        : r.error().message + " (" + std::string(zorva::base::kind_name(r.error().kind)) + ")");
    return out;
}

TEST(ProbeAll, ResultsFollowThePaths) {
    const auto prober = numbered_prober();
    const struct {
        const char* name;
        std::vector<std::string> paths;
        bool cancelled;
        std::vector<std::string> want;
        std::uint64_t probed;
    } cases[] = {
        {"many", {"p1", "p2", "bad3", "p4", "p5", "p6", "p7", "p8", "p9", "p10", "p11"}, false,
         {"1", "2", "bad3: unreadable (i/o)", "4", "5", "6", "7", "8", "9", "10", "11"}, 11},
        {"one", {"p5"}, false, {"5"}, 1},
        {"none", {}, false, {}, 0},
        {"many_cancelled", {"p1", "p2", "p3"}, true, {"not probed (cancelled)", "not probed (cancelled)", "not probed (cancelled)"}, 0},
        {"one_cancelled", {"p1"}, true, {"cancelled (cancelled)"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zorva::base::CancelFlag cancel{c.cancelled};
        std::atomic<std::uint64_t> probed{0};
        EXPECT_EQ(shown(import::probe_all(&prober, c.paths, cancel, probed)), c.want);
        EXPECT_EQ(probed.load(), c.probed);
    }
}

TEST(ProbeAll, WithoutAProberEachPathGetsItsExtensionOnly) {
    const std::vector<std::string> paths = {"/a/IMG_1.cr2", "/a/SCAN", "/a/x.JpG"};
    const auto results = import::probe_with(nullptr, paths);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0]->format, "CR2");
    EXPECT_EQ(results[1]->format, "");
    EXPECT_EQ(results[2]->format, "JPG");
    EXPECT_EQ(results[0]->width, 0u);
}

TEST(ProbeAll, AProberThatThrowsFailsTheWholeRunAfterTheThreadsEnd) {
    const auto throwing = std::make_shared<const files::Prober>(
        files::Prober{[](const std::string& path) -> std::expected<ProbeInfo, zorva::base::ErrorCause> {
            if (path == "p3") throw std::logic_error("broken decoder");
            return ProbeInfo{};
        }});
    const std::vector<std::string> paths = {"p1", "p2", "p3", "p4"};
    try {
        import::probe_with(throwing, paths);
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "a scoped thread panicked");
    }
}

}  // namespace
}  // namespace import_probe
