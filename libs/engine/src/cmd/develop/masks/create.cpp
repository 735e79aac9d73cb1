// New masks and components of any kind, and a component's shape replaced whole.

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/json/read.h"

namespace zorva::engine::cmd::masks {
namespace {

using Json = nlohmann::json;
namespace ds = zorva::develop::settings;

// Builds a shape from the parameters, lets resolve_ai work out what an AI shape still needs, and
// only then edits the document. A shape that resolves to a Description goes to queue_description
// instead, and the handler makes no edit itself. Otherwise the shape is stored first and
// queue_later is called with the mask id and component index it was stored under. A new mask
// becomes the selection, while adding or replacing a component keeps the current one.
constexpr std::string_view MASK_ADD = "mask.add", MASK_ADD_COMPONENT = "mask.addComponent", MASK_UPDATE = "mask.update";

std::string_view kind_or(const Json& params, std::string_view fallback) {
    return str_param(params, "kind").value_or(fallback);
}

// Whether the active photo's settings hold the mask, checked before its new shape is worked out.
bool has_mask(const Session& s, std::uint32_t id) {
    // Dereferences the active photo unchecked, so callers must make sure there is one first, as
    // add_component does.
    const auto current = DevelopReads{s}.develop_of(*s.active());
    if (!current) return false;
    const auto& masks = (*current)->masks;
    return std::any_of(masks.begin(), masks.end(), [&](const Mask& m) { return m.id == id; });
}

}  // namespace

Outcome add(Session& s, const Json& params) {
    const std::string kind(kind_or(params, "radial"));
    auto shape = shape_from(kind, params, MASK_ADD);
    if (!shape) return std::unexpected(std::move(shape.error()));
    auto later = resolve_ai(s, *shape, MASK_ADD);
    if (!later) return std::unexpected(std::move(later.error()));
    // No mask exists yet for the description, hence the empty mask id; add_component passes the id
    // of its mask here.
    if (const auto* text = std::get_if<Description>(&*later))
        return queue_description(s, *text, std::nullopt, "add", str_param(params, "name"), MASK_ADD);

    const auto fresh = mask_effects::new_mask_adjust(s, kind);
    const auto name = str_param(params, "name");
    std::uint32_t made = 0;
    auto stored = edit_document(s, MASK_ADD, "Add Mask", [&](ds::DevelopSettings& doc) -> std::expected<void, EngineError> {
        const auto next = doc.next_mask_id();
        if (!next) return std::unexpected(bad(MASK_ADD, next.error().message()));
        Mask mask;
        // The id is handed out from the settings being edited and carried out of the lambda, since
        // the selection and the queued work need it afterwards.
        mask.id = made = *next;
        mask.name = name ? std::string(*name) : fmt::format("Mask {}", *next);
        mask.components.push_back({std::nullopt, ds::MaskOp::Add, false, std::move(*shape)});
        mask.adjust = fresh;
        doc.masks.push_back(std::move(mask));
        return {};
    });
    if (!stored) return std::unexpected(std::move(stored.error()));
    // Set after the edit succeeded and before active_reply reads it, so the reply names the new
    // mask. The 0 passed on below is the index of its only component.
    s.library.active_mask = made;
    return queue_later(s, *later, made, 0, active_reply(s));
}

Outcome add_component(Session& s, const Json& params) {
    const std::string kind(kind_or(params, "brush"));
    ds::MaskOp op = ds::MaskOp::Add;
    // A missing op means Add, but one that cannot be read is refused instead of falling back.
    if (const auto* given = param(params, "op")) {
        auto read = zorva::json::from_value<ds::MaskOp>(*given);
        if (!read) return std::unexpected(bad(MASK_ADD_COMPONENT, read.error().message()));
        op = *read;
    }
    const auto id = mask_id(params, s.library.active_mask, MASK_ADD_COMPONENT);
    if (!id) return std::unexpected(id.error());
    if (!s.active()) return std::unexpected(bad(MASK_ADD_COMPONENT, "no active photo"));
    // An early refusal that spares the shape work for a mask that is not there. masks_edit looks
    // the mask up again when it edits.
    if (!has_mask(s, *id)) return std::unexpected(bad(MASK_ADD_COMPONENT, fmt::format("no mask {}", *id)));

    auto shape = shape_from(kind, params, MASK_ADD_COMPONENT);
    if (!shape) return std::unexpected(std::move(shape.error()));
    auto later = resolve_ai(s, *shape, MASK_ADD_COMPONENT);
    if (!later) return std::unexpected(std::move(later.error()));
    if (const auto* text = std::get_if<Description>(&*later))
        return queue_description(s, *text, *id, str_param(params, "op").value_or("add"), std::nullopt, MASK_ADD_COMPONENT);

    const bool inverted = flag(params, "invert");
    std::size_t index = 0;
    auto reply = masks_edit(s, MASK_ADD_COMPONENT, *id, "Edit Mask", [&](Mask& mask) -> std::expected<void, EngineError> {
        // The size before the push is the new component's index: in a mask with two components it
        // is 2.
        index = mask.components.size();
        mask.components.push_back({std::nullopt, op, inverted, std::move(*shape)});
        return {};
    });
    // A failed edit returns here, so nothing is queued for a component that was not stored.
    if (!reply) return reply;
    return queue_later(s, *later, *id, index, std::move(*reply));
}

Outcome update(Session& s, const Json& params) {
    const auto* given = param(params, "shape");
    // A missing shape is read as JSON null and so takes the same path as any other value.
    auto shape = zorva::json::from_value<MaskShape>(given ? *given : Json(nullptr));
    if (!shape) return std::unexpected(bad(MASK_UPDATE, shape.error().message()));
    const auto* at = param(params, "component");
    // Without a component, or with one that is not a whole number, the first component is meant.
    const std::uint64_t component = at ? whole_number(*at).value_or(0) : 0;
    const auto id = mask_id(params, s.library.active_mask, MASK_UPDATE);
    if (!id) return std::unexpected(id.error());
    return masks_edit(s, MASK_UPDATE, *id, "Edit Mask", [&](Mask& mask) -> std::expected<void, EngineError> {
        // The index can only be checked against the mask being edited. With two components 0 and 1
        // pass; a mask without components refuses every index.
        if (component >= mask.components.size()) return std::unexpected(bad(MASK_UPDATE, "no such component"));
        // Only the shape is replaced; the component keeps its op and its inversion.
        mask.components[component].shape = std::move(*shape);
        return {};
    });
}

}  // namespace zorva::engine::cmd::masks
