// AI-mask requests: the job for the worker (the photo rendered as developed without its masks,
// the key of its encoded image), the waiting forms and the queued ones.

#include "zorva/engine/segment/requests.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "zorva/base/unicode.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/engine/render/keys.h"
#include "zorva/engine/session.h"
#include "zorva/segment/tracker.h"

namespace zorva::engine::segment {

namespace {

namespace zw = worker;

// The side the model's render is fitted into.
constexpr std::uint64_t RENDER_SIDE = 1008;

// Wraps a finished sentence as a Message error, the form the request methods here use for text of
// their own.
EngineError plain(std::string text) { return EngineError(EngineError::Message{std::move(text)}); }

// Folds one value into a running key. The product wraps modulo 2^64, which unsigned arithmetic
// defines, and the rotation brings the high bits, where a multiplication gathers its changes, back
// to the low end. The result depends on the order of the calls.
std::uint64_t mix(std::uint64_t s, std::uint64_t v) { return std::rotr((s ^ v) * 0x100000001b3ULL, 35); }

// The photo's source text with the file's size on disk; a file that can't be read keeps the
// recorded size and is noted as missing.
std::string identity_of(const catalog::model::Photo& photo, std::optional<std::string>& missing) {
    // A photo with a content hash skips the disk entirely; so does one whose source is not a file.
    const auto* file = photo.content_hash ? nullptr : photo.source.as_file();
    if (!file) return render_keys::source_text(photo);
    std::error_code error;
    const auto size = std::filesystem::file_size(file->path, error);
    // The size takes part in the key, so a file that changed size on disk gets a new encoding
    // instead of the kept one. `missing` is written only on failure and doesn't fail the request
    // here; the worker uses it later to word a render error.
    if (error) missing = file->path;
    return render_keys::source_text(photo, error ? photo.file_size : size);
}

// False for an empty list as well, so one test rejects both "no clicks" and "only excluding
// clicks".
bool any_include(const std::vector<Click>& clicks) {
    return std::any_of(clicks.begin(), clicks.end(), [](const Click& c) { return c.include; });
}

}  // namespace

std::vector<Click> clicks_of(const std::vector<Point>& include, const std::vector<Point>& exclude) {
    std::vector<Click> out;
    out.reserve(include.size() + exclude.size());
    for (const Point& p : include) out.push_back({p.x, p.y, true});
    for (const Point& p : exclude) out.push_back({p.x, p.y, false});
    return out;
}

// Without hints the worker searches for the subject itself; with hints the request becomes an
// ordinary click job in which each hint is an including click.
zw::Kind subject_kind(const std::vector<Point>& hints) {
    if (hints.empty()) return {zw::Kind::Subject{}};
    return {zw::Kind::Clicks{clicks_of(hints, {})}};
}

// The worker keeps one encoded image and reuses it while this key stays equal, so anything that
// changes the rendered picture has to be mixed in. The order is fixed: settings, photo, then the
// identity byte by byte.
std::uint64_t image_key(std::uint64_t settings_hash, PhotoId photo, std::string_view identity) {
    std::uint64_t key = mix(0xcbf29ce484222325ULL, settings_hash);
    key = mix(key, photo.value);
    // The cast keeps bytes from 0x80 up the same on platforms with signed char: 0xE9 goes in as
    // 233 and not as a sign-extended 64-bit value.
    for (const char c : identity) key = mix(key, static_cast<unsigned char>(c));
    return key;
}

// Picks the source size a region needs to fill the model's render. The longer side counts: a
// region 0.5 wide gives 1008 / 0.5 = 2016 and takes Preview, one 0.25 wide gives 4032 and takes
// Full. The floor of 0.01 keeps an empty or inverted region from dividing by zero or a negative
// side.
Level region_level(const geom::Rect& region) {
    const double side = std::max({region.x1 - region.x0, region.y1 - region.y0, 0.01});
    const double n = std::floor(static_cast<double>(RENDER_SIDE) / side);
    if (n <= 520) return Level::Thumbnail;
    if (n <= 2560) return Level::Preview;
    return Level::Full;
}

// Builds the whole job on the caller's side, so the worker needs no access to the catalog. A
// region turns it into a detail job, whose render shows just that part of the photo.
std::expected<zw::Job, EngineError> Requests::segment_job(PhotoId id, zw::Kind kind, Tag tag,
                                                          preview::channel::Sender<zw::Outcome> reply,
                                                          std::optional<geom::Rect> region) {
    auto model = session_.segmenter.require_model();
    if (!model) return std::unexpected(std::move(model.error()));
    const catalog::model::Photo* photo = session_.library.catalog.find_photo(id);
    if (!photo) return std::unexpected(plain("no such photo"));
    // The model sees the photo as developed, without its local adjustments.
    develop::settings::DevelopSettings settings = *photo->develop;
    // This works on a copy, so the photo keeps its masks. It has to come before the hash below:
    // editing a mask then leaves the key unchanged and the encoding can be reused.
    settings.masks.clear();

    zw::Job job;
    const std::string identity = identity_of(*photo, job.missing_path);
    job.key = image_key(settings.hash64(), id, identity);
    if (region) {
        // The worker reads the region back from this crop rectangle. Angle and flips are cleared
        // so that the picture's axes match the region's and a click maps into it by a shift and a
        // scale.
        settings.crop.geometry.rect = *region;
        settings.crop.geometry.angle = 0;
        settings.crop.flip_h = settings.crop.flip_v = false;
        settings.geometry().constrain_crop = false;
        job.key = 0;  // a detail picture is never shared
    }
    job.render = RenderJobs{session_}.preview(id, RENDER_SIDE, RENDER_SIDE, region.has_value(), settings);
    if (!job.render) return std::unexpected(plain("no such photo"));
    if (region) {
        const Level level = region_level(*region);
        // The preview job was made for the render side alone; a small region needs a larger source
        // to have real detail at that size.
        job.render->source = session_.media.source_ref_with(session_.library.sources, *photo, level, true);
        job.render->level = level;
    }
    job.reply = std::move(reply);
    job.kind = std::move(kind);
    job.tag = std::move(tag);
    // Empty when a remote endpoint is configured, since no local folder is needed then.
    job.model_dir = std::move(*model);
    return job;
}

// Returns once the job is handed over. Success says nothing about the mask: the result or failure
// arrives later on the segmenter's outcome channel, told apart by its tag.
std::expected<void, EngineError> Requests::segment_queue(PhotoId photo, zw::Kind kind, Tag tag,
                                                         std::optional<geom::Rect> region) {
    auto job = segment_job(photo, std::move(kind), std::move(tag), session_.segmenter.outcome_sender, region);
    if (!job) return std::unexpected(std::move(job.error()));
    return session_.segmenter.worker->submit(std::move(*job));
}

// Blocks the calling thread for up to `reply_wait`. The job gets a channel of its own, so its
// answer can't mix with those of queued jobs. On success `result` holds a value, but the mask
// inside may still be empty, which callers must check.
std::expected<zw::Outcome, EngineError> Requests::segment_wait_outcome(PhotoId photo, zw::Kind kind,
                                                                       std::optional<geom::Rect> region) {
    auto [sender, receiver] = preview::channel::make<zw::Outcome>();
    auto job = segment_job(photo, std::move(kind), {Tag::Reply{}}, std::move(sender), region);
    if (!job) return std::unexpected(std::move(job.error()));
    if (auto sent = session_.segmenter.worker->submit(std::move(*job)); !sent) return std::unexpected(sent.error());
    // The job stays with the worker when this gives up; its answer then goes nowhere.
    auto outcome = receiver.recv_for(session_.segmenter.reply_wait);
    if (!outcome) return std::unexpected(plain("the AI model took too long; try again"));
    if (!outcome->result) return std::unexpected(std::move(outcome->result.error()));
    return std::move(*outcome);
}

std::expected<Subject, EngineError> Requests::segment_subject(PhotoId photo, const std::vector<Point>& hints) {
    auto outcome = segment_wait_outcome(photo, subject_kind(hints));
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (!*outcome->result) return std::unexpected(plain("the subject could not be found in this photo"));
    Subject found{std::move(**outcome->result), hints};
    // When the text search finds nothing, the worker clicks a point of its own and reports it. It
    // is kept as the subject's point; hints given by the caller are never replaced.
    if (hints.empty() && outcome->point) found.points = {*outcome->point};
    return found;
}

std::expected<SegMask, EngineError> Requests::segment_clicks(PhotoId photo, const std::vector<Click>& clicks) {
    if (!any_include(clicks)) return std::unexpected(plain("click the object to include it first"));
    auto outcome = segment_wait_outcome(photo, {zw::Kind::Clicks{clicks}});
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (!*outcome->result) return std::unexpected(plain("nothing was selected"));
    return std::move(**outcome->result);
}

// An empty optional means that nothing matched the text, which is not an error here, unlike in the
// subject and click requests. The model is checked before the text, so a missing model is reported
// first.
std::expected<std::optional<SegMask>, EngineError> Requests::segment_text(PhotoId photo, std::string_view text) {
    if (auto model = session_.segmenter.require_model(); !model) return std::unexpected(std::move(model.error()));
    const std::string trimmed(base::trim_white(text));
    if (trimmed.empty()) return std::unexpected(plain("describe what to select"));
    auto outcome = segment_wait_outcome(photo, {zw::Kind::Text{trimmed}});
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return std::move(*outcome->result);
}

// Has the photo encoded ahead of time, so that a later request with the same key skips the render
// and the encoding. In the background form an encoding failure is not returned here but arrives as
// an outcome.
std::expected<void, EngineError> Requests::segment_prepare(PhotoId photo) {
    if (session_.segmenter.background) return segment_queue(photo, {zw::Kind::Prepare{}}, {Tag::Prepared{}});
    auto outcome = segment_wait_outcome(photo, {zw::Kind::Prepare{}});
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return {};
}

std::expected<void, EngineError> Requests::segment_subject_later(PhotoId photo, std::uint32_t mask,
                                                                 std::size_t component,
                                                                 const std::vector<Point>& hints) {
    return segment_queue(photo, subject_kind(hints), {Tag::SubjectComponent{photo, mask, component, hints}});
}

std::expected<void, EngineError> Requests::segment_clicks_later(PhotoId photo, std::uint32_t mask,
                                                                std::size_t component,
                                                                const std::vector<Point>& include,
                                                                const std::vector<Point>& exclude) {
    // The callers checked the model; building the job looks it up again.
    if (include.empty()) return std::unexpected(plain("click the object to include it first"));
    auto queued = segment_queue(photo, {zw::Kind::Clicks{clicks_of(include, exclude)}},
                                {Tag::ObjectClicks{photo, mask, component, include, exclude}});
    if (!queued) return queued;
    // Recorded only after the job was accepted, so a failed request leaves the earlier pending
    // clicks as they were. The worker skips an older click job still queued for the same photo,
    // mask and component.
    session_.segmenter.pending_clicks = PendingClicks{include, exclude, photo, component, mask};
    return {};
}

// The trimmed text goes both to the model and into the tag, so the outcome carries exactly the
// words that were searched.
std::expected<void, EngineError> Requests::segment_text_later(PhotoId photo, bool as_component, std::uint32_t mask,
                                                              std::string_view op, std::optional<std::string> name,
                                                              std::string_view text) {
    if (auto model = session_.segmenter.require_model(); !model) return std::unexpected(std::move(model.error()));
    const std::string trimmed(base::trim_white(text));
    if (trimmed.empty()) return std::unexpected(plain("describe what to select"));
    return segment_queue(photo, {zw::Kind::Text{trimmed}},
                         {Tag::Described{std::string(op), trimmed, std::move(name), photo, as_component, mask}});
}

}  // namespace zorva::engine::segment
