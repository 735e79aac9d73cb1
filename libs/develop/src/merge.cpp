// Merging a partial document into a document, and the document's fingerprint.

#include <algorithm>
#include <cmath>
#include <optional>
#include <nlohmann/json.hpp>

#include "zorva/develop/control_keys.h"
#include "zorva/develop/document.h"
#include "zorva/develop/json_patch.h"
#include "zorva/json/write.h"

namespace zorva::develop::settings {

namespace {

using geom::Rect;

bool is_usable(const Rect& r) { return r.x1 > r.x0 && r.y1 > r.y0; }

// The pointer refers into `v`, so it holds only while `v` lives unchanged. A missing key and a
// value of another type both give null, which lets asked_rect stop at the first absent level.
const nlohmann::json* object_at(const nlohmann::json& v, const char* key) {
    if (!v.is_object()) return nullptr;
    auto at = v.find(key);
    return at != v.end() && at->is_object() ? &*at : nullptr;
}

// The crop rectangle the partial asks for, its missing or non-numeric corners taken from
// `current`; none when it asks for none.
std::optional<Rect> asked_rect(const nlohmann::json& partial, const Rect& current) {
    const nlohmann::json* crop = object_at(partial, "crop");
    const nlohmann::json* geometry = crop ? object_at(*crop, "geometry") : nullptr;
    const nlohmann::json* rect = geometry ? object_at(*geometry, "rect") : nullptr;
    if (!rect) return std::nullopt;
    auto take = [&](const char* key, double fallback) {
        auto at = rect->find(key);
        return at != rect->end() && at->is_number() ? at->get<double>() : fallback;
    };
    return Rect{take("x0", current.x0), take("y0", current.y0), take("x1", current.x1), take("y1", current.y1)};
}

// NaN already fails is_usable, whose comparisons are then false, but an infinite x1 would pass it,
// hence the finiteness tests.
bool is_rejected(const Rect& r) {
    return !std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1) ||
           !is_usable(r);
}

// Temperature or tint given without a scale are relative to the as-shot white.
bool sets_wb_without_scale(const nlohmann::json& partial) {
    const nlohmann::json* wb = object_at(partial, "wb");
    return wb && !wb->empty() && (wb->contains("temp") || wb->contains("tint")) && !wb->contains("scale");
}

}  // namespace

json::Result<DevelopSettings> DevelopSettings::merged(const nlohmann::json& partial) const {
    nlohmann::json value = to_json();
    presets::deep_merge(value, partial);
    // Judged on the partial itself, before any later step can alter the numbers: an asked x0 of
    // 0.8 against a current x1 of 0.5 is rejected.
    const std::optional<Rect> asked = asked_rect(partial, crop.geometry.rect);
    const bool rejected = asked && is_rejected(*asked);

    auto read = from_json(value);
    if (!read) return read;
    DevelopSettings& out = *read;
    if (sets_wb_without_scale(partial)) out.wb.scale = WbScale::Legacy;
    controls::set_plain_in_range(out);

    Rect& r = out.crop.geometry.rect;
    // Only a crop at angle 0 is held to the unit square. A rectangle wholly outside it turns
    // inside out here, x from 1.2 to 1.5 becoming 1.2 to 1.0, and the test below then replaces it.
    if (out.crop.geometry.angle == 0.0) {
        r.x0 = std::max(r.x0, 0.0);
        r.y0 = std::max(r.y0, 0.0);
        r.x1 = std::min(r.x1, 1.0);
        r.y1 = std::min(r.y1, 1.0);
    }
    // `crop` is still this document's own, unmerged crop; the full frame stands in when that is
    // unusable too.
    if (!is_usable(r) || rejected) r = is_usable(crop.geometry.rect) ? crop.geometry.rect : Rect{0.0, 0.0, 1.0, 1.0};
    return read;
}

std::uint64_t DevelopSettings::hash64() const { return json::fnv_hash(*this); }

}  // namespace zorva::develop::settings
