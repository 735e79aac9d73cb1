// Copies of masks and components, component edits and the order of the mask list.

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/json/read.h"

namespace zorva::engine::cmd::masks {
namespace {

using Json = nlohmann::json;
namespace ds = zorva::develop::settings;
using MaskList = std::vector<Mask>;

// Each command resolves its target mask through mask_id, which falls back to the selected mask,
// and changes the document inside a callback handed to edit_document. A callback that returns an
// error makes the command return that error before it touches the selection. The selection,
// active_mask, lives in the session's library and not in the document, so duplicate, component and
// move set it themselves once the edit has succeeded. Masks are found again by id inside the
// callback, because positions change as the list is edited.
constexpr std::string_view DUPLICATE = "mask.duplicate", COMPONENT = "mask.component", MOVE = "mask.move";

// Gives end() for an unknown id, so callers compare before dereferencing. The iterator is good
// only until the list is next inserted into or erased from.
MaskList::iterator find_mask(MaskList& masks, std::uint32_t id) {
    return std::find_if(masks.begin(), masks.end(), [&](const Mask& m) { return m.id == id; });
}

std::unexpected<EngineError> no_mask(std::string_view command, std::uint32_t id) {
    return std::unexpected(bad(command, fmt::format("no mask {}", id)));
}

// A JSON integer of either sign, a larger unsigned one held at the largest signed value.
std::optional<std::int64_t> signed_integer(const Json* value) {
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        // The unsigned case is tested first because nlohmann's is_number_integer is also true for
        // unsigned values, and a direct read as int64 would turn a huge one negative. With the
        // cap, 2^63 becomes 2^63 - 1 and stays a very large index.
        const auto n = value->get<std::uint64_t>();
        return static_cast<std::int64_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int64_t>::max()));
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return std::nullopt;
}

// The label of a component action; none for an unknown one.
std::optional<std::string_view> component_label(std::string_view action) {
    // The label also serves as the check that the action is known: component refuses an action
    // without one. A new action needs a line here and a branch in the edit, since the edit's last
    // branch treats whatever is left as a delete.
    if (action == "op") return "Change Component Mode";
    if (action == "invert") return "Invert Component";
    if (action == "delete") return "Delete Component";
    if (action == "rename") return "Rename Component";
    if (action == "duplicate") return "Duplicate Component";
    return std::nullopt;
}

}  // namespace

Outcome duplicate(Session& s, const Json& params) {
    const auto id = mask_id(params, s.library.active_mask, DUPLICATE);
    if (!id) return std::unexpected(id.error());
    const bool inverted = flag(params, "invert");
    std::uint32_t copy_id = 0;
    auto stored = edit_document(s, DUPLICATE, inverted ? "Duplicate and Invert Mask" : "Duplicate Mask",
                                [&](ds::DevelopSettings& doc) -> std::expected<void, EngineError> {
                                    // The new id is taken before the list is touched, so a failure
                                    // to get one leaves the document as it was.
                                    const auto next = doc.next_mask_id();
                                    if (!next) return std::unexpected(bad(DUPLICATE, next.error().message()));
                                    const auto it = find_mask(doc.masks, *id);
                                    if (it == doc.masks.end()) return no_mask(DUPLICATE, *id);
                                    // The mask is copied out by value before the insert, which may
                                    // reallocate the vector and leave `it` dangling. Everything
                                    // but the id, the name and, on request, the invert flag
                                    // carries over.
                                    Mask copy = *it;
                                    copy.id = *next;
                                    copy.name += " copy";
                                    // Inversion is toggled, not set: duplicating an already
                                    // inverted mask with `invert` gives a copy that is not
                                    // inverted.
                                    if (inverted) copy.invert = !copy.invert;
                                    copy_id = *next;
                                    doc.masks.insert(it + 1, std::move(copy));
                                    return {};
                                });
    if (!stored) return std::unexpected(std::move(stored.error()));
    // The copy becomes the selected mask, so a following command without an `id` acts on the copy
    // and not on the source.
    s.library.active_mask = copy_id;
    return active_reply(s);
}

