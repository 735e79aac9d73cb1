#pragma once
// Reading an XMP packet (a sidecar's text or a packet found in an image file): the
// properties this program understands as a metadata record, its own develop-settings text,
// and every property of the packet in the maps of the tree reader for callers that look up
// others (Camera Raw settings, say).

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/meta/metadata.h"
#include "zorva/meta/region.h"
#include "zorva/meta/xmp_tree.h"

namespace zorva::meta::xmp {

struct XmpData {
    Metadata meta;
    std::optional<std::string> settings;  // the first "bn:settings" value, as recorded
    PropertyMap props;
    ValueMap values;
};

// Fails only when the packet itself cannot be read; a property never makes it fail.
std::expected<XmpData, XmpError> parse_xmp(std::string_view text);

// The same, for callers that want the metadata record: the property map holds only the
// properties read_for_metadata names (the record's, the settings and xmp:CreateDate), and of
// the structured values only REGIONS is made, the one the record is read from. The others
// are not kept, so a camera's packet costs less.
std::expected<XmpData, XmpError> parse_xmp_metadata(std::string_view text);

// Whether a top-level property (its canonical name) is one the metadata read keeps.
bool read_for_metadata(std::string_view name);

inline constexpr std::string_view REGIONS = "mwg-rs:Regions";

// Signed degrees of "48,51.3N", "33,52,4.8S" or "48.8566E"; none without a direction letter.
std::optional<double> parse_gps_coord(std::string_view text);

// The Metadata Working Group regions of "mwg-rs:Regions", normalised to 0..1.
std::vector<Region> parse_regions(const ValueMap& values);

}  // namespace zorva::meta::xmp
