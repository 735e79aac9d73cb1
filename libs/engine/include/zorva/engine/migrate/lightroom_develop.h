#pragma once
// A catalog photo's develop settings (the other program's Lua table text) converted onto a
// library record: the Camera Raw style conversion, the crop re-expressed for the photo's
// stored orientation, and the names of what could not be mapped.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/base/orientation.h"
#include "zorva/foreign/crs.h"

namespace zorva::catalog::model {
struct Photo;
}

namespace zorva::engine::lightroom_catalog {

struct CatalogPhoto;

inline constexpr std::string_view DEFERRED_ADJUSTMENTS = "Deferred Lightroom adjustments (-999999)";

// Setting names that did not map, by the catalog photo's local id.
using UnmappedMap = std::map<std::int64_t, std::vector<std::string>>;

// The orientation of an image row's two-letter code ("AB", "BC"...); Normal for anything else.
base::Orientation orientation_of_code(std::string_view code);

// Re-expresses the crop at "/crop/geometry" of a partial develop document, made from
// settings of a photo stored `file_width` by `file_height` in orientation `o`, in the frame
// the photo is shown in. Left alone when the geometry lacks a rectangle of four numbers.
void reexpress_crop(nlohmann::json& partial, base::Orientation o, double file_width, double file_height);

// The width over the height a record's settings are converted for (each at least 1).
double conversion_aspect(const catalog::model::Photo& record);

// `photo`'s develop settings as a partial develop document for a record of `target` and
// `aspect`: the crop re-expressed for the stored orientation, the deferred adjustments among
// the unmapped names; why the settings could not be read. Any thread.
std::expected<foreign::crs::PartialReport, base::ErrorCause> convert_settings(const CatalogPhoto& photo, const foreign::crs::Target& target,
                                                                double aspect);

// Converts `photo`'s develop settings onto `record` (its settings and edited stamp, which
// becomes `clock`), with white balance read against `target`. What did not map goes into
// `unmapped` under the photo's id; settings that can't be read or applied are one warning
// each, and the record keeps what it had. `converted`, when given, is convert_settings'
// outcome for this record, worked out before (it is taken).
void convert_develop(catalog::model::Photo& record, const CatalogPhoto& photo, const foreign::crs::Target& target,
                     std::string_view clock, std::vector<std::string>& warnings, UnmappedMap& unmapped,
                     std::expected<foreign::crs::PartialReport, base::ErrorCause>* converted = nullptr);

}  // namespace zorva::engine::lightroom_catalog
