#pragma once
// A run of render-bridge results on the OpenGL renderer in a hidden window, counting the
// texture names alive at its end. Shared by the window test and the traced probe.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

#include <chrono>
#include <expected>
#include <set>
#include <string>
#include <vector>

#include "fixtures/render_harness.h"
#include "zorva/ui/kit/testing.h"
#include "renderer_probe.h"

namespace zorva::ui::render::testing {

// Texture names a run may have used: more than the driver can have issued by then.
inline constexpr GLuint NAMES = 30'000;
// A call no other code makes (a pack skip of 7 rows, set back at once): it marks the moment of
// the count in a trace.
inline constexpr GLint MARK = 7;
inline void mark_trace() {
    glPixelStorei(GL_PACK_SKIP_ROWS, MARK);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
}

inline std::size_t live_names() {
    std::size_t n = 0;
    for (GLuint name = 1; name < NAMES; ++name) n += glIsTexture(name) == GL_TRUE;
    return n;
}

struct GlCount {
    std::size_t baseline = 0;  // the façade's own, before the bridge made any
    std::size_t live = 0;  // at the end
    std::size_t bridge = 0;  // the bridge's textures at the end
    std::uint64_t taken = 0;
};

// One frame's work: `count` requests of every kind (Main at changing sizes, quick and full
// thumbnails of 2,000 photos, rotating variants, slides, import thumbnails), all taken through
// poll with thumbnail eviction after each, then the slideshow's and the import dialog's
// releases. Pictures are `side` pixels square, or of changing sizes when 0.
inline void frame_of_results(Harness& h, std::uint64_t& key, std::size_t count, std::size_t side) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t k = ++key;
        const std::uint64_t photo = 1 + (k * 37) % 2000;
        Outcome o;
        o.width = side ? side : 8 + (k * 7) % 57;
        o.height = side ? side : 8 + (k * 13) % 41;
        switch (k % 6) {
            case 0:
                h.latches->set(k, o);
                h.r.request(Slot::main(), job(k, photo), 100);
                break;
            case 1:
                o.quick = k % 4 == 1 ? engine::FROM_EMBEDDED : engine::FROM_CACHE;
                h.latches->set(k, o);
                h.r.request_quick(Slot::thumb_quick(PhotoId{photo}), quick_job(k, photo), 11);
                break;
            case 2:
                h.latches->set(k, o);
                h.r.request(Slot::thumb(PhotoId{photo}), job(k, photo), 10);
                break;
            case 3: {
                const std::uint64_t v = 1'000'000 + (k / 6) % 400;
                h.latches->set(v, o);
                probe(h.r).variant_demand = std::max<std::uint64_t>(probe(h.r).variant_demand, 40);
                h.r.variant(job(v, photo));
                break;
            }
            case 4:
                h.latches->set(k, o);
                h.r.request(Slot::slide(engine::slideshow::Item::photo(PhotoId{photo % 20})), job(k, photo), 90);
                break;
            default:
                h.latches->set(k, o);
                h.r.request_quick(Slot::import(static_cast<std::uint32_t>(k % 50)), quick_job(k, photo), 4);
                break;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!probe(h.r).requested.empty() && std::chrono::steady_clock::now() < deadline) {
        if (!probe(h.r).pool->held) probe(h.r).pool->held = probe(h.r).pool->done().recv_for(std::chrono::milliseconds(20));
        h.r.poll(h.ctx, h.session);
        std::set<PhotoId> keep;
        const std::uint64_t around = (key * 37) % 2000;
        for (std::uint64_t p = around; p < around + 150; ++p) keep.insert(PhotoId{1 + p % 2000});
        h.r.evict_thumbs(keep, 600);
    }
    const std::vector<engine::slideshow::Item> keep_slides{engine::slideshow::Item::photo(PhotoId{key % 20})};
    h.r.release_slides(keep_slides);
    if ((key / count) % 6 == 0) h.r.forget_imports();
}

// At least `total` results taken through poll, `per_frame` requests a frame, forget_all after
// every 1,000 (before a frame's work, so that the end holds that frame's textures).
inline std::expected<GlCount, std::string> run_results(std::size_t total, std::size_t per_frame, std::size_t side,
                                                       bool mark) {
    Harness h(4);
    h.latches->let_all();
    h.r.limit_texture_side([] { return kit::Texture::max_side(); });
    GlCount out;
    std::uint64_t key = 0, forgotten = 0;
    bool counted = false;
    kit::Context ctx;
    // Requests a view repeats or replaces never run: more frames than results asked for.
    const std::vector<kit::testing::Step> steps(4 * ((total + per_frame - 1) / per_frame) + 2);
    const auto ran = kit::testing::run({}, steps, ctx, [&](kit::Ui&, std::size_t step) {
        if (step == 0) {
            out.baseline = live_names();
        } else if (probe(h.r).taken < total) {
            if (probe(h.r).taken / 1000 > forgotten) {
                forgotten = probe(h.r).taken / 1000;
                h.r.forget_all();
            }
            frame_of_results(h, key, per_frame, side);
        } else if (!counted) {
            counted = true;
            out.live = live_names();
            for (const auto& [slot, tex] : probe(h.r).textures) out.bridge += static_cast<bool>(tex.texture);
            if (mark) mark_trace();
        }
    });
    if (!ran) return std::unexpected(ran.error());
    if (!counted) return std::unexpected("the results did not all arrive within the frames");
    out.taken = probe(h.r).taken;
    return out;
}

}  // namespace zorva::ui::render::testing
