/*
 * Prepares exports and makes their bytes. prepare_guarded reads the photo from the session,
 * refuses what can't be exported, and returns a name, a memory estimate in gate_bytes and a
 * closure holding the work. The closure ends in run_source for originals and DNGs, which start
 * from the source file, or in run_render for everything developed into pixels. export_batch puts
 * the stages in order: one guard, the destination check, preparing all photos, then run_batch. No
 * rendering starts until the whole batch has been prepared.
 */
#include "zorva/engine/export/prepare.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/large_pages.h"
#include "zorva/base/large_pages_scope.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/develop/camera_preview.h"
#include "zorva/engine/export/encode.h"
#include "zorva/engine/export/metadata.h"
#include "zorva/engine/file_calls.h"
#include "zorva/engine/files/fs.h"
#include "zorva/engine/files/look_memo.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/files/read.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/files/originals.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/engine/files/sidecar.h"
#include "zorva/meta/extract.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/raw/dngwrite.h"
#include "zorva/raw/probe.h"
#include "zorva/engine/render/jobs.h"

namespace zorva::engine::export_ {

namespace {

using Result = std::expected<Exported, std::string>;
using pipeline::OutputKind;

constexpr std::uint64_t MEGAPIXEL_LIMIT = 400;
// Applies to the output's pixels and not to the source's; exports of originals and DNGs don't meet
// this test.
constexpr std::uint64_t PIXEL_LIMIT = MEGAPIXEL_LIMIT * 1'000'000;

// Sizes that overflow stay at the maximum, so an absurd request reads as too large; a wrapped sum
// could look small enough to pass.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    // Dividing tests for overflow without causing it, and a zero factor skips the division.
    return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

// None for a photo without a file and for a bare file name without a parent; the placer then
// reports that the photo has no folder on disk.
std::optional<std::string> original_folder(const catalog::model::Photo& photo) {
    const auto* file = photo.source.as_file();
    if (!file) return std::nullopt;
    const std::string parent = std::filesystem::path(file->path).parent_path().string();
    if (parent.empty()) return std::nullopt;
    return base::to_valid_utf8(parent);
}

// Only Lossy looks at reduce, long_edge and quality. For the other compressions a requested resize
// has no effect on the DNG.
raw::dngwrite::DngWriteOptions dng_options(const SourceWork& work) {
    using raw::dngwrite::StorageKind;
    raw::dngwrite::DngWriteOptions o;
    o.xmp = work.xmp;
    // dng_mode must hold a DngCompression value here; run_source has already returned for
    // ORIGINAL_MODE.
    switch (static_cast<DngCompression>(work.dng_mode)) {
        case DngCompression::Lossless:
            o.kind = static_cast<std::uint32_t>(StorageKind::LosslessJpeg);
            o.size = 256;
            break;
        case DngCompression::Deflate:
            o.kind = static_cast<std::uint32_t>(StorageKind::Deflate);
            o.size = 256;
            break;
        case DngCompression::Uncompressed:
            o.kind = static_cast<std::uint32_t>(StorageKind::Uncompressed);
            o.size = 2;
            break;
        case DngCompression::Lossy:
            o.kind = static_cast<std::uint32_t>(work.reduce ? StorageKind::LossyReduced : StorageKind::LossyDeveloped);
            o.size = work.long_edge;
            o.quality = std::clamp<std::uint8_t>(work.quality, 1, 100);
            break;
    }
    return o;
}

// The name stays empty: the closure that ran the work fills it in.
Exported file_of(Bytes bytes, std::optional<std::string> gpu, std::uint64_t width, std::uint64_t height) {
    Exported out;
    out.bytes = std::move(bytes);
    out.gpu_fallback = std::move(gpu);
    out.width = width;
    out.height = height;
    return out;
}

// The source file's modification time in the text an import records in place of a capture
// time the file does not name; none without a file or when it can't be looked at.
std::optional<std::string> file_time(const Session& session, const catalog::model::Photo& photo) {
    const auto* file = photo.source.as_file();
    // Without a recorded time there is nothing to compare, so the file system is not asked.
    if (!file || !photo.captured) return std::nullopt;
    struct stat st {};
    // When the file can't be looked at, capture_time_of gets no time to compare and the recorded
    // time is exported.
    if (session.file_calls.stat(file->path, st, true) != 0) return std::nullopt;
    return files::file_date_of(st.st_mtime);
}

// An encoder's failure: its words, of no kind a lower library named.
base::ErrorCause encoding_failed(std::string text) { return {base::ErrorKind::Internal, std::move(text)}; }

}  // namespace

// Chooses the colour space and sample type to render for a format. The requested space is kept
// where the format allows it; HDR output, AVIF and some JXL exports replace it.
RenderTarget render_target(const ExportOptions& o) {
    const OutputSpace space = o.color_space;
    const std::optional<std::uint8_t> depth = o.bit_depth;
    // An unset depth equals none of these numbers, so it counts as not deep.
    const bool deep = depth == 10 || depth == 16 || depth == 32;
    const OutputKind deep_or_8 = deep ? OutputKind::Deep16 : OutputKind::Rgba8;
    switch (o.format) {
        case ExportFormat::Jpeg:
        // Depth and hdr don't matter here. An HDR JPEG gets its high-range samples from a second
        // render that prepare_guarded sets up.
        case ExportFormat::Webp: return {space, OutputKind::Rgba8};
        case ExportFormat::Png:
            if (o.hdr) return {OutputSpace::Rec2020, OutputKind::DeepHdr};
            return {space, depth == 16 || depth == 32 ? OutputKind::Deep16 : OutputKind::Rgba8};
        case ExportFormat::Tiff:
            if (depth == 32) return {space, o.hdr ? OutputKind::DeepHdr : OutputKind::DeepFloat};
            // TIFF and PSD fall to 16 bits when no depth is set, while PNG, AVIF and JXL fall to
            // 8.
            return {space, depth == 8 ? OutputKind::Rgba8 : OutputKind::Deep16};
        case ExportFormat::Psd: return {space, depth == 8 ? OutputKind::Rgba8 : OutputKind::Deep16};
        case ExportFormat::Avif:
            if (o.hdr) return {OutputSpace::Rec2020, OutputKind::DeepHdr};
            // Without HDR an AVIF is rendered in sRGB whatever space was asked for.
            return {OutputSpace::Srgb, deep_or_8};
        case ExportFormat::Jxl: {
            if (o.hdr) return {OutputSpace::Rec2020, OutputKind::DeepHdr};
            // A lossy JXL asked for in Adobe RGB or ProPhoto is rendered in Rec. 2020 instead; a
            // lossless one keeps the requested space.
            const bool wide = space == OutputSpace::AdobeRgb || space == OutputSpace::ProPhoto;
            return {!o.jxl_lossless && wide ? OutputSpace::Rec2020 : space, deep_or_8};
        }
        case ExportFormat::RenderedDng: return {space, o.hdr ? OutputKind::DeepHdr : OutputKind::DeepFloat};
        // These two are not rendered: prepare_guarded leaves before asking for a target, and the
        // value below only completes the function.
        case ExportFormat::Original:
        case ExportFormat::Dng: break;
    }
    return {space, OutputKind::Rgba8};
}

// The longest side a source has at this level; none means the full picture.
std::optional<std::uint64_t> source_cap(Level level) {
    switch (level) {
        case Level::Thumbnail: return MediaCache::THUMBNAIL_SIDE;
        case Level::Preview: return MediaCache::PREVIEW_SIDE;
        case Level::Full: break;
    }
    return std::nullopt;
}

// Estimates a render's memory as 12 bytes for each decoded source pixel and 36 for each output
// pixel. A 6000 × 4000 photo at full level and native size counts 288 MB plus 864 MB, 1152 MB in
// all.
std::uint64_t render_gate_bytes(std::uint32_t width, std::uint32_t height, std::optional<std::uint64_t> cap,
                                std::uint64_t out_w, std::uint64_t out_h) {
    // At least 1, so a photo of unknown size does not divide by zero.
    const double long_edge = std::max<std::uint32_t>(std::max(width, height), 1);
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    // A cap only shrinks. With a cap of 3000 a 6000 pixel edge gives 0.5, and its square leaves a
    // quarter of the pixels: 72 MB for the source above instead of 288.
    const double scale = cap ? std::min(long_edge, static_cast<double>(*cap)) / long_edge : 1.0;
    // Bounded so that the cast to 64 bits stays in range, and so does the product with 12.
    const double decoded = std::min(scale * scale * pixels, 0x1p58);
    const std::uint64_t source = saturating_mul(12, static_cast<std::uint64_t>(decoded));
    const std::uint64_t output = saturating_mul(36, saturating_mul(out_w, out_h));
    return saturating_add(source, output);
}

// Turns down enlargements that need too much memory. An output with no more pixels than the native
// size passes whatever its estimate, because such an export is expected to work even for a huge
// photo.
std::optional<std::string> memory_refusal(std::uint64_t out_w, std::uint64_t out_h, std::uint64_t native_pixels,
                                          std::uint64_t gate_bytes, const EnlargeLimits& limits, std::string_view doing,
                                          std::string_view work) {
    if (saturating_mul(out_w, out_h) <= native_pixels) return std::nullopt;
    // Counted in units of 2^30 bytes and rounded up, so the message does not understate the need.
    const double needed = std::ceil(static_cast<double>(gate_bytes) / 0x1p30);
    // Compared first, since a size beyond the computer's memory gets its own message. An unknown
    // total skips the test.
    if (limits.total_ram && gate_bytes > *limits.total_ram)
        return fmt::format(
            "{} at {} × {} needs about {:.0f} GB of memory, more than this computer has ({:.0f} GB); choose a "
            "smaller size",
            doing, out_w, out_h, needed, std::round(static_cast<double>(*limits.total_ram) / 0x1p30));
    // The gate lets a photo larger than its limit run alone: an enlargement would make the
    // process as large as the size asked for.
    if (gate_bytes <= std::max(limits.allowance, limits.native_gate_bytes)) return std::nullopt;
    // Reached when the estimate is above both the allowance and what the same photo needs at
    // native size.
    return fmt::format(
        "{} at {} × {} needs about {:.0f} GB of memory, more than {} may use ({:.1f} GB, twice the memory budget); "
        "choose a smaller size",
        doing, out_w, out_h, needed, work, static_cast<double>(limits.allowance) / 0x1p30);
}

namespace {

// Denoise is on for a raw whose render has no denoised picture to use.
bool without_denoise(const catalog::model::Photo& photo, const RenderJob& job) {
    if (!(photo.develop->denoise_amount() > 0) || photo.kind != catalog::model::MediaKind::Raw) return false;
    // A cached source counts as denoised when it carries a twin, a file source when it has both a
    // spec and a pair_loader. Any other source counts as rendered without denoise.
    if (const auto* cached = std::get_if<SourceRef::Cached>(&job.source.value)) return !cached->source.twin;
    const auto* file = std::get_if<SourceRef::File>(&job.source.value);
    return !(file && file->spec && file->pair_loader);
}

// The flag the main render's denoise step raises when it answers that the photo cannot be
// denoised; none when the render has no step.
std::shared_ptr<const std::atomic<bool>> watch_denoise_step(RenderJob& job) {
    auto* file = std::get_if<SourceRef::File>(&job.source.value);
    // Without a check step there is nothing to watch, and the null result tells
    // rendered_without_denoise to rely on the answer from preparation.
    if (!file || !file->spec || !file->spec->check) return nullptr;
    // Shared, because the render job raises the flag while RenderWork keeps its own pointer to
    // read it afterwards.
    auto refused = std::make_shared<std::atomic<bool>>(false);
    // The old check is moved into the new one before the assignment takes place, so the wrapper
    // calls the original and not itself.
    file->spec->check = [check = std::move(file->spec->check), refused] {
        auto answer = check();
        // The answer has two layers: it may be missing, or be a yes or no. Only a definite no
        // raises the flag.
        if (answer && !*answer) refused->store(true);
        return answer;
    };
    return refused;
}

}  // namespace

std::expected<PreparedExport, base::ErrorCause> prepare_guarded(Session& session, PhotoId id,
                                                                const ExportOptions& given, std::uint64_t position,
                                                                std::shared_ptr<const originals::OriginalGuard> guard) {
    // Points into the catalog. The closures below don't capture it; they carry the work built from
    // it here.
    const catalog::model::Photo* found = session.library.catalog.find_photo(id);
    if (!found) return std::unexpected(base::ErrorCause{base::ErrorKind::NotFound, "no such photo"});
    const catalog::model::Photo& photo = *found;

    PreparedExport prepared;
    prepared.id = id;
    prepared.name = file_name_for(given, photo, position);
    prepared.original_folder = original_folder(photo);
    prepared.guard = std::move(guard);

    ExportOptions options = given;
    // Switched off once in the copy, so that the render target, the second render and the encoder
    // all see the same answer for a photo whose HDR is not enabled.
    if (options.hdr && !photo.develop->hdr().enabled) options.hdr = false;

    const std::optional<std::string> modified = file_time(session, photo);

    // Zero sides are raised to 1 so that the size arithmetic has something to work on.
    const auto [native_wd, native_hd] = pipeline::native_output_size(
        std::max<std::uint32_t>(photo.width, 1), std::max<std::uint32_t>(photo.height, 1), *photo.develop);
    const std::uint64_t native_w = pixel_side(native_wd);
    const std::uint64_t native_h = pixel_side(native_hd);

    // Originals and DNGs start from the file's bytes. This branch returns on its own, ahead of the
    // pixel limit, the metadata block and the memory refusal, which concern renders.
    if (options.format == ExportFormat::Original || options.format == ExportFormat::Dng) {
        const auto* file = photo.source.as_file();
        if (!file)
            return std::unexpected(base::ErrorCause{
                base::ErrorKind::Invalid,
                fmt::format("{} is a generated demo photo: it has no original file to export", photo.file_name)});
        const bool dng = options.format == ExportFormat::Dng;
        // An original needs room for its bytes alone. A DNG adds 6 bytes a pixel for the decoded
        // picture: 144 MB for 6000 × 4000. One side is widened first so that the product does not
        // wrap at 32 bits.
        prepared.gate_bytes =
            dng ? saturating_add(photo.file_size, saturating_mul(6, std::uint64_t{photo.width} * photo.height))
                : photo.file_size;
        SourceWork work;
        work.path = file->path;
        work.reader = session.media.file_reader;
        // Equal also when both are empty. They differ only when the recorded time is the file's
        // modification time, and then the packet is made from a copy without it, so the sidecar
        // doesn't present that as a capture time.
        if (capture_time_of(photo, modified) == photo.captured) {
            work.xmp = sidecar::sidecar_packet_with(photo, session.library.catalog, options.remove_location);
        } else {
            catalog::model::Photo undated = photo;
            undated.captured.reset();
            work.xmp = sidecar::sidecar_packet_with(undated, session.library.catalog, options.remove_location);
        }
        work.file_name = photo.file_name;
        if (options.resize) {
            // The rule is worked out on the developed size, but only the longer side goes on to
            // the DNG writer.
            const auto [w, h] = apply(*options.resize, static_cast<double>(native_w), static_cast<double>(native_h));
            work.reduce = true;
            work.long_edge = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max(w, h), UINT32_MAX));
        }
        work.width = photo.width;
        work.height = photo.height;
        work.remove_location = options.remove_location;
        // One byte holds either a compression or the ORIGINAL_MODE mark, which run_source tests
        // before anything reads it as a compression.
        work.dng_mode = dng ? static_cast<std::uint8_t>(options.dng_compression) : ORIGINAL_MODE;
        work.quality = options.quality;
        work.looks = session.library.sources.looks;
        // Running the closure moves its work out, so it can be called only once. The same holds
        // for the render closure below.
        prepared.work = [work = std::move(work), name = prepared.name]() mutable {
            auto result = run_source(std::move(work));
            if (result) result->name = name;
            return result;
        };
        return prepared;
    }

    const auto [out_w, out_h] = options.resize ? apply(*options.resize, static_cast<double>(native_w),
                                                       static_cast<double>(native_h))
                                               : std::pair{native_w, native_h};
    // The division guards the product after it. 20000 × 20000 is exactly 400 megapixels and
    // passes; 30000 × 20000 is 600 and is refused.
    if ((out_h != 0 && out_w > UINT64_MAX / out_h) || out_w * out_h > PIXEL_LIMIT)
        return std::unexpected(base::ErrorCause{
            base::ErrorKind::TooLarge,
            fmt::format("{}: a {} × {} export ({:.0f} megapixels) is over the {} megapixel limit; choose a smaller size",
                        photo.file_name, out_w, out_h,
                        std::round(static_cast<double>(out_w) * static_cast<double>(out_h) / 1e6), MEGAPIXEL_LIMIT)});

    // Taken while options is still whole; it is moved into the work further down.
    auto metadata = export_metadata(photo, session.library.catalog, options, modified);
    const RenderTarget target = render_target(options);
    auto main = RenderJobs{session}.for_export(id, out_w, out_h, target.space, target.kind);
    if (!main) return std::unexpected(base::ErrorCause::of(main.error()));

    // The level chosen for the render sets how much of the source gets decoded, so the estimate
    // has to wait for the job.
    const auto cap = source_cap(main->level);
    prepared.gate_bytes = render_gate_bytes(photo.width, photo.height, cap, out_w, out_h);
    // The same estimate at native size is what an enlargement is measured against; the cap must be
    // the same in both calls for the comparison to mean anything.
    const EnlargeLimits limits{render_gate_bytes(photo.width, photo.height, cap, native_w, native_h),
                               memory::export_limit(memory::budget()), memory::total_ram()};
    if (auto refused = memory_refusal(out_w, out_h, native_w * native_h, prepared.gate_bytes, limits))
        return std::unexpected(base::ErrorCause{base::ErrorKind::TooLarge, fmt::format("{}: {}", photo.file_name, *refused)});

    std::optional<RenderJob> hdr;
    if (options.hdr && options.format == ExportFormat::Jpeg) {
        // The second render of an HDR JPEG has the same pixel size as the first, and the encoder
        // combines the two into one gain-map file.
        auto job = RenderJobs{session}.for_export(id, out_w, out_h, options.color_space, OutputKind::DeepHdr);
        if (!job) return std::unexpected(base::ErrorCause::of(job.error()));
        hdr = std::move(*job);
    }
    // A file encoded from the high-precision samples alone spares the render its 8-bit copy
    // (92 MiB at 24 MP) and the pass that makes it. The gain-map JPEG reads the copy.
    if (!hdr && target.kind != OutputKind::Rgba8 && deep_wanted(options)) main->options.picture = false;
    // Both denoise steps look into the main job, so they come before it is moved into the work;
    // the second also alters its check.
    const bool undenoised = without_denoise(photo, *main);
    auto refused = watch_denoise_step(*main);
    auto work = std::make_unique<RenderWork>(RenderWork{std::move(*main), std::move(hdr), std::move(metadata),
                                                        std::move(options), undenoised, std::move(refused)});
    prepared.work = [work = std::move(work), name = prepared.name]() mutable {
        auto result = run_render(std::move(*work));
        if (result) result->name = name;
        return result;
    };
    return prepared;
}

