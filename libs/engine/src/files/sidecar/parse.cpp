/*
 * Turns XMP text into a SidecarData whose optional fields stay empty where the packet says
 * nothing, so that a later merge can leave those values alone. Develop settings come from one of
 * two sources: our own stored document, taken whole, or else Camera Raw's adjustments as a partial
 * patch, with warnings for what was not carried over. Parsing needs no catalog; resolve_label
 * matches the label's name against one as a separate, later step.
 */
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/keywords/file_keywords.h"
#include "zorva/develop/document.h"
#include "zorva/engine/files/sidecar_read.h"
#include "zorva/json/value_dump.h"
#include "zorva/meta/xmp.h"

namespace zorva::engine::sidecar {

namespace zm = catalog::model;

namespace {

// Our own property's text ("bn:" and the local name); none when it holds no text.
std::optional<std::string> own_text(const meta::xmp::XmpData& packet, std::string_view local) {
    const auto found = packet.values.find("bn:" + std::string(local));
    if (found == packet.values.end()) return std::nullopt;
    if (const std::string* text = found->second.as_text()) return *text;
    return std::nullopt;
}

// Text that is not JSON, or not a settings document, gives none instead of an error, and
// parse_sidecar then goes on to Camera Raw's adjustments.
std::optional<zm::SharedSettings> own_settings(const meta::xmp::XmpData& packet) {
    if (!packet.settings) return std::nullopt;
    const nlohmann::json value = zorva::json::parse_text_or_discarded(*packet.settings);
    if (value.is_discarded()) return std::nullopt;
    auto doc = develop::settings::DevelopSettings::from_json(value);
    if (!doc) return std::nullopt;
    return zm::SharedSettings(std::move(*doc));
}

// The property's single digit is the index into MODES, so "2" gives Level. A missing property, "6"
// or "10" gives Unknown, which keeps the index within the six entries.
ImportUprightMode upright_mode(const meta::xmp::XmpData& packet) {
    static constexpr std::array<ImportUprightMode, 6> MODES = {ImportUprightMode::Off,  ImportUprightMode::Auto,
                                                               ImportUprightMode::Level, ImportUprightMode::Vertical,
                                                               ImportUprightMode::Full, ImportUprightMode::Guided};
    const auto found = packet.values.find("crs:PerspectiveUpright");
    if (found == packet.values.end()) return ImportUprightMode::Unknown;
    const std::string* text = found->second.as_text();
    if (text == nullptr || text->size() != 1 || (*text)[0] < '0' || (*text)[0] > '5')
        return ImportUprightMode::Unknown;
    return MODES[static_cast<std::size_t>((*text)[0] - '0')];
}

// What the two warnings before it already say.
bool covered(std::string_view name) {
    return name == "CameraProfile" || name == "UprightVersion" || name == "UprightCenterNormX" ||
           name == "UprightCenterNormY" || name == "UprightTransformCount" || name.starts_with("UprightTransform_");
}

// Camera Raw's adjustments as a partial patch, with what could not be carried over.
DevelopPatch from_camera_raw(const meta::xmp::XmpData& packet, foreign::crs::Target target,
                             std::vector<ImportWarning>& warnings) {
    constexpr double ASSUMED_RATIO = 1.5;  // refitted to the photo's own when merged
    foreign::crs::PartialReport report = foreign::crs::to_partial_report(packet.props, &packet.values, target, ASSUMED_RATIO);
    if (const auto profile = foreign::crs::camera_profile_name(packet.props)) {
        const std::string_view trimmed = base::trim_white(*profile);
        if (trimmed != "Adobe Color" && trimmed != "Adobe Standard")
            warnings.push_back({{}, ImportWarningCode::CameraProfile, *profile, std::nullopt, {}});
    }
    if (foreign::crs::has_saved_upright_transform(packet.props))
        warnings.push_back({{}, ImportWarningCode::UprightGeometry, std::nullopt, upright_mode(packet), {}});
    // One warning carries all the remaining names, however many there are.
    std::vector<std::string> rest;
    for (std::string& name : report.unmapped)
        if (!covered(name)) rest.push_back(std::move(name));
    if (!rest.empty()) warnings.push_back({{}, ImportWarningCode::UnmappedXmp, std::nullopt, std::nullopt, std::move(rest)});
    // There is no complete document here: merge_into lays this patch over the photo's present
    // settings.
    return {std::nullopt, std::move(report.partial)};
}

}  // namespace

// Text that parse_xmp rejects is the one error; settings of ours that do not parse or a flag that
// is not known are passed over.
std::expected<SidecarData, base::ErrorCause> parse_sidecar(std::string_view text, foreign::crs::Target target) {
    auto parsed = meta::xmp::parse_xmp(text);
    if (!parsed) return std::unexpected(base::ErrorCause::of(parsed.error()));
    const meta::xmp::XmpData& packet = *parsed;
    const meta::Metadata& m = packet.meta;
    SidecarData out;
    out.title = m.title;
    out.caption = m.description;
    out.copyright = m.copyright;
    out.usage_terms = m.usage_terms;
    out.copyright_url = m.copyright_url;
    out.creator = m.creator;
    // Our own location wins over the packet's general one, even when its text is empty.
    out.location = own_text(packet, "location");
    if (!out.location) out.location = m.location;
    out.city = m.city;
    out.state = m.state;
    out.country = m.country;
    out.alt_text = m.alt_text;
    out.extended_description = m.extended_description;
    // Left unset when both lists are empty, so that a merge keeps the photo's keywords.
    if (!m.keywords.empty() || !m.hierarchical_keywords.empty())
        out.keywords = catalog::keywords::from_file(m.keywords, m.hierarchical_keywords);
    // The property's presence decides, not the length of the list: an empty list that is present
    // clears the photo's regions on merge.
    if (packet.values.contains("mwg-rs:Regions")) out.regions = m.regions;
    if (m.date_taken) out.captured = m.date_taken->to_iso();

    if (m.rating) {
        // A negative rating stands for a rejected photo: -1 gives rating 0 and the Reject flag.
        // Other values are capped, so 7 becomes 5, and set no flag.
        if (*m.rating < 0) {
            out.rating = 0;
            out.flag = zm::Flag::Reject;
        } else {
            out.rating = static_cast<std::uint8_t>(std::min<int>(*m.rating, 5));
        }
    }
    // This comes after the rating so that our own flag replaces a Reject taken from it.
    if (const auto flag = own_text(packet, "flag"); flag && !flag->empty())
        if (const auto parsed_flag = zm::parse_flag(*flag)) out.flag = parsed_flag;
    // The trimmed name is kept beside the colour, as resolve_label needs it to ask the catalog.
    if (m.label) {
        out.label_name = std::string(base::trim_white(*m.label));
        out.label = zm::parse_color_label(*out.label_name);
    }
    out.copyright_mark = m.copyright_status;

    if (auto settings = own_settings(packet))
        out.develop = DevelopPatch{std::move(settings), {}};
    else if (foreign::crs::has_adjustments(packet.props))
        out.develop = from_camera_raw(packet, target, out.warnings);
    return out;
}

// Works on a copy. A label name decides alone: the colour parsed from it gives way to the
// catalog's answer, and an empty name gives no label. Without a name the label stays as it was.
SidecarData SidecarData::resolve_label(const catalog::Catalog& catalog) const {
    SidecarData out = *this;
    if (label_name) out.label = label_name->empty() ? std::nullopt : catalog.label_from_name(*label_name);
    return out;
}

}  // namespace zorva::engine::sidecar
