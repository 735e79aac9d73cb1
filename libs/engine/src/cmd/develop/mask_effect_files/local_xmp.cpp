// Camera Raw local-correction presets: the crs:Local… settings of an XMP file, as simple
// properties or inside the first correction of a preset of type "Local".

#include <cmath>
#include <nlohmann/json.hpp>

#include "local_read.h"
#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/mask_effect_files.h"
#include "zorva/foreign/crs.h"
#include "zorva/foreign/crs_masks.h"
#include "zorva/meta/xmp.h"

namespace zorva::engine::cmd::mask_effect_files {
namespace {

namespace xmp = zorva::meta::xmp;

// Recognises a Camera Raw local preset and turns it into a LocalPreset. The three public readers
// strip leading byte-order marks, parse the XMP once, and let xmp_local_fields decide whether the
// file qualifies. That function hands back the settings as strings keyed without the "crs:"
// prefix, and local_preset depends on both of these properties. local_preset then splits them into
// values that foreign::crs_masks maps and leftovers kept under their own names, and passes both to
// build.
constexpr std::string_view CRS = "crs:";
constexpr std::string_view CRS_LOCAL = "crs:Local";

// The structures a preset of type "Local" may keep its settings in, in the order looked at.
constexpr std::string_view CORRECTIONS[] = {"crs:MaskGroupBasedCorrections", "crs:GradientBasedCorrections",
                                            "crs:CircularGradientBasedCorrections", "crs:PaintBasedCorrections"};

// The first of a property's texts, trimmed. A property that is absent or has no texts gives none,
// while a blank one gives an empty text, so callers that need a real value also test for empty.
std::optional<std::string_view> first_text(const xmp::PropertyMap& props, std::string_view name) {
    const auto it = props.find(name);
    if (it == props.end() || it->second.empty()) return std::nullopt;
    return base::trim_white(it->second.front());
}

// A field's text after one optional "+", when it is a finite number.
std::optional<double> xmp_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    const auto v = foreign::crs::decimal(text);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// Stops at the first structure in CORRECTIONS order that is present and not an empty array, and
// takes only its first item; later corrections and later structures are not merged in. If what it
// finds is not a struct, the answer is none, without trying the next name. A struct with no
// crs:Local fields gives an empty set, which still counts as found.
std::optional<Fields> fields_of_correction(const xmp::ValueMap& values) {
    for (const std::string_view name : CORRECTIONS) {
        const auto it = values.find(name);
        if (it == values.end()) continue;
        const xmp::XmpValue* taken = &it->second;
        if (const auto* items = taken->as_array()) {
            if (items->empty()) continue;
            taken = &items->front();
        }
        const auto* fields = taken->as_struct();
        if (!fields) return std::nullopt;
        Fields out;
        for (const auto& [field, value] : *fields) {
            if (!field.starts_with(CRS_LOCAL)) continue;
            // Only the four characters of "crs:" are cut, so "crs:LocalExposure2012" is stored as
            // "LocalExposure2012", the same form that the simple properties get.
            if (const auto t = value.text()) out[field.substr(CRS.size())] = nlohmann::json(std::string(*t));
        }
        return out;
    }
    return std::nullopt;
}

std::expected<LocalPreset, base::ErrorCause> local_preset(const xmp::XmpData& data, std::string_view fallback) {
    const auto fields = xmp_local_fields(data);
    if (!fields) return failure(base::ErrorKind::Unsupported, "not a local correction preset (no crs:Local\u2026 settings)");
    const auto text_of = [&](std::string_view name) -> std::optional<std::string_view> {
        const auto it = fields->find(std::string(name));
        if (it == fields->end() || !it->second->is_string()) return std::nullopt;
        return it->second->get_ref<const std::string&>();
    };
    // local_values asks for settings by name through this callback. A missing field and one whose
    // text is not a finite number both answer none, so bad text never reaches the mapping as a
    // number.
    const nlohmann::json mapped = foreign::crs_masks::local_values([&](std::string_view name) -> std::optional<double> {
        const auto t = text_of(name);
        return t ? xmp_number(*t) : std::nullopt;
    });
    // What the mapping does not cover is kept beside it: numbers as JSON numbers when their size
    // is above CHANGED_ABOVE, other text as it stands when not empty. A leftover field reading
    // "+0.00" is therefore dropped as unchanged.
    Fields kept;
    for (const auto& [name, value] : *fields) {
        if (foreign::crs_masks::is_local_field(name)) continue;
        // get_ref throws on any other JSON type; it holds here because xmp_local_fields stores
        // strings only.
        const std::string& t = value->get_ref<const std::string&>();
        if (const auto n = xmp_number(t)) {
            if (std::abs(*n) > mask_effects::CHANGED_ABOVE) kept[name] = nlohmann::json(*n);
        } else if (!t.empty()) {
            kept[name] = value;
        }
    }
    const auto named = first_text(data.props, "crs:Name");
    // A crs:Name that is absent or blank gives way to the caller's fallback name.
    auto built = build(named && !named->empty() ? *named : fallback, mapped, kept);
    if (!built) return built;
    if (const auto group = first_text(data.props, "crs:Group"); group && !group->empty())
        built->first.group = std::string(*group);
    return built;
}

}  // namespace

// Simple properties win: the preset type and the correction structures are looked at only when no
// simple crs:Local setting was found. Without simple settings the type must be "Local", in any
// ASCII case, or the file is not such a preset.
std::optional<Fields> xmp_local_fields(const xmp::XmpData& data) {
    Fields simple;
    for (const auto& [name, texts] : data.props) {
        if (!name.starts_with(CRS_LOCAL) || texts.empty()) continue;
        const std::string_view local = std::string_view(name).substr(CRS.size());
        // A name with a slash is not a plain setting, so it neither enters the set nor stops the
        // search from going on to the corrections.
        if (local.find('/') != std::string_view::npos) continue;
        simple[std::string(local)] = nlohmann::json(std::string(base::trim_white(texts.front())));
    }
    if (!simple.empty()) return simple;
    const auto type = first_text(data.props, "crs:PresetType");
    if (!type || !base::ascii_iequals(*type, "Local")) return std::nullopt;
    return fields_of_correction(data.values);
}

bool is_local_xmp(std::string_view text) {
    const auto data = xmp::parse_xmp(without_boms(text));
    return data && xmp_local_fields(*data).has_value();
}

// For a caller that already expects such a preset: unlike read_if_local_xmp, a parse failure or
// missing settings come back as an error with its cause.
std::expected<LocalPreset, base::ErrorCause> parse_local_xmp(std::string_view text, std::string_view fallback) {
    const auto data = xmp::parse_xmp(without_boms(text));
    if (!data) return std::unexpected(base::ErrorCause::of(data.error()));
    return local_preset(*data, fallback);
}

// Text that does not parse as XMP is answered like a foreign file, with none. Once the settings
// are found, a failure in building the preset is returned as an error inside the optional.
std::optional<std::expected<LocalPreset, base::ErrorCause>> read_if_local_xmp(std::string_view text,
                                                                         std::string_view fallback) {
    const auto data = xmp::parse_xmp(without_boms(text));
    if (!data || !xmp_local_fields(*data)) return std::nullopt;
    return local_preset(*data, fallback);
}

}  // namespace zorva::engine::cmd::mask_effect_files
