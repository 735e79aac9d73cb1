/*
 * Ties named colour spaces to their primaries, curves and matrices, and builds a SourceSpace from
 * a name or from CICP codes. Every matrix to XYZ here is adapted to D50, so spaces with different
 * whites can be compared by recognize() and converted by to_space(). The functions share only
 * constants, and codes or matrices that fit no known space give nullopt.
 */
#include "zorva/codecs/space.h"

#include <cmath>

namespace zorva::codecs::space {

namespace {

constexpr float ADOBE_GAMMA = 563.0f / 256.0f;
constexpr float PROPHOTO_GAMMA = 1.8f;

}  // namespace

const color::RgbSpace& rgb_space(NamedSpace s) noexcept {
    switch (s) {
        case NamedSpace::Srgb:
            return color::SRGB;
        case NamedSpace::DisplayP3:
            return color::DISPLAY_P3;
        case NamedSpace::AdobeRgb:
            return color::ADOBE_RGB;
        case NamedSpace::ProPhotoRgb:
            return color::PROPHOTO_RGB;
        case NamedSpace::Rec2020:
            break;
    }
    return color::REC2020;
}

Trc curve(NamedSpace s) {
    switch (s) {
        case NamedSpace::Srgb:
        case NamedSpace::DisplayP3:
            return Trc::srgb();
        case NamedSpace::AdobeRgb:
            return Trc::gamma_of(ADOBE_GAMMA);
        case NamedSpace::ProPhotoRgb:
            return Trc::gamma_of(PROPHOTO_GAMMA);
        case NamedSpace::Rec2020:
            break;
    }
    return Trc::rec709();
}

// The rightmost matrix applies first: RGB to XYZ under the space's own white, then Bradford
// adaptation to D50.
color::Mat3 rgb_to_xyz_d50(const color::RgbSpace& s) noexcept {
    return color::bradford(s.white, color::D50).mul(s.to_xyz());
}

std::optional<NamedSpace> recognize(const color::Mat3& m) noexcept {
    for (NamedSpace s : ALL_NAMED) {
        const color::Mat3 ref = rgb_to_xyz_d50(rgb_space(s));
        bool close = true;
        for (std::size_t i = 0; i < 9; ++i) {
            // Written as a negated "less than" so that a NaN entry counts as a mismatch. All nine
            // entries must lie within 0.004; curves play no part.
            if (!(std::fabs(ref.m[i] - m.m[i]) < 0.004)) close = false;
        }
        if (close) return s;
    }
    return std::nullopt;
}

bool same_space(const color::RgbSpace& a, const color::RgbSpace& b) noexcept {
    return a.name == b.name && a.red == b.red && a.green == b.green && a.blue == b.blue && a.white == b.white;
}

SourceSpace SourceSpace::named_space(NamedSpace s, SpaceOrigin origin) {
    const Trc c = curve(s);
    return SourceSpace{std::array<Trc, 3>{c, c, c}, rgb_to_xyz_d50(rgb_space(s)), s, origin};
}

std::optional<SourceSpace> SourceSpace::from_cicp(std::uint16_t primaries, std::uint16_t transfer) {
    std::optional<NamedSpace> space;
    switch (primaries) {
        case 1:
            space = NamedSpace::Srgb;
            break;
        case 9:
            space = NamedSpace::Rec2020;
            break;
        case 12:
            space = NamedSpace::DisplayP3;
            break;
        default:
            return std::nullopt;
    }
    std::optional<Trc> c;
    switch (transfer) {
        case 1:
        case 6:
        case 14:
        case 15:
            c = Trc::rec709();
            break;
        case 4:
            c = Trc::gamma_of(2.2f);
            break;
        case 8:
            c = Trc::linear();
            break;
        case 13:
            c = Trc::srgb();
            break;
        default:
            return std::nullopt;
    }
    // The declared transfer replaces the curve that comes with the name. Primaries 9 with transfer
    // 13 give Rec2020 primaries and an sRGB curve, so the named field vouches for the primaries,
    // not for the curve.
    SourceSpace out = named_space(*space, SpaceOrigin::Declared);
    out.trc = std::array<Trc, 3>{*c, *c, *c};
    return out;
}

color::Mat3 SourceSpace::to_space(const color::RgbSpace& target) const noexcept {
    if (named) {
        const color::RgbSpace& own = rgb_space(*named);
        // An exact identity spares samples already in the target space the rounding of a matrix
        // product.
        if (same_space(own, target)) return color::Mat3::identity();
        return own.to_space(target);
    }
    // Without a name only the D50 matrix is known, so the path is source to D50 XYZ, then to the
    // target's white, then to target RGB.
    return target.from_xyz().mul(color::bradford(color::D50, target.white)).mul(to_xyz_d50);
}

}  // namespace zorva::codecs::space
