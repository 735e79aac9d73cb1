/*
 * Binds references to a live Renderer's own fields, so a value planted through the probe changes
 * the renderer at once and a later read sees whatever the renderer has since stored. Both probe()
 * overloads end in the same constructor, the const one after casting constness away. Nothing is
 * copied and no lock is taken here, and a probe must not be used after its renderer is gone.
 */
#pragma once
// The render bridge's bookkeeping for tests and benchmarks: what a test plants (a texture, a
// failure, a thumbnail note) and what it checks (requests, stamps, stage caches, counters),
// which the views reach only through the bridge's functions.

#include "zorva/ui/render/renderer.h"

namespace zorva::ui::render {

// Reference members make a probe copyable but not assignable; a copy looks at the same renderer.
struct RendererProbe {
    explicit RendererProbe(Renderer& r)
        : pool(r.pool), requested(r.requested), stamps(r.stamps), shown(r.shown), textures(r.textures),
          reserved(r.reserved), storage_wanted(r.storage_wanted), stages(r.stages), quick_keys(r.quick_keys),
          quick_gates(r.quick_gates), gates_after_frame(r.gates_after_frame), prefetched(r.prefetched),
          failures(r.failures), thumbs(r.thumbs), embedded(r.embedded), variant_use(r.variant_use),
          variant_demand(r.variant_demand), hdr_histogram(r.hdr_histogram_), display(r.display_),
          closing(r.closing_), keep_cpu_copies(r.keep_cpu_copies_), slides_active(r.slides_active),
          cache_link(r.cache_link), cache_generation(r.cache_generation), failure_epoch(r.failure_epoch),
          stamp_floor(r.stamp_floor), polls(r.polls), taken(r.taken), stage_trims(r.stage_trims),
          last_main_ms(r.last_main_ms), last_ms(r.last_ms_), idle_since(r.idle_since), idle_released(r.idle_released) {}
    // A test reading a bridge it holds as const looks at the same bookkeeping.
    explicit RendererProbe(const Renderer& r) : RendererProbe(const_cast<Renderer&>(r)) {}

    // The renderer's owning pointer itself: resetting it or moving from it takes the pool away
    // from the renderer.
    std::unique_ptr<Renderer::Pool>& pool;
    Renderer::SlotMap<Requested>& requested;
    Renderer::SlotMap<std::uint64_t>& stamps;
    Renderer::SlotMap<std::uint64_t>& shown;
    Renderer::SlotMap<Tex>& textures;
    Renderer::SlotMap<kit::Texture>& reserved;
    Renderer::SlotMap<std::pair<std::uint64_t, std::uint64_t>>& storage_wanted;
    Renderer::SlotMap<std::shared_ptr<pipeline::StageCache>>& stages;
    Renderer::SlotMap<std::uint64_t>& quick_keys;
    Renderer::SlotMap<std::shared_ptr<engine::QuickGate>>& quick_gates;
    std::vector<engine::QuickGateHold>& gates_after_frame;
    Renderer::SlotMap<std::uint64_t>& prefetched;
    Renderer::SlotMap<RenderFailure>& failures;
    // Look up with find or at: operator[] on an absent photo inserts a note into the renderer's
    // map.
    std::map<PhotoId, ThumbNote>& thumbs;
    std::map<PhotoId, EmbeddedNote>& embedded;
    std::unordered_map<std::uint64_t, std::uint64_t>& variant_use;
    std::uint64_t& variant_demand;
    std::optional<HdrHistogram>& hdr_histogram;
    std::shared_ptr<const engine::display::Display>& display;
    // The pointer can be replaced from here, but the flag it points to is const through it.
    std::shared_ptr<const base::CancelFlag>& closing;
    bool& keep_cpu_copies;
    bool& slides_active;
    // No value, and a link whose cache has expired, are distinct states; the link does not keep
    // the cache alive.
    std::optional<std::weak_ptr<preview::PreviewCache>>& cache_link;
    std::optional<std::uint64_t>& cache_generation;
    std::uint64_t& failure_epoch;
    std::uint64_t& stamp_floor;
    std::uint64_t& polls;
    std::uint64_t& taken;
    std::uint64_t& stage_trims;
    double& last_main_ms;
    double& last_ms;
    // Planting now minus 10 s makes the idle spell read as ten seconds old without a wait.
    std::optional<std::chrono::steady_clock::time_point>& idle_since;
    bool& idle_released;
};

inline RendererProbe probe(Renderer& r) { return RendererProbe(r); }
// Writing through this probe is defined only if the renderer object itself was not created const.
inline RendererProbe probe(const Renderer& r) { return RendererProbe(r); }

}  // namespace zorva::ui::render
