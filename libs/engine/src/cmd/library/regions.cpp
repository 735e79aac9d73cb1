// Removing and resizing one face box of a photo in the catalog. The change stays out of the
// photo's sidecar, so reading the file's metadata again brings its own boxes back.

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "library.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/json/write.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;
namespace ops = catalog::ops;

// Edits the face boxes held in a photo's catalog metadata. Both commands find their target through
// region_at, copy the photo's whole metadata, change the copy and commit it as one SetMeta step.
// Nothing in the session changes before that commit succeeds, so a refused request leaves the
// boxes as they were. After it, skip_sidecar is set on the session.
constexpr std::string_view REMOVE_REGION = "photo.removeRegion";
constexpr std::string_view SET_REGION = "photo.setRegion";
constexpr double SMALLEST_BOX = 0.005;

// The photo ("id", else the active one) and the region's index, checked in that order.
struct RegionAt {
    PhotoId photo;
    std::size_t index = 0;
};

// Fails on a missing photo or index only; whether the photo exists and the index is in range is
// left to the callers, which hold the catalog entry.
std::expected<RegionAt, EngineError> region_at(const Session& s, const Json& params, std::string_view command) {
    std::optional<PhotoId> photo;
    if (const Json* id = param(params, "id"); id && whole_number(*id))
        photo = PhotoId{*whole_number(*id)};
    else
        photo = s.active();
    if (!photo) return std::unexpected(bad(command, "no photo"));
    const Json* index = param(params, "index");
    const auto n = index ? whole_number(*index) : std::nullopt;
    if (!n) return std::unexpected(bad(command, "missing or invalid `index`"));
    // Clamping comes before the cast because size_t may be narrower than 64 bits: with 32 bits,
    // 2^32 would wrap to 0 and hit the first region, while SIZE_MAX fails the callers' range
    // check.
    return RegionAt{*photo, static_cast<std::size_t>(std::min<std::uint64_t>(*n, SIZE_MAX))};
}

}  // namespace

// Corners may come in either order and may lie outside the photo: x0 = 0.8 and x1 = 0.2 give left
// 0.2 and right 0.8, and 1.2 becomes 1. Size is measured after clamping, so a box wholly outside,
// such as x from 1.1 to 1.3, shrinks to width 0 and gives none.
std::optional<std::array<double, 4>> normalized_box(double x0, double y0, double x1, double y1) {
    const auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
    const double left = clamp01(std::min(x0, x1)), right = clamp01(std::max(x0, x1));
    const double top = clamp01(std::min(y0, y1)), bottom = clamp01(std::max(y0, y1));
    if (right - left < SMALLEST_BOX || bottom - top < SMALLEST_BOX) return std::nullopt;
    return std::array{left, top, right, bottom};
}

Outcome remove_region(Session& s, const Json& params) {
    auto at = region_at(s, params, REMOVE_REGION);
    if (!at) return std::unexpected(std::move(at.error()));
    const auto* photo = s.library.catalog.find_photo(at->photo);
    if (!photo) return std::unexpected(bad(REMOVE_REGION, "no such photo"));
    // Must come before the indexing and the erase below, which are undefined for an index past the
    // end.
    if (at->index >= photo->meta.regions.size()) return std::unexpected(bad(REMOVE_REGION, "no such region"));
    auto meta = photo->meta;
    // Copied before the erase, which moves the later regions down by one: with three regions,
    // removing index 1 turns the old index 2 into 1.
    const auto removed = meta.regions[at->index];
    meta.regions.erase(meta.regions.begin() + static_cast<std::ptrdiff_t>(at->index));
    if (auto done = s.commit("Remove Face Box", ops::SetMeta{at->photo, std::move(meta)}); !done)
        return std::unexpected(std::move(done.error()));
    s.skip_sidecar = true;
    return Json{{"removed", zorva::json::to_value(removed)}};
}

Outcome set_region(Session& s, const Json& params) {
    auto at = region_at(s, params, SET_REGION);
    if (!at) return std::unexpected(std::move(at.error()));
    const Json* rect = param(params, "rect");
    if (!rect || rect->is_null()) return std::unexpected(bad(SET_REGION, "missing `rect`"));
    std::array<double, 4> corners{};
    // The key order matches both the parameters of normalized_box and the left, top, right, bottom
    // order of its result.
    const std::string_view keys[] = {"x0", "y0", "x1", "y1"};
    for (std::size_t i = 0; i < 4; ++i) {
        const Json* value = param(*rect, keys[i]);
        // The type test has to come first, since get<double> throws on a string or an object.
        if (!value || !value->is_number() || !std::isfinite(value->get<double>()))
            return std::unexpected(bad(SET_REGION, "`rect." + std::string(keys[i]) + "` must be a finite number"));
        corners[i] = value->get<double>();
    }
    const auto box = normalized_box(corners[0], corners[1], corners[2], corners[3]);
    if (!box) return std::unexpected(bad(SET_REGION, "the box would be too small"));
    const auto* photo = s.library.catalog.find_photo(at->photo);
    if (!photo) return std::unexpected(bad(SET_REGION, "no such photo"));
    if (at->index >= photo->meta.regions.size()) return std::unexpected(bad(SET_REGION, "no such region"));
    auto meta = photo->meta;
    // Only the rectangle is replaced; the region's other data is carried over in the copy. The
    // reference points into `meta` and must not be used once that is moved into the commit.
    auto& region = meta.regions[at->index].rect;
    region.x0 = (*box)[0];
    region.y0 = (*box)[1];
    region.x1 = (*box)[2];
    region.y1 = (*box)[3];
    if (auto done = s.commit("Resize Face Box", ops::SetMeta{at->photo, std::move(meta)}); !done)
        return std::unexpected(std::move(done.error()));
    s.skip_sidecar = true;
    // Answers with the stored box, which can differ from the one asked for by swapped or clamped
    // corners.
    return Json{{"rect", {{"x0", (*box)[0]}, {"x1", (*box)[2]}, {"y0", (*box)[1]}, {"y1", (*box)[3]}}}};
}

}  // namespace zorva::engine::cmd::library
