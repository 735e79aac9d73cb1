#pragma once
// A render job: everything needed to produce one picture of a photo (settings, size, source,
// caches, finishing options), built by the session on the UI thread and run on any worker
// without it. Its result comes back to the UI thread, where the session keeps the decoded
// source. A quick job shows a cached picture or the camera's embedded preview at once and
// falls back to a render. A job given a cancel flag stops between its steps and within the
// render's stages once the flag is set, and stores nothing.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/base/parallel.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/develop/document.h"
#include "zorva/engine/render/decoded_source.h"
#include "zorva/engine/faces/preview_cut.h"
#include "zorva/engine/render/quick_gate.h"
#include "zorva/engine/render/source_ref.h"
#include "zorva/pipeline/render.h"
#include "zorva/pipeline/request.h"
#include "zorva/pipeline/source.h"
#include "zorva/pipeline/stage_cache.h"
#include "zorva/preview/hash.h"

namespace zorva::preview {
class PreviewCache;
}

namespace zorva::engine::display {
struct Display;
}

namespace zorva::engine {

class SlideCompose;

// Where a quick result came from; every render job's result is NOT_QUICK.
enum QuickFrom : std::uint8_t { FROM_CACHE = 0, FROM_EMBEDDED = 1, FROM_RENDER = 2, NOT_QUICK = 255 };

inline constexpr std::string_view CLOSING = "Kelvara Zorva is closing";
inline constexpr std::string_view CANCELLED = "cancelled";
inline constexpr std::string_view NO_QUICK_PREVIEW = "no quick preview";

// An entry of a preview cache.
struct CacheRef {
    std::shared_ptr<preview::PreviewCache> cache;
    preview::Hash128 key;
};

struct RenderResult {
    std::optional<preview::Hash128> source_key;
    // The library generation of its job: what another library's job loaded is not kept.
    std::uint64_t library = 0;
    // The display the picture was finished for; none while it is sRGB.
    std::optional<std::uint64_t> displayed;
    // A failure keeps its kind: the source's (missing, unsupported, too large, damaged),
    // cancelled for a stopped job, not found for a quick job with nothing to show.
    std::expected<pipeline::Rendered, base::ErrorCause> rendered;
    // What was loaded for the render, for the media cache.
    std::optional<DecodedSource> source;
    // Why the GPU did not render, when the CPU did instead.
    std::optional<std::string> gpu_error;
    std::uint64_t stamp = 0;
    catalog::model::PhotoId photo;
    std::uint64_t key = 0;
    Level level = Level::Thumbnail;
    std::uint8_t quick = NOT_QUICK;
};

// Picks between the GPU and the CPU pipeline and renders; none once `cancel` (when given)
// stopped the render.
struct Reported {
    pipeline::Rendered rendered;
    std::optional<std::string> gpu_error;
};
std::optional<Reported> develop_reporting(const std::shared_ptr<const raster::RgbImage>& image,
                                          const pipeline::SourceInfo& info,
                                          const develop::settings::SettingsHandle& settings,
                                          const pipeline::RenderRequest& options, pipeline::StageCache* stages,
                                          bool allow_gpu, const base::CancelFlag* cancel = nullptr);

// 128, 256, 384 or 512: the thumbnail size a request rounds up to.
std::uint64_t thumb_bucket(std::uint64_t size);

// Hidden colour-grading wheels, as with_hidden_grading takes them.
inline constexpr std::uint32_t HIDE_SHADOWS = 1u << 0;
inline constexpr std::uint32_t HIDE_MIDTONES = 1u << 8;
inline constexpr std::uint32_t HIDE_HIGHLIGHTS = 1u << 16;

struct RenderJob {
    catalog::model::PhotoId photo;
    develop::settings::SettingsHandle settings;
    SourceRef source;
    // The photo's source key when the job was built: a result whose photo has another file
    // by now is not kept.
    std::optional<preview::Hash128> source_key;
    // The library generation it was built in (photo ids are each library's own).
    std::uint64_t library = 0;
    // Known before loading; merged with what loading finds.
    pipeline::SourceInfo info;
    pipeline::RenderRequest options;
    // Looked up before rendering and filled after.
    std::optional<CacheRef> cache;
    // Filled after rendering, its disk write queued; never looked up.
    std::optional<CacheRef> deferred_cache;
    // The original file's path, or the demo scene's number.
    std::string origin;
    std::optional<PreviewCut> cut;
    // The preview cache's generation when built: writes of an older one are dropped.
    std::uint64_t generation = 0;
    // Equal keys mean the same picture.
    std::uint64_t key = 0;
    // The caller's, returned in the result.
    std::uint64_t stamp = 0;
    std::shared_ptr<pipeline::StageCache> stages;
    std::shared_ptr<const display::Display> display;
    std::shared_ptr<const SlideCompose> slide;
    // Decoding the photo's file waits here first (at most QUICK_GATE_LIMIT).
    std::shared_ptr<const QuickGate> after_quick;
    Level level = Level::Thumbnail;
    // An export's render: without stage or picture caches, the loaded source is let go as soon
    // as the render has sampled it, and the result carries no source.
    bool one_off = false;
    // Once set, the job ends at its next step or stage (a one-off render only between its
    // steps) with CANCELLED, its pictures and loaded source dropped and nothing of it cached.
    // The render bridge's pool sets it when a newer request of the slot comes or it stops.
    std::shared_ptr<const base::CancelFlag> cancel;
    // The program's closing flag, from its owner: set, the job ends as above with CLOSING.
    std::shared_ptr<const base::CancelFlag> closing;

