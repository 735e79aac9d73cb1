#pragma once
// A photo's metadata and develop settings coming back from XMP: the packet found (its
// sidecar, else the one inside a raw file), what the packet says (`SidecarData`, every item
// optional: absent means the packet says nothing about it), and that applied to a record.
// No state; any thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/catalog/model/labels.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/catalog/model/shared_settings.h"
#include "zorva/foreign/crs.h"
#include "zorva/engine/import/warning.h"
#include "zorva/engine/library/xmp_prefs.h"
#include "zorva/json/boxed.h"
#include "zorva/meta/region.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::model {
struct Photo;
}

namespace zorva::engine::sidecar {

// A whole document from our own bn:settings, or a partial one converted from Camera Raw's.
struct DevelopPatch {
    std::optional<catalog::model::SharedSettings> complete;
    json::Boxed partial;  // used when there is no complete document
};

struct SidecarData {
    std::vector<ImportWarning> warnings;  // with empty paths
    std::optional<std::string> label_name;  // xmp:Label trimmed, for the library's own label names
    std::optional<std::string> title, caption, copyright, usage_terms, copyright_url, creator, location, city,
        state, country, alt_text, extended_description;
    std::optional<std::vector<std::string>> keywords;
    std::optional<std::vector<meta::Region>> regions;
    std::optional<std::string> captured;  // ISO date-time
    std::optional<DevelopPatch> develop;
    std::optional<std::uint8_t> rating;  // 0 to 5
    std::optional<bool> copyright_mark;
    std::optional<catalog::model::Flag> flag;
    // Present when the packet names a label: the built-in label of that name, or none (which
    // clears the photo's label).
    std::optional<std::optional<catalog::model::ColorLabel>> label;

    // The label looked up again by its name among the catalog's label names (custom first).
    SidecarData resolve_label(const catalog::Catalog& catalog) const;
};

struct Packet {
    std::string text;
    std::filesystem::path from;  // the sidecar, or the photo file itself
};

// A packet read back as a catalog operation, still to be committed.
struct SidecarRead {
    catalog::Op op;
    std::filesystem::path from;  // the sidecar, or the photo file for a packet inside it
    std::vector<ImportWarning> warnings;  // with the photo's path
};

// The sidecar's text when it is UTF-8 (and no larger than a sidecar may be); else, for a raw
// file, the packet inside it; else none.
std::optional<Packet> read_packet(const std::filesystem::path& photo, catalog::model::MediaKind kind,
                                  SidecarNaming naming);

// The parser's message and kind when the text is no XMP (malformed, or too large).
std::expected<SidecarData, base::ErrorCause> parse_sidecar(std::string_view packet, foreign::crs::Target target);

// Applies what the data carries; true when the develop settings changed, and then `edited`
// is set to `edit_time`.
bool merge_into(catalog::model::Photo& photo, const SidecarData& data, std::string_view edit_time);

}  // namespace zorva::engine::sidecar
