// The session's builders of render and quick jobs, and the keys they compute.
#include <algorithm>
#include <cmath>

#include "files/picture.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/render/keys.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/render/source_facts.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/pipeline/spots.h"
#include "zorva/preview/cache.h"
#include "zorva/engine/render/jobs.h"

namespace zorva::engine {

namespace {

using catalog::model::Photo;
using develop::settings::DevelopSettings;
using develop::settings::SettingsHandle;

// Gives the file's path for a file source and otherwise the demo scene's number as text; a source
// that is neither yields "0".
std::string origin_of(const Photo& photo) {
    if (const auto* file = photo.source.as_file()) return file->path;
    return std::to_string(photo.source.as_demo() ? photo.source.as_demo()->scene : 0);
}

// Converts the asked output size into the long edge the whole source needs, so a tight crop calls
// for a larger source. The crop rectangle is read from the settings passed in, which lets a before
// view with another crop arrive at another level.
std::uint64_t long_edge(const Photo& photo, const DevelopSettings& settings, std::uint64_t width,
                        std::uint64_t height, bool cropped) {
    const auto& r = settings.crop.geometry.rect;
    return render_keys::source_long_edge(width, height, photo.width, photo.height, cropped, r.x0, r.y0, r.x1, r.y1);
}

// A camera's preview has the shape of the photo as shown (both upright by the file's own
// orientation) and is fitted as the preview loader fits it; a photo that fits the hint says
// nothing of its preview's size.
std::optional<std::pair<std::uint64_t, std::uint64_t>> likely_preview_size(const Photo& photo, std::uint64_t hint) {
    if (photo.width == 0 || photo.height == 0) return std::nullopt;
    const auto fitted = files::detail::fitted_size(photo.width, photo.height, hint);
    if (!fitted) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{fitted->first, fitted->second};
}

// The parts every builder fills alike.
RenderJob base_job(const Photo& photo, SettingsHandle settings, SourceRef source, Level level,
                   const std::shared_ptr<preview::PreviewCache>& previews, const LibraryState& library) {
    // Neither the render key nor the final size is set here: a caller must fill key,
    // options.width, options.height and options.crop itself. The previews pointer is dereferenced
    // without a test, so it must not be null.
    RenderJob job;
    job.library = library.generation;
    job.photo = photo.id;
    job.settings = std::move(settings);
    job.source = std::move(source);
    // Always filled, which is what lets build and preview dereference the optional when they
    // compose a job key.
    job.source_key = render_keys::source_key(render_keys::source_text(photo));
    job.info = media::prefilled_info(&photo);
    job.origin = origin_of(photo);
    job.level = level;
    job.generation = previews->generation();
    job.options.store = true;
    job.options.luts = library.luts;
    return job;
}

}  // namespace

// Folds the hash of the profile's LUT into the settings hash, so that a changed LUT changes the
// keys even though the settings still hold the same profile id.
std::uint64_t RenderJobs::look_hash(std::uint64_t settings_hash, const DevelopSettings& settings) const {
    return render_keys::look_hash(settings_hash, session_.library.luts->hash_of(settings.profile.id));
}

// Shared path behind render, thumb, preview, loupe, region_of and quick_view. It looks up the
// photo, picks the settings, derives the source level from them, then composes the job and its
// key. An unknown id gives nullopt, so callers that got a job may look the photo up again and
// dereference the result.
std::optional<RenderJob> RenderJobs::build(PhotoId id, std::uint64_t width, std::uint64_t height, bool before,
                                            bool cropped, bool thumb, std::uint64_t size) {
    const Photo* photo = session_.library.catalog.find_photo(id);
    if (!photo) return std::nullopt;
    SettingsHandle settings = photo->develop.handle();
    if (before) {
        // The before settings are made on the spot and owned by the job through this handle.
        // Everything below must read settings, not photo->develop, or the level, the hash and the
        // rendered look would disagree.
        settings = std::make_shared<const DevelopSettings>(DevelopReads{session_}.before_settings(*photo));
    }

    // A thumbnail goes by its own size and ignores the crop: 512 by 512 gives 512, hence
    // Level::Thumbnail. Other jobs go through long_edge, where a crop to half the photo's long
    // side doubles the edge.
    const Level level = render_keys::level_for(thumb ? std::max(width, height)
                                                     : long_edge(*photo, *settings, width, height, cropped));
    SourceRef source = session_.media.source_ref_with(session_.library.sources, *photo, level, true);
    const std::string text = render_keys::source_text(*photo);
    // The memo is kept per photo for its own settings, so before settings are hashed directly and
    // never looked up under the photo's id.
    const std::uint64_t settings_hash =
        look_hash(before ? settings->hash64() : session_.library.sources.settings_hashes.hash_of(id, settings), *settings);
    const std::uint64_t salt = session_.library.sources.denoise_salt(id, *settings);

    RenderJob job = base_job(*photo, settings, std::move(source), level, session_.media.preview_cache(), session_.library);
    // Among jobs from build, thumbnails alone get a cache entry here; loupe adds a deferred one
    // afterwards. The cache key holds size and salt, while the job key below also tells photo,
    // level and crop apart.
    if (thumb)
        job.cache = CacheRef{session_.media.preview_cache(), render_keys::thumbnail_key(text, settings_hash, size, salt)};
    job.options.width = width;
    job.options.height = height;
    job.options.crop = cropped;
    job.key = render_keys::job_key({.settings_hash = settings_hash,
                                    .denoise_salt = salt,
                                    .width = width,
                                    .height = height,
                                    .cropped = cropped,
                                    .photo = id,
                                    .level = level,
                                    .source_key = *job.source_key});
    return job;
}

// Answers which level a non-thumbnail build would choose, without asking for a source or composing
// a job. It has to follow the same long_edge and level_for steps as build, or the two answers
// drift apart.
std::optional<Level> RenderJobs::source_level(PhotoId id, std::uint64_t width, std::uint64_t height, bool before,
                                           bool cropped) const {
    const Photo* photo = session_.library.catalog.find_photo(id);
    if (!photo) return std::nullopt;
    if (!before) return render_keys::level_for(long_edge(*photo, *photo->develop, width, height, cropped));
    return render_keys::level_for(long_edge(*photo, DevelopReads{session_}.before_settings(*photo), width, height, cropped));
}

std::optional<RenderJob> RenderJobs::render(PhotoId photo, std::uint64_t width, std::uint64_t height, bool before,
                                             bool cropped) {
    return build(photo, width, height, before, cropped, false, 0);
}

std::optional<RenderJob> RenderJobs::thumb(PhotoId photo, std::uint64_t size) {
    // The bucket serves as width, height and cache size alike, so sizes that fall into one bucket
    // yield the same job key and the same cache entry.
    const std::uint64_t b = thumb_bucket(size);
    return build(photo, b, b, false, true, true, b);
}

std::optional<RenderJob> RenderJobs::preview(PhotoId photo, std::uint64_t width, std::uint64_t height, bool cropped,
                                              const DevelopSettings& settings) {
    // Builds from the photo's stored settings first, then swaps in the given ones. Level and
    // source stay as build chose them, while settings and key are replaced together; replacing
    // just one would file the picture under the wrong look.
    auto job = build(photo, width, height, false, cropped, false, 0);
    if (!job) return std::nullopt;
    job->settings = std::make_shared<const DevelopSettings>(settings);
    // Keyed like any job of the photo, so that two photos rendered with equal settings never
    // share a picture.
    job->key = render_keys::job_key({.settings_hash = look_hash(settings.hash64(), settings),
                                     .denoise_salt = session_.library.sources.denoise_salt(photo, settings),
                                     .width = width,
                                     .height = height,
                                     .cropped = cropped,
                                     .photo = photo,
                                     .level = job->level,
                                     .source_key = *job->source_key});
    return job;
}

// Must give the same key as loupe and quick_view for the photo's own settings. Here the hash is
// computed directly, there it comes from the memo, so the keys match as long as both hashes agree.
preview::Hash128 RenderJobs::view_key(const Photo& photo, bool cropped) const {
    return render_keys::view_key(render_keys::source_text(photo), look_hash(photo.develop->hash64(), *photo.develop),
                                 cropped);
}

std::optional<RenderJob> RenderJobs::loupe(PhotoId photo, std::uint64_t width, std::uint64_t height, bool cropped) {
    auto job = build(photo, width, height, false, cropped, false, 0);
    if (!job) return std::nullopt;
    const Photo& record = *session_.library.catalog.find_photo(photo);
    const std::uint64_t own =
        look_hash(session_.library.sources.settings_hashes.hash_of(photo, record.develop.handle()), *record.develop);
    // This is the key quick_view puts among its candidates, so both must be composed from the same
    // text, look hash and crop flag. Width and height are not part of it.
    job->deferred_cache = CacheRef{session_.media.preview_cache(), render_keys::view_key(render_keys::source_text(record), own, cropped)};
    return job;
}

// Starts from the job for the full width by height view and narrows it to a window. Nullopt means
// either an unknown photo or a window that the spots check turned down, so it does not prove that
// the photo is missing.
std::optional<RenderJob> RenderJobs::region_of(PhotoId id, std::uint64_t width, std::uint64_t height,
                                                const pipeline::PixelWindow& window, bool cropped, bool before) {
    auto job = build(id, width, height, before, cropped, false, 0);
    if (!job) return std::nullopt;
    const Photo& photo = *session_.library.catalog.find_photo(id);
    std::optional<develop::settings::EmbeddedLens> lens;
    if (photo.embedded_lens) lens = **photo.embedded_lens;
    // Unknown dimensions are stored as 0; raising them to 1 keeps the frame from being built with
    // an empty side.
    const auto frame = pipeline::geometry::Frame::with_lens(std::max<std::uint32_t>(photo.width, 1),
                                                            std::max<std::uint32_t>(photo.height, 1), *job->settings,
                                                            cropped, lens);
    const auto clamped = window.clamped(width, height);
    const auto& crop = frame.crop.rect;
    // With ow 6000, oh 4000, x0 0.25, x1 0.75 and width 1500 this is 6000 * 1500 / 3000 = 3000,
    // the figure source_long_edge gives for the same crop.
    const double scale =
        std::max(frame.ow, frame.oh) * static_cast<double>(width) / (frame.ow * (crop.x1 - crop.x0));
    if (!pipeline::spots::window_for_reads_checked(*job->settings, frame, width, height, clamped, scale))
        return std::nullopt;
    job->options.window = window;
    // Derived from the full view's key, so it must run after build has set that key; two windows
    // of one view then differ, as do equal windows of two views.
    job->key = render_keys::region_key(job->key, window.x, window.y, window.width, window.height);
    return job;
}

std::optional<RenderJob> RenderJobs::region(PhotoId photo, std::uint64_t width, std::uint64_t height,
                                             const pipeline::PixelWindow& window, bool cropped) {
    return region_of(photo, width, height, window, cropped, false);
}

std::optional<RenderJob> RenderJobs::region_before(PhotoId photo, std::uint64_t width, std::uint64_t height,
                                                    const pipeline::PixelWindow& window, bool cropped) {
    return region_of(photo, width, height, window, cropped, true);
}

preview::Hash128 RenderJobs::variant_key(const Photo& photo, const DevelopSettings& settings, std::uint64_t size) const {
    return render_keys::variant_key(render_keys::source_text(photo), look_hash(settings.hash64(), settings), size);
}

RenderJob RenderJobs::cached_tile(const Photo& photo, DevelopSettings settings, std::uint64_t side, Level level) {
    // Computed before settings is moved into the job below; afterwards the moved-from object could
    // no longer be hashed reliably.
    const auto key = variant_key(photo, settings, side);
    RenderJob job = base_job(photo, std::make_shared<const DevelopSettings>(std::move(settings)),
                             session_.media.source_ref_with(session_.library.sources, photo, level, true), level, session_.media.preview_cache(),
                             session_.library);
    job.cache = CacheRef{session_.media.preview_cache(), key};
    job.options.width = job.options.height = side;
    job.options.crop = true;
    // Folds the 128-bit cache key into the 64-bit job key, so equal cache entries also mean equal
    // jobs.
    job.key = key.words[0] ^ key.words[1];
    return job;
}

std::optional<RenderJob> RenderJobs::variant(PhotoId id, const DevelopSettings& settings, std::uint64_t size) {
    const Photo* photo = session_.library.catalog.find_photo(id);
    if (!photo) return std::nullopt;
    // A size of 10 becomes 16 and 4000 becomes 512. The upper bound stays under the 521 at which
    // level_for leaves Level::Thumbnail, so the fixed level fits, and the clamped size also enters
    // the key.
    return cached_tile(*photo, settings, std::clamp<std::uint64_t>(size, 16, 512), Level::Thumbnail);
}

// True when the camera's embedded picture can stand for the finished one: a raw file still at its
// camera defaults, with a loader at hand. Callers rely on the file test here when they dereference
// as_file() for the path.
bool RenderJobs::embedded_thumb_is_final(const Photo& photo) const {
    return photo.source.as_file() && session_.media.preview_loader && photo.kind == catalog::model::MediaKind::Raw &&
           *photo.develop == photo.camera_defaults();
}

std::optional<QuickJob> RenderJobs::quick_view(PhotoId id, std::uint64_t size_hint, bool cropped) {
    // Built first because it serves as the fallback and also proves that the photo exists, which
    // the unchecked lookup below depends on.
    auto thumb = build(id, 512, 512, false, true, true, 512);
    if (!thumb) return std::nullopt;
    const Photo& photo = *session_.library.catalog.find_photo(id);
    // The memo holds the hash of the photo's own settings since build.
    const std::uint64_t own =
        look_hash(session_.library.sources.settings_hashes.hash_of(id, photo.develop.handle()), *photo.develop);
    const std::string text = render_keys::source_text(photo);
    QuickJob quick;
    quick.photo = id;
    quick.candidates.push_back(CacheRef{session_.media.preview_cache(), render_keys::view_key(text, own, cropped)});
    quick.key = render_keys::quick_key(text, own, cropped);
    if (embedded_thumb_is_final(photo)) {
        // A hint of 0 becomes 1, 800 stays 800 and 4000 is cut to 2560. The likely size is then
        // worked out from this bounded hint, not from the caller's.
        quick.embedded = QuickJob::Embedded{photo.source.as_file()->path, session_.media.preview_loader,
                                            size_hint == 0 ? 1 : std::min<std::uint64_t>(size_hint, 2560)};
        quick.likely_size = likely_preview_size(photo, quick.embedded->size_hint);
    }
    // The thumbnail was built cropped, so it would show the wrong framing in an uncropped view;
    // that view goes without a fallback.
    if (cropped) quick.fallback = std::make_unique<RenderJob>(std::move(*thumb));
    return quick;
}

// Wraps a thumbnail job so that the embedded picture can be used in its place. Nullopt means there
// is no such shortcut for the photo, and the caller still holds its job unchanged.
std::optional<QuickJob> RenderJobs::quick_thumb(const RenderJob& job) {
    const Photo* photo = session_.library.catalog.find_photo(job.photo);
    if (!photo || !embedded_thumb_is_final(*photo)) return std::nullopt;
    QuickJob quick;
    quick.embedded = QuickJob::Embedded{photo->source.as_file()->path, session_.media.preview_loader,
                                        std::max(job.options.width, job.options.height)};
    if (job.cache) quick.candidates.push_back(*job.cache);
    // A copy, since the job belongs to the caller. The quick job keeps the same key, so both count
    // as the same request.
    quick.fallback = std::make_unique<RenderJob>(job);
    quick.key = job.key;
    quick.photo = job.photo;
    return quick;
}

}  // namespace zorva::engine