    // Copies, moves and the destructor are defaulted in render_job.cpp: inline, every unit that
    // hands a job on would compile them for its request, source and settings.
    RenderJob() = default;
    RenderJob(const RenderJob&);
    RenderJob(RenderJob&&) noexcept;
    RenderJob& operator=(const RenderJob&);
    RenderJob& operator=(RenderJob&&) noexcept;
    ~RenderJob();

    // Each setter folds its option into the key.
    RenderJob with_proof(std::optional<pipeline::output::Proof> proof) &&;
    RenderJob with_slide(std::shared_ptr<const SlideCompose> slide) &&;
    RenderJob with_stages(std::shared_ptr<pipeline::StageCache> stages) &&;
    // Ignored (the job unchanged) for jobs with a memory cache, a slide or deep output.
    RenderJob with_display(std::shared_ptr<const display::Display> display) &&;
    RenderJob with_overlay(pipeline::visualize::Overlay overlay) &&;
    // Renders with the chosen colour-grading wheels at zero (HIDE_* bits); caches nothing.
    RenderJob with_hidden_grading(std::uint32_t hidden) &&;
    // The same picture; only when its decode starts changes, so the key stays.
    RenderJob with_after_quick(std::shared_ptr<const QuickGate> gate) &&;

    // Never fails otherwise than in the result: a panic becomes its error text.
    RenderResult run() &&;
    RenderResult run_unguarded() &&;
    // The job's answer when it failed with `message` outside its run (a worker's catch):
    // an internal failure.
    RenderResult failure(std::string message) const;

private:
    // A result carrying only the job's identity.
    RenderResult blank() const;
    // CLOSING or CANCELLED once the job is to stop.
    std::optional<std::string_view> stopped() const;
};

// A render asked for by its size alone (the control channel's), and the bytes it holds from
// the export gate while it runs.
struct SizedRender {
    RenderJob job;
    std::uint64_t gate_bytes = 0;
};

struct QuickJob {
    struct Embedded {
        std::string path;
        std::shared_ptr<const files::PreviewLoader> loader;
        std::uint64_t size_hint = 0;
    };

    // Tried in order.
    std::vector<CacheRef> candidates;
    std::optional<Embedded> embedded;
    // Width and height the picture will likely have (an embedded preview of the photo's shape
    // fitted to the hint), when known: the caller may get ready for a picture of that size.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> likely_size;
    std::uint64_t stamp = 0;
    catalog::model::PhotoId photo;
    std::uint64_t key = 0;
    std::unique_ptr<RenderJob> fallback;
    // Opened before any fallback render; otherwise held until the owner lets it go (the
    // render bridge: once the picture is on screen) or the job is destroyed.
    QuickGateHold gate;

    RenderResult run() &&;
    RenderResult run_unguarded() &&;
    // As RenderJob::failure.
    RenderResult failure(std::string message) const;

private:
    RenderResult blank() const;
};

namespace job_keys {
// How an option folds into a job key.
std::uint64_t proof(const pipeline::output::Proof& proof);
std::uint64_t slide(const SlideCompose& slide);
}  // namespace job_keys

}  // namespace zorva::engine
