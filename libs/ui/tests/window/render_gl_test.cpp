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
#include "renderer_probe.h"

namespace zorva::ui::render::render_gl_test {
namespace {

namespace fs = std::filesystem;
using testing::Harness;
using testing::job;
using testing::Outcome;
using testing::quick_job;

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

// An opaque result's texture is made from its own pixels, a see-through one's from their
// premultiplied copy; replacing a texture in place takes either kind; a control channel's CPU
// copy is made for both. Each picture is drawn over black by its id and read back.
TEST(RenderGl, ResultsTextureTheirPremultipliedPixels) {
    struct Case {
        const char* name;
        std::vector<raster::Rgba8> pixels;  // one result after the other into the same slot
        bool copies;
    };
    const raster::Rgba8 opaque{200, 100, 50, 255}, see_through{200, 100, 50, 128}, other{0, 90, 250, 255};
    const std::vector<Case> cases = {
        {"opaque", {opaque}, false},
        {"see_through", {see_through}, false},
        {"opaque_over_see_through", {see_through, opaque}, false},
        {"see_through_over_opaque", {opaque, see_through}, false},
        {"opaque_over_opaque", {other, opaque}, false},
        {"opaque_with_cpu_copies", {opaque}, true},
    };
    const auto premultiplied = [](raster::Rgba8 p) {
        const auto mul = [&](std::uint8_t c) { return static_cast<std::uint8_t>((2u * c * p.a + 255u) / 510u); };
        return raster::Rgba8{mul(p.r), mul(p.g), mul(p.b), 255};
    };
    for (const auto renderer : {shell::Renderer::glow, shell::Renderer::software}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(renderer == shell::Renderer::glow ? "glow/" : "software/") + c.name);
            Harness h;
            h.latches->let_all();
            probe(h.r).keep_cpu_copies = c.copies;
            kit::Context ctx;
            kit::testing::Options options;
            options.renderer = renderer;
            options.clear = {0, 0, 0, 1};
            std::vector<kit::testing::Step> steps(c.pixels.size() + 1);
            steps.back().capture = true;
            std::uint64_t key = 0;
            const auto frames = kit::testing::run(options, steps, ctx, [&](kit::Ui& ui, std::size_t step) {
                if (step < c.pixels.size()) {
                    Outcome o;
                    o.width = 37;
                    o.height = 21;
                    o.pixel = c.pixels[step];
                    h.latches->set(++key, o);
                    h.r.request(Slot::main(), job(key), 100);
                    h.take_until(key);
                }
                const Tex& tex = probe(h.r).textures.at(Slot::main());
                ui.painter().image(tex.texture.id(), {{0, 0}, {37, 21}});
            });
            ASSERT_TRUE(frames) << frames.error();
            const Tex& tex = probe(h.r).textures.at(Slot::main());
            EXPECT_EQ(tex.texture.opaque(), c.pixels.back().a == 255);
            EXPECT_EQ(tex.cpu_copy != nullptr, c.copies);
            const auto& img = frames->back();
            const raster::Rgba8 want = premultiplied(c.pixels.back());
            for (std::size_t y : {0u, 10u, 20u})
                for (std::size_t x : {0u, 18u, 36u}) EXPECT_EQ(img.row(y)[x], want) << x << "," << y;
        }
    }
}

