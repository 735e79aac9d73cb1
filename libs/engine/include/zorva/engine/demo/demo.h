#pragma once
// The demo library: 24 photos whose pixels are painted from procedural scenes on demand.
//
// scene_pixels paints a scene at a size, once per (scene, size) however many threads ask
// at a time, on a worker pool of its own whose threads are named "bn-demo-scene-N", and
// keeps finished pictures in a process-wide cache of at most half the memory budget (least
// recently used first). load fills a session's catalog with the demo photos and albums.
//
// A request may carry the stop flags of the job asking (its own and its program's closing
// one). A painting stops between rows once every request waiting for it has a flag set (a
// quit stops them all): it keeps nothing, and a request still wanting the picture paints it
// again.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/base/parallel.h"
#include "zorva/raster/image.h"
#include "zorva/scenes/scene.h"

namespace zorva::catalog {
class Catalog;
}

namespace zorva::engine {
class Session;
}

namespace zorva::engine::demo {

// A finished picture, shared by the cache and whoever asked for it.
using Picture = std::shared_ptr<const raster::RgbImage>;

// The text of a painting that failed (internal).
inline constexpr std::string_view GENERATION_FAILED = "the demo scene could not be generated";
// The text of the answer to a request whose flag was set before its picture was ready
// (cancelled).
inline constexpr std::string_view NO_LONGER_WANTED = "cancelled";

// The flags that take a request back: either one set (none: never).
struct StopFlags {
    const base::CancelFlag* job = nullptr;
    const base::CancelFlag* program = nullptr;
    bool set() const noexcept { return base::is_cancelled(job) || base::is_cancelled(program); }
};

// The scene fitted to a longest side of `max_side` (never above its native size), linear
// working-space RGB; or GENERATION_FAILED, or NO_LONGER_WANTED once `stop` is set. Any
// thread, concurrently.
std::expected<Picture, base::ErrorCause> scene_pixels(const scenes::Scene& scene, std::size_t max_side, StopFlags stop = {});

// ---- seeding ----

// Adds the demo photos and albums to a catalog; no undo step, no journal entry. An operation
// the catalog refuses is skipped and the rest still apply.
void seed_catalog(catalog::Catalog& catalog);

// Seeds the session's catalog and makes the first visible photo the active and only
// selected one (the view is left alone when nothing is visible). The library folder,
// journal and undo history are not touched.
void load(Session& session);

namespace detail {
// How a picture is painted: on the calling thread only when `serial`, else with its rows on
// the data-parallel pool current for the calling thread; none once `stop`, asked before each
// row, answers true.
using Painter = std::optional<raster::RgbImage> (*)(const scenes::Scene& scene, std::size_t max_side, bool serial,
                                                    const scenes::paint::Stop& stop);
std::expected<Picture, base::ErrorCause> scene_pixels_with(const scenes::Scene& scene, std::size_t max_side,
                                                          Painter paint, StopFlags stop = {});
// The painter scene_pixels uses unless told otherwise.
std::optional<raster::RgbImage> paint_scene(const scenes::Scene& scene, std::size_t max_side, bool serial,
                                            const scenes::paint::Stop& stop);
// The painter scene_pixels uses from now on, in the whole process; null puts paint_scene
// back. For test programs, which keep the pictures between their processes.
void paint_with(Painter paint);

enum class SlotState : std::uint8_t { Empty, Rendering, Ready, Failed };
struct EntryView {
    std::uint32_t seed = 0;
    std::size_t max_side = 0;
    SlotState state = SlotState::Empty;
    std::size_t waiters = 0;  // requests waiting for its painting
    std::size_t asking = 0;   // requests wanting the painting in flight, its painter's included
};
// The cache's entries as they stand.
std::vector<EntryView> cache_entries();
}  // namespace detail

}  // namespace zorva::engine::demo
