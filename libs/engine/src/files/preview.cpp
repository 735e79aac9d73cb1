/*
 * Finds the preview embedded in a raw file and turns it into an upright picture no larger than a
 * given side, reading as little of the file as it can. preview_window tries a range known from the
 * file's start, then a planned set of partial reads, and decode_window decodes what was found. The
 * loader at the end falls back to reading the whole file when either gives nothing. Orientation
 * comes from the preview itself or, failing that, from the surrounding file's metadata.
 */
#include "zorva/engine/files/preview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "picture.h"
#include "saturating.h"
#include "sparse_buffer.h"
#include "zorva/base/large_pages_scope.h"
#include "zorva/base/parallel.h"
#include "zorva/codecs/decode.h"
#include "zorva/codecs/sniff.h"
#include "zorva/meta/extract.h"
#include "zorva/pipeline/profiling.h"
#include "zorva/raw/preview.h"
#include "zorva/raw/probe.h"
#include "zorva/raw/sparse.h"

namespace zorva::engine::files {
namespace {

constexpr std::uint64_t PREFIX = 4096;
constexpr std::uint64_t HEADER = 65'536;
constexpr std::uint64_t MAX_PLANNED_FILE = std::uint64_t{1} << 30;
constexpr int MAX_PLANS = 8;


// Reads four bytes, highest first: 00 01 02 00 gives 66,048. The caller makes sure that at + 3
// lies inside the buffer.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

bool is_jpeg(Bytes b) { return b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8; }

// For these formats the file itself can be decoded as a TIFF picture, so it can stand in when no
// embedded preview is found.
bool whole_file_is_preview(Bytes file) {
    const auto format = raw::probe(file);
    if (!format) return false;
    using F = raw::RawFormat;
    const bool tiff_like = *format == F::Orf || *format == F::Crw || *format == F::Mrw || *format == F::X3f ||
                           *format == F::OtherTiff;
    return tiff_like && codecs::sniff::sniff(file) == codecs::Format::Tiff;
}

bool has_orientation(Bytes b) { return meta::extract(b).orientation.has_value(); }

// Reads just the parts of the file the preview needs, into a buffer as long as the file, so every
// byte sits at its real offset and the parsers work as on the whole file. None means the plan
// doesn't work or doesn't pay; an error means a read failed.
std::expected<std::optional<PreviewWindow>, base::ErrorCause> planned(const OpenFile& file, const std::string& path,
                                                                 std::uint64_t limit) {
    const std::uint64_t length = file.size();
    if (length > MAX_PLANNED_FILE) return std::nullopt;
    detail::SparseBuffer buffer(length);
    if (!buffer.ok()) return std::nullopt;
    const std::uint64_t head = std::min(length, HEADER);
    if (auto r = file.read_at(path, 0, buffer.data(), head); !r) return std::unexpected(std::move(r.error()));
    raw::sparse::Ranges read;
    if (head > 0) read.insert(0, head);

    bool complete = false;
    // Each round plans from what has been read so far, as newly read directories can point to
    // further parts. Completion is seen only at the start of a round, so parts read in the eighth
    // come too late and the plan is given up.
    for (int round = 0; round < MAX_PLANS && !complete; ++round) {
        auto step = raw::sparse::preview_plan(buffer.bytes(), length, read);
        if (!step) return std::nullopt;
        if (std::holds_alternative<raw::sparse::Complete>(*step)) {
            complete = true;
            break;
        }
        const auto& plan = std::get<raw::sparse::Ranges>(*step);
        // Gives up once more than 60% of the file would be read. For 1,000,000 bytes a total of
        // 600,000 still passes and 600,001 doesn't.
        if (sat_mul(10, sat_add(read.total(), plan.total())) > sat_mul(6, length)) return std::nullopt;
        for (const auto& [start, end] : plan.items()) {
            // The ranges come from offsets in the file, so a damaged one must not lead to a write
            // outside the buffer.
            if (end < start || end > length) return std::nullopt;
            if (auto r = file.read_at(path, start, buffer.data() + start, end - start); !r)
                return std::unexpected(std::move(r.error()));
            read.insert(start, end);
        }
    }
    if (!complete) return std::nullopt;

    auto preview = raw::preview::embedded_preview_covering(buffer.bytes(), narrowed(limit));
    if (!preview) return std::nullopt;
    const auto space = raw::preview::embedded_preview_color_space(buffer.bytes());
    const std::uint8_t colour = space == raw::preview::ColorSpace::AdobeRgb ? 1 : 0;
    // Only the bytes really read at the start, which is less than HEADER for a short file.
    const Bytes header_bytes = buffer.bytes().first(static_cast<std::size_t>(head));
    // The orientation may lie where neither the preview nor the header holds it: then only the
    // whole file tells it right.
    if (!has_orientation(*preview) && !has_orientation(header_bytes) && has_orientation(buffer.bytes()))
        return std::nullopt;
    if (pipeline::profiling())
        std::fprintf(stderr, "[profile] preview %s: read %llu of %llu bytes (plan, window %zu)\n", path.c_str(),
                     static_cast<unsigned long long>(read.total()), static_cast<unsigned long long>(length),
                     preview->size());
    PreviewWindow w;
    w.header.assign(header_bytes.begin(), header_bytes.end());
    w.preview = std::move(*preview);
    w.read = read.total();
    w.size = length;
    w.planned = true;
    w.colour = colour;
    return w;
}

}  // namespace

namespace detail {

// Normal counts as not stated, so a preview marked Normal still takes the turn recorded in the
// file.
base::Orientation preview_orientation(base::Orientation own, std::span<const std::uint8_t> fallback) {
    if (own != base::Orientation::Normal) return own;
    return meta::extract(fallback).orientation.value_or(base::Orientation::Normal);
}

memory::Permit gate_permit(std::uint64_t bytes) {
    auto& gate = memory::work_gate();
    return memory::background() ? gate.acquire(bytes) : gate.add(bytes);
}

}  // namespace detail

// Gives the reason to show when a raw can't be developed and its preview is used instead; an error
// means the file isn't a raw at all.
std::expected<std::string, base::ErrorCause> preview_reason(Bytes file, const raw::RawError& error) {
    using K = raw::RawError::Kind;
    if (error.reason() == K::Unsupported) return error.detail();
    // Asked before the NotRaw case, so a file recognised as CR3 gets a reason even when the
    // decoder called it not raw.
    if (raw::probe(file) == raw::RawFormat::Cr3) return "CR3 " + error.message();
    if (error.reason() == K::NotRaw) return std::unexpected(base::ErrorCause::of(error));
    return error.message();
}

std::string without_preview(std::string_view reason) {
    return fmt::format("unsupported raw ({}) without an embedded preview", reason);
}

// Allows sources of up to 2^30 pixels, about 1.07 billion, and asks the decoder to fit them into a
// square of side limit.
codecs::DecodeOptions preview_options(std::uint64_t limit) {
    codecs::DecodeOptions o;
    o.max_pixels = std::uint64_t{1} << 30;
    o.fit_within = std::pair{narrowed(limit), narrowed(limit)};
    return o;
}

// An error means the file couldn't be read; none means it was read but no preview came of it this
// way.
std::expected<std::optional<PreviewWindow>, base::ErrorCause> preview_window(const std::string& path,
                                                                     std::uint64_t limit) {
    auto file = OpenFile::open(path);
    if (!file) return std::unexpected(std::move(file.error()));
    const std::uint64_t length = file->size();
    auto prefix = read_prefix_at(*file, path, std::min(length, PREFIX));
    if (!prefix) return std::unexpected(std::move(prefix.error()));

    const auto& p = *prefix;
    // The two comparisons overlap on the M at index 7 and together match the 15 bytes
    // "FUJIFILMCCD-RAW".
    const bool raf = p.size() >= 15 && std::memcmp(p.data(), "FUJIFILM", 8) == 0 &&
                     std::memcmp(p.data() + 7, "MCCD-RAW", 8) == 0;
    // The size field takes bytes 88 to 91, so at least 92 bytes are needed.
    if (raf && p.size() > 91) {
        const std::uint64_t offset = be32(p, 84), size = be32(p, 88);
        // The prefix is read again up to the end of the preview: offset 148 and size 2,000,000 ask
        // for 2,000,148 bytes. Both values are 32 bits wide, so their 64-bit sum can't wrap.
        if (offset != 0 && size != 0 && offset + size > p.size()) {
            prefix = read_prefix_at(*file, path, std::min(length, offset + size));
            if (!prefix) return std::unexpected(std::move(prefix.error()));
        }
    }

    if (const auto range = raw::preview::bounded_preview(*prefix)) {
        const auto [offset, size] = *range;
        // The end is held to the file's length, and a range that starts at or past it gives an
        // empty window.
        const std::uint64_t end = std::min(length, sat_add(offset, size));
        const Bytes window =
            end > offset ? Bytes(*prefix).subspan(offset, end - offset) : Bytes{};
        auto jpeg = raw::preview::embedded_preview_from_range(window, offset, window.size());
        if (!jpeg) return std::nullopt;
        if (pipeline::profiling())
            std::fprintf(stderr, "[profile] preview %s: read %zu of %llu bytes (header %zu, window %zu)\n",
                         path.c_str(), prefix->size(), static_cast<unsigned long long>(length), prefix->size(),
                         window.size());
        PreviewWindow w;
        // Taken before the header is moved out on the next line, which would leave the prefix
        // empty.
        w.read = prefix->size();
        w.header = std::move(*prefix);
        w.preview = std::move(*jpeg);
        w.size = length;
        return w;
    }
    auto found = planned(*file, path, limit);
    memory::release();
    return found;
}

// With covering the preview is chosen to suit limit; without it the format's usual embedded
// preview is taken. None stands both for no preview and for one that can't be decoded.
std::optional<codecs::Decoded> decode_raw_preview(Bytes file, const codecs::DecodeOptions& options, bool covering,
                                                  std::uint64_t limit) {
    std::optional<std::vector<std::uint8_t>> found = covering
                                                         ? raw::preview::embedded_preview_covering(file, narrowed(limit))
                                                         : raw::preview::embedded_preview(file);
    Bytes preview;
    // The view points into found, which therefore has to live until the decoding is done.
    if (found) preview = *found;
    else if (whole_file_is_preview(file)) preview = file;
    else return std::nullopt;

    std::expected<codecs::Decoded, codecs::Error> decoded = std::unexpected(codecs::Error::unrecognised());
    // The colour space named by the raw file is applied only to JPEG previews; other kinds are
    // decoded without a hint.
    const auto space = is_jpeg(preview) ? raw::preview::embedded_preview_color_space(file) : std::nullopt;
    if (!space) decoded = codecs::decode(preview, options);
    else if (*space == raw::preview::ColorSpace::AdobeRgb)
        decoded = codecs::decode_jpeg_with_fallback(preview, options, codecs::space::NamedSpace::AdobeRgb);
    else decoded = codecs::decode_jpeg_with_fallback(preview, options, codecs::space::NamedSpace::Srgb);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

namespace {

raster::Rgba8Image to_srgb_upright(codecs::Decoded d, std::uint64_t limit, Bytes orientation_source) {
    // Fitting before turning is fine because the box is square: 6000 x 4000 with limit 1500
    // becomes 1500 x 1000 and then, turned, 1000 x 1500.
    const auto size = detail::fitted_size(d.rgb.width(), d.rgb.height(), limit);
    if (size) {
        d.rgb = raster::resize(d.rgb, size->first, size->second, raster::ResampleFilter::Box);
        // Alpha and the stated width and height must follow the new size, or they would no longer
        // match the colour samples.
        if (d.alpha) *d.alpha = raster::resize(*d.alpha, size->first, size->second, raster::ResampleFilter::Box);
        d.width = static_cast<std::uint32_t>(size->first);
        d.height = static_cast<std::uint32_t>(size->second);
    }
    const auto o = detail::preview_orientation(d.orientation, orientation_source);
    return d.to_srgb8().into_oriented(o);
}

}  // namespace

std::optional<raster::Rgba8Image> embedded_preview_srgb(Bytes file, std::uint64_t limit) {
    auto d = decode_raw_preview(file, preview_options(limit), true, limit);
    if (!d) return std::nullopt;
    return to_srgb_upright(std::move(*d), limit, file);
}

// Unlike embedded_preview_srgb, this keeps the picture in the working space and scales it with
// Lanczos3.
std::optional<Loaded> load_embedded_preview(Bytes file, std::uint64_t limit) {
    auto d = decode_raw_preview(file, preview_options(limit), false, limit);
    if (!d) return std::nullopt;
    // Saved first, because converting to the working space consumes the decoded picture.
    const auto own = d->orientation;
    raster::RgbImage picture = std::move(*d).to_working();
    detail::fit(picture, limit, raster::ResampleFilter::Lanczos3);
    picture = std::move(picture).into_oriented(detail::preview_orientation(own, file));
    return Loaded{std::move(picture), pipeline::SourceInfo{}};
}

// The raw file isn't at hand here, so its colour space comes from the flag in the window and its
// orientation from the header bytes.
std::optional<raster::Rgba8Image> decode_window(const PreviewWindow& window, std::uint64_t limit) {
    const auto options = preview_options(limit);
    auto decoded = is_jpeg(window.preview) && window.colour == 1
                       ? codecs::decode_jpeg_with_fallback(window.preview, options,
                                                           codecs::space::NamedSpace::AdobeRgb)
                       : codecs::decode(window.preview, options);
    if (!decoded) return std::nullopt;
    return to_srgb_upright(std::move(*decoded), limit, window.header);
}

std::shared_ptr<const PreviewLoader> fs_preview_loader() {
    return std::make_shared<const PreviewLoader>(
        PreviewLoader{[](const std::string& path, std::uint64_t limit) -> std::optional<raster::Rgba8Image> {
            // The decode's parallel steps come after the reading: workers that slept since the
            // last loop wake meanwhile.
            base::wake_workers();
            // Its few buffers are touched once, where a fresh huge page can stall the picture.
            const base::NoFreshHugePages small_pages;
            // Stays 0 when the file can't be opened; the reads below then fail on their own and
            // the result is none.
            std::uint64_t length = 0;
            if (auto f = OpenFile::open(path)) length = f->size();
            // Asks for twice the file's length, so 30 MB reserves 60 MB. The permit is held to the
            // end of the call and so covers the whole-file fallback too.
            const memory::Permit permit = detail::gate_permit(sat_mul(2, length));
            // An error, no window and a failed decode all lead on to the whole file, so a wrong
            // guess here costs time but not the picture.
            if (auto w = preview_window(path, limit); w && *w)
                if (auto picture = decode_window(**w, limit)) return picture;
            auto bytes = read_photo(path);
            if (!bytes) return std::nullopt;
            return embedded_preview_srgb(*bytes, limit);
        }});
}

}  // namespace zorva::engine::files
