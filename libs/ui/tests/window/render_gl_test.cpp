// The render bridge's textures on the OpenGL renderer: thousands of results through poll with
// every kind of release and eviction leave exactly the bridge's textures and the façade's own
// alive, counted by glIsTexture and, for a traced run, by apitrace from the calls made.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>

#include "render_gl_run.h"

namespace zorva::ui::render {
namespace {

namespace fs = std::filesystem;

std::string output_of(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    if (status != 0) ADD_FAILURE() << command << " failed (" << status << "):\n" << out.substr(0, 2000);
    return out;
}

TEST(RenderGl, TenThousandResultsLeaveOnlyTheBridgesTextures) {
    const auto count = testing::run_results(10'000, 100, 0, false);
    ASSERT_TRUE(count) << count.error();
    EXPECT_GE(count->taken, 10'000u);
    EXPECT_GT(count->baseline, 0u) << "the façade's font atlas";
    EXPECT_GT(count->bridge, 0u);
    EXPECT_EQ(count->live, count->baseline + count->bridge);
}

TEST(RenderGl, ATracedRunCreatesAndDeletesTheSameTextures) {
    ASSERT_EQ(std::system("command -v apitrace >/dev/null"), 0) << "apitrace is missing: run scripts/install-deps";
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path probe = self.parent_path() / "zorva_ui_render_trace_probe";
    ASSERT_TRUE(fs::exists(probe)) << probe;
    const fs::path trace = fs::temp_directory_path() / ("zorva-render-" + std::to_string(::getpid()) + ".trace");
    const std::string printed =
        output_of("apitrace trace --output='" + trace.string() + "' '" + probe.string() + "' 2>/dev/null");
    std::istringstream numbers(printed.substr(printed.find_last_of('\n', printed.size() - 2) + 1));
    std::size_t baseline = 0, live = 0, bridge = 0;
    ASSERT_TRUE(numbers >> baseline >> live >> bridge) << printed;
    EXPECT_EQ(live, baseline + bridge);

    const std::string dump = output_of("apitrace dump --color=never '" + trace.string() + "'");
    fs::remove(trace);
    const std::regex gen(R"(glGenTextures\(n = (\d+))"), del(R"(glDeleteTextures\(n = (\d+))");
    const std::string mark = "glPixelStorei(pname = GL_PACK_SKIP_ROWS, param = " + std::to_string(testing::MARK) + ")";
    long made = 0, deleted = 0;
    bool marked = false;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(mark) != std::string::npos) {
            marked = true;
            break;
        }
        std::smatch m;
        if (std::regex_search(line, m, gen)) made += std::stol(m[1]);
        if (std::regex_search(line, m, del)) deleted += std::stol(m[1]);
    }
    ASSERT_TRUE(marked) << "the trace holds the probe's mark";
    EXPECT_GT(deleted, 100) << "the run freed textures on its way";
    EXPECT_EQ(made - deleted, static_cast<long>(live));
}

}  // namespace
}  // namespace zorva::ui::render
