// Values derived from a photo record for display, the browser filter and smart albums.

#include <cmath>
#include <set>
#include <string>

#include "utf8_scan.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/model/photo.h"

namespace zorva::catalog::model {
namespace {

using geom::Orientation;

// The orientations that swap width and height.
bool quarter_turned(Orientation o) {
    return o == Orientation::Transpose || o == Orientation::Rotate90 || o == Orientation::Transverse ||
           o == Orientation::Rotate270;
}

// A side scaled by the crop's fraction of it; a fraction that is not finite leaves it.
double cropped(double side, double fraction) {
    if (!std::isfinite(fraction)) return side;
    return side * std::clamp(fraction, 0.0, 1.0);
}

}  // namespace

// The sides are swapped before cropping, because the crop's fractions apply to the turned picture.
// A 6000 by 4000 photo at Rotate90 becomes 4000 by 6000, and a crop from x 0.25 to 0.75 over the
// full height leaves 2000 by 6000.
ShownSize Photo::shown_size() const {
    double w = width;
    double h = height;
    if (quarter_turned(develop->orientation)) std::swap(w, h);
    const auto& r = develop->crop.geometry.rect;
    return {cropped(w, r.x1 - r.x0), cropped(h, r.y1 - r.y0)};
}

std::optional<std::size_t> Photo::history_index() const {
    if (history.empty()) return std::nullopt;
    const std::size_t last = history.size() - 1;
    // A cursor past the end, or none at all, falls back to the newest entry in the list.
    if (history_cursor && *history_cursor <= last) return static_cast<std::size_t>(*history_cursor);
    return last;
}

// Keywords that differ only in case or outer white space count once, so "Sea", " sea " and "" give
// 1.
std::size_t Photo::keyword_count() const {
    std::set<std::string> distinct;
    for (const auto& k : meta.keywords) {
        const auto trimmed = catalog::detail::trim_white(k);
        if (!trimmed.empty()) distinct.insert(base::to_lower(trimmed));
    }
    return distinct.size();
}

// Keeps the order of the regions and the first spelling of each name. The views point into this
// photo's region names, so they must not outlive the photo or a change to them.
std::vector<std::string_view> Photo::people() const {
    std::vector<std::string_view> names;
    std::vector<std::string> folded;
    for (const auto& region : meta.regions) {
        if (region.kind.tag() != meta::RegionKind::Tag::Face || !region.name) continue;
        const auto name = catalog::detail::trim_white(*region.name);
        if (name.empty()) continue;
        auto lower = base::to_lower(name);
        if (std::find(folded.begin(), folded.end(), lower) != folded.end()) continue;
        folded.push_back(std::move(lower));
        names.push_back(name);
    }
    return names;
}

// Returned without the dot, as a view into file_name: "a.tar.gz" gives "gz", while ".hidden" and
// "name." give empty text.
std::string_view Photo::extension() const {
    const auto dot = file_name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return std::string_view(file_name).substr(dot + 1);
}

}  // namespace zorva::catalog::model
