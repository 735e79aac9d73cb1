#pragma once
// The render bridge: views ask for pictures of photos by slot without the UI thread ever
// waiting. A request is stamped, given its slot's stage cache and the screen's profile where
// the slot needs them, and queued on the preview job pool; once per frame `poll` takes the
// finished pictures back and turns the wanted ones into textures, and keeps the memory of
// stage caches, textures and waiting jobs in check. UI thread only; workers get
// self-contained tasks.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/slideshow/item.h"
#include "zorva/preview/pool.h"
#include "zorva/raster/histogram.h"
#include "zorva/ui/kit/texture.h"
#include "zorva/ui/render/slot.h"
#include "zorva/ui/paint/softpaint.h"

namespace zorva::pipeline {
class StageCache;
}
namespace zorva::engine {
class Session;
}
namespace zorva::engine::display {
struct Display;
}
namespace zorva::engine::slide_title {
class TitleCompose;
}
namespace zorva::ui::kit {
class Context;
}

namespace zorva::ui::render {

using PhotoPtr = catalog::PhotoPtr;
// Premultiplied RGBA8 with its size: what textures are made from.
using ColourImage = std::shared_ptr<const softpaint::ImageRgba>;

// One slot's texture and what is known of its picture.
struct Tex {
    kit::Texture texture;
    std::optional<raster::Histogram> histogram;
    std::uint64_t key = 0;  // of the job that made the picture
    PhotoId photo;
    std::uint64_t width = 0, height = 0;
    double render_ms = 0;
    ColourImage cpu_copy;  // only while the bridge keeps CPU copies
    bool embedded = false;  // a file's embedded preview rather than a render
    std::uint8_t quick = engine::NOT_QUICK;  // where a quick picture came from
    // What loading found wrong with the file (cut short, say): its picture is what was read.
    std::optional<std::string> damage;
};

// What a worker hands back for one job; the picture is absent for errors and for jobs that
// make none.
struct Finished {
    engine::RenderResult result;
    ColourImage picture;
    // No picture: the result's own pixels, all opaque, are the texture's.
    bool opaque = false;
    // A quick picture's gate, kept closed until the picture is on screen.
    engine::QuickGateHold gate;
};

struct RenderFailure {
    std::uint64_t key = 0;
    std::string message;
    std::uint64_t epoch = 0;  // the failure epoch when it failed
    PhotoId photo;
};

// A requested thumbnail. The record is held (not only watched): the catalog then copies it on
// the next change instead of writing it in place, so a note of an edited photo never matches.
struct ThumbNote {
    PhotoPtr record;
    std::uint64_t bucket = 0;
    std::uint64_t key = 0;
    bool quick = false;
};

// A photo whose embedded preview is its final thumbnail.
struct EmbeddedNote {
    PhotoPtr record;
    std::uint64_t bucket = 0;
    std::uint64_t key = 0;
};

struct Requested {
    std::uint64_t key = 0;
    std::uint32_t priority = 0;
};

struct HdrHistogram {
    PhotoId photo;
    std::uint64_t key = 0;
    raster::Histogram histogram;
};

// The result's straight-alpha pixels premultiplied: alpha 0 gives all zero, 255 is copied,
// otherwise each colour becomes round(c × a / 255).
std::shared_ptr<softpaint::ImageRgba> colour_image(const raster::Rgba8Image& straight);

class Renderer {
public:
    using Pool = preview::pool::JobPool<Slot, Finished>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // What a worker runs for a job; the application's runs the job itself, tests give their
    // own (held on latches, with results they make).
    struct Work {
        std::function<engine::RenderResult(engine::RenderJob&&)> render;
        std::function<engine::RenderResult(engine::QuickJob&&)> quick;
        // Called from a worker once a result is waiting: it brings the frame that takes it, so
        // the frame loop does not poll for results. Any thread.
        std::function<void()> wake;
    };

    // n workers clamped to 1 … 6; no thread starts before the first request.
    static Renderer with_worker_threads(unsigned n);
    Renderer(unsigned n, Work work);
    Renderer(Renderer&&) noexcept;
    Renderer& operator=(Renderer&&) noexcept;
    ~Renderer();

