// The render bridge on the OpenGL renderer, in a hidden window:
//
//   poll              one poll of a bridge holding 600 thumbnail and 800 variant textures,
//                     nothing arriving (the grid's and the variant views' steady state)
//   replace/<side>    a side × side picture replaced in place through the toolkit's texture,
//                     next to a bare glTexSubImage2D loop of the same bytes, same run
//
// Counters: ms, the best run of each (other work on a shared machine only ever adds time),
// and of_bare, the bare loop's time over the replacement's. Targets: poll ≤ 0.5 ms;
// replacement ≥ 80 % of the bare loop. Needs a display with GLX:
//
//   tests/support/with-xvfb -screen 0 1920x1200x24 -- build/libs/ui/bench_render_bridge
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "zorva/engine/session.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/render/renderer.h"
#include "renderer_probe.h"

namespace {

using namespace zorva;
using ui::render::Renderer;
using ui::render::Slot;
using ui::render::Tex;

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ui::softpaint::ImageRgba picture(std::size_t side, std::uint8_t shade) {
    ui::softpaint::ImageRgba img{side, side, {}};
    img.pixels.assign(side * side, {shade, static_cast<std::uint8_t>(255 - shade), 40, 255});
    return img;
}

// Runs `body` inside one frame of a hidden OpenGL window.
template <class Body>
void in_window(benchmark::State& state, Body body) {
    ui::kit::Context ctx;
    const std::vector<ui::kit::testing::Step> steps(2);
    bool done = false;
    const auto ran = ui::kit::testing::run({}, steps, ctx, [&](ui::kit::Ui&, std::size_t step) {
        if (step == 0 && !done) {
            done = true;
            body();
        }
    });
    if (!ran) state.SkipWithError(ran.error().c_str());
}

void BM_poll_600_thumbs_800_variants(benchmark::State& state) {
    in_window(state, [&] {
        Renderer r = Renderer::with_worker_threads(2);
        engine::Session session;
        ui::kit::Context ctx;
        const auto small = picture(64, 90);
        for (std::uint64_t p = 1; p <= 600; ++p) {
            Tex tex{ui::kit::Texture(small)};
            tex.width = tex.height = 64;
            probe(r).textures.emplace(Slot::thumb(catalog::model::PhotoId{p}), std::move(tex));
        }
        for (std::uint64_t k = 1; k <= 800; ++k) {
            Tex tex{ui::kit::Texture(small)};
            tex.key = k;
            probe(r).textures.emplace(Slot::variant(k), std::move(tex));
        }
        probe(r).variant_demand = 640;
        r.poll(ctx, session);  // links the preview cache
        double best = std::numeric_limits<double>::infinity();
        for (auto _ : state) {
            // The views showed all 800 variants this frame.
            for (std::uint64_t k = 1; k <= 800; ++k) probe(r).variant_use[k] = probe(r).polls;
            probe(r).variant_demand = 640;
            const double t = seconds();
            benchmark::DoNotOptimize(r.poll(ctx, session));
            best = std::min(best, seconds() - t);
        }
        if (probe(r).textures.size() != 1400) state.SkipWithError("textures were evicted");
        state.counters["poll_ms"] = best * 1e3;
    });
}
BENCHMARK(BM_poll_600_thumbs_800_variants)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_replace_vs_bare_upload(benchmark::State& state) {
    const auto side = static_cast<std::size_t>(state.range(0));
    in_window(state, [&] {
        const auto a = picture(side, 10), b = picture(side, 200);
        ui::kit::Texture texture(a);
        GLuint bare = 0;
        glGenTextures(1, &bare);
        glBindTexture(GL_TEXTURE_2D, bare);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(side), static_cast<GLsizei>(side), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, a.pixels.data());
        double best_replace = std::numeric_limits<double>::infinity(), best_bare = best_replace;
        bool flip = false;
        for (auto _ : state) {
            const auto& next = (flip = !flip) ? b : a;
            double t = seconds();
            texture.replace(next);
            glFinish();
            best_replace = std::min(best_replace, seconds() - t);
            t = seconds();
            glBindTexture(GL_TEXTURE_2D, bare);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(side), static_cast<GLsizei>(side), GL_RGBA,
                            GL_UNSIGNED_BYTE, next.pixels.data());
            glFinish();
            best_bare = std::min(best_bare, seconds() - t);
        }
        glDeleteTextures(1, &bare);
        state.counters["replace_ms"] = best_replace * 1e3;
        state.counters["bare_ms"] = best_bare * 1e3;
        state.counters["of_bare"] = best_bare / best_replace;
    });
}
BENCHMARK(BM_replace_vs_bare_upload)->Arg(512)->Arg(2560)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
