/*
 * Carries the values of a parsed sidecar over to a photo record in memory. A value the sidecar
 * lacks leaves the photo's own in place. The return value speaks of develop settings alone, and
 * the edit time moves with them: a new rating or title by itself still returns false.
 */
#include <nlohmann/json.hpp>

#include "zorva/catalog/model/photo.h"
#include "zorva/develop/presets.h"
#include "zorva/foreign/crs_masks.h"
#include "zorva/engine/files/sidecar_read.h"

namespace zorva::engine::sidecar {

namespace zm = catalog::model;

namespace {

void take(zm::CompactText& field, const std::optional<std::string>& value) {
    if (value) field = *value;
}

}  // namespace

bool merge_into(zm::Photo& photo, const SidecarData& data, std::string_view edit_time) {
    // The capture time only fills a gap, while the values below replace what the photo has.
    if (!photo.captured && data.captured) photo.captured = data.captured;
    if (data.rating) photo.rating = *data.rating;
    if (data.flag) photo.flag = *data.flag;
    if (data.label) photo.label = *data.label;

    zm::Meta& m = photo.meta;
    take(m.title, data.title);
    take(m.caption, data.caption);
    take(m.copyright, data.copyright);
    take(m.usage_terms, data.usage_terms);
    take(m.copyright_url, data.copyright_url);
    take(m.creator, data.creator);
    take(m.location, data.location);
    take(m.city, data.city);
    take(m.state, data.state);
    take(m.country, data.country);
    take(m.alt_text, data.alt_text);
    take(m.extended_description, data.extended_description);
    if (data.copyright_mark)
        m.copyright_status = *data.copyright_mark ? zm::CopyrightStatus::Copyrighted : zm::CopyrightStatus::PublicDomain;
    if (data.keywords) m.keywords = *data.keywords;
    if (data.regions) m.regions = *data.regions;

    if (!data.develop) return false;
    std::optional<zm::SharedSettings> settings = data.develop->complete;
    if (!settings) {
        json::Boxed patch = data.develop->partial;
        // The patch was made for an assumed ratio of 1.5, so its radial masks are refitted: a
        // photo of 4000 by 3000 goes from 1.5 to 1.33. Without both dimensions they stay as they
        // are.
        if (photo.width != 0 && photo.height != 0)
            foreign::crs_masks::refit_radials(patch, 1.5, static_cast<double>(photo.width) / photo.height);
        auto applied = develop::presets::apply_partial(*photo.develop, *patch, 1.0);
        if (!applied) return false;  // a patch that does not merge changes nothing
        settings = zm::SharedSettings(std::move(*applied));
    }
    // Equal settings keep the old edit time, so reading the same sidecar twice counts as no edit.
    if (**settings == *photo.develop) return false;
    photo.develop = std::move(*settings);
    photo.edited = std::string(edit_time);
    return true;
}

}  // namespace zorva::engine::sidecar
