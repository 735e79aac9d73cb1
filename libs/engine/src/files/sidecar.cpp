/*
 * Builds the text of an XMP sidecar from a photo's catalog record. Descriptive fields go into a
 * metadata structure, while the develop settings, the flag and the location go along as extra name
 * and value pairs, and the XMP writer joins both into one packet. The location thus travels by two
 * routes, and leaving it out has to close both. Nothing is written to disk here.
 */
#include "zorva/engine/files/sidecar.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "meta_fields.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/json/write.h"
#include "zorva/meta/xmp_write.h"

namespace zorva::engine::sidecar {

namespace {

using meta_fields::text;

// A value outside the enum also ends as "none".
std::string_view flag_name(catalog::model::Flag flag) {
    switch (flag) {
        case catalog::model::Flag::Pick: return "pick";
        case catalog::model::Flag::Reject: return "reject";
        case catalog::model::Flag::None: break;
    }
    return "none";
}

}  // namespace

// photo.develop must not be null, as it is dereferenced unchecked.
std::string sidecar_packet_with(const catalog::model::Photo& photo, const catalog::Catalog& catalog,
                                bool leave_out_location) {
    const catalog::model::Meta& m = photo.meta;
    meta::Metadata md;
    md.title = text(m.title);
    md.description = text(m.caption);
    md.alt_text = text(m.alt_text);
    md.extended_description = text(m.extended_description);
    md.copyright = text(m.copyright);
    md.usage_terms = text(m.usage_terms);
    md.copyright_url = text(m.copyright_url);
    md.creator = text(m.creator);
    if (!leave_out_location) {
        md.location = text(m.location);
        md.city = text(m.city);
        md.state = text(m.state);
        md.country = text(m.country);
        // The position goes with the place names: coordinates alone would still give the location
        // away.
        if (m.gps) md.gps = meta::GpsPosition{m.gps->first.get(), m.gps->second.get(), {}};
    }
    md.keywords = std::vector<std::string>(m.keywords);
    md.hierarchical_keywords = md.keywords;  // the paths, for programs that read the hierarchy
    md.copyright_status = meta_fields::marked(m.copyright_status);
    if (photo.label) md.label = catalog.label_name(*photo.label);
    if (photo.captured) md.date_taken = meta::datetime::DateTime::parse_iso(*photo.captured);
    const bool rejected = photo.flag == catalog::model::Flag::Reject;
    // A reject without stars becomes -1, but a reject with 3 stars stays 3 and shows its rejection
    // only in the flag pair below. Ratings above 5 are cut to 5.
    md.rating = rejected && photo.rating == 0 ? std::int8_t{-1}
                                              : static_cast<std::int8_t>(std::min<std::uint8_t>(photo.rating, 5));
    md.software = "Kelvara Zorva";

    const std::string settings = json::to_text(*photo.develop);
    // The pairs are views, so settings, and location below, must stay alive until the packet is
    // written.
    std::vector<std::pair<std::string_view, std::string_view>> extra{{"settings", settings},
                                                                     {"flag", flag_name(photo.flag)}};
    // Checked again because this copy bypasses the metadata fields skipped above.
    const std::optional<std::string> location = leave_out_location ? std::nullopt : text(m.location);
    if (location) extra.emplace_back("location", *location);
    return meta::xmp::write_xmp_bn(md, extra);
}

}  // namespace zorva::engine::sidecar
