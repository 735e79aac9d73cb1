// The merge job's run: count check, loading, the merge by kind, the DNG and the preview.

#include <atomic>
#include <filesystem>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "zorva/base/parallel.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/error.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/merge/job.h"
#include "zorva/merge/output.h"

namespace zorva::engine::merge {
namespace {


using zorva::merge::output::SampleFormat;

// Shared by run() and load(), so the stage text stays the same through the loading phase.
constexpr std::string_view READING = "Reading photos";

std::unexpected<base::ErrorCause> fail(base::ErrorCause cause) { return std::unexpected(std::move(cause)); }
std::unexpected<base::ErrorCause> fail(const MergeError& error) { return std::unexpected(base::ErrorCause::of(error)); }
std::unexpected<base::ErrorCause> refused(std::string text) { return failure(base::ErrorKind::Invalid, std::move(text)); }
std::unexpected<base::ErrorCause> cancelled() { return failure(base::ErrorKind::Cancelled, "cancelled"); }

// What the DNG is written from, whatever the kind.
struct Merged {
    // The image is stored as merged; orientation travels beside it to the DNG writer instead of
    // being applied here.
    raster::RgbImage image;
    zorva::merge::FrameColor color;
    meta::Metadata metadata;
    base::Orientation orientation = base::Orientation::Normal;
    std::vector<raw::opcodes::Opcode> opcodes;
    double exposure_offset = 0;
    SampleFormat format = SampleFormat::Float16;
    // Set only by the two panorama kinds, and passed on in MergeOutput, not to the DNG writer.
    std::optional<Crop> crop;
    // Set only by a plain HDR merge whose ghost mask isn't empty; run() uses it for the preview
    // alone.
    std::optional<raster::Plane> overlay;
    // Starts as an object, so each kind can add its own keys and run() can add width and height at
    // the end.
    nlohmann::json report = nlohmann::json::object();
};

std::uint64_t pixel_count(std::span<const Frame> frames) {
    std::uint64_t total = 0;
    for (const auto& f : frames) total += static_cast<std::uint64_t>(f.image.width()) * f.image.height();
    return total;
}

// Lowers the megapixel limit to what memory allows for these very frames. It reads their sizes, so
// it has to run before they are moved into the stitcher.
PanoOptions fitted(const PanoOptions& options, std::span<const Frame> frames) {
    const auto ram = memory::total_ram();
    return fit_in_memory(options, ram.has_value(), ram.value_or(0), pixel_count(frames));
}

nlohmann::json alignment_json(const std::vector<zorva::merge::Alignment>& list) {
    auto out = nlohmann::json::array();
    for (const auto& a : list) out.push_back({{"model", std::string(a.model)}, {"inliers", a.inliers}, {"rmsPx", a.rms}});
    return out;
}

// A merge's or stitch's (stage, fraction of its own work) mapped into [lo, hi] of the whole.
zorva::merge::hdr::Progress staged(const Progress& progress, double lo, double hi) {
    // Holds progress by reference, so the result must not outlive the caller's progress. With lo
    // 0.3 and hi 0.9, a stage that is half done reports 0.6. The answer of progress is handed
    // back, which lets the library see a request to stop.
    return [&progress, lo, hi](std::string_view stage, float t) {
        return progress(static_cast<float>(lo + static_cast<double>(t) * (hi - lo)), stage);
    };
}

zorva::merge::hdr::HdrOptions hdr_options(const MergeOptions& options) {
    return {.align = options.align, .deghost = options.deghost};
}

std::expected<Merged, base::ErrorCause> merge_hdr(const MergeJob& job, const Calls& calls, std::vector<Frame>&& frames,
                                             const Progress& progress) {
    auto hdr = calls.merge_hdr(std::move(frames), hdr_options(job.options), staged(progress, 0.3, 0.9));
    if (!hdr) return fail(hdr.error());
    Merged m;
    // A reference index beyond the sources is reported as null instead of reading past the end.
    m.report["reference"] = hdr->reference < job.sources.size()
                                ? nlohmann::json(job.sources[hdr->reference].first.value)
                                : nlohmann::json(nullptr);
    m.report["ev"] = hdr->ev;
    m.report["evExif"] = hdr->ev_exif ? nlohmann::json(*hdr->ev_exif) : nlohmann::json(nullptr);
    m.report["alignment"] = alignment_json(hdr->alignments);
    // Turned as the written image is, so that the preview's tint lands where it belongs.
    if (!hdr->ghost_mask.empty()) m.overlay = std::move(hdr->ghost_mask).into_oriented(hdr->orientation);
    m.image = std::move(hdr->image);
    m.color = hdr->color;
    m.metadata = std::move(hdr->meta);
    m.orientation = hdr->orientation;
    m.opcodes = std::move(hdr->opcodes);
    m.exposure_offset = hdr->baseline_exposure;
    m.format = SampleFormat::Float16;
    return m;
}

// Takes the report ready made because pano_info() reads the image's size, and the image is moved
// out here. Orientation keeps its default of Normal, so the stitched frames must already be
// upright.
Merged from_pano(PanoResult&& pano, nlohmann::json report, SampleFormat format) {
    Merged m;
    m.report = std::move(report);
    m.crop = pano.crop;
    m.image = std::move(pano.image);
    m.color = pano.color;
    m.metadata = std::move(pano.metadata);
    // Panorama frames are loaded upright, which leaves them no opcodes.
    m.exposure_offset = pano.baseline_exposure;
    m.format = format;
    return m;
}

std::expected<Merged, base::ErrorCause> merge_panorama(const MergeJob& job, const Calls& calls,
                                                  std::vector<Frame>&& frames, const Progress& progress) {
    // Computed first, as the next line gives the frames away.
    const auto options = fitted(job.options.pano, frames);
    auto pano = calls.stitch(std::move(frames), options, staged(progress, 0.25, 0.9));
    if (!pano) return fail(pano.error());
    // Both the limit asked for and the fitted one go in, so the report can tell whether memory or
    // the user held the size down.
    auto report = pano_info(*pano, job.sources, job.options.pano.max_megapixels, options.max_megapixels);
    return from_pano(std::move(*pano), std::move(report), SampleFormat::Uint16);
}

// Merges each run of b consecutive photos to one HDR frame, then stitches those frames. It relies
// on the sources being ordered set by set, with every set the same size.
std::expected<Merged, base::ErrorCause> merge_hdr_panorama(const MergeJob& job, const Calls& calls,
                                                      std::vector<Frame>&& frames, const Progress& progress) {
    std::uint64_t b = job.options.bracket;
    // Anything below 2, including the 0 that parse() stores for a missing or unusable value, asks
    // for detection from the exposures. Past this block b is at least 2, so the divisions below
    // are sound.
    if (b < 2) {
        const auto detected = detect_bracket(frames);
        if (!detected) return refused("could not detect the bracket size from EXIF; set it");
        b = *detected;
    }
    const std::uint64_t n = frames.size();
    // Twelve photos in brackets of 3 give four positions and pass; seven leave a remainder, and
    // three give only one position, so both are refused.
    if (n % b != 0 || n / b < 2) return refused(fmt::format("{} photos don't form brackets of {} for at least two positions", n, b));
    const std::uint64_t sets = n / b;
    std::vector<Frame> merged;
    merged.reserve(sets);
    for (std::uint64_t i = 0; i < sets; ++i) {
        // The merges share the span from 0.2 to 0.6 equally. With four sets, the second (i = 1)
        // reports from 0.3 to 0.4.
        const double lo = 0.2 + 0.4 * static_cast<double>(i) / static_cast<double>(sets);
        const double hi = 0.2 + 0.4 * static_cast<double>(i + 1) / static_cast<double>(sets);
        // Move iterators take the frames out of the input without copying their pixels; the
        // emptied elements stay in frames, so its indices still hold for the next set.
        std::vector<Frame> bracket(std::make_move_iterator(frames.begin() + static_cast<std::ptrdiff_t>(i * b)),
                                   std::make_move_iterator(frames.begin() + static_cast<std::ptrdiff_t>((i + 1) * b)));
        auto hdr = calls.merge_hdr(std::move(bracket), hdr_options(job.options), staged(progress, lo, hi));
        if (!hdr) return fail(hdr.error());
        Frame f;
        f.image = std::move(hdr->image);
        f.color = hdr->color;
        f.meta = std::move(hdr->meta);
        f.orientation = hdr->orientation;
        f.opcodes = std::move(hdr->opcodes);
        f.baseline_exposure = hdr->baseline_exposure;
        // A merged radiance map has no level at which it clips.
        f.clip = std::numeric_limits<float>::infinity();
        // For this kind run() loads the frames without the panorama flag, so they are turned
        // upright here, after the merge. It must follow the assignments above, since it works on
        // the frame's own orientation.
        f.orient();
        merged.push_back(std::move(f));
    }
    // Fitted to the merged frames, not the photos: twelve photos in sets of 3 count as four
    // images.
    const auto options = fitted(job.options.pano, merged);
    auto pano = calls.stitch(std::move(merged), options, staged(progress, 0.6, 0.9));
    if (!pano) return fail(pano.error());
    const auto kept = pano->used;
    auto report = pano_info(*pano, job.sources, job.options.pano.max_megapixels, options.max_megapixels);
    // The stitcher kept bracket sets: every photo of a kept set counts as used.
    auto used = nlohmann::json::array();
    // Index 1 with brackets of 3 stands for sources 3, 4 and 5. An index outside the sets adds
    // nothing.
    for (const auto set : kept)
        for (std::uint64_t k = 0; set < sets && k < b; ++k) used.push_back(job.sources[set * b + k].first.value);
    // Replaces the list from pano_info(), which took the set indices for photo indices.
    report["used"] = std::move(used);
    report["bracket"] = b;
    return from_pano(std::move(*pano), std::move(report), SampleFormat::Float16);
}

// A path that ends in a separator has no file name and comes back whole.
std::string file_name_or_path(const std::string& path) {
    const auto name = std::filesystem::path(path).filename().string();
    if (name.empty() || !base::is_valid_utf8(name)) return path;
    return name;
}

}  // namespace

// An HDR panorama needs two positions of at least two exposures each, hence 4.
std::uint64_t needed(MergeKind kind) { return kind == MergeKind::HdrPanorama ? 4 : 2; }

// Returns the frames in the order of the sources, or one error and no frames. Progress moves
// through range as frames finish, but its answer is dropped, so a false from it doesn't interrupt
// the loading.
std::expected<std::vector<Frame>, base::ErrorCause> MergeJob::load(std::pair<float, float> range,
                                                              const Progress& progress, bool panorama) const {
    // The reference stays valid after the returned pointer is gone, because the table is also held
    // by a static inside Calls::library().
    const auto& library = calls ? *calls : *Calls::library();
    const Reader& reader = read ? *read : Reader(read_whole_file);
    const std::size_t n = sources.size();
    std::atomic<std::size_t> loaded{0};
    const auto one = [&](std::size_t i) -> std::expected<Frame, base::ErrorCause> {
        const auto& path = sources[i].second;
        auto bytes = reader(path);
        if (!bytes) return fail(std::move(bytes.error()));
        auto frame = library.load_frame(*bytes, preview, panorama);
        if (!frame) return fail(prefixed(path, base::ErrorCause::of(frame.error())));
        // Counts finished frames instead of using i, as parallel loads can end in any order. With
        // a range of 0 to 0.3 and four photos, the first to finish reports 0.075 whichever it is.
        const auto k = ++loaded;
        (void)progress(range.first + (range.second - range.first) * static_cast<float>(k) / static_cast<float>(n),
                       READING);
        return std::move(*frame);
    };
    std::vector<Frame> frames;
    frames.reserve(n);
    // No preview size means full-size frames. The file's bytes are local to the lambda, so they
    // are released before the next photo is read.
    if (!preview) {
        // One full-size decode at a time.
        for (std::size_t i = 0; i < n; ++i) {
            auto frame = one(i);
            if (!frame) return fail(std::move(frame.error()));
            frames.push_back(std::move(*frame));
        }
        return frames;
    }
    // Each call fills only the slot of its own index, so the slots need no lock and the source
    // order survives.
    std::vector<std::optional<Frame>> slots(n);
    std::atomic<bool> failed{false};
    std::mutex first_lock;
    std::optional<base::ErrorCause> first_error;
    base::par_for(n, [&](std::size_t i) {
        // After a failure the photos not yet started are skipped; those under way still finish.
        if (failed.load()) return;
        auto frame = one(i);
        if (frame) {
            slots[i] = std::move(*frame);
            return;
        }
        failed = true;
        const std::lock_guard lock(first_lock);
        // Several photos can fail at once; the first to take the lock is reported, which need not
        // be the first in source order.
        if (!first_error) first_error = std::move(frame.error());
    });
    if (first_error) return fail(std::move(*first_error));
    // With no error recorded, no call returned early, so every slot holds a frame and can be
    // dereferenced.
    for (auto& slot : slots) frames.push_back(std::move(*slot));
    return frames;
}

// Checks the request, loads, merges by kind, writes the DNG and, when a preview size is set,
// renders that DNG. The cheap checks come before any file is read, and the first failure ends the
// run with its cause.
std::expected<MergeOutput, base::ErrorCause> MergeJob::run(const Progress& progress) const {
    const auto need = needed(options.kind);
    if (sources.size() < need) return refused(fmt::format("select at least {} photos", need));
    if (!progress(0.0f, READING)) return cancelled();
    const auto library = calls ? calls : Calls::library();
    // A table without an availability function counts as supporting no kind.
    if (!library->available || !library->available(options.kind))
        return failure(base::ErrorKind::Unsupported, std::string(NOT_AVAILABLE));

    // These ends match where the merge functions start their own spans (0.3, 0.25 and 0.2), so the
    // reported fraction doesn't jump. Change them together.
    const float loading_end = options.kind == MergeKind::Hdr        ? 0.3f
                              : options.kind == MergeKind::Panorama ? 0.25f
                                                                    : 0.2f;
    auto frames = load({0.0f, loading_end}, progress, options.kind == MergeKind::Panorama);
    if (!frames) return fail(std::move(frames.error()));

    std::expected<Merged, base::ErrorCause> merged = options.kind == MergeKind::Hdr
                                                    ? merge_hdr(*this, *library, std::move(*frames), progress)
                                                : options.kind == MergeKind::Panorama
                                                    ? merge_panorama(*this, *library, std::move(*frames), progress)
                                                    : merge_hdr_panorama(*this, *library, std::move(*frames), progress);
    if (!merged) return fail(std::move(merged.error()));
    // The merge may leave emptied frames behind in the vector; whatever is left goes before the
    // DNG is encoded.
    frames->clear();

    // The last point at which a false from progress cancels the run; the answer to the final
    // report is dropped.
    if (!progress(0.9f, "Writing DNG")) return cancelled();
    auto& m = *merged;
    m.metadata.software = std::string(SOFTWARE);
    if (stack) {
        std::string names;
        for (const auto& [id, path] : sources) {
            if (!names.empty()) names += ", ";
            names += file_name_or_path(path);
        }
        // Replaces the description carried over from the merge, giving for example "Merged from
        // a.raw, b.raw".
        m.metadata.description = "Merged from " + names;
    }
    auto dng = library->write_dng(m.image, m.color, m.orientation, m.metadata, m.format, m.opcodes, m.exposure_offset);
    if (!dng) return fail(dng.error());

    MergeOutput out;
    m.report["width"] = m.image.width();
    m.report["height"] = m.image.height();
    out.crop = m.crop;
    out.dng = std::move(*dng);
    out.report = std::move(m.report);
    if (preview) {
        // Points into merged, which lives until the function returns, so the mask isn't copied.
        const raster::Plane* overlay = show_overlay && m.overlay ? &*m.overlay : nullptr;
        // Renders the encoded bytes, so it has to come after out.dng is filled.
        auto picture = render_preview(out.dng, *preview, auto_settings, out.crop, overlay);
        if (!picture) return fail(std::move(picture.error()));
        out.preview = std::move(*picture);
    }
    (void)progress(1.0f, "Done");
    return out;
}

}  // namespace zorva::engine::merge
