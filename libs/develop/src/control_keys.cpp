/*
 * Reads, writes and limits the numbers of a develop document by string key. A plain key is found
 * by binary search, and the row number it gives selects both the limits in CONTROLS and the
 * accessors in FIELDS, so the two tables must keep the same order. Any other key is split into
 * prefix, entry index and field, which lead to one number of one point colour or red-eye entry.
 * Writing by key takes the limits from `find` first and stores only the limited value. Clamping
 * the whole document reads through const access and asks for write access just for values that
 * have to change.
 */
#include "zorva/develop/control_keys.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <type_traits>
#include <utility>

namespace zorva::develop::controls {

namespace {

using settings::PointColor;
using settings::RedEye;
// A field reached for writing and for reading: reading through a const document leaves
// its rare sections' block shared.
struct Field {
    double& (*write)(DevelopSettings&);
    const double& (*read)(const DevelopSettings&);

};

// Two lambdas, not one generic lambda converted twice: clang does not deduce a generic
// lambda's `auto&` result from the pointer type it is converted to.
#define FIELD(path)                                                   \
    Field{[](DevelopSettings& d) -> double& { return d.path; },       \
          [](const DevelopSettings& d) -> const double& { return d.path; }}

// The field of each row of CONTROLS, in the same order.
// clang-format off
constexpr std::array<Field, CONTROL_COUNT> FIELDS{
    FIELD(profile.amount), FIELD(wb.temp), FIELD(wb.tint),
    FIELD(light.exposure), FIELD(light.contrast), FIELD(light.highlights), FIELD(light.shadows),
    FIELD(light.whites), FIELD(light.blacks),
    FIELD(hdr().max_ev), FIELD(hdr().sdr_brightness), FIELD(hdr().sdr_contrast), FIELD(hdr().sdr_highlights),
    FIELD(hdr().sdr_shadows), FIELD(hdr().sdr_whites), FIELD(hdr().sdr_clarity),
    FIELD(curve.highlights), FIELD(curve.lights), FIELD(curve.darks), FIELD(curve.shadows),
    FIELD(curve.split_shadows), FIELD(curve.split_mid), FIELD(curve.split_highlights),
    FIELD(curve.refine_saturation),
    FIELD(color.vibrance), FIELD(color.saturation),
    FIELD(mixer().red.hue), FIELD(mixer().red.sat), FIELD(mixer().red.lum),
    FIELD(mixer().orange.hue), FIELD(mixer().orange.sat), FIELD(mixer().orange.lum),
    FIELD(mixer().yellow.hue), FIELD(mixer().yellow.sat), FIELD(mixer().yellow.lum),
    FIELD(mixer().green.hue), FIELD(mixer().green.sat), FIELD(mixer().green.lum),
    FIELD(mixer().aqua.hue), FIELD(mixer().aqua.sat), FIELD(mixer().aqua.lum),
    FIELD(mixer().blue.hue), FIELD(mixer().blue.sat), FIELD(mixer().blue.lum),
    FIELD(mixer().purple.hue), FIELD(mixer().purple.sat), FIELD(mixer().purple.lum),
    FIELD(mixer().magenta.hue), FIELD(mixer().magenta.sat), FIELD(mixer().magenta.lum),
    FIELD(bw_mix().red), FIELD(bw_mix().orange), FIELD(bw_mix().yellow), FIELD(bw_mix().green),
    FIELD(bw_mix().aqua), FIELD(bw_mix().blue), FIELD(bw_mix().purple), FIELD(bw_mix().magenta),
    FIELD(grading().shadows.hue), FIELD(grading().shadows.sat), FIELD(grading().shadows.lum),
    FIELD(grading().midtones.hue), FIELD(grading().midtones.sat), FIELD(grading().midtones.lum),
    FIELD(grading().highlights.hue), FIELD(grading().highlights.sat), FIELD(grading().highlights.lum),
    FIELD(grading().global.hue), FIELD(grading().global.sat), FIELD(grading().global.lum),
    FIELD(grading().blending), FIELD(grading().balance),
    FIELD(effects.texture), FIELD(effects.clarity), FIELD(effects.dehaze),
    FIELD(vignette().amount), FIELD(vignette().midpoint), FIELD(vignette().roundness), FIELD(vignette().feather),
    FIELD(vignette().highlights),
    FIELD(grain().amount), FIELD(grain().size), FIELD(grain().roughness),
    FIELD(enhance().denoise),
    FIELD(detail.sharpen_amount), FIELD(detail.sharpen_radius), FIELD(detail.sharpen_detail),
    FIELD(detail.sharpen_masking), FIELD(detail.nr_luminance), FIELD(detail.nr_detail),
    FIELD(detail.nr_contrast), FIELD(detail.nr_color), FIELD(detail.nr_color_detail),
    FIELD(detail.nr_color_smoothness),
    FIELD(optics().distortion), FIELD(optics().vignetting), FIELD(optics().vignetting_midpoint),
    FIELD(optics().profile_distortion), FIELD(optics().profile_vignetting),
    FIELD(optics().defringe_purple_amount), FIELD(optics().defringe_purple_hue_lo),
    FIELD(optics().defringe_purple_hue_hi), FIELD(optics().defringe_green_amount),
    FIELD(optics().defringe_green_hue_lo), FIELD(optics().defringe_green_hue_hi),
    FIELD(optics().ca_red), FIELD(optics().ca_blue),
    FIELD(geometry().vertical), FIELD(geometry().horizontal), FIELD(geometry().rotate), FIELD(geometry().aspect),
    FIELD(geometry().scale), FIELD(geometry().offset_x), FIELD(geometry().offset_y),
    FIELD(calibration().shadows_tint), FIELD(calibration().red_hue), FIELD(calibration().red_sat),
    FIELD(calibration().green_hue), FIELD(calibration().green_sat), FIELD(calibration().blue_hue),
    FIELD(calibration().blue_sat),
    FIELD(crop.geometry.angle),
};
// clang-format on

#undef FIELD

// These must equal the part before the dot in the ids of INDEXED_CONTROLS: `entry_count` and
// `indexed_field_of` compare against them.
constexpr std::string_view POINT_COLOR = "pointColor";
constexpr std::string_view RED_EYE = "redEye";

// One adjustable number of a list entry. Each row sets the member pointer of its own table's type
// and leaves the other null, so a row must be used only with the list its table belongs to.
struct EntryField {
    std::string_view name;
    double PointColor::*point_color;
    double RedEye::*red_eye;
};

// The sampled colour itself (lum, chroma, hue) has no row, so a key naming it reaches no field.
constexpr std::array<EntryField, 8> POINT_COLOR_FIELDS{{
    {"hueShift", &PointColor::hue_shift, nullptr},
    {"satShift", &PointColor::sat_shift, nullptr},
    {"lumShift", &PointColor::lum_shift, nullptr},
    {"variance", &PointColor::variance, nullptr},
    {"range", &PointColor::range, nullptr},
    {"hueRange", &PointColor::hue_range, nullptr},
    {"satRange", &PointColor::sat_range, nullptr},
    {"lumRange", &PointColor::lum_range, nullptr},
}};

// The outline, the pet flag and the catchlight have no row and cannot be reached by key.
constexpr std::array<EntryField, 2> RED_EYE_FIELDS{{
    {"pupilSize", nullptr, &RedEye::pupil_size},
    {"darken", nullptr, &RedEye::darken},
}};

// The rows' ids in byte order with their places: every merge looks up all 122 keys, so a
// walk through the table per key would cost more than the merge itself.
using KeyIndex = std::array<std::pair<std::string_view, std::size_t>, CONTROL_COUNT>;

// Built on the first call and then shared; initialisation of a local static is thread-safe.
const KeyIndex& sorted_keys() {
    static const KeyIndex index = [] {
        KeyIndex out;
        for (std::size_t i = 0; i < CONTROLS.size(); ++i) out[i] = {CONTROLS[i].id, i};
        // Stable: a repeated id would still find its first row, as a walk through the table does.
        std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return out;
    }();
    return index;
}

// The row of the key in CONTROLS, not its place in the sorted index.
std::optional<std::size_t> plain_index(std::string_view key) {
    const KeyIndex& index = sorted_keys();
    const auto at = std::lower_bound(index.begin(), index.end(), key,
                                     [](const auto& entry, std::string_view k) { return entry.first < k; });
    // For an absent key the search stops at the next greater id or at the end, so both tests are
    // needed.
    if (at == index.end() || at->first != key) return std::nullopt;
    return at->second;
}

template <std::size_t N>
const EntryField* entry_field(const std::array<EntryField, N>& fields, std::string_view name) {
    for (const auto& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

// An unknown prefix counts as an empty list, so `indexed_instances` yields no keys for it.
std::size_t entry_count(const DevelopSettings& doc, std::string_view prefix) {
    if (prefix == POINT_COLOR) return doc.point_colors().size();
    if (prefix == RED_EYE) return doc.red_eye().size();
    return 0;
}

// With limits -100 and 100, 120 clamps to 100 and differs, so it needs clamping, while 100 itself
// does not. Infinities and NaN are reported before the comparison.
bool needs_clamp(const ControlSpec& spec, double v) {
    if (!std::isfinite(v)) return true;  // a NaN always differs from the default
    return std::clamp(v, spec.min, spec.max) != v;
}

}  // namespace

// Splits at the first two dots: "pointColor.3.hueShift" gives "pointColor", 3 and "hueShift".
// Later dots stay in the field. Prefix and field are not checked here and may be empty; they are
// views into the key, which must outlive them.
std::optional<IndexedKey> split_indexed(std::string_view key) {
    const auto first = key.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = key.find('.', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    std::string_view digits = key.substr(first + 1, second - first - 1);
    // std::from_chars accepts no plus sign, so one is removed here. A second one fails the digit
    // test below.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t index = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // Digits alone can still overflow: 18446744073709551616 is one more than 64 bits hold and is
    // refused, not wrapped.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return IndexedKey{key.substr(0, first), index, key.substr(second + 1)};
}

// The limits for a key, or null when no row matches. For a list key the entry index plays no part,
// so a result does not mean that the document has such an entry.
const ControlSpec* find(std::string_view key) {
    if (auto i = plain_index(key)) return &CONTROLS[*i];
    auto split = split_indexed(key);
    if (!split) return nullptr;
    for (const auto& t : INDEXED_CONTROLS) {
        const std::string_view id = t.id;
        // Compares the id with prefix, dot and field without building a string. "redEye" and
        // "darken" need 6 + 1 + 6 = 13 characters; with the length equal, the remaining tests
        // cover the whole id, and the character after the prefix is certain to exist.
        if (id.size() == split->prefix.size() + 1 + split->field.size() && id.starts_with(split->prefix) &&
            id[split->prefix.size()] == '.' && id.ends_with(split->field))
            return &t;
    }
    return nullptr;
}

namespace {

// One body for both kinds of access: a const document selects the const list accessors and gives a
// read-only pointer. The result is null for a malformed key, an unknown prefix or field, or an
// index beyond the list.
template <class Doc>
std::conditional_t<std::is_const_v<Doc>, const double*, double*> indexed_field_of(Doc& doc, std::string_view key) {
    auto split = split_indexed(key);
    if (!split) return nullptr;
    if (split->prefix == RED_EYE) {
        const EntryField* f = entry_field(RED_EYE_FIELDS, split->field);
        if (!f || split->index >= doc.red_eye().size()) return nullptr;
        return &(doc.red_eye()[split->index].*(f->red_eye));
    }
    if (split->prefix == POINT_COLOR) {
        const EntryField* f = entry_field(POINT_COLOR_FIELDS, split->field);
        if (!f || split->index >= doc.point_colors().size()) return nullptr;
        return &(doc.point_colors()[split->index].*(f->point_color));
    }
    return nullptr;
}

}  // namespace

// Plain keys are not looked up here. A write through the pointer skips the limits, so the caller
// has to apply them, as `set` and `clamp_all` do.
double* indexed_field(DevelopSettings& doc, std::string_view key) { return indexed_field_of(doc, key); }

// Expands each list row once per existing entry: with two point colours, the row for "hueShift"
// gives "pointColor.0.hueShift" and "pointColor.1.hueShift". The order is by row, then by entry.
// The keys hold positions, so they are valid only while the lists keep their entries.
std::vector<std::pair<std::string, const ControlSpec*>> indexed_instances(const DevelopSettings& doc) {
    std::vector<std::pair<std::string, const ControlSpec*>> out;
    for (const auto& t : INDEXED_CONTROLS) {
        const auto dot = t.id.find('.');
        const std::string_view prefix = t.id.substr(0, dot);
        const std::string_view field = t.id.substr(dot + 1);
        const std::size_t n = entry_count(doc, prefix);
        for (std::size_t i = 0; i < n; ++i) {
            std::string key(prefix);
            key += '.';
            key += std::to_string(i);
            key += '.';
            key += field;
            out.emplace_back(std::move(key), &t);
        }
    }
    return out;
}

// Gives the number as stored, without limiting it. No value means an unknown key or a list entry
// that does not exist.
std::optional<double> get(const DevelopSettings& doc, std::string_view key) {
    if (auto i = plain_index(key)) return FIELDS[*i].read(doc);
    if (const double* f = indexed_field_of(doc, key)) return *f;
    return std::nullopt;
}

bool set(DevelopSettings& doc, std::string_view key, double value) {
    const ControlSpec* spec = find(key);
    if (!spec) return false;
    // The limits are applied before either kind of field is written, so both branches store the
    // same limited value.
    const double v = spec->in_range(value);
    if (auto i = plain_index(key)) {
        FIELDS[*i].write(doc) = v;
        return true;
    }
    if (double* f = indexed_field(doc, key)) {
        *f = v;
        return true;
    }
    // Reached when the key matches a list row but the document has no entry at that index; `find`
    // does not check this.
    return false;
}

// Covers the rows of CONTROLS only, not the list entries. Every row goes through the write
// accessor, even when its value is already in range; `clamp_all` is the one that reads first.
void set_plain_in_range(DevelopSettings& doc) {
    for (std::size_t i = 0; i < CONTROLS.size(); ++i) {
        double& v = FIELDS[i].write(doc);
        v = CONTROLS[i].in_range(v);
    }
}

void clamp_all(DevelopSettings& doc) {
    // Read first: a document in range keeps sharing its rare sections' block.
    for (std::size_t i = 0; i < CONTROLS.size(); ++i) {
        const double v = FIELDS[i].read(doc);
        if (needs_clamp(CONTROLS[i], v)) FIELDS[i].write(doc) = CONTROLS[i].in_range(v);
    }
    // The keys are collected before the loop and stay valid during it, because the body changes
    // values and never adds or removes entries.
    for (const auto& [key, spec] : indexed_instances(doc)) {
        // Without as_const the template would take the mutable accessors for every key, including
        // those that need no change.
        const double* v = indexed_field_of(std::as_const(doc), key);
        // The right side of an assignment is evaluated first, so the old value is read through `v`
        // before the mutable lookup runs.
        if (v && needs_clamp(*spec, *v)) *indexed_field(doc, key) = spec->in_range(*v);
    }
}

}  // namespace zorva::develop::controls
