// Output spaces, transfer curves and the display space.

#include "zorva/pipeline/output.h"

#include <cmath>
#include <string>

namespace zorva::pipeline::output {

namespace {

// fmax returns its other operand when one is NaN, so NaN becomes 0 rather than passing through.
float clamp01(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

bool finite(const color::Mat3& m) {
    for (double v : m.m)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

std::optional<OutputSpace> parse_space(std::string_view name) {
    // Keeps only ASCII letters, lowercased, and digits, so spacing and punctuation do not matter:
    // "Adobe RGB (1998)" becomes "adobergb1998".
    std::string key;
    for (char ch : name) {
        if (ch >= 'A' && ch <= 'Z') {
            key += static_cast<char>(ch - 'A' + 'a');
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) {
            key += ch;
        }
    }
    if (key == "srgb") return OutputSpace::Srgb;
    if (key == "p3" || key == "displayp3") return OutputSpace::DisplayP3;
    if (key == "adobergb" || key == "adobergb1998" || key == "adobergb1998compatible" || key == "widegamutrgb")
        return OutputSpace::AdobeRgb;
    if (key == "prophoto" || key == "prophotorgb" || key == "rommrgb") return OutputSpace::ProPhoto;
    if (key == "rec2020" || key == "bt2020" || key == "itur2020") return OutputSpace::Rec2020;
    return std::nullopt;
}

const color::RgbSpace& rgb_space(OutputSpace s) noexcept {
    switch (s) {
        case OutputSpace::DisplayP3: return color::DISPLAY_P3;
        case OutputSpace::AdobeRgb: return color::ADOBE_RGB;
        case OutputSpace::ProPhoto: return color::PROPHOTO_RGB;
        case OutputSpace::Rec2020: return color::REC2020;
        case OutputSpace::Srgb: break;
    }
    return color::SRGB;
}

std::array<float, 3> luma(OutputSpace s) noexcept {
    // sRGB takes the familiar four-digit weights instead of those derived from its primaries; the
    // three add up to 1.
    if (s == OutputSpace::Srgb) return {0.2126f, 0.7152f, 0.0722f};
    const auto y = rgb_space(s).luma();
    return {static_cast<float>(y[0]), static_cast<float>(y[1]), static_cast<float>(y[2])};
}

float OutputTrc::encode(float linear) const noexcept {
    // Values outside 0 to 1 are clipped before the curve, which also keeps negative numbers away
    // from pow.
    const float v = clamp01(linear);
    switch (kind) {
        case Kind::Gamma: return std::pow(v, 1.0f / gamma);
        case Kind::Rec709: return v < 0.018f ? 4.5f * v : 1.099f * std::pow(v, 0.45f) - 0.099f;
        case Kind::Srgb: break;
    }
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

float OutputTrc::decode(float encoded) const noexcept {
    const float e = clamp01(encoded);
    switch (kind) {
        case Kind::Gamma: return std::pow(e, gamma);
        case Kind::Rec709: return e < 0.081f ? e / 4.5f : std::pow((e + 0.099f) / 1.099f, 1.0f / 0.45f);
        case Kind::Srgb: break;
    }
    return e <= 0.04045f ? e / 12.92f : std::pow((e + 0.055f) / 1.055f, 2.4f);
}

OutputTrc trc_of(OutputSpace s) noexcept {
    switch (s) {
        // 563/256 is 2.19921875, the exact gamma of Adobe RGB rather than a rounded 2.2.
        case OutputSpace::AdobeRgb: return OutputTrc::gamma_of(563.0f / 256.0f);
        case OutputSpace::ProPhoto: return OutputTrc::gamma_of(1.8f);
        case OutputSpace::Rec2020: return OutputTrc::rec709();
        case OutputSpace::Srgb:
        // Display P3 differs from sRGB in its primaries but shares its curve.
        case OutputSpace::DisplayP3: break;
    }
    return OutputTrc::srgb();
}

std::optional<DisplaySpace> DisplaySpace::make(const color::Mat3& to_rec2020, std::uint64_t hash) {
    // Checked before inverting, and negated so that a NaN determinant is refused as well.
    if (!(std::fabs(to_rec2020.det()) >= 1e-300)) return std::nullopt;
    const color::Mat3 inverse = to_rec2020.inverse();
    const color::Mat3 to_xyz = color::REC2020.to_xyz().mul(to_rec2020);
    // The Y row of the matrix to XYZ holds the luminance of each primary, which is just what the
    // luma weights are.
    const std::array<double, 3> y{to_xyz.at(1, 0), to_xyz.at(1, 1), to_xyz.at(1, 2)};
    if (!finite(to_rec2020) || !finite(inverse) || !finite(to_xyz)) return std::nullopt;
    // White, (1, 1, 1), has to come out with luminance 1 to within 0.001; a matrix scaled to
    // another white level is refused.
    if (!(std::fabs(y[0] + y[1] + y[2] - 1.0) <= 0.001)) return std::nullopt;
    DisplaySpace d;
    d.hash = hash;
    // All checks are made in double precision, and the matrices are narrowed to float only once
    // they have passed. The working space is Rec. 2020.
    d.from_working = inverse.to_f32();
    d.to_working = to_rec2020.to_f32();
    d.luma = {static_cast<float>(y[0]), static_cast<float>(y[1]), static_cast<float>(y[2])};
    return d;
}

}  // namespace zorva::pipeline::output