    // ---- requests ----
    void request(const Slot& slot, engine::RenderJob job, std::uint32_t priority);
    // A preview-cache hit, embedded preview or the quick job's own render; never asked twice
    // for one key.
    void request_quick(const Slot& slot, engine::QuickJob job, std::uint32_t priority);
    // The gate of the slot's latest quick job while that job has not ended; none after.
    std::shared_ptr<const engine::QuickGate> quick_gate(const Slot& slot) const;
    void request_title(const Slot& slot, std::shared_ptr<const engine::slide_title::TitleCompose> title,
                       std::uint32_t priority);
    // Warms the caches only; no texture.
    void prefetch(const Slot& slot, engine::RenderJob job, std::uint32_t priority);
    // The variant's texture once it exists; asks for it (priority 6) while it does not.
    const Tex* variant(engine::RenderJob job);
    // The texture of the variant whose job had `key`, kept as in use as `variant` keeps it;
    // none while it does not exist (nothing is asked for).
    const Tex* variant_ready(std::uint64_t key);
    // The views drew at least `count` variant pictures this frame: the next poll keeps a
    // quarter more than the largest count of the frame (96 to 800).
    void want_variants(std::uint64_t count) { variant_demand = std::max(variant_demand, count); }
    // The job as `request` sends it for that slot (finished for the screen where it is shown).
    engine::RenderJob job_for(const Slot& slot, engine::RenderJob job) const;
    // Whether a request for this key and priority would do anything.
    bool request_needed(const Slot& slot, std::uint64_t key, std::uint32_t priority) const;

    // ---- results ----
    // The per-frame step; true when a texture was made or changed.
    bool poll(kit::Context& ctx, engine::Session& session);
    // Applies every result available now.
    bool collect(kit::Context& ctx, engine::Session& session);
    // Whether the frame loop is to come back in 16 ms: for results when nothing wakes it, and
    // for a quick picture's gate.
    bool polls_for_results() const;
    // Once the frame is on screen: the storage the quick requests since asked for, made
    // while their workers decode and the UI thread would only wait (see `reserved`).
    void after_present();
    // Waits at most `timeout` for the Main slot's result.
    void wait_for_draft(kit::Context& ctx, engine::Session& session, std::chrono::nanoseconds timeout);

    // ---- thumbnails ----
    // Thumb(photo), else ThumbQuick(photo).
    const Tex* thumb(PhotoId photo) const;
    // `catalog` tells which notes are of records it no longer holds when the notes are full.
    void remember_thumb(const catalog::Catalog& catalog, const PhotoPtr& photo, std::uint64_t bucket,
                        std::uint64_t key, bool quick);
    void remember_embedded_thumb(const catalog::Catalog& catalog, const PhotoPtr& photo, std::uint64_t bucket,
                                 std::uint64_t key);
    // `photo` is the catalog's current record of the photo.
    bool thumb_current(const PhotoPtr& photo, std::uint64_t bucket, std::uint32_t priority) const;
    bool thumb_quick_pending(const PhotoPtr& photo, std::uint64_t bucket) const;
    bool thumb_quick_is_final(const PhotoPtr& photo, std::uint64_t bucket, std::uint32_t priority) const;
    std::optional<std::string> failure_of(const Slot& slot, PhotoId photo) const;
    // Why the photo's thumbnail failed: its Thumb slot's failure, else (no full render on its
    // way) its quick one's, which tried the full render when the file had no preview to show.
    std::optional<std::string> thumb_failure(PhotoId photo) const;
    bool retrying(const Slot& slot) const;
    // Every texture that keeps a CPU copy, by the toolkit's texture id, filtered linearly.
    std::unordered_map<softpaint::TextureId, softpaint::CpuTexture, softpaint::TextureIdHash> cpu_textures() const;

    // ---- memory ----
    // {"stageCaches": {...}, "textures": {...}}
    nlohmann::json memory() const;
    // Thumbnail notes, waiting jobs and (above `limit` textures) textures of photos outside `keep`.
    void evict_thumbs(const std::set<PhotoId>& keep, std::size_t limit);
    void release(const Slot& slot);
    // The slides whose item is not in `keep`; all with an empty list.
    void release_slides(std::span<const engine::slideshow::Item> keep);
    void forget_all();
    void forget_imports();

    // ---- what views read ----
    // The slot's texture; none while it has none.
    const Tex* current(const Slot& slot) const;
    // The slot's texture while it is a picture of `photo`.
    const Tex* current(const Slot& slot, PhotoId photo) const;
    // The slot's request while its result is not taken; none otherwise.
    const Requested* pending(const Slot& slot) const;
    // Some request waits for its result.
    bool busy() const;
    // The slot's last failure; none when it has none.
    const RenderFailure* failure(const Slot& slot) const;
    // The high-dynamic-range histogram of the last render that had one.
    const std::optional<HdrHistogram>& hdr_histogram() const { return hdr_histogram_; }
    // The display transform pictures are finished for (none: shown as rendered).
    const std::shared_ptr<const engine::display::Display>& display() const { return display_; }
    void show_through(std::shared_ptr<const engine::display::Display> display) { display_ = std::move(display); }
    // The time of the last result taken, whatever its slot (milliseconds).
    double last_ms() const { return last_ms_; }

    // ---- what the inspection reports ----
    // The slots whose requests wait for their results.
    std::vector<Slot> pending_slots() const;
    // Jobs waiting for a worker.
    std::size_t queued() const;
    // The results taken so far.
    std::uint64_t results_taken() const { return taken; }
    // The textures of slots of these kinds.
    std::size_t textures_of(std::initializer_list<Slot::Kind> kinds) const;

