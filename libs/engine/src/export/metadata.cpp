/*
 * Builds the metadata that goes into a rendered export, from the photo's catalog fields and the
 * export's policy. export_metadata fills it in cumulative tiers and returns as soon as the
 * policy's tier is done: rights and creator first, then description, place, keywords and rating,
 * then camera and exposure. capture_time_of decides whether the photo's recorded time is a real
 * capture time; the path that exports originals and DNGs asks it too, so both agree on when a date
 * is left out.
 */
#include "zorva/engine/export/metadata.h"

#include "files/meta_fields.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/keywords/library.h"
#include "zorva/catalog/model/photo.h"

namespace zorva::engine::export_ {

namespace {

constexpr const char* SOFTWARE = "Kelvara Zorva";
using meta_fields::text;

}  // namespace

std::optional<std::string> capture_time_of(const catalog::model::Photo& photo,
                                           const std::optional<std::string>& file_time) {
    // A recorded time equal to the file's own time says nothing about when the picture was taken,
    // so it is withheld. Without a file_time there is nothing to compare and the recorded time
    // goes through.
    if (photo.captured && file_time && *photo.captured == *file_time) return std::nullopt;
    return photo.captured;
}

std::optional<meta::Metadata> export_metadata(const catalog::model::Photo& photo, const catalog::Catalog& catalog,
                                              const ExportOptions& options, const std::optional<std::string>& file_time) {
    if (options.metadata == MetadataPolicy::None) return std::nullopt;
    const catalog::model::Meta& m = photo.meta;
    meta::Metadata md;
    md.copyright = text(m.copyright);
    md.usage_terms = text(m.usage_terms);
    md.copyright_url = text(m.copyright_url);
    md.creator = text(m.creator);
    md.copyright_status = meta_fields::marked(m.copyright_status);
    md.software = SOFTWARE;
    if (options.metadata == MetadataPolicy::Copyright) return md;

    md.title = text(m.title);
    md.description = text(m.caption);
    md.alt_text = text(m.alt_text);
    md.extended_description = text(m.extended_description);
    // remove_location is tested twice: here for the named places and again below for the GPS
    // position.
    if (!options.remove_location) {
        md.location = text(m.location);
        md.city = text(m.city);
        md.state = text(m.state);
        md.country = text(m.country);
    }
    // Keywords stay with removeLocation, place names among them.
    auto keywords = catalog::keywords::export_keywords(catalog, m.keywords);
    md.keywords = std::move(keywords.flat);
    md.hierarchical_keywords = std::move(keywords.hierarchical);
    if (const auto captured = capture_time_of(photo, file_time))
        md.date_taken = meta::datetime::DateTime::parse_iso(*captured);
    // A rating of 0 leaves the field unset instead of writing a zero.
    if (photo.rating != 0) md.rating = static_cast<std::int8_t>(photo.rating);
    // Set whatever the photo's own orientation, since this metadata accompanies rendered pixels
    // and not the source file's.
    md.orientation = base::Orientation::Normal;
    if (!options.remove_location && m.gps) md.gps = meta::GpsPosition{m.gps->first.get(), m.gps->second.get(), {}};

    if (options.metadata == MetadataPolicy::All) {
        md.model = text(m.camera);
        md.lens_model = text(m.lens);
        if (m.focal_mm) md.focal_length = static_cast<double>(*m.focal_mm);
        if (m.aperture) md.f_number = static_cast<double>(*m.aperture);
        md.exposure_time = catalog::model::parse_shutter_seconds(m.shutter);
        md.iso = m.iso;
    }
    return md;
}

}  // namespace zorva::engine::export_
