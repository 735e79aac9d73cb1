/*
 * Builds a complete ICC matrix profile in memory from an RGB space and one tone curve. The tag
 * bodies are made first as separate byte strings, then a header and a zeroed tag table are
 * written, and the table is filled in as the bodies are appended. The total length goes into the
 * first four bytes last, when it is known. Numbers are stored with the most significant byte
 * first. Input that the format can't hold is reported as an error before any profile is returned.
 */
#include <cmath>
#include <limits>
#include <string_view>

#include "zorva/codecs/icc_write.h"

namespace zorva::codecs::icc {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The D50 white point, written both in the header and in the white point tag.
constexpr double D50_X = 0.9642, D50_Y = 1.0, D50_Z = 0.8249;
constexpr std::string_view COPYRIGHT = "No copyright, use freely";

void put32(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void put_sig(Bytes& b, std::string_view sig) { b.insert(b.end(), sig.begin(), sig.end()); }
void put_zeros(Bytes& b, std::size_t n) { b.insert(b.end(), n, 0); }
// Overwrites four bytes that must already exist; it fills in places reserved earlier with zeros.
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// floor(v * 65536 + 0.5), held to the signed 32-bit range. Callers check finiteness.
std::uint32_t s15_fixed16(double v) {
    // For example 0.9642 * 65536 + 0.5 is 63190.3, stored as 63190 or 0xF6D6.
    const double f = std::floor(v * 65536.0 + 0.5);
    // Clamping comes before the integer cast, since casting a double outside the target range is
    // undefined. A value of 40000 is held at 2147483647.
    const double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::fmin(std::fmax(f, lo), hi)));
}
void put_s15(Bytes& b, double v) { put32(b, s15_fixed16(v)); }

Bytes xyz_tag(double x, double y, double z) {
    Bytes t;
    put_sig(t, "XYZ ");
    put_zeros(t, 4);
    put_s15(t, x);
    put_s15(t, y);
    put_s15(t, z);
    return t;
}

Bytes sf32_tag(const color::Mat3& m) {
    Bytes t;
    put_sig(t, "sf32");
    put_zeros(t, 4);
    for (double v : m.m) put_s15(t, v);
    return t;
}

// The number of parameters alone selects the function number. An empty result means that no
// function takes that many, and curve_tag turns it into an error.
Bytes para_tag(std::span<const float> p) {
    std::uint16_t fn = 0;
    switch (p.size()) {
        case 1: fn = 0; break;
        case 3: fn = 1; break;
        case 4: fn = 2; break;
        case 5: fn = 3; break;
        case 7: fn = 4; break;
        default: return {};
    }
    Bytes t;
    put_sig(t, "para");
    put_zeros(t, 4);
    put16(t, fn);
    // Reserved bytes that bring the parameters to offset 12, where curve_from_tag reads them.
    put_zeros(t, 2);
    for (float v : p) put_s15(t, static_cast<double>(v));
    return t;
}

std::expected<Bytes, Error> curve_tag(const space::Trc& c) {
    using K = space::Trc::Kind;
    std::vector<float> p;
    // Every kind but Table becomes a parametric curve; Linear is simply a gamma of 1. The five
    // values of the two fixed curves are g, a, b, c and d, meaning (a * x + b)^g from d upwards
    // and c * x below it. In both, a + b is 1 within float rounding, so white stays white.
    switch (c.kind) {
        case K::Linear: p = {1.0f}; break;
        case K::Gamma: p = {c.gamma}; break;
        // 1/1.055, 0.055/1.055, 1/12.92 as 32-bit floats.
        case K::Srgb: p = {2.4f, 0.94786733f, 0.052132703f, 0.07739938f, 0.04045f}; break;
        // 1/0.45, 1/1.099, 0.099/1.099, 1/4.5.
        case K::Rec709: p = {2.2222223f, 0.9099181f, 0.09008189f, 0.22222222f, 0.081f}; break;
        case K::Parametric: p = c.params; break;
        case K::Table: {
            // Keeps the whole tag, 12 bytes plus 2 for each entry, within the 32-bit size field.
            // The table is returned from here because its integers need no finiteness check.
            if (c.table.size() > (std::numeric_limits<std::uint32_t>::max() - 12) / 2) {
                return std::unexpected(Error::colour(base::ErrorKind::TooLarge, "cannot write an ICC profile: the curve table is too long"));
            }
            Bytes t;
            put_sig(t, "curv");
            put_zeros(t, 4);
            put32(t, static_cast<std::uint32_t>(c.table.size()));
            for (std::uint16_t v : c.table) put16(t, v);
            return t;
        }
    }
    // Must run before the conversion to fixed point, where the clamp would quietly turn a NaN into
    // the lowest value.
    for (float v : p) {
        if (!std::isfinite(v)) {
            return std::unexpected(Error::colour(base::ErrorKind::Invalid, "cannot write an ICC profile: the curve has a value that is not finite"));
        }
    }
    Bytes t = para_tag(p);
    if (t.empty()) {
        return std::unexpected(Error::colour(
            base::ErrorKind::Invalid,
            "cannot write an ICC profile: a parametric curve needs 1, 3, 4, 5 or 7 parameters, not " +
                std::to_string(p.size())));
    }
    return t;
}

