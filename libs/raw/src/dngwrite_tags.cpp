// The DNG writer's directory tags that describe the image: identity, levels, areas, CFA
// layout, colour and profile data, opcode lists and the XMP packet.
#include <algorithm>
#include <cmath>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "dngwrite_detail.h"
#include "zorva/meta/xmp_write.h"

namespace zorva::raw::dngwrite {

using tiff::Value;

// The second half of each fraction is cast to signed because SRATIONAL stores numerator and
// denominator as 32-bit signed integers. Element order is that of m.m.
std::vector<std::pair<std::int32_t, std::int32_t>> srat_mat(const color::Mat3& m) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const double v : m.m) {
        const auto [n, d] = tiff::srational(v);
        out.emplace_back(n, static_cast<std::int32_t>(d));
    }
    return out;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> rat_vec(std::span<const double> values) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const double v : values) out.push_back(tiff::rational(v));
    return out;
}

namespace {

// Leaves bytes outside A to Z alone, so the bytes of a multi-byte UTF-8 character compare exactly
// and the result does not depend on the locale.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A letter or digit in the Unicode sense, or an underscore.
bool word_char(UChar32 c) {
    // U8_NEXT yields a negative code point for an ill-formed sequence. ICU gives such a value
    // neither the alphabetic property nor a number type, so broken text counts as a word boundary.
    if (c == '_' || u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto t = u_charType(c);
    return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

}  // namespace

// Joins make and model without repeating the make. The make is dropped if the model starts with it
// as a whole word, ignoring ASCII case: "Acme" with "ACME X1" gives "ACME X1", while "Acme" with
// "Acmex 5" gives "Acme Acmex 5". The result is never empty, as a fixed name stands in when both
// are missing.
std::string unique_camera_model(const meta::Metadata& metadata) {
    const std::string make = metadata.make.value_or(""), model = metadata.model.value_or("");
    if (make.empty() && model.empty()) return "Kelvara Zorva";
    if (make.empty()) return model;
    if (model.empty()) return make;
    const bool prefix = model.size() >= make.size() &&
                        std::equal(make.begin(), make.end(), model.begin(),
                                   [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
    if (prefix) {
        // Equal lengths have to return here: U8_NEXT reads the byte at i before it looks at the
        // length, so i must lie inside the string.
        if (model.size() == make.size()) return model;
        std::int32_t i = static_cast<std::int32_t>(make.size());
        UChar32 next = 0;
        U8_NEXT(model.data(), i, static_cast<std::int32_t>(model.size()), next);
        // A letter, digit or underscore right after the prefix means the match ended in the middle
        // of a longer word, so the make is still put in front.
        if (!word_char(next)) return model;
    }
    return make + " " + model;
}

namespace detail {
namespace {

// Rounds to nearest and clamps to the 32-bit range. The clamp comes before the cast because
// converting an out-of-range double to an unsigned integer is undefined.
std::uint32_t saturated_u32(double v) {
    // Written as a negation so that NaN gives 0 along with zero and negative values.
    if (!(v > 0)) return 0;
    const double r = std::round(v);
    return r >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(r);
}

// Clamps rather than wraps, so a size beyond 32 bits becomes 4294967295 and not a small number.
std::uint32_t u32(std::size_t v) { return static_cast<std::uint32_t>(std::min<std::size_t>(v, UINT32_MAX)); }

Value rationals(std::span<const double> values) { return Value::Rational{rat_vec(values)}; }

Value srationals(std::span<const float> values) {
    Value::SRational out;
    for (const float v : values) {
        const auto [n, d] = tiff::srational(v);
        out.items.emplace_back(n, static_cast<std::int32_t>(d));
    }
    return out;
}

// Flattens the table to three floats per entry in stored order; a reader needs the counts from
// table_dims to find its way in it.
Value table_floats(const profile::HsvTable& t) {
    Value::Float out;
    out.items.reserve(t.data.size() * 3);
    for (const auto& e : t.data) out.items.insert(out.items.end(), e.begin(), e.end());
    return out;
}

Value table_dims(const profile::HsvTable& t) {
    return Value::Long{{u32(t.hue_divisions), u32(t.sat_divisions), u32(t.val_divisions)}};
}

// Both hue/saturation maps share one dimensions tag, so a second map can be written only if this
// holds.
bool same_divisions(const profile::HsvTable& a, const profile::HsvTable& b) {
    return a.hue_divisions == b.hue_divisions && a.sat_divisions == b.sat_divisions &&
           a.val_divisions == b.val_divisions;
}

void set_levels(tiff::IfdBuilder& ifd, const RawImage& image, bool float_samples) {
    const std::size_t spp = image.samples_per_pixel;
    const BlackLevel& black = image.black;
    // Rows come before columns, as in the CFA repeat tag.
    ifd.set(50713, Value::Short{{static_cast<std::uint16_t>(black.repeat_rows), static_cast<std::uint16_t>(black.repeat_cols)}});
    std::vector<double> blacks(black.values.begin(), black.values.end());
    // A single black level stands for all samples: {512} with three samples per pixel becomes
    // {512, 512, 512}. Lists of other lengths are written as they are.
    if (blacks.size() == 1 && spp > 1) blacks.assign(spp, blacks.front());
    ifd.set(50714, rationals(blacks));
    if (!black.delta_h.empty()) ifd.set(50715, srationals(black.delta_h));
    if (!black.delta_v.empty()) ifd.set(50716, srationals(black.delta_v));

    // A sample without its own white level takes the first one, and 65535 if there is none at all.
    // With three samples, {4000, 4100} becomes 4000, 4100, 4000.
    std::vector<double> whites(spp);
    for (std::size_t j = 0; j < spp; ++j)
        whites[j] = j < image.white.size() ? image.white[j] : image.white.empty() ? 65535.0 : image.white.front();
    // The tag's types are SHORT and LONG: float images keep RATIONAL only for a white level
    // that no whole number can carry.
    const bool whole = std::ranges::all_of(whites, [](double w) { return w >= 0 && w <= 4294967295.0 && w == std::floor(w); });
    // A float image with white 1.0 still gets LONG 1, and one with 0.5 gets a RATIONAL. Integer
    // images take the other branch whatever the value, and there a fraction is rounded: 4095.5
    // becomes 4096.
    if (float_samples && !whole) {
        ifd.set(50717, rationals(whites));
    } else {
        Value::Long levels;
        for (const double w : whites) levels.items.push_back(saturated_u32(w));
        ifd.set(50717, std::move(levels));
    }
}

void set_areas(tiff::IfdBuilder& ifd, const RawImage& image) {
    const Rect& crop = image.default_crop;
    // The crop tags run horizontal first: x, y, then width, height. The values go out as held, so
    // default_crop has to be relative to the active area's corner, which is how DNG readers take
    // this tag.
    ifd.set(50719, Value::Long{{u32(crop.x), u32(crop.y)}});
    ifd.set(50720, Value::Long{{u32(crop.width), u32(crop.height)}});
    const Rect& a = image.active_area;
    // This tag runs vertical first and holds edges, not sizes: top, left, bottom, right. An area
    // at x 8, y 4 of 100 by 50 pixels is written as 4, 8, 54, 108.
    ifd.set(50829, Value::Long{{u32(a.y), u32(a.x), u32(a.y + a.height), u32(a.x + a.width)}});
}

void set_cfa(tiff::IfdBuilder& ifd, const RawImage& image) {
    // The same test picks the photometric value in set_description_tags, so the CFA tags appear
    // exactly when the image is declared as CFA.
    if (!image.cfa) return;
    const Cfa& cfa = *image.cfa;
    ifd.set(33421, Value::Short{{static_cast<std::uint16_t>(cfa.height), static_cast<std::uint16_t>(cfa.width)}});
    // Stored relative to the active area's top-left pixel.
    ifd.set(33422, Value::Byte{cfa.shifted(image.active_area.x, image.active_area.y).pattern});
    ifd.set(50710, Value::Byte{{0, 1, 2}});
    ifd.set(50711, Value::Short{{1}});
}

// The byte order matters here for the gain table map alone. The other values are typed, but that
// one goes out as opaque bytes and must already be in the file's order.
void set_color(tiff::IfdBuilder& ifd, const RawImage& image, tiff::ByteOrder order) {
    const ColorData& c = image.color;
    const auto matrix = [&](std::uint16_t tag, const std::optional<color::Mat3>& m) {
        if (m) ifd.set(tag, Value::SRational{srat_mat(*m)});
    };
    matrix(50721, c.color_matrix1);
    matrix(50722, c.color_matrix2);
    matrix(50723, c.camera_calibration1);
    matrix(50724, c.camera_calibration2);
    matrix(50964, c.forward_matrix1);
    matrix(50965, c.forward_matrix2);
    // An illuminant describes its colour matrix, so it is left out when that matrix is absent.
    if (c.color_matrix1) ifd.set(50778, Value::Short{{c.calibration_illuminant1}});
    if (c.color_matrix2) ifd.set(50779, Value::Short{{c.calibration_illuminant2}});
    if (c.analog_balance) ifd.set(50727, rationals(*c.analog_balance));

    // At most one white balance tag is written: the stored neutral first, then the xy
    // chromaticity, then a neutral derived from the multipliers.
    if (c.as_shot_neutral) {
        ifd.set(50728, rationals(*c.as_shot_neutral));
    } else if (c.as_shot_xy) {
        ifd.set(50729, rationals(std::array<double, 2>{c.as_shot_xy->x, c.as_shot_xy->y}));
    } else if (const auto& m = image.wb_multipliers;
               m && std::ranges::all_of(*m, [](float v) { return std::isfinite(v) && v > 0; })) {
        // The neutral is the camera's response to grey, the reciprocal of the multipliers: 2.0,
        // 1.0, 1.6 gives 0.5, 1.0, 0.625. The check for finite, positive values keeps the
        // divisions from producing infinity or a negative neutral.
        ifd.set(50728, rationals(std::array<double, 3>{1.0 / (*m)[0], 1.0 / (*m)[1], 1.0 / (*m)[2]}));
    }
    const auto [n, d] = tiff::srational(c.baseline_exposure);
    ifd.set(50730, Value::SRational{{{n, static_cast<std::int32_t>(d)}}});
    if (c.baseline_sharpness) ifd.set(50732, rationals(std::array<double, 1>{*c.baseline_sharpness}));

    const profile::ProfileLook& look = c.camera_profile;
    const auto& [map1, map2] = look.hue_sat_maps;
    // The first map present fills the first slot, so a lone second map is written there. Its
    // dimensions and its srgb_value flag are the ones recorded.
    const profile::HsvTable* written = map1 ? &*map1 : map2 ? &*map2 : nullptr;
    if (written) {
        ifd.set(50937, table_dims(*written));
        ifd.set(50938, table_floats(*written));
        // Without a dimensions tag of its own, a second map of another size could not be read
        // back, so it is left out.
        if (map1 && map2 && same_divisions(*map1, *map2)) ifd.set(50939, table_floats(*map2));
        if (written->srgb_value) ifd.set(51107, Value::Long{{1}});
    }
    if (look.look_table) {
        ifd.set(50981, table_dims(*look.look_table));
        ifd.set(50982, table_floats(*look.look_table));
        if (look.look_table->srgb_value) ifd.set(51108, Value::Long{{1}});
    }
    if (look.tone_curve) {
        Value::Float points;
        // The curve is stored as one flat list of alternating x and y.
        for (const auto& p : look.tone_curve->points) points.items.insert(points.items.end(), {p.x, p.y});
        ifd.set(50940, std::move(points));
    }
    if (c.gain_table_map) {
        auto bytes = c.gain_table_map->to_bytes(order);
        // to_bytes decides the layout, and the tag number has to follow that choice because each
        // tag implies its own header length.
        ifd.set(bytes.version2 ? 52544 : 52525, Value::Undefined{std::move(bytes.bytes)});
    }
}

}  // namespace

// Fills the main image's directory apart from the tags for the pixel data itself. float_samples
// comes from the caller and affects both the white level's type and the oldest reader version
// declared, so it must match the samples that are really stored.
void set_description_tags(tiff::IfdBuilder& ifd, const RawImage& image, const DngWriteOptions& options,
                          bool float_samples) {
    const std::uint32_t kind = options.kind;
    const bool lossy = kind == static_cast<std::uint32_t>(StorageKind::LossyDeveloped) ||
                       kind == static_cast<std::uint32_t>(StorageKind::LossyReduced);
    const bool deflate = kind == static_cast<std::uint32_t>(StorageKind::Deflate);

    ifd.set(254, Value::Long{{0}});
    ifd.set(262, Value::Short{{static_cast<std::uint16_t>(image.cfa ? 32803 : 34892)}});
    // Empty strings are skipped like missing ones. The unique camera model below is written in
    // either case, since it falls back to a fixed name.
    if (const auto& make = image.metadata.make; make && !make->empty()) ifd.set(271, Value::Ascii{*make});
    if (const auto& model = image.metadata.model; model && !model->empty()) ifd.set(272, Value::Ascii{*model});
    ifd.set(274, Value::Short{{static_cast<std::uint16_t>(base::exif_value(image.orientation))}});
    ifd.set(277, Value::Short{{static_cast<std::uint16_t>(image.samples_per_pixel)}});
    ifd.set(284, Value::Short{{1}});
    ifd.set(305, Value::Ascii{"Kelvara Zorva DNG 2"});
    // A packet supplied by the caller replaces the generated one entirely; nothing is merged into
    // it from the metadata.
    const std::string packet = options.xmp ? *options.xmp : meta::xmp::write_xmp(image.metadata, std::nullopt);
    ifd.set(700, Value::Byte{{packet.begin(), packet.end()}});

    ifd.set(50706, Value::Byte{{1, 4, 0, 0}});
    // Readers older than 1.4 know neither deflate, lossy JPEG nor floating-point samples.
    const std::uint8_t backward = lossy || deflate || float_samples ? 4 : 3;
    ifd.set(50707, Value::Byte{{1, backward, 0, 0}});
    ifd.set(50708, Value::Ascii{unique_camera_model(image.metadata)});

    set_cfa(ifd, image);
    set_levels(ifd, image, float_samples);
    set_areas(ifd, image);
    set_color(ifd, image, options.byte_order);

    const auto list = [&](std::uint16_t tag, const std::vector<opcodes::Opcode>& ops) {
        // An empty list gets no tag. write_list takes no byte order because DNG opcode lists are
        // big-endian whatever the order of the file.
        if (!ops.empty()) ifd.set(tag, Value::Undefined{opcodes::write_list(ops)});
    };
    list(51008, image.opcodes1);
    list(51009, image.opcodes2);
    list(51022, image.opcodes3);
}

}  // namespace detail
}  // namespace zorva::raw::dngwrite
