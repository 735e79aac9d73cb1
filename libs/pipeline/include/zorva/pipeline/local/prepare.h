#pragma once
// The prepare stage: from the noise-reduced linear image of a render, the planes the local
// tonal controls read (log luminance, tone base, clarity, texture, sharpening, dark channel,
// blurred chromaticity) and the evaluated masks. A plane is built only when a global control
// or a mask asks for it, and is kept per view in Planes, keyed by its radius, so that a later
// render of the same view takes it as it is. Radii scale with the plan's `scale` (the
// photo's long side in render pixels).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "zorva/develop/document.h"
#include "zorva/pipeline/masks/evaluate.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline {

struct Plan;

template <class T>
using Shared = std::shared_ptr<const T>;

// What the finish stage reads of the prepared render. Every plane has the size of `image`
// and is never written once built.
struct Prepared {
    std::vector<masks::Evaluated> masks;  // visible masks with components, in document order
    Shared<raster::RgbImage> image;       // the noise-reduced working image
    Shared<raster::Plane> log_l;
    Shared<raster::Plane> base;  // log_l itself when no tone base is needed
    Shared<raster::Plane> clarity;
    Shared<raster::Plane> texture;
    Shared<raster::Plane> sharpen;
    // What prepare left to the finish of an export-size 16-bit render that spends its image,
    // which makes them as it writes its rows. The sharpen plane's sigma: the finish blurs log
    // luminance a tile of rows at a time (`sharpen` is empty). log_l_later: nothing but the
    // finish reads log luminance (no tone base, clarity, texture, dehaze or masks), which it
    // takes from each pixel as log_lum does (`log_l` and `base` are empty).
    std::optional<float> sharpen_later;
    bool log_l_later = false;
    Shared<raster::Plane> dark;
    Shared<raster::RgbImage> chroma;
    double scale = 0;
    float airlight = 1.0f;  // 1 without a dark plane
};

}  // namespace zorva::pipeline

namespace zorva::pipeline::local {

using develop::settings::DevelopSettings;
using develop::settings::Process;

// A cached plane and the key it was built under.
template <class K, class T>
using Slot = std::optional<std::pair<K, Shared<T>>>;

using BaseKey = std::tuple<std::uint32_t, Process, std::size_t>;

// The dark slot's plane with the airlight estimated from it.
struct DarkPlane {
    raster::Plane plane;
    float airlight = 1.0f;
};

// The per-view cache of prepared planes, lent to prepare by the view's stage cache entry.
struct Planes {
    Slot<BaseKey, raster::Plane> base;
    Shared<raster::Plane> log_l;  // no key: valid for one noise-reduced image
    Slot<std::uint32_t, raster::Plane> clarity;
    Slot<std::uint32_t, raster::Plane> texture;
    Slot<std::uint32_t, raster::Plane> sharpen;
    Slot<std::uint32_t, DarkPlane> dark;
    Slot<std::uint32_t, raster::RgbImage> chroma;
    // Written and compared by the render driver only.
    std::uint64_t nr_key = 0;
    std::uint64_t linear_key = 0;

    // The planes that stay valid when only the noise-reduction settings change: base,
    // clarity and chroma, and linear_key; nr_key becomes 0.
    static Planes for_other_nr(Planes planes);
};

struct PlaneSigmas {
    std::optional<float> base, clarity, texture, sharpen, dark, chroma;
    std::size_t median = 0;  // the tone base's median radius, 0 for none
    friend bool operator==(const PlaneSigmas&, const PlaneSigmas&) = default;
};

// The radii of the planes the document needs (exact lifts the 24-pixel cap on the base).
PlaneSigmas plane_sigmas(const DevelopSettings& settings, bool exact, double scale);

// The base slot's key: the sigma's bits, the document's process and the median radius.
BaseKey base_key(const DevelopSettings& settings, std::size_t median, float sigma);

// guided_fast (eps 0.35) of the plane, after a median of that radius when it is not 0.
raster::Plane tone_base(const raster::Plane& log_l, std::size_t median, float sigma);

// The slot's plane when it was built under this key; else build() wrapped, stored and handed out.
template <class K, class T, class Build>
Shared<T> plane_at(Slot<K, T>& slot, const K& key, Build&& build) {
    if (slot && slot->first == key) return slot->second;
    auto plane = std::make_shared<const T>(build());
    slot.emplace(key, plane);
    return plane;
}

// Builds (or takes from `planes`) what the document needs and evaluates its masks. With
// `finish_makes`, at export size, what the finish can make as it goes is left to it
// (Prepared::sharpen_later, log_l_later) instead of being built.
Prepared prepare(Shared<raster::RgbImage> image, const DevelopSettings& settings, const Plan& plan, bool exact,
                 Planes& planes, const masks::Mattes* mattes, double scale, bool finish_makes = false);

}  // namespace zorva::pipeline::local
