// The DNG colour tags into ColorData; anything malformed is left out.
#include <cmath>

#include "zorva/raw/dng.h"

namespace zorva::raw::dng {
namespace {

// The tag's holder: the raw IFD when it has the tag, else IFD0.
const tiff::Ifd& holder(const tiff::Ifd& ifd0, const tiff::Ifd& raw, std::uint16_t tag) {
    return raw.contains(tag) ? raw : ifd0;
}

// Accepts exactly three finite values above zero, and one bad value drops the whole triple. The
// test is written as !(x > 0) so that a NaN fails it too.
std::optional<std::array<double, 3>> positive3(const std::optional<std::vector<double>>& v) {
    if (!v || v->size() != 3) return std::nullopt;
    for (const double x : *v)
        if (!(x > 0) || !std::isfinite(x)) return std::nullopt;
    return std::array<double, 3>{(*v)[0], (*v)[1], (*v)[2]};
}

std::optional<profile::HsvTable> profile_look(const tiff::Ifd& ifd0, const tiff::Ifd& raw, std::uint16_t dims_tag,
                                              std::uint16_t data_tag, std::uint16_t encoding_tag) {
    // The IFD that holds the dimensions also supplies data and encoding, so one table is not
    // pieced together from two IFDs. The per-tag lookup of holder would allow that.
    const tiff::Ifd& ifd = raw.contains(dims_tag) ? raw : ifd0;
    const auto dims = ifd.u64s(dims_tag);
    const auto data = ifd.f64s(data_tag);
    if (!dims || !data) return std::nullopt;
    return profile::HsvTable::from_tags(*dims, *data, ifd.u64(encoding_tag).value_or(0));
}

}  // namespace

// Needs nine finite values, copied in the order of the tag; anything else gives no matrix.
std::optional<color::Mat3> mat3(const std::optional<std::vector<double>>& values) {
    if (!values || values->size() != 9) return std::nullopt;
    color::Mat3 m;
    for (std::size_t i = 0; i < 9; ++i) {
        if (!std::isfinite((*values)[i])) return std::nullopt;
        m.m[i] = (*values)[i];
    }
    // Drops matrices that cannot be inverted, such as nine zeros with determinant 0. The negated
    // comparison also drops a NaN determinant.
    if (!(std::fabs(m.det()) > 1e-12)) return std::nullopt;
    return m;
}

ColorData color_data(const tiff::Ifd& ifd0, const tiff::Ifd& raw, tiff::ByteOrder order) {
    ColorData c;
    const auto f64s = [&](std::uint16_t tag) { return holder(ifd0, raw, tag).f64s(tag); };
    // A missing illuminant tag is stored as 0.
    c.calibration_illuminant1 = holder(ifd0, raw, 50778).u16(50778).value_or(0);
    c.calibration_illuminant2 = holder(ifd0, raw, 50779).u16(50779).value_or(0);
    c.color_matrix1 = mat3(f64s(50721));
    c.color_matrix2 = mat3(f64s(50722));
    c.forward_matrix1 = mat3(f64s(50964));
    c.forward_matrix2 = mat3(f64s(50965));
    c.camera_calibration1 = mat3(f64s(50723));
    c.camera_calibration2 = mat3(f64s(50724));
    c.analog_balance = positive3(f64s(50727));
    c.as_shot_neutral = positive3(f64s(50728));
    if (const auto xy = f64s(50729); xy && xy->size() == 2 && (*xy)[0] > 0 && (*xy)[1] > 0)
        c.as_shot_xy = color::Xy{(*xy)[0], (*xy)[1]};
    double exposure = 0;
    // The two tags add up, and a missing or non-finite one counts as 0: 0.5 and -0.25 give 0.25.
    for (const std::uint16_t tag : {std::uint16_t{50730}, std::uint16_t{51109}})
        if (const auto v = f64s(tag); v && !v->empty() && std::isfinite(v->front())) exposure += v->front();
    c.baseline_exposure = exposure;
    if (const auto v = f64s(50732); v && !v->empty() && std::isfinite(v->front()) && v->front() > 0 && v->front() <= 16)
        c.baseline_sharpness = v->front();
    // Both maps share one dimensions tag and one encoding tag and differ only in their data tag,
    // so either can be present without the other.
    c.camera_profile.hue_sat_maps[0] = profile_look(ifd0, raw, 50937, 50938, 51107);
    c.camera_profile.hue_sat_maps[1] = profile_look(ifd0, raw, 50937, 50939, 51107);
    c.camera_profile.look_table = profile_look(ifd0, raw, 50981, 50982, 51108);
    if (const auto v = f64s(50940)) c.camera_profile.tone_curve = profile::ToneCurve::from_tag(*v);

    // Tried in this order until one parses. Tag 52544 goes before 52525 whichever IFD holds it,
    // and a malformed map does not end the search.
    const std::pair<const tiff::Ifd*, std::uint16_t> candidates[] = {
        {&ifd0, 52544}, {&raw, 52544}, {&raw, 52525}, {&ifd0, 52525}};
    for (const auto& [ifd, tag] : candidates) {
        const auto b = ifd->bytes(tag);
        if (!b) continue;
        auto map = gaintable::GainTableMap::parse_in(*b, order, tag == 52544);
        // In a little-endian file a map that fails to parse is tried once more as big-endian. The
        // bytes 00 00 00 02 read as 33554432 the first time and as 2 the second.
        if (!map && order == tiff::ByteOrder::Little)
            map = gaintable::GainTableMap::parse_in(*b, tiff::ByteOrder::Big, tag == 52544);
        if (map) {
            c.gain_table_map = std::move(map);
            break;
        }
    }
    return c;
}

}  // namespace zorva::raw::dng
