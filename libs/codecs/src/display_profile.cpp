/*
 * Turns ICC bytes into a DisplayProfile and applies it to 8-bit RGBA pixels. from_icc finds the
 * display's RGB to Rec. 2020 matrix, read from the profile or measured, and builds a bridge
 * encoding from it: the display's primaries with sRGB's tone curve. correct takes bridge pixels to
 * the display's own codes, through tables, an engine transform or no change at all. to_srgb takes
 * bridge pixels to sRGB, and from_srgb takes sRGB pixels to the display's codes.
 */
#include <algorithm>
#include <cmath>
#include <string_view>

#include "display_engine.h"
#include "zorva/base/unicode.h"
#include "zorva/codecs/icc.h"
#include "zorva/base/guard.h"
#include "zorva/base/parallel.h"

namespace zorva::codecs::display {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Length of the UTF-8 sequence that starts with byte `c`.
std::size_t sequence_length(unsigned char c) { return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

// Joins the payload bits without checking the sequence: E3 80 80 gives 0x3000, the ideographic
// space. The loop also stops at the end of `s`, so a truncated sequence gives a partial value and
// no read past the end.
char32_t code_point(std::string_view s, std::size_t at, std::size_t len) {
    const auto c = static_cast<unsigned char>(s[at]);
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len && at + k < s.size(); ++k) cp = (cp << 6) | (s[at + k] & 0x3F);
    return cp;
}

// Leading byte-order marks off, then white space off both ends.
std::string display_description(const std::optional<std::string>& read) {
    // A missing description becomes an empty view and, like one made of white space alone, ends as
    // the default name below.
    std::string_view s = read ? std::string_view(*read) : std::string_view();
    while (s.starts_with(BOM)) s.remove_prefix(BOM.size());
    while (!s.empty()) {
        const std::size_t len = sequence_length(static_cast<unsigned char>(s[0]));
        if (!base::is_white_space(code_point(s, 0, len))) break;
        s.remove_prefix(std::min(len, s.size()));
    }
    while (!s.empty()) {
        // A character can't be decoded from its last byte, so this steps back over UTF-8
        // continuation bytes (10xxxxxx) to the byte that starts it.
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        if (!base::is_white_space(code_point(s, start, s.size() - start))) break;
        s.remove_suffix(s.size() - start);
    }
    return s.empty() ? std::string("Display profile") : std::string(s);
}

// A profile can carry lookup tables beside a matrix. Tables 0 and 1 of either direction count
// here, and one of them is enough.
bool has_tables(cmsHPROFILE p) {
    return cmsIsTag(p, cmsSigAToB0Tag) || cmsIsTag(p, cmsSigAToB1Tag) || cmsIsTag(p, cmsSigBToA0Tag) ||
           cmsIsTag(p, cmsSigBToA1Tag);
}

}  // namespace

// Whole units of 1'048'576 bytes, rounded down: 5'500'000 bytes reads as 5 MB.
std::string too_large_message(std::uint64_t size) {
    return "the profile is too large (" + std::to_string(size / 1'048'576) + " MB)";
}