namespace {

// The first photo that can't be prepared gives up the whole batch, with its error as the result.
// Nothing has been rendered or written by then.
std::expected<std::vector<PreparedExport>, base::ErrorCause> prepare_all(
    Session& session, std::span<const PhotoId> ids, const ExportOptions& options,
    const std::shared_ptr<const originals::OriginalGuard>& guard) {
    std::vector<PreparedExport> batch;
    batch.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Positions start at 1, as file_name_for subtracts 1 before adding the start number.
        auto prepared = prepare_guarded(session, ids[i], options, i + 1, guard);
        if (!prepared) return std::unexpected(std::move(prepared.error()));
        batch.push_back(std::move(*prepared));
    }
    return batch;
}

}  // namespace

std::expected<std::vector<PreparedExport>, base::ErrorCause> prepare_batch(Session& session,
                                                                           std::span<const PhotoId> ids,
                                                                           const ExportOptions& options) {
    // Makes its own guard. export_batch calls prepare_all directly instead, to share the guard it
    // has already used on the destination.
    return prepare_all(session, ids, options, WriteChecks{session}.original_guard());
}

namespace {

bool rendered_without_denoise(const RenderWork& work) {
    // Joins what was known when preparing with what the render found out, so it must be asked
    // after the render has run.
    return work.without_denoise || (work.denoise_refused && work.denoise_refused->load());
}

}  // namespace

