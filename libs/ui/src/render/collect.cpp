// The receiving half of the render bridge: finished results taken back, checked against the
// slot's latest request, handed to the engine and turned into textures.
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/engine/render/display.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/preview/cache.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/render/renderer.h"
#include "render/present.h"

namespace zorva::ui::render {

using K = Slot::Kind;

namespace {
constexpr std::string_view TARGET = "zorva_ui::render";
}

bool Renderer::poll(kit::Context& ctx, engine::Session& session) {
    // A new preview cache, or a new generation of it, makes every picture suspect.
    const auto& cache = session.media.preview_cache();
    std::optional<std::uint64_t> generation;
    if (cache) {
        const auto g = cache->generation();
        if (g != preview::RETIRED) generation = g;
    }
    if (cache_link && (cache_link->lock() != cache || cache_generation != generation)) forget_all();
    cache_link = std::weak_ptr<preview::PreviewCache>(cache);
    cache_generation = generation;

    failure_epoch = session.library.catalog.op_count();
    ++polls;
    gates_after_frame.clear();
    std::erase_if(quick_gates, [](const auto& entry) { return entry.second->is_open(); });
    trim_stages();
    const bool changed = collect(ctx, session);
    const auto ended = [&](const auto& entry) { return !requested.contains(entry.first); };
    std::erase_if(reserved, ended);
    std::erase_if(storage_wanted, ended);
    evict_variants();
    idle_release(ctx);
    if (polls_for_results()) ctx.request_repaint_after(0.016);
    return changed;
}

bool Renderer::polls_for_results() const {
    // A quick picture's gate, let go after the frame that shows it, opens on the next one.
    if (!gates_after_frame.empty()) return true;
    // Every result wakes the frame loop as it comes: polling for them redrew the same frame
    // every 16 ms while thumbnails painted, and while the loupe's first picture decoded.
    return !work_->wake && !requested.empty();
}

bool Renderer::collect(kit::Context&, engine::Session& session) {
    bool changed = false;
    for (;;) {
        std::optional<Pool::DoneT> done = std::exchange(pool->held, std::nullopt);
        if (!done) done = pool->done().try_recv();
        if (!done) break;
        apply(done->slot, std::move(done->result), done->milliseconds > 0 ? done->milliseconds : 0.0, session, changed);
    }
    return changed;
}

void Renderer::fail(const Slot& slot, std::uint64_t key, std::string message, PhotoId photo) {
    // A file that still fails as it did is answered at once each time it is asked for again:
    // logged once.
    const auto it = failures.find(slot);
    if (it == failures.end() || it->second.photo != photo || it->second.message != message)
        base::log::warn(TARGET, fmt::format("render {}: {}", debug_text(slot), message));
    failures[slot] = RenderFailure{key, std::move(message), failure_epoch, photo};
}

void Renderer::apply(const Slot& slot, Finished finished, double ms, engine::Session& session, bool& changed) {
    ++taken;
    last_ms_ = ms;
    auto& result = finished.result;
    // Finished for another screen profile.
    if (result.displayed && (!display_ || *result.displayed != display_->id())) return;

    const auto stamp = stamps.find(slot);
    if (stamp != stamps.end() && stamp->second == result.stamp) {
        stamps.erase(stamp);
    } else {
        // An outdated result shows only in a stage slot, only as a picture newer than the one
        // shown, and never from before the last forget_all.
        const auto seen = shown.find(slot);
        const bool newer = seen == shown.end() || seen->second < result.stamp;
        if (!is_stage(slot) || stamp == stamps.end() || result.stamp < stamp_floor || !result.rendered || !newer) return;
    }

    // What the load found wrong with the file, before the session takes the source.
    std::optional<std::string> damage;
    if (result.source && result.source->info) damage = result.source->info->damage;
    engine::PhotoSources{session}.accept(result);
    if (is_stage(slot)) shown[slot] = result.stamp;
    // Converted only now: the worker's colour image shows the sRGB pixels.
    if (display_ && detail::present(result, *display_)) {
        finished.picture.reset();
        finished.opaque = false;
    }
    if (const auto it = requested.find(slot); it != requested.end() && it->second.key == result.key) requested.erase(it);

    if (!result.rendered) {
        if (slot.kind() != K::Prefetch) fail(slot, result.key, result.rendered.error().message, result.photo);
        return;
    }
    failures.erase(slot);

    Slot target = slot;
    switch (slot.kind()) {
        case K::ThumbQuick: {
            const PhotoId p{slot.value()};
            if (textures.contains(Slot::thumb(p))) return;
            // Only an embedded preview stays a quick thumbnail; a cached or rendered one is final.
            if (result.quick != engine::FROM_EMBEDDED) target = Slot::thumb(p);
            break;
        }
        case K::Prefetch:
            return;
        case K::HdrHistogram:
            if (result.rendered->histogram.hdr) hdr_histogram_ = HdrHistogram{result.photo, result.key, result.rendered->histogram};
            return;
        default:
            break;
    }
    if (target.kind() == K::Thumb) textures.erase(Slot::thumb_quick(PhotoId{target.value()}));

    const auto& image = result.rendered->image;
    const std::uint64_t w = image.width(), h = image.height();
    if (const auto side = max_texture_side(); side && std::max(w, h) > *side) {
        fail(target, result.key, fmt::format("render of {}×{} px is larger than this GPU can display ({} px)", w, h, *side),
             result.photo);
        return;
    }

    ColourImage picture = std::move(finished.picture);
    if (!picture && (!finished.opaque || keep_cpu_copies_)) picture = colour_image(image);
    const auto fill = [&](Tex& tex) {
        tex.histogram = std::move(result.rendered->histogram);
        tex.key = result.key;
        tex.photo = result.photo;
        tex.width = w;
        tex.height = h;
        tex.render_ms = ms;
        tex.cpu_copy = keep_cpu_copies_ ? picture : nullptr;
        tex.embedded = result.quick == engine::FROM_EMBEDDED;
        tex.quick = result.quick;
        tex.damage = damage;
    };
    // Storage made at the request, when the picture has its size, is written over in place.
    kit::Texture ready = take_reserved(slot, w, h);
    auto it = textures.find(target);
    // Without a colour image the worker found every alpha 255: the texture takes its word.
    if (it == textures.end() && !ready) {
        it = textures
                 .emplace(target, Tex{picture ? kit::Texture(*picture, detail::LINEAR)
                                              : kit::Texture(image, detail::LINEAR, true)})
                 .first;
    } else {
        if (it == textures.end()) it = textures.emplace(target, Tex{}).first;
        kit::Texture& texture = it->second.texture;
        if (ready && (texture.width() != w || texture.height() != h)) texture = std::move(ready);
        if (picture) texture.replace(*picture);
        else texture.replace(image, true);
    }
    fill(it->second);
    changed = true;
    gates_after_frame.push_back(std::move(finished.gate));
    if (slot.kind() == K::Main) last_main_ms = ms;
}

void Renderer::wait_for_draft(kit::Context& ctx, engine::Session& session, std::chrono::nanoseconds timeout) {
    using namespace std::chrono;
    // The render would not make it in time.
    if (1.5 * last_main_ms >= duration<double, std::milli>(timeout).count()) return;
    const auto start = steady_clock::now();
    if (timeout > steady_clock::time_point::max() - start) return;
    const auto deadline = start + timeout;
    for (;;) {
        if (!requested.contains(Slot::main())) return;
        const auto left = deadline - steady_clock::now();
        if (left <= steady_clock::duration::zero()) return;
        if (!pool->held) {
            auto done = pool->done().recv_for(left);
            if (!done) return;
            pool->held = std::move(done);
        }
        collect(ctx, session);
    }
}

const Tex* Renderer::current(const Slot& slot) const {
    const auto it = textures.find(slot);
    return it == textures.end() ? nullptr : &it->second;
}

const Tex* Renderer::current(const Slot& slot, PhotoId photo) const {
    const Tex* tex = current(slot);
    return tex && tex->photo == photo ? tex : nullptr;
}

const Requested* Renderer::pending(const Slot& slot) const {
    const auto it = requested.find(slot);
    return it == requested.end() ? nullptr : &it->second;
}

bool Renderer::busy() const { return !requested.empty(); }

const RenderFailure* Renderer::failure(const Slot& slot) const {
    const auto it = failures.find(slot);
    return it == failures.end() ? nullptr : &it->second;
}

std::vector<Slot> Renderer::pending_slots() const {
    std::vector<Slot> out;
    out.reserve(requested.size());
    for (const auto& [slot, _] : requested) out.push_back(slot);
    return out;
}

std::size_t Renderer::queued() const { return pool ? pool->queued() : 0; }

std::size_t Renderer::textures_of(std::initializer_list<Slot::Kind> kinds) const {
    return static_cast<std::size_t>(std::ranges::count_if(textures, [&](const auto& entry) {
        return std::ranges::find(kinds, entry.first.kind()) != kinds.end();
    }));
}

std::unordered_map<softpaint::TextureId, softpaint::CpuTexture, softpaint::TextureIdHash> Renderer::cpu_textures() const {
    std::unordered_map<softpaint::TextureId, softpaint::CpuTexture, softpaint::TextureIdHash> out;
    for (const auto& [slot, tex] : textures) {
        if (!tex.cpu_copy || !tex.texture) continue;
        out.emplace(softpaint::TextureId{true, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(tex.texture.id()))},
                    softpaint::CpuTexture{std::const_pointer_cast<softpaint::ImageRgba>(tex.cpu_copy), detail::LINEAR});
    }
    return out;
}

}  // namespace zorva::ui::render