Outcome component(Session& s, const Json& params) {
    const auto id = mask_id(params, s.library.active_mask, COMPONENT);
    if (!id) return std::unexpected(id.error());
    // A missing `component` and one that is not a whole number both end as no index, and are
    // reported with the same message.
    const auto index = [&]() -> std::optional<std::uint64_t> {
        const auto* value = param(params, "component");
        return value ? whole_number(*value) : std::nullopt;
    }();
    if (!index) return std::unexpected(bad(COMPONENT, "missing component"));
    const auto action = str_param(params, "action");
    if (!action) return std::unexpected(bad(COMPONENT, "missing action"));
    std::optional<ds::MaskOp> op;
    // `op` is parsed whenever it is given, whatever the action, so an unreadable one fails the
    // command even for "invert". Whether it is required is decided later, in the "op" branch.
    if (const auto* given = param(params, "op")) {
        auto read = zorva::json::from_value<ds::MaskOp>(*given);
        if (!read) return std::unexpected(bad(COMPONENT, read.error().message()));
        op = *read;
    }
    const auto label = component_label(*action);
    if (!label)
        return std::unexpected(
            bad(COMPONENT, fmt::format("unknown action \"{}\" (invert|duplicate|delete|rename|op)", *action)));

    const auto selected = s.library.active_mask;
    // Two levels of optional tell three outcomes apart. An empty outer one means no mask was
    // removed, an engaged outer one with an empty inner one means the last mask is gone, and a
    // full one holds the id to select next.
    std::optional<std::optional<std::uint32_t>> after_removal;
    auto stored =
        edit_document(s, COMPONENT, *label, [&](ds::DevelopSettings& doc) -> std::expected<void, EngineError> {
            const auto it = find_mask(doc.masks, *id);
            if (it == doc.masks.end()) return no_mask(COMPONENT, *id);
            auto& parts = it->components;
            // The bound is checked against the document being edited, before the iterator is
            // formed. With 3 components, indexes 0 to 2 pass and 3 is refused.
            if (*index >= parts.size()) return std::unexpected(bad(COMPONENT, "no such component"));
            const auto at = parts.begin() + static_cast<std::ptrdiff_t>(*index);
            if (*action == "op") {
                if (!op) return std::unexpected(bad(COMPONENT, "missing op"));
                at->op = *op;
            } else if (*action == "invert") {
                at->invert = !at->invert;
            } else if (*action == "rename") {
                const auto name = str_param(params, "name");
                const auto trimmed = name ? base::trim_white(*name) : std::string_view();
                // A name that is missing or only white space clears the stored name instead of
                // storing an empty string.
                at->name = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
            } else if (*action == "duplicate") {
                // Copied to a local first, because the insert may move the elements that `at`
                // points to. The copy lands directly after its source.
                auto copy = *at;
                parts.insert(at + 1, std::move(copy));
            } else {
                parts.erase(at);
                // A mask is not left without components: deleting the last one deletes the mask
                // too. `parts` refers into that mask and must not be used after the erase.
                if (parts.empty()) {
                    doc.masks.erase(it);
                    // The selection goes to the mask now last in the list, even if the removed
                    // mask was not the selected one.
                    after_removal = doc.masks.empty() ? std::nullopt : std::optional(doc.masks.back().id);
                }
            }
            return {};
        });
    if (!stored) return std::unexpected(std::move(stored.error()));
    // Without a removed mask, the selection read before the edit is written back, so editing a
    // component by explicit `id` does not select its mask.
    s.library.active_mask = after_removal ? *after_removal : selected;
    return active_reply(s);
}

Outcome move(Session& s, const Json& params) {
    const auto id = mask_id(params, s.library.active_mask, MOVE);
    if (!id) return std::unexpected(id.error());
    const auto photo = s.active();
    const auto current = photo ? DevelopReads{s}.develop_of(*photo) : std::nullopt;
    const MaskList none;
    const MaskList& masks = current ? (*current)->masks : none;
    // The position is needed before the edit, to work out a relative move and to notice a move
    // that changes nothing.
    const auto found = std::find_if(masks.begin(), masks.end(), [&](const Mask& m) { return m.id == *id; });
    if (found == masks.end()) return no_mask(MOVE, *id);
    const auto from = static_cast<std::int64_t>(found - masks.begin());

    std::int64_t to = 0;
    // `to` wins over `delta`. A value that is not an integer, such as 2.5, counts as absent, so
    // `delta` is tried next.
    if (const auto given = signed_integer(param(params, "to"))) {
        to = *given;
    } else if (const auto delta = signed_integer(param(params, "delta"))) {
        // The limit is compared before adding, because signed overflow is undefined in C++. A sum
        // that would overflow is held at the end of the range, and the clamp below then brings it
        // to the first or last position.
        to = *delta > 0
                 ? (from > std::numeric_limits<std::int64_t>::max() - *delta ? std::numeric_limits<std::int64_t>::max()
                                                                             : from + *delta)
                 : (from < std::numeric_limits<std::int64_t>::min() - *delta ? std::numeric_limits<std::int64_t>::min()
                                                                             : from + *delta);
    } else {
        return std::unexpected(bad(MOVE, "give `to` (index) or `delta`"));
    }
    // The list holds at least the found mask, so the upper bound is never below 0. In a list of 4,
    // a target of 9 becomes 3 and -2 becomes 0.
    to = std::clamp<std::int64_t>(to, 0, static_cast<std::int64_t>(masks.size()) - 1);
    // A move to the same place replies without an edit, so no "Reorder Masks" step is asked for.
    if (to == from) return active_reply(s);

    const auto selected = s.library.active_mask;
    auto stored =
        edit_document(s, MOVE, "Reorder Masks", [&](ds::DevelopSettings& doc) -> std::expected<void, EngineError> {
            const auto it = find_mask(doc.masks, *id);
            if (it == doc.masks.end()) return no_mask(MOVE, *id);
            Mask moving = std::move(*it);
            doc.masks.erase(it);
            // `to` is the index in the finished list, so it needs no correction for the erased
            // element. Moving A in A B C D to 2 leaves B C D, and the insert gives B C A D. The
            // largest `to` equals the shortened list's size, which inserts at the end.
            doc.masks.insert(doc.masks.begin() + to, std::move(moving));
            return {};
        });
    if (!stored) return std::unexpected(std::move(stored.error()));
    s.library.active_mask = selected;
    return active_reply(s);
}

}  // namespace zorva::engine::cmd::masks
