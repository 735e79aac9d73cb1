// "photo.setCaptureTime": capture times set or moved in the catalog, in one undo step; the
// image files are not touched. All photos move by one offset, so a set of shots keeps its
// spacing, unless every photo is given the same time.

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/catalog/stacks/iso_seconds.h"
#include "zorva/engine/cmd/library/manage.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::manage {
namespace {

using Json = nlohmann::json;
using catalog::model::Photo;
namespace ops = catalog::ops;

// Reduces the parameters to one whole-second offset and, with `each`, one shared source time, then
// applies them photo by photo. `shift` and `hours` form the offset; `time` without `each` is
// turned by to_reference into a difference from a reference photo and added to it. The loop only
// collects operations and results. Each refusal of the input comes before the single commit, so a
// request refused there leaves the catalog as it was.
constexpr std::string_view SET_CAPTURE = "photo.setCaptureTime";
// 10,000 years of 365.25 days.
constexpr double MAX_SHIFT_SECONDS = 315'576'000'000.0;

// A missing value and one of another JSON type both count as zero, without an error.
double number_or_zero(const Json& params, std::string_view key) {
    const Json* value = param(params, key);
    return value && value->is_number() ? value->get<double>() : 0.0;
}

// Clamps instead of overflowing, which is undefined for signed integers. A sum overflows only when
// both operands have the same sign, so the sign of `b` tells which limit was passed.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// A difference overflows only when the signs differ, so a negative `b` means the upper limit was
// passed.
std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_sub_overflow(a, b, &out)) return out;
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The time the photo is said to be taken: "captured", else "imported".
const std::string& taken_at(const Photo& photo) { return photo.captured ? *photo.captured : photo.imported; }

// The whole-second offset that brings the reference photo onto `time`, plus `offset`.
std::expected<std::int64_t, EngineError> to_reference(const Session& s, const std::vector<const Photo*>& photos,
                                                      const std::string& time, std::int64_t offset) {
    const Photo* reference = photos.front();
    // The active photo is the reference only when it is among the targets; otherwise the first
    // target stays.
    if (const auto active = s.active())
        for (const Photo* photo : photos)
            if (photo->id == *active) reference = photo;
    const std::string_view text = base::trim_white(taken_at(*reference));
    // The first ten characters must be a full date by themselves, in addition to the whole text
    // parsing as seconds.
    const auto date_ok = text.size() >= 10 && catalog::dates::normalize_iso(text.substr(0, 10)).has_value();
    const auto reference_seconds = catalog::stacks::iso_seconds(text);
    if (!date_ok || !reference_seconds) return std::unexpected(bad(SET_CAPTURE, "the photo's date doesn't parse"));
    const auto target_seconds = catalog::stacks::iso_seconds(time);
    // With the reference at 10:00:00, `time` 10:05:00 and an offset of 3600, this gives 300 + 3600
    // = 3900: the reference lands on 11:05:00 and a photo of 10:10:00 on 11:15:00.
    return saturating_add(saturating_sub(target_seconds.value_or(0), *reference_seconds), offset);
}

}  // namespace

Outcome set_capture_time(Session& s, const Json& params) {
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    std::vector<const Photo*> photos;
    // Ids the catalog doesn't know are dropped here, so the list can be empty although targets
    // were given.
    for (const PhotoId id : *targets)
        if (const Photo* photo = s.library.catalog.find_photo(id)) photos.push_back(photo);
    if (photos.empty()) return std::unexpected(bad(SET_CAPTURE, "no photos"));

    const double asked = number_or_zero(params, "shift") + 3600.0 * number_or_zero(params, "hours");
    // Written as a negation so that NaN is refused too. The bound also keeps the cast below within
    // the range of a 64-bit integer.
    if (!(std::abs(asked) <= MAX_SHIFT_SECONDS))
        return std::unexpected(bad(SET_CAPTURE, "the shift is more than 10,000 years"));
    std::int64_t offset = static_cast<std::int64_t>(std::round(asked));  // halves away from zero

    std::optional<std::string> fixed;  // the one source time of every photo ("each")
    if (const auto time = str_param(params, "time")) {
        auto normalized = catalog::dates::normalize_iso(*time);
        if (!normalized)
            return std::unexpected(bad(SET_CAPTURE, fmt::format("`{}` is not a date (YYYY-MM-DDTHH:MM:SS)", *time)));
        const Json* each = param(params, "each");
        // `each` counts only as a JSON true and only together with `time`. The offset still
        // applies: `time` 12:00:00 with `hours` 1 gives every photo 13:00:00.
        if (each && each->is_boolean() && each->get<bool>()) {
            fixed = std::move(*normalized);
        } else {
            auto moved = to_reference(s, photos, *normalized, offset);
            if (!moved) return std::unexpected(std::move(moved.error()));
            offset = *moved;
        }
    }

    std::vector<catalog::Op> changes;
    auto captured = Json::array();
    std::size_t outside = 0;
    for (const Photo* photo : photos) {
        const std::string& source = fixed ? *fixed : taken_at(*photo);
        auto shifted = catalog::dates::shift_iso(source, offset);
        if (!shifted) {
            // A source that parses must have left the year range and counts towards the refusal;
            // one that doesn't parse is passed over and gets no entry in `captured`.
            if (catalog::stacks::iso_seconds(source)) ++outside;
            continue;
        }
        captured.push_back(*shifted);
        // A photo without a capture time differs from any result, so it gets one from its import
        // time even at offset 0. The text is moved only after its copy went into the answer.
        if (photo->captured != shifted) changes.push_back(ops::SetCaptured{photo->id, std::move(*shifted)});
    }
    if (outside > 0)
        return std::unexpected(bad(SET_CAPTURE, fmt::format("the shift would take {} photo(s) outside the years "
                                                            "0000\u20139999; nothing was changed",
                                                            outside)));
    // Read before the vector is moved from. When nothing changed there is no commit, and so no
    // empty undo step.
    const std::size_t changed = changes.size();
    if (changed > 0) {
        if (auto done = s.commit("Edit Capture Time", catalog::Op(ops::Batch{std::move(changes)})); !done)
            return std::unexpected(std::move(done.error()));
    }
    return Json{{"changed", changed}, {"captured", std::move(captured)}};
}

}  // namespace zorva::engine::cmd::manage
