// Colour descriptions of decoded samples: the five named RGB spaces, the source space a
// decoded image is expressed in, CICP code points, and matrices into any RGB space.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "zorva/codecs/trc.h"
#include "zorva/color/matrix.h"

namespace zorva::codecs::space {

// In this order; the order is also the search order of recognize().
enum class NamedSpace : std::uint8_t { Srgb = 0, DisplayP3 = 1, AdobeRgb = 2, ProPhotoRgb = 3, Rec2020 = 4 };

inline constexpr std::array<NamedSpace, 5> ALL_NAMED{NamedSpace::Srgb, NamedSpace::DisplayP3, NamedSpace::AdobeRgb,
                                                     NamedSpace::ProPhotoRgb, NamedSpace::Rec2020};

// The space's primaries and white (the colour library's constants).
const color::RgbSpace& rgb_space(NamedSpace s) noexcept;
// The space's own curve: sRGB for sRGB and Display P3, gamma 563/256 for Adobe RGB,
// gamma 1.8 for ProPhoto RGB, the BT.709 curve for Rec. 2020.
Trc curve(NamedSpace s);

// The named space whose D50 matrix matches `to_xyz_d50` within 0.004 in every element
// (first match in enumeration order), or none.
std::optional<NamedSpace> recognize(const color::Mat3& to_xyz_d50) noexcept;

// Bradford(space white -> D50) x the space's RGB-to-XYZ matrix.
color::Mat3 rgb_to_xyz_d50(const color::RgbSpace& s) noexcept;

// How the colour description of a decoded image was found.
enum class SpaceOrigin : std::uint8_t {
    Assumed = 0,       // nothing usable in the file: sRGB assumed
    Declared = 1,      // EXIF Adobe RGB index, CICP codes, a caller's named space, linear samples
    Icc = 2,           // the embedded profile's own matrix and curves
    IccConverted = 3,  // converted by the colour-management engine to linear Rec. 2020
    IccUnusable = 4,   // a profile was present but unusable: sRGB assumed
    CmykUntagged = 5,  // CMYK without a profile, converted by the naive formula
};

// The colour description of decoded samples.
struct SourceSpace {
    std::optional<std::array<Trc, 3>> trc;  // the file's encoding curves (already removed)
    color::Mat3 to_xyz_d50 = color::Mat3::identity();
    std::optional<NamedSpace> named;
    SpaceOrigin origin = SpaceOrigin::Assumed;

    // The named space with its own curve on all three channels.
    static SourceSpace named_space(NamedSpace s, SpaceOrigin origin);
    // ITU-T H.273 colour primaries (1, 9, 12) and transfer characteristics (1, 6, 14, 15:
    // BT.709; 4: gamma 2.2; 8: linear; 13: sRGB); none for any other code of either.
    static std::optional<SourceSpace> from_cicp(std::uint16_t primaries, std::uint16_t transfer);

    // Linear source RGB -> linear RGB of `target`; exactly the identity when the source is
    // the target space.
    color::Mat3 to_space(const color::RgbSpace& target) const noexcept;

    friend bool operator==(const SourceSpace&, const SourceSpace&) = default;
};

// Same name text and exactly the same chromaticities.
bool same_space(const color::RgbSpace& a, const color::RgbSpace& b) noexcept;

}  // namespace zorva::codecs::space