std::expected<DisplayProfile, Error> DisplayProfile::from_icc(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > MAX_PROFILE_BYTES) {
        return std::unexpected(Error::colour(base::ErrorKind::TooLarge, too_large_message(bytes.size())));
    }
    const icc::lcms::Context ctx = icc::lcms::new_context();
    // Declared after ctx, so the profile closes before the context it was opened in goes away.
    const icc::lcms::Profile engine = icc::lcms::open(ctx.get(), bytes);
    if (!engine) return std::unexpected(Error::colour(base::ErrorKind::Malformed, "not a valid ICC profile"));
    if (cmsGetColorSpace(engine.get()) != cmsSigRgbData) {
        return std::unexpected(Error::colour(base::ErrorKind::Unsupported, "not an RGB profile (a display profile describes an RGB device)"));
    }
    const cmsColorSpaceSignature pcs = cmsGetPCS(engine.get());
    if (pcs != cmsSigXYZData && pcs != cmsSigLabData) return std::unexpected(Error::colour(base::ErrorKind::Unsupported, "unsupported profile connection space"));
    // A second reading of the same bytes, for the matrix, curves and description. Both the engine
    // and this parser have to accept the profile.
    const std::optional<icc::IccInfo> info = icc::parse(bytes);
    if (!info) return std::unexpected(Error::colour(base::ErrorKind::Malformed, "not a valid ICC profile"));

    DisplayProfile out;
    out.description = display_description(info->description);

    color::Mat3 m;
    std::array<space::Trc, 3> curves;
    if (info->kind.tag == icc::IccKind::Tag::Matrix) {
        m = info->kind.to_xyz_d50;
        // Tables beside the matrix send the correction through the engine, since the three curves
        // alone would leave the tables out.
        out.lut_based = has_tables(engine.get());
        curves = info->kind.curves;
    } else {
        // There is no matrix to read, so one is measured. curves keeps its defaults, and lut_based
        // keeps the code below from using them.
        auto measured = measured_to_xyz_d50(engine.get());
        if (!measured) return std::unexpected(measured.error());
        m = *measured;
        out.lut_based = true;
    }

    // m leads to D50 XYZ, and the inverse takes that on to linear Rec. 2020. Balancing then scales
    // the columns so that the display's white lands on (1, 1, 1).
    const std::optional<color::Mat3> balanced = white_balanced(rec2020_to_xyz_d50().inverse().mul(m));
    bool finite = balanced.has_value();
    // With balanced empty, finite is already false, and the default matrix can't make it true
    // again.
    for (double v : balanced.value_or(color::Mat3{}).m) finite = finite && std::isfinite(v);
    if (!finite) return std::unexpected(Error::colour(base::ErrorKind::Malformed, "the profile's primaries are degenerate"));
    out.to_rec2020 = *balanced;

    // Built from the balanced matrix, not from m, so that white in the bridge encoding is also
    // white in to_rec2020.
    const ProfileMaker bridge = bridge_profile(rec2020_to_xyz_d50().mul(out.to_rec2020));
    const ProfileMaker display = profile_bytes(bytes);
    if (out.lut_based) {
        out.correction.kind = CorrectionKind::Transform;
        out.correction.transform = guarded(bridge, display);
        if (!out.correction.transform) return std::unexpected(Error::colour(base::ErrorKind::Unsupported, "the profile's tables can't be applied"));
    } else {
        const space::Trc srgb = space::Trc::srgb();
        bool srgb_like = true;
        // The bridge already has sRGB's tone curve, so a display whose three curves all come this
        // close to it needs no tables.
        for (const auto& c : curves) srgb_like = srgb_like && c.approx_eq(srgb, 0.0002f);
        if (!srgb_like) {
            out.correction.kind = CorrectionKind::Tables;
            out.correction.tables = curve_tables(curves);
        }
    }

    // Both transforms are required whatever the correction kind, so a profile that the engine
    // can't convert is refused here and not at first use.
    out.forward = guarded(builtin_srgb(), display);
    if (!out.forward) return std::unexpected(Error::colour(base::ErrorKind::Unsupported, "can't convert sRGB to this profile"));
    out.reverse = guarded(bridge, builtin_srgb());
    if (!out.reverse) return std::unexpected(Error::colour(base::ErrorKind::Unsupported, "can't convert this profile to sRGB"));
    // The qualifier is needed: inside this member function a plain `hash` names the field.
    out.hash = display::hash(bytes);
    return out;
}

std::expected<void, Error> apply(const EngineTransform& transform, std::span<raster::Rgba8> pixels) {
    if (pixels.empty()) return {};
    return base::guarded(
        [&]() -> std::expected<void, Error> {
            // Each chunk reads this copy at the offset it writes to in pixels, so input and output
            // don't overlap. A failure partway can leave some chunks already converted.
            const std::vector<raster::Rgba8> source(pixels.begin(), pixels.end());
            base::par_chunks(pixels, CHUNK_PIXELS, [&](std::size_t first, std::span<raster::Rgba8> dst) {
                cmsDoTransform(transform.get(), source.data() + first, dst.data(),
                               static_cast<cmsUInt32Number>(dst.size()));
            });
            return {};
        },
        [](base::ErrorKind kind, std::string_view) { return Error::colour(kind, "display profile transform failed"); });
}

std::expected<void, Error> DisplayProfile::correct(raster::Rgba8Image& image) const {
    switch (correction.kind) {
        case CorrectionKind::None:
            return {};
        case CorrectionKind::Tables: {
            const CurveTables& t = correction.tables;
            base::par_chunks(image.pixels(), CHUNK_PIXELS, [&t](std::size_t, std::span<raster::Rgba8> px) {
                for (auto& p : px) {
                    p.r = t[p.r];
                    // The three tables of 256 entries lie end to end: green code 10 reads entry
                    // 266. Alpha is left as it is.
                    p.g = t[256 + p.g];
                    p.b = t[512 + p.b];
                }
            });
            return {};
        }
        case CorrectionKind::Transform:
            if (!correction.transform) return std::unexpected(Error::colour(base::ErrorKind::Internal, "display profile transform failed"));
            return apply(*correction.transform, image.pixels());
    }
    return {};
}

// reverse starts from the bridge encoding, so the image must hold pixels that correct has not
// changed yet.
std::expected<raster::Rgba8Image, Error> DisplayProfile::to_srgb(const raster::Rgba8Image& image) const {
    if (!reverse) return std::unexpected(Error::colour(base::ErrorKind::Internal, "display profile transform failed"));
    // Converting a copy leaves the caller's image as it was, also when the transform fails.
    raster::Rgba8Image copy = image;
    auto done = apply(*reverse, copy.pixels());
    if (!done) return std::unexpected(done.error());
    return copy;
}

// The result is in the display's own codes, where correct also ends, so running correct on it
// afterwards would apply the correction twice.
std::expected<void, Error> DisplayProfile::from_srgb(raster::Rgba8Image& image) const {
    if (!forward) return std::unexpected(Error::colour(base::ErrorKind::Internal, "display profile transform failed"));
    return apply(*forward, image.pixels());
}

}  // namespace zorva::codecs::display
