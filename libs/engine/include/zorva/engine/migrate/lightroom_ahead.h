#pragma once
// What applying a read catalog works out per photo on the session's thread, worked out before
// on any thread: the develop settings converted and the XMP packet parsed, each for the
// target and aspect that the photo's record is expected to have. The apply step takes them
// where the record has those, and works them out anew where it has not.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>

#include "zorva/base/error.h"
#include "zorva/base/parallel.h"
#include "zorva/foreign/crs.h"
#include "zorva/engine/files/sidecar_read.h"

namespace zorva::catalog::model {
struct Photo;
}

namespace zorva::foreign::catalog_rows {
class CatalogRow;
}

namespace zorva::engine::lightroom_catalog {

struct CatalogImport;

// What the conversions are made for: the record's white-balance target and its width over
// its height.
struct RecordShape {
    foreign::crs::Target target;
    double aspect = 1;
    static RecordShape of(const catalog::model::Photo& record);
    friend bool operator==(const RecordShape&, const RecordShape&) = default;
};

struct PhotoAhead {
    RecordShape shape;
    // The develop settings' conversion (crop re-expressed, deferred adjustments among the
    // unmapped names), or why they could not be read; none without settings.
    std::optional<std::expected<foreign::crs::PartialReport, base::ErrorCause>> settings;
    // The XMP packet read with the deferred numbers taken out, or why not; none without one.
    std::optional<std::expected<sidecar::SidecarData, base::ErrorCause>> sidecar;
};

// By the catalog photo's local id.
using Ahead = std::unordered_map<std::int64_t, PhotoAhead>;
using Shapes = std::unordered_map<std::int64_t, RecordShape>;

// The work for every photo of `import` that `shapes` names, on the parallel pool; stops early
// (with what it has) when `cancel` is set.
Ahead work_ahead(const CatalogImport& import, const Shapes& shapes, const base::CancelFlag& cancel);

// A catalog photo's XMP packet read for a record of `target`, Lightroom's deferred-adjustment
// numbers taken out of its develop settings. Any thread.
std::expected<sidecar::SidecarData, base::ErrorCause> read_packet(std::string_view xmp, const foreign::crs::Target& target);

// A new record's kind when it is made from the catalog's own "fileFormat": raws by name.
bool catalog_raw_format(std::string_view format);
// A catalog number as a size: 0 for negative, at most the 32-bit limit.
std::uint32_t catalog_size(const foreign::catalog_rows::CatalogRow& row, std::string_view key);

}  // namespace zorva::engine::lightroom_catalog
