// "mask.objectPoint" and "mask.refineDetail": changes to an existing machine-learning selection.

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/segment/requests.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::masks {
namespace {

using Json = nlohmann::json;
namespace ds = zorva::develop::settings;
namespace sg = zorva::engine::segment;

// Adds clicks to an Object selection and starts detail refinement on a stored one. Both commands
// settle the photo, then the mask id, then the component, working on a copy of the mask as stored.
// object_point builds the full click lists and either queues them for the background worker or
// segments at once and writes the result through masks_edit. refine_detail only starts a request
// and reports what the service answered.
constexpr std::string_view OBJECT_POINT = "mask.objectPoint";
constexpr std::string_view REFINE_DETAIL = "mask.refineDetail";
// More clicks than this steer the model no better and grow every request.
constexpr std::size_t MAX_CLICKS = 64;

EngineError click_limit_error(std::size_t most) {
    return EngineError(
        EngineError::Message{fmt::format("an Object selection takes at most {} clicks; start a new one", most)});
}

// The active photo's mask `id` as stored now (the defaults' masks for a photo without settings).
std::expected<Mask, EngineError> mask_as_stored(Session& s, catalog::model::PhotoId photo, std::uint32_t id,
                                                std::string_view command) {
    // The settings are copied and the mask is returned by value, so callers hold a snapshot that
    // later edits do not change.
    const auto current = DevelopReads{s}.develop_of(photo);
    const auto doc = current ? ds::DevelopSettings(**current) : ds::DevelopSettings::defaults();
    const auto it = std::find_if(doc.masks.begin(), doc.masks.end(), [&](const Mask& m) { return m.id == id; });
    if (it == doc.masks.end()) return std::unexpected(bad(command, fmt::format("no mask {}", id)));
    return *it;
}

template <class... Shapes>
std::optional<std::size_t> last_component_of(const Mask& mask) {
    // Testing before the decrement keeps the unsigned index from wrapping in the body: three
    // components are tried as 2, 1, 0, and an empty mask is not entered at all. The fold accepts
    // any of the listed shapes.
    for (std::size_t i = mask.components.size(); i-- > 0;)
        if ((std::holds_alternative<Shapes>(mask.components[i].shape.value) || ...)) return i;
    return std::nullopt;
}

}  // namespace

Outcome object_point(Session& s, const Json& params) {
    const auto x = f64_req(params, "x", OBJECT_POINT);
    if (!x) return std::unexpected(x.error());
    const auto y = f64_req(params, "y", OBJECT_POINT);
    if (!y) return std::unexpected(y.error());
    // Written as a negated range test so that NaN is turned away too, since every comparison with
    // it is false. The edges 0 and 1 are allowed.
    if (!(*x >= 0.0 && *x <= 1.0) || !(*y >= 0.0 && *y <= 1.0))
        return std::unexpected(bad(OBJECT_POINT, "the point is outside the photo"));
    const bool exclude = flag(params, "exclude");
    const auto photo = s.active();
    if (!photo) return std::unexpected(bad(OBJECT_POINT, "no active photo"));
    const auto id = mask_id(params, s.library.active_mask, OBJECT_POINT);
    if (!id) return std::unexpected(id.error());
    const auto mask = mask_as_stored(s, *photo, *id, OBJECT_POINT);
    if (!mask) return std::unexpected(mask.error());
    const auto component = last_component_of<ds::ObjectShape>(*mask);
    if (!component) return std::unexpected(bad(OBJECT_POINT, "the mask has no Object selection (add one first)"));

    const auto& object = std::get<ds::ObjectShape>(mask->components[*component].shape.value);
    // The stored shape lacks the clicks of a job still running for this component.
    const auto& remembered = s.segmenter.pending_clicks;
    // Photo, mask and component must all be the same, or the remembered clicks of another
    // selection would end up in this one.
    const bool running =
        remembered && remembered->photo == *photo && remembered->mask == *id && remembered->component == *component;
    // Starting from the running job's clicks keeps quick clicking from losing any: a second click
    // sent before the first has finished is added to it rather than replacing it.
    auto include = running ? remembered->include : object.hint;
    auto excluded = running ? remembered->exclude : object.exclude;
    // Include and exclude clicks share the limit, and the test comes before the new one is added:
    // with 63 present the 64th is accepted, with 64 the next is refused.
    if (include.size() + excluded.size() >= MAX_CLICKS) return std::unexpected(click_limit_error(MAX_CLICKS));
    (exclude ? excluded : include).push_back({*x, *y});
    // The counts include the new click and must be taken here, because the lists are moved away
    // when the mask is stored.
    Json reply{{"include", include.size()}, {"exclude", excluded.size()}};

    // On this route the stored mask is left as it is; the complete lists go to the worker, and the
    // reply says that the result is pending.
    if (s.segmenter.background && !include.empty()) {
        if (auto model = s.segmenter.require_model(); !model) return std::unexpected(std::move(model.error()));
        if (auto queued = sg::Requests{s}.segment_clicks_later(*photo, *id, *component, include, excluded); !queued)
            return std::unexpected(std::move(queued.error()));
        reply["pending"] = true;
        return reply;
    }

    // With only exclude clicks there is nothing to select, so no model is needed. The clicks are
    // stored with an empty segmentation, which also drops any earlier one.
    std::optional<zorva::develop::segmask::SegMask> seg;
    if (!include.empty()) {
        if (auto model = s.segmenter.require_model(); !model) return std::unexpected(std::move(model.error()));
        auto found = sg::Requests{s}.segment_clicks(*photo, sg::clicks_of(include, excluded));
        if (!found) return std::unexpected(std::move(found.error()));
        seg = std::move(*found);
    }
    auto stored = masks_edit(s, OBJECT_POINT, *id, "Object Mask", [&](Mask& m) -> std::expected<void, EngineError> {
        auto& shape = m.components.at(*component).shape;
        // The edge is copied out first, because the assignment below replaces the whole shape and
        // would reset this setting. It is read from the mask being edited, not from the earlier
        // snapshot.
        const double edge = std::get<ds::ObjectShape>(shape.value).edge;
        // The lists and the segmentation are moved in, so they must not be used after the edit;
        // the reply was built beforehand for that reason.
        shape.value = ds::ObjectShape{std::move(include), std::move(excluded), std::move(seg), {}, edge};
        return {};
    });
    if (!stored) return std::unexpected(std::move(stored.error()));
    return reply;
}

Outcome refine_detail(Session& s, const Json& params) {
    const auto photo = s.active();
    if (!photo) return std::unexpected(bad(REFINE_DETAIL, "no active photo"));
    const auto id = mask_id(params, s.library.active_mask, REFINE_DETAIL);
    if (!id) return std::unexpected(id.error());
    const auto mask = mask_as_stored(s, *photo, *id, REFINE_DETAIL);
    if (!mask) return std::unexpected(mask.error());
    // An index past the end is the service's to turn down.
    const auto* given = param(params, "component");
    // A component that is missing or not a whole number falls back to the last Object or Describe
    // selection. One that is given is passed on without a check of its shape.
    std::optional<std::size_t> component = given ? whole_number(*given) : std::nullopt;
    if (!component) component = last_component_of<ds::ObjectShape, ds::PromptShape>(*mask);
    if (!component) return std::unexpected(bad(REFINE_DETAIL, "the mask has no Object or Describe selection"));
    // Checked after the mask and component, so a wrong id is reported as such even when the model
    // is not there.
    if (auto model = s.segmenter.require_model(); !model) return std::unexpected(std::move(model.error()));
    const auto started = sg::Requests{s}.segment_detail(*photo, *id, *component);
    if (!started) return std::unexpected(std::move(started.error()));
    return Json{{"started", *started}};
}

}  // namespace zorva::engine::cmd::masks
