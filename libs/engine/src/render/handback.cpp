// The session's export and face-tile jobs, its immediate loads and renders, and the
// hand-back of finished results.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/engine/export/prepare.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/render/keys.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/source_facts.h"
#include "zorva/geom/orientation.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/preview/cache.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/engine/render/photo_sources.h"

namespace zorva::engine {

namespace {

using catalog::model::Photo;
using develop::settings::DevelopSettings;

constexpr std::string_view TARGET = "zorva_engine::media";
constexpr std::string_view NO_SUCH_PHOTO = "no such photo";

// What for_export demands before it plans a denoise step: a raw photo with a file of its own, not
// just a preview, and not deleted.
bool exportable_raw(const Photo& photo) {
    return photo.source.as_file() && photo.kind == catalog::model::MediaKind::Raw && !photo.preview_only &&
           !photo.deleted;
}

}  // namespace

// Takes the job from build, swaps in a denoising source when the photo calls for one, and marks
// the job with its output space and kind.
std::expected<RenderJob, EngineError> RenderJobs::for_export(PhotoId id, std::uint64_t width, std::uint64_t height,
                                                          pipeline::output::OutputSpace space, pipeline::OutputKind kind) {
    auto job = build(id, width, height, false, true, false, 0);
    if (!job) return std::unexpected(EngineError::from(base::ErrorCause{base::ErrorKind::NotFound, std::string(NO_SUCH_PHOTO)}));
    // The dereference relies on build having refused an unknown id.
    const Photo& photo = *session_.library.catalog.find_photo(id);
    if (job->settings->denoise_amount() > 0 && session_.media.pair_loader && exportable_raw(photo)) {
        auto step = DenoiseWork{session_}.for_export(photo);
        if (!step) return std::unexpected(std::move(step.error()));
        // An empty step is not a failure: the job keeps the source that build gave it.
        if (*step) {
            // The photo's own file, read on the worker after the step has made its picture.
            SourceRef source = session_.media.source_ref_with(session_.library.sources, photo, job->level, false);
            // Only a file source can carry the step and its loader. With another kind of source
            // the job stays as built.
            if (auto* file = std::get_if<SourceRef::File>(&source.value)) {
                file->spec = std::move(**step);
                file->pair_loader = session_.media.pair_loader;
                job->source = std::move(source);
            }
        }
    }
    job->options.space = space;
    job->options.kind = kind;
    // Lets run_unguarded take the develop_once path, which frees the source's memory early, as
    // long as the job has no stages and no cache.
    job->one_off = true;
    // One is added so that a value of 0 still changes the key.
    const auto byte = [](auto e) { return static_cast<std::uint8_t>(static_cast<std::uint8_t>(e) + 1); };
    // Each value has its own multiplier: with a shared one, an equal space and kind would cancel
    // each other out in the XOR.
    job->key ^= byte(space) * 0xA0761D6478BD642FULL ^ byte(kind) * 0xE7037ED1A0B428DBULL;
    return std::move(*job);
}

// Finds a square around the face, sets it as the crop in a copy of the photo's settings, and has
// cached_tile make a job for it. Where the embedded preview will do, the job also gets a cut. An
// unknown id gives nullopt.
std::optional<RenderJob> RenderJobs::face(PhotoId id, const std::array<double, 4>& face, std::uint64_t size) {
    const Photo* photo = session_.library.catalog.find_photo(id);
    if (!photo) return std::nullopt;
    const DevelopSettings& own = *photo->develop;
    const geom::Rect r = geom::map_norm_rect(own.orientation, {face[0], face[1], face[2], face[3]});
    // An unknown size of 0 counts as 1, because both sides are divisors further down.
    const double W = std::max<std::uint32_t>(photo->width, 1);
    const double H = std::max<std::uint32_t>(photo->height, 1);
    const bool turned = geom::exchanges_width_height(own.orientation);
    // The face has been mapped into the turned picture, so F and G are the width and height after
    // turning.
    const double F = turned ? H : W;
    const double G = turned ? W : H;

    // The square's side is 1.7 times the face's longer side in pixels. In a 6000 by 4000 photo, a
    // face from 0.4 to 0.5 across and 0.3 to 0.5 down is 600 by 800, which gives 1360.
    const double T = 1.7 * std::max((r.x1 - r.x0) * F, (r.y1 - r.y0) * G);
    // Held between 1 and the photo's shorter side, so the square fits whichever way the photo is
    // turned. A size that isn't finite takes the shorter side.
    const double S = std::isfinite(T) ? std::min(std::max(T, 1.0), std::min(W, H)) : std::min(W, H);
    // Slides the square back inside the picture when the face is near an edge: with S at 1360, a
    // middle at 300 moves to 680. As S is no longer than either side, the clamp's bounds are in
    // order. A middle that isn't finite becomes the middle of the picture.
    const auto centre = [S](double mid, double side) {
        const double c = std::isfinite(mid) ? mid * side : side / 2;
        return std::clamp(c, S / 2, side - S / 2);
    };
    const double cx = centre((r.x0 + r.x1) / 2, F);
    const double cy = centre((r.y0 + r.y1) / 2, G);

    DevelopSettings settings = own;
    // Back to fractions, each axis by its own side. With the face above, the centre is 2700, 1600,
    // so the crop runs from 0.3367 to 0.5633 across and from 0.23 to 0.57 down.
    settings.crop.geometry.rect = {(cx - S / 2) / F, (cy - S / 2) / G, (cx - S / 2 + S) / F, (cy - S / 2 + S) / G};
    // The photo's own angle, aspect and flips would change or turn the square, so they are
    // cleared.
    settings.crop.geometry.angle = 0;
    settings.crop.aspect.reset();
    settings.crop.flip_h = settings.crop.flip_v = false;

    // Held to 16 to 512 and rounded up to a multiple of 16, so that close sizes share a tile: 97
    // to 112 all give 112.
    const std::uint64_t M = (std::clamp<std::uint64_t>(size, 16, 512) + 15) / 16 * 16;
    // The long side the whole photo needs for the square to come out M pixels wide: 6000 * 112 /
    // 1360 is 494.1, so 495. The preview side caps it, and the level follows from it.
    const auto N = static_cast<std::uint64_t>(
        std::min(std::ceil(std::max(W, H) * static_cast<double>(M) / S), static_cast<double>(session_.media.PREVIEW_SIDE)));
    const Level level = render_keys::level_for(N);

    std::optional<PreviewCut> cut;
    // A cut from the embedded preview skips developing, so it is offered only where that preview
    // is the final look, the photo isn't turned, its file isn't offline and its size is known.
    if (embedded_thumb_is_final(*photo) && own.orientation == geom::Orientation::Normal &&
        !session_.media.availability().is_offline(photo->source.as_file()->path) && photo->width != 0 && photo->height != 0) {
        const std::uint64_t ask = std::max(N, M);
        const auto& c = settings.crop.geometry.rect;
        cut = PreviewCut{photo->source.as_file()->path,
                         session_.media.preview_loader,
                         ask,
                         static_cast<std::uint64_t>(std::ceil(static_cast<double>(ask) * 0.75)),
                         {c.x0, c.y0, c.x1, c.y1},
                         W / H,
                         M};
    }
    RenderJob job = cached_tile(*photo, std::move(settings), M, level);
    // run_unguarded tries the cut after the cache and before loading the source; a cut that yields
    // nothing falls through to the render.
    job.cut = std::move(cut);
    return job;
}

// Builds the job and works out its memory charge, refusing with TooLarge before any pixels are
// loaded. The charge goes back with the job, for the caller to acquire before running it.
std::expected<SizedRender, base::ErrorCause> PhotoSources::sized_render(PhotoId id, std::uint64_t width,
                                                                  std::uint64_t height) {
    auto job = RenderJobs{session_}.build(id, width, height, false, true, false, 0);
    if (!job) return std::unexpected(base::ErrorCause{base::ErrorKind::NotFound, std::string(NO_SUCH_PHOTO)});
    const Photo& photo = *session_.library.catalog.find_photo(id);
    // Charged as an export of the size the picture will have: the photo's own size fitted
    // into the box, enlarged when the box is larger.
    const auto [native_wd, native_hd] = pipeline::native_output_size(std::max<std::uint32_t>(photo.width, 1),
                                                                     std::max<std::uint32_t>(photo.height, 1),
                                                                     *job->settings);
    const double native_w = std::max(std::round(native_wd), 1.0), native_h = std::max(std::round(native_hd), 1.0);
    // The smaller ratio makes both sides fit the box. A native 6000 by 4000 in a box of 1500 by
    // 1500 has 0.25 and 0.375, so the result is 1500 by 1000.
    const double scale = std::min(static_cast<double>(std::max<std::uint64_t>(width, 1)) / native_w,
                                  static_cast<double>(std::max<std::uint64_t>(height, 1)) / native_h);
    const auto out_w = static_cast<std::uint64_t>(std::max(std::round(native_w * scale), 1.0));
    const auto out_h = static_cast<std::uint64_t>(std::max(std::round(native_h * scale), 1.0));
    const auto cap = export_::source_cap(job->level);
    const std::uint64_t gate = export_::render_gate_bytes(photo.width, photo.height, cap, out_w, out_h);
    const auto nw = static_cast<std::uint64_t>(native_w), nh = static_cast<std::uint64_t>(native_h);
    // The first limit is the charge for the same photo at its native size, worked out like gate
    // but without the scaling.
    const export_::EnlargeLimits limits{export_::render_gate_bytes(photo.width, photo.height, cap, nw, nh),
                                        memory::export_limit(memory::budget()), memory::total_ram()};
    if (auto refused = export_::memory_refusal(out_w, out_h, nw * nh, gate, limits, "rendering", "a render"))
        return std::unexpected(base::ErrorCause{base::ErrorKind::TooLarge, std::move(*refused)});
    return SizedRender{std::move(*job), gate};
}

// Renders on the calling thread and hands the loaded source to accept, so a later render can use
// it.
std::expected<pipeline::Rendered, base::ErrorCause> PhotoSources::render_now(PhotoId photo, std::uint64_t width,
                                                                        std::uint64_t height) {
    auto sized = sized_render(photo, width, height);
    if (!sized) return std::unexpected(std::move(sized.error()));
    // Held to the end of the method, so the charge covers both the run and the keeping of the
    // source.
    const memory::Permit permit = memory::export_gate().acquire(sized->gate_bytes);
    RenderResult result = std::move(sized->job).run();
    accept(result);
    return std::move(result.rendered);
}

std::expected<std::shared_ptr<const raster::RgbImage>, base::ErrorCause> PhotoSources::source_now(PhotoId id, Level level) {
    const Photo* photo = session_.library.catalog.find_photo(id);
    if (!photo) return std::unexpected(base::ErrorCause{base::ErrorKind::NotFound, std::string(NO_SUCH_PHOTO)});
    auto loaded = session_.media.source_ref_with(session_.library.sources, *photo, level, true).load_source();
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    if (loaded->info) learn_source(id, *loaded->info);
    // A second reference to the pixels, taken before loaded is moved into the cache.
    auto picture = loaded->picture;
    keep_source(id, level, std::move(*loaded));
    return picture;
}

// Keeps the source that came back with a result, if it still belongs to the photo. The source is
// taken out of the result before the checks, so a refused one is freed here and the caller is left
// with the rendered picture alone.
void PhotoSources::accept(RenderResult& result) {
    if (!result.source) return;
    auto source = std::move(*result.source);
    result.source.reset();
    // Built before another library opened: its photo id names another photo now.
    if (result.library != session_.library.generation) return;
    if (result.source_key) {
        // The photo's file changed since the job was built: the pixels are not its any more.
        const Photo* photo = session_.library.catalog.find_photo(result.photo);
        // The key is worked out again from the photo as catalogued now; a photo that is gone, or
        // has another key, drops the source.
        if (!photo || render_keys::source_key(render_keys::source_text(*photo)) != *result.source_key) return;
    }
    if (source.info) learn_source(result.photo, *source.info);
    keep_source(result.photo, result.level, std::move(source));
}

// Inserting makes the source cache grow, so the budget is enforced in the same step.
void PhotoSources::keep_source(PhotoId photo, Level level, DecodedSource source) {
    session_.library.sources.insert_source(photo, level, std::move(source));
    session_.media.enforce_budget(session_.library.sources);
}

void PhotoSources::set_on_screen(std::optional<PhotoId> photo) {
    // Whether each holds a photo first: the optionals' == let the compiler compare the unset
    // values of two empty ones before their flags (the same answer, but valgrind reports the
    // read of an uninitialised value on every frame).
    const auto shown = session_.library.sources.on_screen();
    if (photo ? shown && *photo == *shown : !shown) return;
    session_.library.sources.set_on_screen(photo);
    session_.media.enforce_budget(session_.library.sources);
}

// Each load overwrites what the last one found: a load without damage clears the note, so a mended
// file stops being reported.
void PhotoSources::learn_source(PhotoId id, const pipeline::SourceInfo& info) {
    learn_as_shot_wb(id, info);
    if (info.damage) session_.library.damaged[id] = *info.damage;
    else session_.library.damaged.erase(id);
}

// Answers from what learn_source noted, so nullopt can also mean that the photo's source hasn't
// been loaded yet.
std::optional<std::string> SourceFacts::damage_of(PhotoId id) const {
    const auto it = session_.library.damaged.find(id);
    if (it == session_.library.damaged.end()) return std::nullopt;
    return it->second;
}

// Records the white balance the file states, for raw photos whose values are absolute and finite.
// Relative white balance and preview-only photos are left out.
void PhotoSources::learn_as_shot_wb(PhotoId id, const pipeline::SourceInfo& info) {
    const Photo* photo = session_.library.catalog.find_photo(id);
    if (!photo || !info.raw || info.relative_wb) return;
    if (photo->kind != catalog::model::MediaKind::Raw || photo->preview_only || photo->relative_wb()) return;
    if (!std::isfinite(info.as_shot_temp) || !std::isfinite(info.as_shot_tint)) return;
    // Every load comes through here, so equal values return early and don't write to the catalogue
    // again.
    if (photo->as_shot_wb && photo->as_shot_wb->first.get() == info.as_shot_temp &&
        photo->as_shot_wb->second.get() == info.as_shot_tint)
        return;
    const auto applied =
        session_.apply_system(catalog::ops::SetAsShotWb{id, std::pair{info.as_shot_temp, info.as_shot_tint}});
    // Only logged: the loaded picture can be used without the record.
    if (!applied)
        base::log::warn(TARGET, fmt::format("photo {}: as-shot white balance not recorded: {}", id.value,
                                            applied.error().message()));
}

}  // namespace zorva::engine