    // ---- set-up ----
    // The program's closing flag, which the application owns and sets when it quits: every
    // render job carries it and ends early once it is set.
    void carry_closing(std::shared_ptr<const base::CancelFlag> closing) { closing_ = std::move(closing); }
    // Textures keep processor-side copies of their pictures (for headless screenshots).
    void keep_cpu_copies(bool keep) { keep_cpu_copies_ = keep; }
    // Stops the workers within `budget`; false when some job was still running.
    bool stop(std::chrono::milliseconds budget);

    // The idle clock; tests give their own.
    void use_clock(Clock clock) { clock_ = std::move(clock); }
    // Where the largest texture side comes from; the window's by default, tests give their own.
    using SideLimit = std::function<std::optional<std::size_t>()>;
    void limit_texture_side(SideLimit side) { max_texture_side_ = std::move(side); }
    // The largest texture side of the display (none: no limit).
    std::optional<std::size_t> max_texture_side() const {
        return max_texture_side_ ? max_texture_side_() : std::nullopt;
    }

    static constexpr std::size_t MAX_THUMB_NOTES = 1024;
    static constexpr std::uint32_t VARIANT_PRIORITY = 6;
    static constexpr std::uint32_t KEEP_THUMB_PRIORITY = 12;

private:
    // Tests look at and plant the bookkeeping through it (tests/fixtures/renderer_probe.h).
    friend struct RendererProbe;

    template <class V>
    using SlotMap = std::unordered_map<Slot, V, SlotHash>;

    std::unique_ptr<Pool> pool;
    SlotMap<Requested> requested;
    SlotMap<std::uint64_t> stamps;
    SlotMap<std::uint64_t> shown;
    SlotMap<Tex> textures;
    // Storage for a quick picture of a likely size on its way, taken by that picture if it has
    // the size: the fresh pages are then touched while the job runs, not when the picture
    // arrives. Asked for with the request (`storage_wanted`), made after that frame is on
    // screen, so that the frame is not later for it; held only while the slot has a request.
    SlotMap<kit::Texture> reserved;
    SlotMap<std::pair<std::uint64_t, std::uint64_t>> storage_wanted;
    SlotMap<std::shared_ptr<pipeline::StageCache>> stages;
    SlotMap<std::uint64_t> quick_keys;
    SlotMap<std::shared_ptr<engine::QuickGate>> quick_gates;  // until the gate opens
    // Gates of quick pictures taken into textures, let go at the next poll: the frame that
    // drew the picture is on screen by then, and only then may the main render take the cores.
    std::vector<engine::QuickGateHold> gates_after_frame;
    SlotMap<std::uint64_t> prefetched;
    SlotMap<RenderFailure> failures;
    std::map<PhotoId, ThumbNote> thumbs;
    std::map<PhotoId, EmbeddedNote> embedded;
    std::unordered_map<std::uint64_t, std::uint64_t> variant_use;
    std::uint64_t variant_demand = 0;
    std::optional<HdrHistogram> hdr_histogram_;
    std::shared_ptr<const engine::display::Display> display_;
    std::shared_ptr<const base::CancelFlag> closing_;
    bool keep_cpu_copies_ = false;
    bool slides_active = false;
    std::optional<std::weak_ptr<preview::PreviewCache>> cache_link;
    std::optional<std::uint64_t> cache_generation;
    std::uint64_t failure_epoch = 0;
    std::uint64_t stamp_floor = 0;
    std::uint64_t polls = 0;
    std::uint64_t taken = 0;
    std::uint64_t stage_trims = 0;
    double last_main_ms = 0;
    double last_ms_ = 0;
    std::optional<std::chrono::steady_clock::time_point> idle_since;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
    SideLimit max_texture_side_ = [] { return kit::Texture::max_side(); };
    bool idle_released = false;

    void submit_render(const Slot& slot, engine::RenderJob job, std::uint32_t priority);
    void apply(const Slot& slot, Finished finished, double ms, engine::Session& session, bool& changed);
    void fail(const Slot& slot, std::uint64_t key, std::string message, PhotoId photo);
    void reserve(const Slot& slot, std::uint64_t width, std::uint64_t height);
    // The slot's reserved storage when it has this size; an empty texture otherwise.
    kit::Texture take_reserved(const Slot& slot, std::uint64_t width, std::uint64_t height);
    // Steps of poll.
    void trim_stages();
    void evict_variants();
    void idle_release(kit::Context& ctx);
    const ThumbNote* note_of(const PhotoPtr& photo, std::uint64_t bucket) const;

    std::shared_ptr<const Work> work_;
};

// Worker counts for the application: worker_count_for the processors this process may run on.
unsigned app_worker_count();
// One fewer than `processors`, within 2 … 6.
unsigned worker_count_for(unsigned processors);

}  // namespace zorva::ui::render