// Needs ASCII input, as each byte is widened to one UTF-16 unit without decoding.
Bytes mluc_tag(std::string_view ascii) {
    Bytes t;
    put_sig(t, "mluc");
    put_zeros(t, 4);
    put32(t, 1);   // records
    put32(t, 12);  // record size
    put_sig(t, "enUS");
    // The length is in bytes, so 5 characters give 10. The offset after it is 28: 16 bytes of tag
    // header plus one 12-byte record.
    put32(t, static_cast<std::uint32_t>(2 * ascii.size()));
    put32(t, 28);
    for (char ch : ascii) put16(t, static_cast<std::uint16_t>(static_cast<unsigned char>(ch)));
    return t;
}

bool finite(const color::Mat3& m) {
    for (double v : m.m) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Error> write_matrix_trc(const color::RgbSpace& rgb,
                                                                       const space::Trc& curve) {
    // mluc_tag depends on this test. A NUL is refused too, as it would sit inside the text.
    for (char ch : rgb.name) {
        if (static_cast<unsigned char>(ch) >= 0x80 || ch == '\0') {
            return std::unexpected(Error::colour(base::ErrorKind::Invalid, "cannot write an ICC profile: the space's name is not plain ASCII"));
        }
    }
    const color::Mat3 m = space::rgb_to_xyz_d50(rgb);
    // Adaptation from the space's own white to D50. It is stored because the colorants are already
    // relative to D50, and from them alone the original white couldn't be recovered.
    const color::Mat3 chad = color::bradford(rgb.white, color::D50);
    if (!finite(m) || !finite(chad)) {
        return std::unexpected(Error::colour(base::ErrorKind::Invalid, "cannot write an ICC profile: the space's primaries give no finite matrix"));
    }
    auto trc = curve_tag(curve);
    if (!trc) return std::unexpected(trc.error());

    std::string desc(rgb.name);
    if (curve.is_identity()) desc += " (linear)";

    struct Tag {
        std::string_view sig;
        Bytes data;
    };
    // Each colorant is a column of the matrix, mirroring how matrix_kind puts it together. The one
    // curve is stored three times, once for each channel.
    const std::array<Tag, 10> tags{{
        {"rXYZ", xyz_tag(m.at(0, 0), m.at(1, 0), m.at(2, 0))},
        {"gXYZ", xyz_tag(m.at(0, 1), m.at(1, 1), m.at(2, 1))},
        {"bXYZ", xyz_tag(m.at(0, 2), m.at(1, 2), m.at(2, 2))},
        {"chad", sf32_tag(chad)},
        {"rTRC", *trc},
        {"gTRC", *trc},
        {"bTRC", *trc},
        {"wtpt", xyz_tag(D50_X, D50_Y, D50_Z)},
        {"desc", mluc_tag(desc)},
        {"cprt", mluc_tag(COPYRIGHT)},
    }};

    // From here to the tag count the fields must add up to exactly 128 bytes, so adding or
    // resizing one would shift all that follows.
    Bytes out;
    put32(out, 0);  // length, set at the end
    put32(out, 0);  // preferred CMM
    put32(out, 0x04400000);
    put_sig(out, "mntr");
    put_sig(out, "RGB ");
    put_sig(out, "XYZ ");
    put_zeros(out, 12);  // creation date
    put_sig(out, "acsp");
    put_zeros(out, 4 + 4 + 4 + 4 + 8);  // platform, flags, manufacturer, model, attributes
    put32(out, 0);                      // perceptual
    put_s15(out, D50_X);
    put_s15(out, D50_Y);
    put_s15(out, D50_Z);
    put32(out, 0);        // creator
    put_zeros(out, 16);   // profile ID
    put_zeros(out, 28);
    put32(out, static_cast<std::uint32_t>(tags.size()));
    // This is 132, after the header and the count. Ten entries of 12 bytes follow, so the first
    // body starts at 252, and the second, after 20 bytes of XYZ data, at 272.
    const std::size_t table_at = out.size();
    put_zeros(out, 12 * tags.size());

    for (std::size_t i = 0; i < tags.size(); ++i) {
        while (out.size() % 4 != 0) out.push_back(0);
        const std::size_t at = out.size();
        const std::size_t entry = table_at + 12 * i;
        for (std::size_t k = 0; k < 4; ++k) out[entry + k] = static_cast<std::uint8_t>(tags[i].sig[k]);
        set32(out, entry + 4, static_cast<std::uint32_t>(at));
        // The size leaves out the padding added before the next body.
        set32(out, entry + 8, static_cast<std::uint32_t>(tags[i].data.size()));
        out.insert(out.end(), tags[i].data.begin(), tags[i].data.end());
    }
    while (out.size() % 4 != 0) out.push_back(0);
    // Tested before the length is stored; offsets cut to 32 bits above can't escape, because an
    // oversized profile is dropped here.
    if (out.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(Error::colour(base::ErrorKind::TooLarge, "cannot write an ICC profile: it would exceed 4 GiB"));
    }
    set32(out, 0, static_cast<std::uint32_t>(out.size()));
    return out;
}

std::expected<std::vector<std::uint8_t>, Error> write_named(space::NamedSpace s) {
    return write_matrix_trc(space::rgb_space(s), space::curve(s));
}

}  // namespace zorva::codecs::icc
