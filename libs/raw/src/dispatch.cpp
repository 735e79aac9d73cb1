// decode_with: the probe's format to its decoder.
#include <fmt/format.h>

#include "guard.h"
#include "probe_limits.h"
#include "zorva/raw/allowance.h"
#include "zorva/raw/dng.h"
#include "zorva/ljpeg/ljpeg.h"
#include "zorva/raw/probe.h"
#include "zorva/raw/vendor.h"

namespace zorva::raw {
namespace {

// OtherTiff files are refused; this picks the most precise reason.
RawError refusal(std::span<const std::uint8_t> bytes) {
    // The fallback for each step below that finds nothing more exact to say, including a container
    // that does not parse.
    const RawError generic = RawError::unsupported("OtherTiff files are not decoded yet");
    const auto t = tiff::Tiff::parse_with(bytes, probe_limits());
    if (!t) return generic;
    if (const tiff::Ifd* raw = dng::raw_ifd(*t)) {
        const auto info = raw->image();
        if (info && info->compression == 7) {
            const auto chunks = info->chunks(bytes.size());
            // The first chunk stands for the whole image, as only its frame header is wanted. An
            // empty chunk list gives no bytes and skips the test.
            const auto b = chunks.empty() ? std::nullopt : tiff::chunk_bytes(bytes, chunks.front());
            if (b)
                if (const auto f = ljpeg::frame_info(*b); !f)
                    return RawError::unsupported("raw image coded as lossless JPEG that is not decoded yet (" +
                                                 f.error().message() + ")");
        }
    }
    if (!has_raw_ifd(*t))
        if (const auto s = thumbnail_shell(*t, bytes.size()))
            return RawError::unsupported(fmt::format(
                "{}x{} raw image in a private block, not decoded yet (the file's first image is a {}x{} reduced copy)",
                s->raw_width, s->raw_height, s->width, s->height));
    return generic;
}

// Goes through guarded in decode_with, so call it from there. Failures found here come back as
// error values, and bytes that no format claims give not_raw.
std::expected<RawImage, RawError> decode_unguarded(std::span<const std::uint8_t> bytes, bool metadata_only,
                                                   std::uint64_t max_bytes) {
    const auto format = probe(bytes);
    if (!format) return std::unexpected(RawError::not_raw());
    // Adds the lift_clipped step to a decoded image and passes an error through untouched. Only
    // the Dng and CfaTiff cases use it; the other decoders' results are returned as they come.
    const auto lifted = [](std::expected<RawImage, RawError> r) -> std::expected<RawImage, RawError> {
        if (!r) return r;
        return lift_clipped(std::move(*r));
    };
    using F = RawFormat;
    // There is no default case, so a compiler can warn when a new RawFormat value has no entry
    // here.
    switch (*format) {
        case F::Dng: return lifted(dng::decode_as(bytes, metadata_only, F::Dng, max_bytes));
        case F::Cr2: return vendor::cr2::decode(bytes, metadata_only, max_bytes);
        case F::Cr3: return vendor::cr3::decode(bytes, metadata_only, max_bytes);
        case F::Nef:
        case F::Nrw: return vendor::nef::decode(bytes, metadata_only, max_bytes);
        case F::Arw: return vendor::arw::decode(bytes, metadata_only, max_bytes);
        case F::Raf: return vendor::raf::decode(bytes, metadata_only, max_bytes);
        case F::Orf: return vendor::orf::decode(bytes, metadata_only, max_bytes);
        case F::Rw2: return vendor::rw2::decode(bytes, metadata_only, max_bytes);
        case F::Pef: return vendor::pef::decode(bytes, metadata_only, max_bytes);
        case F::Srw: return vendor::srw::decode(bytes, metadata_only, max_bytes);
        case F::CfaTiff: return lifted(vendor::hasselblad::decode(bytes, metadata_only, max_bytes));
        case F::KodakDcs: return vendor::kodak::decode(bytes, metadata_only, max_bytes);
        case F::Erf: return vendor::erf::decode(bytes, metadata_only, max_bytes);
        case F::Mef: return vendor::mef::decode(bytes, metadata_only, max_bytes);
        case F::Crw:
        case F::Mrw:
        case F::X3f:
            // These formats are recognised but have no decoder. Naming them as unsupported lets a
            // caller tell them from bytes that are not a raw file at all.
            return std::unexpected(
                RawError::unsupported(std::string(format_name(*format)) + " files are not decoded yet"));
        case F::OtherTiff: return std::unexpected(refusal(bytes));
    }
    // Reached only if the format matches none of the cases above.
    return std::unexpected(RawError::not_raw());
}

}  // namespace

std::expected<RawImage, RawError> decode_with(std::span<const std::uint8_t> bytes, bool metadata_only,
                                              std::uint64_t max_bytes) {
    return guarded([&] { return decode_unguarded(bytes, metadata_only, max_bytes); });
}

std::expected<RawImage, RawError> decode(std::span<const std::uint8_t> bytes) {
    // The byte limit is asked for at each call and not kept, and false requests the samples as
    // well as the metadata.
    return decode_with(bytes, false, allowed_sample_bytes());
}

// Runs the same dispatch as decode but asks for metadata only, so both choose the same decoder for
// a file. An unsupported format therefore fails here with the same kind of error, and no partial
// info is returned.
std::expected<RawInfo, RawError> probe_info(std::span<const std::uint8_t> bytes) {
    auto r = decode_with(bytes, true);
    if (!r) return std::unexpected(r.error());
    // The image is a local that is no longer needed, so it is moved from and its info handed on.
    return std::move(*r).into_info();
}

}  // namespace zorva::raw
