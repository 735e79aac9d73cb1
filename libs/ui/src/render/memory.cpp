// The render bridge's memory: stage caches trimmed against the memory budget, variant and
// thumbnail textures evicted, idle release, and the views' own releases.
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/engine/session/memory.h"
#include "zorva/gpu/pool.h"
#include "zorva/pipeline/stage_cache.h"
#include "zorva/preview/lru.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/render/renderer.h"

namespace zorva::ui::render {

using K = Slot::Kind;

namespace {

// Sums here stop at the largest value instead of wrapping: a wrapped total would look small, and
// trim_stages would stop too early.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Floors at zero, so subtracting unsigned sizes or poll counts can't wrap round to a huge number.
std::uint64_t sub_floor(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// The passes a stage cache is trimmed in: the first down to a quarter of the budget, the
// second (the loupe's region and before pictures) only above the whole budget. Main: never.
std::optional<int> first_pass(const Slot& slot) {
    // Lower numbers are trimmed first. A kind without a number here still counts in the total, so
    // a large Main cache pushes the others out sooner.
    switch (slot.kind()) {
        case K::Hover: return 0;
        case K::Compare: case K::CompareRegion: return 2;
        case K::Second: return 3;
        case K::Main: case K::Region: case K::RegionBefore: case K::Before: return std::nullopt;
        default: return 5;
    }
}

std::optional<int> second_pass(const Slot& slot) {
    switch (slot.kind()) {
        case K::RegionBefore: return 0;
        case K::Before: return 1;
        case K::Region: return 2;
        default: return std::nullopt;
    }
}

bool is_thumb(const Slot& s) { return s.kind() == K::Thumb || s.kind() == K::ThumbQuick; }

}  // namespace

// Runs in poll before the finished results are collected. It sizes the caches, picks those to go
// by subtracting from a running total, and only then clears them. The slot keeps its entry in the
// map, with its cleared cache.
void Renderer::trim_stages() {
    if (stages.empty()) return;
    struct Sized {
        int order;
        pipeline::StageCache* cache;
        std::uint64_t size;
    };
    std::vector<Sized> first, second;
    std::uint64_t total = 0;
    for (const auto& [slot, cache] : stages) {
        if (!cache) continue;
        const std::uint64_t size = add_sat(cache->bytes(), gpu::stage_bytes(*cache));
        total = add_sat(total, size);
        // An empty cache frees nothing; clearing it would only raise the trim count.
        if (size == 0) continue;
        if (const auto k = first_pass(slot)) first.push_back({*k, cache.get(), size});
        if (const auto k = second_pass(slot)) second.push_back({*k, cache.get(), size});
    }
    const std::uint64_t quarter = engine::memory::budget() / 4;
    const auto by_order = [](const Sized& a, const Sized& b) { return a.order < b.order; };
    std::stable_sort(first.begin(), first.end(), by_order);
    std::stable_sort(second.begin(), second.end(), by_order);
    std::vector<pipeline::StageCache*> chosen;
    // Both walks share `total`, so the second starts from what the first left. With a quarter of
    // 100 and Main 300, Hover 50 and Compare 150, the first walk takes Hover and Compare and ends
    // at 300; the second, with a limit of 400, takes nothing.
    const auto walk = [&](const std::vector<Sized>& pass, std::uint64_t limit) {
        for (const Sized& s : pass) {
            if (total <= limit) return;
            chosen.push_back(s.cache);
            total = sub_floor(total, s.size);
        }
    };
    walk(first, quarter);
    walk(second, quarter > std::numeric_limits<std::uint64_t>::max() / 4 ? std::numeric_limits<std::uint64_t>::max()
                                                                          : 4 * quarter);
    for (auto* cache : chosen) {
        cache->clear();
        ++stage_trims;
    }
}

void Renderer::evict_variants() {
    // Waiting variant jobs not asked for within the last two polls.
    const auto dropped = pool->reprioritize([&](const Slot& s) {
        // The poll count was raised at the start of this poll: at poll 10 a variant last used at 8
        // keeps its waiting job, while one last used at 7, or with no use recorded, loses it.
        if (s.kind() != K::Variant) return true;
        const auto it = variant_use.find(s.value());
        return it != variant_use.end() && sub_floor(polls, it->second) <= 2;
    });
    // A job that never runs brings no result to clear these, and a request left behind would keep
    // busy() true and hold off the idle release.
    for (const Slot& s : dropped) {
        requested.erase(s);
        stamps.erase(s);
    }

    // Read and reset, so demand is counted afresh for the next poll. A quarter is added as slack:
    // 200 keeps 250, while 40 is raised to 96 and 700 is held at 800.
    const std::uint64_t demand = std::exchange(variant_demand, 0);
    const std::uint64_t keep = std::clamp<std::uint64_t>(add_sat(demand, demand / 4), 96, 800);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> held;  // (last use, key)
    for (const auto& [slot, tex] : textures) {
        if (slot.kind() != K::Variant) continue;
        const auto it = variant_use.find(slot.value());
        // A texture without a recorded use counts as the oldest and goes first.
        held.emplace_back(it == variant_use.end() ? 0 : it->second, slot.value());
    }
    if (held.size() > keep) {
        // Only the split matters, not the order within each side, so a partial sort is enough:
        // with 260 held and 250 to keep, the 10 least recently used end up before `cut`.
        const auto cut = held.begin() + static_cast<std::ptrdiff_t>(held.size() - keep);
        std::nth_element(held.begin(), cut, held.end());
        for (auto it = held.begin(); it != cut; ++it) {
            textures.erase(Slot::variant(it->second));
            variant_use.erase(it->second);
        }
    }
    // Uses are also recorded for variants that have no texture left. They are swept only once the
    // map outgrows four times the kept count, 384 at the least, and a requested variant keeps its
    // record because the job check above reads it.
    if (variant_use.size() > 4 * keep) {
        std::erase_if(variant_use, [&](const auto& entry) {
            const Slot s = Slot::variant(entry.first);
            return !textures.contains(s) && !requested.contains(s);
        });
    }
}

// Idle means nothing requested and no region picture held; either one restarts the wait. The
// release happens once in each idle stretch.
void Renderer::idle_release(kit::Context& ctx) {
    if (!requested.empty() || textures.contains(Slot::region()) || textures.contains(Slot::region_before())) {
        idle_since.reset();
        return;
    }
    const auto now = clock_();
    if (!idle_since) {
        idle_since = now;
        idle_released = false;
    }
    if (idle_released) return;
    const auto idle = now - *idle_since;
    // Whole seconds are compared, so 2.9 s counts as 2 and the release comes at 3 s. That matches
    // the repaint below: after 1.2 s idle it is asked for 1.8 s later.
    if (std::chrono::duration_cast<std::chrono::seconds>(idle).count() > 2) {
        gpu::trim_pool(0);
        engine::memory::release();
        idle_released = true;
    } else {
        // So that the release happens without input.
        ctx.request_repaint_after(3.0 - std::chrono::duration<double>(idle).count());
    }
}

// Works in two steps: records and waiting jobs outside `keep` go on each call, textures only when
// there are more than `limit`.
void Renderer::evict_thumbs(const std::set<PhotoId>& keep, std::size_t limit) {
    const auto outside = [&](const Slot& s) { return is_thumb(s) && !keep.contains(PhotoId{s.value()}); };
    std::erase_if(thumbs, [&](const auto& entry) { return !keep.contains(entry.first); });
    const auto dropped = pool->reprioritize([&](const Slot& s) {
        if (!outside(s)) return true;
        const auto it = requested.find(s);
        // An urgent request survives even outside `keep`.
        return it != requested.end() && it->second.priority >= KEEP_THUMB_PRIORITY;
    });
    for (const Slot& s : dropped) {
        requested.erase(s);
        stamps.erase(s);
        quick_keys.erase(s);
        quick_gates.erase(s);
    }
    const auto count = static_cast<std::size_t>(
        std::count_if(textures.begin(), textures.end(), [](const auto& entry) { return is_thumb(entry.first); }));
    if (count <= limit) return;
    // Over the limit, all thumbnails outside `keep` go, not just the surplus. Those inside stay
    // even if they alone exceed the limit.
    std::erase_if(textures, [&](const auto& entry) { return outside(entry.first); });
    std::erase_if(quick_keys, [&](const auto& entry) { return entry.first.kind() == K::ThumbQuick && outside(entry.first); });
}

void Renderer::release(const Slot& slot) {
    textures.erase(slot);
    reserved.erase(slot);
    storage_wanted.erase(slot);
    stages.erase(slot);
    // Its waiting job goes unrun; the picture of one already running is not taken.
    pool->reprioritize([&](const Slot& s) { return s != slot; });
    // Without a stamp for the slot, apply returns before it touches a texture, which is how a
    // running job's picture is turned away.
    requested.erase(slot);
    stamps.erase(slot);
    // Nothing of it is there or queued now: the same quick picture or prefetch may be asked again.
    quick_keys.erase(slot);
    quick_gates.erase(slot);
    prefetched.erase(slot);
}

// Matches slides by item. Reserved storage is not touched here: the next poll drops it for slots
// that are no longer requested.
void Renderer::release_slides(std::span<const engine::slideshow::Item> keep) {
    if (!slides_active) return;
    const auto gone = [&](const Slot& s) {
        if (s.kind() != K::Slide) return false;
        const auto item = s.item();
        return std::find(keep.begin(), keep.end(), *item) == keep.end();
    };
    const auto gone_entry = [&](const auto& entry) { return gone(entry.first); };
    std::erase_if(textures, gone_entry);
    pool->reprioritize([&](const Slot& s) { return !gone(s); });
    std::erase_if(requested, gone_entry);
    std::erase_if(stamps, gone_entry);
    std::erase_if(failures, gone_entry);
    // An empty `keep` ends the show, and later calls return at once until the flag is set again.
    slides_active = !keep.empty();
}

void Renderer::forget_all() {
    stamps.clear();
    shown.clear();
    // Clearing the stamps turns away running jobs only until their slot is requested again. From
    // then on apply may accept an outdated picture for a stage slot, and this floor keeps out
    // those from before the reset.
    stamp_floor = preview::lru::next_tick();
    // With no link, the next poll records the current cache without forgetting everything a second
    // time.
    cache_link.reset();
    pool->reprioritize([](const Slot&) { return false; });
    thumbs.clear();
    textures.clear();
    reserved.clear();
    storage_wanted.clear();
    stages.clear();
    quick_keys.clear();
    quick_gates.clear();
    failures.clear();
    prefetched.clear();
    requested.clear();
}

// Imports already running are not stopped; with their stamps gone, apply ignores their results.
void Renderer::forget_imports() {
    const auto import = [](const auto& entry) { return entry.first.kind() == K::Import; };
    pool->reprioritize([](const Slot& s) { return s.kind() != K::Import; });
    std::erase_if(requested, import);
    std::erase_if(stamps, import);
    std::erase_if(textures, import);
    std::erase_if(quick_keys, import);
    std::erase_if(quick_gates, import);
}

nlohmann::json Renderer::memory() const {
    std::uint64_t cpu = 0, gpu_bytes = 0;
    for (const auto& [slot, cache] : stages) {
        if (!cache) continue;
        cpu = add_sat(cpu, cache->bytes());
        gpu_bytes = add_sat(gpu_bytes, gpu::stage_bytes(*cache));
    }
    std::uint64_t bytes = 0, copies = 0;
    for (const auto& [slot, tex] : textures) {
        // Counts four bytes a pixel: 2048 × 1536 gives 12,582,912.
        bytes = add_sat(bytes, tex.width * tex.height * 4);
        if (tex.cpu_copy) copies = add_sat(copies, tex.cpu_copy->width * tex.cpu_copy->height * 4);
    }
    return {{"stageCaches",
             {{"budgetBytes", engine::memory::budget() / 4},
              {"count", static_cast<std::uint64_t>(stages.size())},
              {"cpuBytes", cpu},
              {"gpuBytes", gpu_bytes},
              {"sharedSourceBytes", gpu::shared_source_bytes()},
              {"trimmed", stage_trims}}},
            {"textures",
             {{"bytes", bytes}, {"count", static_cast<std::uint64_t>(textures.size())}, {"cpuCopyBytes", copies}}}};
}

}  // namespace zorva::ui::render
