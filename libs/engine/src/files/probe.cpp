/*
 * Builds a ProbeInfo from a picture file's bytes: hash, size, capture date, catalog metadata, and
 * the dimensions as they are displayed. probe_bytes fills in what does not depend on the kind of
 * file, then moves the record into one of three finishers: one for rendered pictures, one for raws
 * the decoder can describe, and one for raws of which only a preview can be shown. The finisher
 * adds the dimensions, the format label and the raw flag, or gives up the record and returns an
 * error cause. No state is kept between calls.
 */
#include "zorva/engine/files/probe.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "zorva/base/trim.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/keywords/file_keywords.h"
#include "zorva/codecs/decode.h"
#include "zorva/codecs/sniff.h"
#include "zorva/color/cct.h"
#include "zorva/engine/files/colour_model.h"
#include "zorva/engine/files/preview.h"
#include "zorva/engine/files/read.h"
#include "zorva/engine/develop/lens_profiles.h"
#include "zorva/meta/container.h"
#include "zorva/meta/extract.h"
#include "zorva/preview/hash.h"
#include "zorva/raw/color.h"
#include "zorva/raw/dngwrite.h"
#include "zorva/raw/preview.h"
#include "zorva/raw/probe.h"

namespace zorva::engine::files {
namespace {

using catalog::model::CopyrightStatus;

// A lens model of nothing but spaces counts as absent, so the name derived from the lens
// specification gets its turn. An empty string means neither source gave a name; probe_raw relies
// on that to try the raw decoder's metadata next.
std::string lens_of(const meta::Metadata& m) {
    if (m.lens_model) {
        std::string t(base::trim(*m.lens_model));
        if (!t.empty()) return t;
    }
    if (m.lens_spec)
        if (auto name = meta::lens_spec_name(*m.lens_spec)) return *name;
    return {};
}

base::ErrorCause unsupported(std::string_view format, std::string_view reason) {
    return {base::ErrorKind::Unsupported, fmt::format("{} files can't be opened: {}", format, reason)};
}

std::optional<std::string> xmp_of(std::span<const std::uint8_t> bytes) { return meta::container::embedded_in_place(bytes).blocks.xmp; }

// Width and height as shown after an orientation that may exchange them.
std::pair<std::uint32_t, std::uint32_t> shown(std::uint64_t w, std::uint64_t h, base::Orientation o) {
    // A bare cast would wrap: a width of 4294967296 would become 0. Clamping first leaves it at
    // 4294967295.
    const auto cw = static_cast<std::uint32_t>(std::min<std::uint64_t>(w, UINT32_MAX));
    const auto ch = static_cast<std::uint32_t>(std::min<std::uint64_t>(h, UINT32_MAX));
    // A stored 6000 x 4000 picture whose orientation is a quarter turn comes back as 4000 x 6000.
    return base::exchanges_width_height(o) ? std::pair{ch, cw} : std::pair{cw, ch};
}

// Finishes a raw that raw::probe recognised but raw::probe_info could not describe. The dimensions
// recorded are those of the preview, not of the sensor data.
std::expected<ProbeInfo, base::ErrorCause> probe_preview_only(std::string_view path, std::span<const std::uint8_t> bytes,
                                                         const raw::RawError& error, ProbeInfo p) {
    // Refused of the kind the raw decoder found, as the loaders refuse it.
    const auto refused = [&](std::string text) { return std::unexpected(base::ErrorCause{error.kind(), std::move(text)}); };
    // An error here is returned with its own cause. Otherwise the text serves twice: in the
    // refusals below, and in the finished record.
    auto reason = preview_reason(bytes, error);
    if (!reason) return std::unexpected(std::move(reason.error()));
    // The span below may point into this vector, so it has to live until the last read or decode
    // of the preview.
    std::optional<std::vector<std::uint8_t>> found = raw::preview::embedded_preview(bytes);
    std::span<const std::uint8_t> preview;
    if (found) {
        preview = *found;
    } else {
        using F = raw::RawFormat;
        const auto f = raw::probe(bytes);
        // With no embedded preview, the whole file may serve as its own picture, but only if both
        // checks agree: it is one of these five raw kinds, and the sniffer takes the bytes for a
        // plain TIFF.
        const bool tiff_like =
            f && (*f == F::Orf || *f == F::Crw || *f == F::Mrw || *f == F::X3f || *f == F::OtherTiff);
        if (!tiff_like || codecs::sniff::sniff(bytes) != codecs::Format::Tiff)
            return refused(without_preview(*reason));
        preview = bytes;
    }
    std::uint64_t w = 0, h = 0;
    base::Orientation own = base::Orientation::Normal;
    // A readable header already gives size and orientation, so the decode below runs only when the
    // header can't be read.
    if (auto header = codecs::read_header(preview)) {
        w = header->width;
        h = header->height;
        own = header->orientation;
    } else {
        codecs::DecodeOptions options;
        options.max_pixels = std::uint64_t{1} << 30;
        // Only the source dimensions and orientation are taken from this decode, so its pixels may
        // be as small as 64 x 64. The limit above allows 1073741824 pixels, for instance 32768 x
        // 32768.
        options.fit_within = std::pair{64u, 64u};
        auto decoded = codecs::decode(preview, options);
        if (!decoded) return refused(without_preview(*reason));
        w = decoded->source_width;
        h = decoded->source_height;
        own = decoded->orientation;
    }
    // The preview's own orientation wins, but Normal can also mean that it carries none, so the
    // file's metadata is asked then. A 1600 x 1200 preview marked Normal in a file marked as a
    // quarter turn is recorded as 1200 x 1600.
    const base::Orientation o =
        own != base::Orientation::Normal ? own : meta::extract(bytes).orientation.value_or(base::Orientation::Normal);
    std::tie(p.width, p.height) = shown(w, h, o);
    p.format = ext_upper(path);
    p.xmp = xmp_of(bytes);
    // Moved from only now, since each refusal above still needs the text.
    p.preview_reason = std::move(*reason);
    p.raw = true;
    return p;
}

// Finishes a raw that the decoder can describe. The metadata in p came from the general extractor;
// the decoder's own metadata only fills a lens name that was left empty.
std::expected<ProbeInfo, base::ErrorCause> probe_raw(std::string_view path, std::span<const std::uint8_t> bytes,
                                                const raw::RawInfo& info, ProbeInfo p) {
    if (p.meta.lens.empty()) p.meta.lens = lens_of(info.metadata);
    const auto [dw, dh] = info.developed_size();
    // developed_size is taken before orientation, and a zero side is raised to 1 so the record
    // never holds an empty picture.
    std::tie(p.width, p.height) = shown(std::max<std::size_t>(dw, 1), std::max<std::size_t>(dh, 1), info.orientation);
    const auto wb = WbScaleOf::of(info.format, info.color, info.wb_multipliers, info.metadata);
    if (wb.no_white) {
        // With no white to derive, the record gets the fixed pair of temperature 6500 and tint 0
        // instead of staying unset.
        p.as_shot_wb = std::pair{6500.0, 0.0};
    } else {
        // The argument of value_or is evaluated even when wb.white is set, so the computation from
        // the multipliers runs in both cases.
        const color::Xy white = wb.white.value_or(raw::color::as_shot_white_xy_of(info.color, info.wb_multipliers));
        const auto tt = color::xy_to_temp_tint(white);
        // Stored as whole numbers: a temperature of 5487.6 becomes 5488.
        p.as_shot_wb = std::pair{std::round(tt.temp), std::round(tt.tint)};
    }
    // The metadata is passed as a callable, so the bytes are parsed again only if for_raw asks for
    // it.
    if (auto lens = lens_profiles::for_raw(info, [&] { return meta::extract(bytes); })) p.embedded_lens = std::move(*lens);
    p.format = ext_upper(path);
    p.xmp = xmp_of(bytes);
    p.raw = true;
    return p;
}

// Finishes a file that raw::probe did not recognise. The sniffer may still call it a raw, so those
// kinds and Avif are refused by name before the header is read, which gives the user the specific
// reason instead of a header error.
std::expected<ProbeInfo, base::ErrorCause> probe_rendered(std::string_view path, std::span<const std::uint8_t> bytes,
                                                     ProbeInfo p) {
    using codecs::Format;
    const auto format = codecs::sniff::sniff(bytes);
    if (!format) return std::unexpected(base::ErrorCause{base::ErrorKind::Unsupported, "unrecognized file format"});
    if (*format == Format::RawTiffLike || *format == Format::RawOther)
        return std::unexpected(unsupported(codecs::sniff::name(*format), codecs::RAW_REASON));
    if (*format == Format::Avif) return std::unexpected(unsupported("Avif", codecs::AVIF_REASON));
    auto header = codecs::read_header(bytes);
    if (!header) return std::unexpected(base::ErrorCause::of(header.error()));
    std::tie(p.width, p.height) = shown(header->width, header->height, header->orientation);
    p.format = ext_upper(path);
    // Gives a.jpg and a.jpeg the same label.
    if (p.format == "JPG") p.format = "JPEG";
    // A name without an extension takes its label from the format sniffed in the bytes.
    if (p.format.empty()) {
        p.format = std::string(codecs::sniff::name(*format));
        std::transform(p.format.begin(), p.format.end(), p.format.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    }
    p.raw = false;
    return p;
}

// Both names are trimmed first, and two blank ones end in an empty string without asking for a
// combined name.
std::string probe_camera_text(const meta::Metadata& m) {
    meta::Metadata names;
    names.make = std::string(base::trim(m.make.value_or("")));
    names.model = std::string(base::trim(m.model.value_or("")));
    if (names.make->empty() && names.model->empty()) return {};
    // Canon writes "Canon" and "Canon EOS R5": the make is said once, as DNG files name cameras.
    return raw::dngwrite::unique_camera_model(names);
}

}  // namespace

// Times of a second or more are written as whole seconds, shorter ones as a fraction: 2.0 gives
// "2", 0.004 gives "1/250".
std::string shutter_text(double t) {
    if (t >= 1.0) return fmt::format("{:.0f}", t);
    return fmt::format("1/{:.0f}", 1.0 / t);
}

// Copies file metadata into the catalog's form. Absent text becomes an empty string, while an
// absent focal length, aperture or shutter time leaves its field as constructed.
catalog::model::Meta meta_of(const meta::Metadata& m) {
    catalog::model::Meta out;
    out.camera = probe_camera_text(m);
    out.lens = lens_of(m);
    if (m.focal_length) out.focal_mm = static_cast<float>(*m.focal_length);
    if (m.f_number) out.aperture = static_cast<float>(*m.f_number);
    if (m.exposure_time) out.shutter = shutter_text(*m.exposure_time);
    out.iso = m.iso;
    out.location = m.location.value_or("");
    out.city = m.city.value_or("");
    out.state = m.state.value_or("");
    out.country = m.country.value_or("");
    if (m.gps)
        if (auto pair = catalog::model::finite_pair(m.gps->latitude, m.gps->longitude, "gps")) out.gps = *pair;
    out.title = m.title.value_or("");
    out.caption = m.description.value_or("");
    out.alt_text = m.alt_text.value_or("");
    out.extended_description = m.extended_description.value_or("");
    out.copyright = m.copyright.value_or("");
    out.copyright_status = !m.copyright_status  ? CopyrightStatus::Unknown
                           : *m.copyright_status ? CopyrightStatus::Copyrighted
                                                 : CopyrightStatus::PublicDomain;
    out.usage_terms = m.usage_terms.value_or("");
    out.copyright_url = m.copyright_url.value_or("");
    out.creator = m.creator.value_or("");
    out.keywords = catalog::keywords::from_file(m.keywords, m.hierarchical_keywords);
    out.regions = m.regions;
    out.focus = m.focus;
    return out;
}

std::string ext_upper(std::string_view path) {
    // Taking the last path component first keeps a dot in a folder name from counting: "/a.b/c"
    // has no extension.
    const std::filesystem::path name = std::filesystem::path(std::string(path)).filename();
    const std::string file = name.string();
    const auto dot = file.rfind('.');
    // A leading dot marks a hidden name, not an extension, so ".hidden" gives an empty string
    // while "a.tar.gz" gives "GZ".
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = base::to_valid_utf8(file.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return ext;
}

// Needs the whole file, not a prefix: both the content hash and the recorded size are taken from
// exactly these bytes.
std::expected<ProbeInfo, base::ErrorCause> probe_bytes(std::string_view path, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return std::unexpected(empty_file());
    ProbeInfo p;
    p.content_hash = preview::hash::hash_bytes(bytes).to_hex();
    const meta::Metadata m = meta::extract(bytes);
    p.meta = meta_of(m);
    if (m.date_taken) p.captured = m.date_taken->to_iso();
    p.file_size = bytes.size();
    // The raw test comes before the rendered path, since a raw may be laid out as a TIFF and would
    // pass there for an ordinary picture.
    if (!raw::probe(bytes)) return probe_rendered(path, bytes, std::move(p));
    auto info = raw::probe_info(bytes);
    if (!info) return probe_preview_only(path, bytes, info.error(), std::move(p));
    return probe_raw(path, bytes, *info, std::move(p));
}

}  // namespace zorva::engine::files