// A quick picture that comes at the size its job foresaw is written into the storage made once
// the request's frame is on screen; at another size it gets its own, and that storage goes, as
// it does when the job fails or its slot is let go first. A picture there before that frame
// needs none. Each picture is drawn over black and read back.
TEST(RenderGl, QuickPicturesFillTheStorageMadeForTheirLikelySize) {
    struct Case {
        const char* name;
        std::pair<std::uint64_t, std::uint64_t> likely;
        bool fails = false, released = false, before_present = false;
    };
    const std::vector<Case> cases = {
        {"likely_size", {37, 21}},
        {"other_size", {21, 37}},
        {"failed", {37, 21}, true},
        {"released", {37, 21}, false, true},
        {"before_present", {37, 21}, false, false, true},
    };
    const raster::Rgba8 pixel{200, 100, 50, 255};
    for (const auto renderer : {shell::Renderer::glow, shell::Renderer::software}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(renderer == shell::Renderer::glow ? "glow/" : "software/") + c.name);
            Harness h;
            kit::Context ctx;
            kit::testing::Options options;
            options.renderer = renderer;
            options.clear = {0, 0, 0, 1};
            std::vector<kit::testing::Step> steps(2);
            steps.back().capture = true;
            std::size_t baseline = 0, live = 0;
            ImTextureID made = nullptr;
            const auto frames = kit::testing::run(options, steps, ctx, [&](kit::Ui& ui, std::size_t step) {
                if (step == 0) {
                    baseline = shell::live_textures();
                    Outcome o{.width = 37, .height = 21, .pixel = pixel};
                    if (c.fails) o.error = "no preview";
                    h.latches->set(1, o);
                    auto quick = quick_job(1);
                    quick.likely_size = c.likely;
                    h.r.request_quick(Slot::preview(), std::move(quick), 110);
                    if (c.before_present) {
                        h.latches->let(1);
                        h.take_until(1);
                    }
                    h.r.after_present();
                    made = probe(h.r).reserved.contains(Slot::preview()) ? probe(h.r).reserved.at(Slot::preview()).id() : nullptr;
                    // Let go while it runs: its picture is not taken.
                    if (c.released) {
                        ASSERT_TRUE(h.latches->wait_started(1));
                        h.r.release(Slot::preview());
                    }
                    h.latches->let(1);
                    h.take_until(1);
                    h.r.poll(h.ctx, h.session);
                    live = shell::live_textures();
                }
                if (const auto it = probe(h.r).textures.find(Slot::preview()); it != probe(h.r).textures.end())
                    ui.painter().image(it->second.texture.id(), {{0, 0}, {37, 21}});
            });
            ASSERT_TRUE(frames) << frames.error();
            EXPECT_EQ(made != nullptr, !c.before_present) << "storage made for the picture on its way";
            EXPECT_TRUE(probe(h.r).reserved.empty());
            const bool shown = !c.fails && !c.released;
            ASSERT_EQ(probe(h.r).textures.contains(Slot::preview()), shown);
            // The software painter frees a texture when the next one changes.
            if (renderer == shell::Renderer::glow) EXPECT_EQ(live, baseline + shown) << "no storage left behind";
            if (!shown) continue;
            const Tex& tex = probe(h.r).textures.at(Slot::preview());
            const bool foreseen = c.likely.first == 37 && c.likely.second == 21;
            EXPECT_EQ(tex.texture.id() == made, foreseen && !c.before_present);
            EXPECT_TRUE(tex.texture.opaque());
            const auto& img = frames->back();
            for (std::size_t y : {0u, 10u, 20u})
                for (std::size_t x : {0u, 18u, 36u}) EXPECT_EQ(img.row(y)[x], pixel) << x << "," << y;
        }
    }
}

TEST(RenderGl, ATracedRunCreatesAndDeletesTheSameTextures) {
    ASSERT_EQ(std::system("command -v apitrace >/dev/null"), 0) << "apitrace is missing: run scripts/install-deps";
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path probe = self.parent_path() / "zorva_ui_render_trace_probe";
    ASSERT_TRUE(fs::exists(probe)) << probe;
    const fs::path trace = fs::temp_directory_path() / ("zorva-render-" + std::to_string(::getpid()) + ".trace");
#ifdef ZORVA_SANITIZED
    // apitrace preloads its wrapper ahead of AddressSanitizer's runtime, which then refuses to start.
    const std::string sanitizer = "ASAN_OPTIONS=\"${ASAN_OPTIONS:-} verify_asan_link_order=0\" ";
#else
    const std::string sanitizer;
#endif
    const std::string printed = output_of(sanitizer + "apitrace trace --output='" + trace.string() + "' '" +
                                          probe.string() + "' 2>/dev/null");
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
}  // namespace zorva::ui::render::render_gl_test
