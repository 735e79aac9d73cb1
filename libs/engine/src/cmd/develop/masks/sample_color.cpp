// "mask.sampleColor": the photo's colour at a point taken into a colour-range component.

#include <algorithm>
#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/render/photo_sources.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/pipeline/local/color_range.h"
#include "zorva/pipeline/request.h"

namespace zorva::engine::cmd::masks {
namespace {

using Json = nlohmann::json;
namespace ds = zorva::develop::settings;

// A colour is read from a small rendering of the active photo under its current settings, then
// written into a colour-range component of a mask through masks_edit. Sampling comes first, so a
// point outside the photo is reported before a missing mask is. The reply carries the component's
// full list of samples as it stands after the edit.
constexpr std::string_view SAMPLE = "mask.sampleColor";
// The sample is read from a rendering that fits this box.
constexpr std::uint64_t SAMPLE_BOX = 384;
// Picks beyond this many are dropped: a range of more colours selects too much to steer.
constexpr std::size_t MAX_SAMPLES = 5;

// With a component index, only that component is considered, and one of another shape gives null.
// Without an index, the first colour range in the mask is taken. The pointer leads into the mask's
// own storage, so it must not outlive a change to the component list.
ds::ColorRangeShape* range_of(Mask& mask, std::optional<std::uint64_t> component) {
    if (component) {
        if (*component >= mask.components.size()) return nullptr;
        return std::get_if<ds::ColorRangeShape>(&mask.components[*component].shape.value);
    }
    for (auto& c : mask.components)
        if (auto* range = std::get_if<ds::ColorRangeShape>(&c.shape.value)) return range;
    return nullptr;
}

}  // namespace

Outcome sample_color(Session& s, const Json& params) {
    const auto x = f64_req(params, "x", SAMPLE);
    if (!x) return std::unexpected(x.error());
    const auto y = f64_req(params, "y", SAMPLE);
    if (!y) return std::unexpected(y.error());
    const bool add = flag(params, "add");
    const auto photo = s.active();
    if (!photo) return std::unexpected(bad(SAMPLE, "no active photo"));

    const auto source = PhotoSources{s}.source_now(*photo, Level::Thumbnail);
    if (!source) return std::unexpected(bad(SAMPLE, source.error()));
    const auto current = DevelopReads{s}.develop_of(*photo);
    // A photo with no stored settings is sampled under default ones, so the command works before
    // the first edit.
    const auto settings = current ? current->handle() : catalog::model::SharedSettings().handle();
    pipeline::RenderRequest request;
    request.width = SAMPLE_BOX;
    request.height = SAMPLE_BOX;
    const auto sample =
        pipeline::local::color_range_sample(**source, SourceFacts{s}.source_info(*photo), settings, request, *x, *y);
    if (!sample) return std::unexpected(bad(SAMPLE, "the point is outside the photo"));

    const auto id = mask_id(params, s.library.active_mask, SAMPLE);
    if (!id) return std::unexpected(id.error());
    const auto* at = param(params, "component");
    // A `component` that is not a whole number counts as absent, and the mask is searched for its
    // first colour range instead.
    const auto component = at ? whole_number(*at) : std::nullopt;
    std::vector<std::array<double, 3>> samples;
    auto stored = masks_edit(s, SAMPLE, *id, "Color Range", [&](Mask& mask) -> std::expected<void, EngineError> {
        auto* range = range_of(mask, component);
        if (!range)
            return std::unexpected(
                bad(SAMPLE, component ? "not a colour range component" : "the mask has no colour range"));
        // Without `add`, the pick replaces the whole list. With `add`, it is appended while there
        // is room: a sixth pick leaves the five as they are, and the command still succeeds.
        if (!add)
            range->samples = {*sample};
        else if (range->samples.size() < MAX_SAMPLES)
            range->samples.push_back(*sample);
        // Copied out while the mask is at hand, because `range` points into the document under
        // edit and is not to be used after the callback.
        samples = range->samples;
        return {};
    });
    if (!stored) return std::unexpected(std::move(stored.error()));
    Json out = Json::array();
    for (const auto& [a, b, c] : samples) out.push_back({a, b, c});
    return Json{{"samples", std::move(out)}};
}

}  // namespace zorva::engine::cmd::masks