// Renders, then encodes, giving memory back between the two. With a second HDR job the result is a
// gain-map JPEG; otherwise one encoder takes either the deep samples or the finished picture. A
// failure at any stage returns its error without a file.
std::expected<Exported, base::ErrorCause> run_render(RenderWork work) {
    // The render's freed buffers are of sizes the encoder does not ask for: kept, they would
    // lie on top of the render's last stages and of the encoding. Nothing below reads the
    // loaded source either.
    RenderResult main = [&] {
        // Lives until the lambda returns, so it covers the main render and not the encoding.
        const base::KeepNoLargeBuffers once;
        return std::move(work.main).run();
    }();
    // Let go before the release below, so that buffers freed with the source can be released along
    // with the rest.
    main.source.reset();
    base::release_large_buffers();
    if (!main.rendered) return std::unexpected(std::move(main.rendered.error()));
    pipeline::Rendered& rendered = *main.rendered;
    // The deep samples are asked first because the 8-bit picture may have been left out. Both
    // sides are read here, before the encoder takes the samples away.
    const std::uint64_t w = rendered.deep ? rendered.deep->width : rendered.image.width();
    const std::uint64_t h = rendered.deep ? rendered.deep->height : rendered.image.height();
    if (!work.hdr) {
        // Nothing reads the render after its file: the encoder takes its samples over, and gives
        // them back as the file is made.
        auto bytes = rendered.deep && deep_wanted(work.options)
                         ? encode_deep_spending(*std::exchange(rendered.deep, std::nullopt), work.options, work.metadata)
                         : encode_rendered(rendered, work.options, work.metadata);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        Exported out = file_of(std::move(*bytes), std::move(main.gpu_error), w, h);
        out.without_denoise = rendered_without_denoise(work);
        return out;
    }
    // Runs after the main render has finished, so the two don't reach their peak at once. Of the
    // two, only the main render's gpu_error enters the report.
    RenderResult hdr = std::move(*work.hdr).run();
    if (!hdr.rendered) return std::unexpected(std::move(hdr.rendered.error()));
    // The gain map is worked out from these samples, so a render without them can't go on.
    if (!hdr.rendered->deep) return std::unexpected(encoding_failed("the HDR render has no float samples"));
    auto bytes = encode_gain_map_jpeg(rendered.image, *hdr.rendered->deep, work.options, work.metadata);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    Exported out = file_of(std::move(*bytes), std::move(main.gpu_error), w, h);
    out.without_denoise = rendered_without_denoise(work);
    return out;
}

// Makes an export from the source file's bytes: unchanged with an XMP sidecar for an original, or
// decoded and written anew for a DNG.
std::expected<Exported, base::ErrorCause> run_source(SourceWork work) {
    // The session's reader is used when there is one; otherwise the file is read directly.
    auto read = work.reader ? work.reader->call(work.path) : files::read_file(work.path);
    if (!read) return std::unexpected(std::move(read.error()));
    std::vector<std::uint8_t> bytes = std::move(*read);

    if (work.dng_mode == ORIGINAL_MODE) {
        // An original is passed on byte for byte, so a position embedded in it can't be taken out.
        // The export is refused instead, and only when the file does hold GPS.
        if (work.remove_location && meta::extract(bytes).gps)
            return std::unexpected(base::ErrorCause{
                base::ErrorKind::Unsupported, fmt::format("{}: can't remove the location from an original file that "
                                                          "embeds GPS; export as JPEG, TIFF or DNG instead",
                                                          work.file_name)});
        Exported out = file_of(std::move(bytes), std::nullopt, work.width, work.height);
        // The catalog's edits and metadata travel in this packet; the placer derives its path from
        // the export's, so "a.nef" gets "a.xmp".
        out.sidecars.emplace_back("xmp", std::move(work.xmp));
        return out;
    }

    // Tested before decoding, so a JPEG gets a plain explanation and not a decoder's error.
    if (!raw::probe(bytes))
        return std::unexpected(
            base::ErrorCause{base::ErrorKind::Unsupported, fmt::format("{}: DNG export needs a raw photo", work.file_name)});
    auto image = raw::decode(bytes);
    if (!image)
        return std::unexpected(
            base::ErrorCause{image.error().kind(), fmt::format("{}: {}", work.file_name, image.error().message())});
    // Without a look memo, or with nothing recalled for this path, the next call receives a null
    // pointer.
    const auto recall = work.looks ? files::recall_for(work.path, *work.looks) : std::nullopt;
    // Comes before write_dng, which stores the image in the state this call leaves it.
    camera_preview::with_starting_colour(*image, bytes, recall ? &*recall : nullptr);
    auto dng = raw::dngwrite::write_dng(*image, dng_options(work));
    if (!dng) return std::unexpected(base::ErrorCause::of(dng.error()));
    return file_of(std::move(*dng), std::nullopt, image->width, image->height);
}

std::expected<nlohmann::json, base::ErrorCause> export_batch(Session& session, std::span<const PhotoId> ids,
                                                             const ExportOptions& options,
                                                             const Destination& destination, const OutputWriter& writer,
                                                             const Placer::Exists& exists) {
    // One guard for the destination and every photo: it indexes the whole catalog.
    const auto guard = WriteChecks{session}.original_guard();
    // Refused before any photo is prepared. The single-photo test here has to agree with the
    // placer's, or the wrong kind of destination would be checked.
    if (auto refused = destination_refusal(*guard, options, destination, ids.size() == 1))
        return std::unexpected(base::ErrorCause{base::ErrorKind::Invalid, std::move(*refused)});
    // The guard was already built for the destination; passing it on avoids indexing the catalog
    // again, and each prepared export keeps a share of it for the checks at writing.
    auto batch = prepare_all(session, ids, options, guard);
    if (!batch) return std::unexpected(std::move(batch.error()));
    return run_batch(std::move(*batch), options, destination, writer, exists, true,
                     [](std::uint64_t, const std::string&) { return true; });
}

}  // namespace zorva::engine::export_
