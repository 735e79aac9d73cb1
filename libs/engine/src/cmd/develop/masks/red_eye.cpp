// The red-eye commands: corrections of the active photo's eyes added, given a catchlight
// and deleted. They store the records only; the render finds each pupil itself.

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/develop/document.h"
#include "zorva/develop/sanitize.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"

namespace zorva::engine::cmd::masks {
namespace {

using Json = nlohmann::json;
namespace ds = zorva::develop::settings;

// The commands address an eye by its position in the document's red_eye list. redeye_add appends
// and returns that position, while the other two take it back as `index` and have it checked by
// eye_index before their edit starts. Their callbacks then index the list without another check.
// Numbers are brought into range before they are stored, and each change goes through
// edit_document under its own label.
constexpr std::string_view EYE_ADD = "redeye.add", EYE_CATCHLIGHT = "redeye.catchlight",
                           EYE_DELETE = "redeye.delete";

// Resolves `index` against the active photo's current document. Unlike the mask commands, there is
// no selection to fall back on, so the index is required. The callbacks of redeye_catchlight and
// redeye_delete depend on this check for their unchecked access.
std::expected<std::size_t, EngineError> eye_index(Session& s, const Json& params, std::string_view command) {
    const auto index = index_req(params, "index", command);
    if (!index) return std::unexpected(index.error());
    const auto photo = s.active();
    if (!photo) return std::unexpected(bad(command, "no active photo"));
    const auto doc = DevelopReads{s}.develop_of(*photo);
    // A photo without a document has no eyes, so it gives the same error as an index past the end.
    // The missing document must be tested first, since the size is read through it.
    if (!doc || *index >= (**doc).red_eye().size()) return std::unexpected(bad(command, "no such eye"));
    return static_cast<std::size_t>(*index);
}

}  // namespace

Outcome redeye_add(Session& s, const Json& params) {
    // The centre is the one parameter without a default: a missing or malformed one ends the
    // command before any edit.
    const auto center = pair_param(params, "center");
    if (!center) return std::unexpected(bad(EYE_ADD, "missing center"));
    ds::RedEye eye;
    eye.center = *center;
    // The radii are clamped after the default is chosen, so an out-of-range request is adjusted,
    // not refused.
    eye.rx = std::clamp(number_or(params, "rx", ds::RedEye::NEW_RX), ds::RedEye::MIN_RADIUS, ds::RedEye::MAX_RADIUS);
    eye.ry = std::clamp(number_or(params, "ry", ds::RedEye::NEW_RY), ds::RedEye::MIN_RADIUS, ds::RedEye::MAX_RADIUS);
    // Both amounts are held to 0 to 100: a `darken` of 140 is stored as 100 and -5 as 0.
    eye.pupil_size = std::clamp(number_or(params, "pupilSize", ds::RedEye::NEW_PUPIL_SIZE), 0.0, 100.0);
    eye.darken = std::clamp(number_or(params, "darken", ds::RedEye::NEW_DARKEN), 0.0, 100.0);
    eye.pet = flag(params, "pet");
    std::size_t index = 0;
    auto stored = edit_document(s, EYE_ADD, eye.pet ? "Pet Eye" : "Red Eye",
                                [&](ds::DevelopSettings& doc) -> std::expected<void, EngineError> {
                                    // Sanitising would drop one more: refused rather than lost.
                                    if (doc.red_eye().size() >= zorva::develop::sanitize::MAX_RED_EYES)
                                        return std::unexpected(bad(
                                            EYE_ADD, fmt::format("a photo can have at most {} red-eye corrections; "
                                                                 "delete one first",
                                                                 zorva::develop::sanitize::MAX_RED_EYES)));
                                    // The size before the append is the new eye's position: with
                                    // two eyes stored, the new one gets index 2. It is kept
                                    // outside the callback for the reply.
                                    index = doc.red_eye().size();
                                    doc.red_eye().push_back(eye);
                                    return {};
                                });
    if (!stored) return std::unexpected(std::move(stored.error()));
    return Json{{"index", index}};
}

Outcome redeye_catchlight(Session& s, const Json& params) {
    const auto index = eye_index(s, params, EYE_CATCHLIGHT);
    if (!index) return std::unexpected(index.error());
    const auto* on = param(params, "on");
    // Only an explicit `false` removes the catchlight. A missing `on`, or one that is not a
    // boolean, sets or moves it.
    const bool removing = on && on->is_boolean() && !on->get<bool>();
    const auto offset = pair_param(params, "offset");
    auto stored = edit_document(s, EYE_CATCHLIGHT, "Catchlight",
                                [&](ds::DevelopSettings& doc) -> std::expected<void, EngineError> {
                                    ds::RedEye& eye = doc.red_eye()[*index];
                                    // The pet check comes before the removal, so even `on: false`
                                    // is refused for an eye that is not a pet's.
                                    if (!eye.pet) return std::unexpected(bad(EYE_CATCHLIGHT, "catchlights are for pet eyes"));
                                    if (removing) {
                                        eye.catchlight.reset();
                                        return {};
                                    }
                                    // The position comes from the first of three that exists: the
                                    // given offset, the catchlight already there, the default.
                                    // Calling the command again without an offset therefore keeps
                                    // a placed catchlight where it is.
                                    const geom::Point at =
                                        offset.value_or(eye.catchlight.value_or(ds::RedEye::NEW_CATCHLIGHT));
                                    // Each axis is clamped on its own, so (1.5, -0.2) becomes (1,
                                    // -0.2). The direction from the centre can change that way.
                                    eye.catchlight = geom::Point{std::clamp(at.x, -1.0, 1.0), std::clamp(at.y, -1.0, 1.0)};
                                    return {};
                                });
    if (!stored) return std::unexpected(std::move(stored.error()));
    return nullptr;
}

Outcome redeye_delete(Session& s, const Json& params) {
    const auto index = eye_index(s, params, EYE_DELETE);
    if (!index) return std::unexpected(index.error());
    auto stored = edit_document(s, EYE_DELETE, "Delete Red Eye", [&](ds::DevelopSettings& doc) {
        // Later eyes move down by one: after deleting index 1 of three, the eye that was at 2
        // answers to 1. Indexes a caller holds from before are out of date.
        doc.red_eye().erase(doc.red_eye().begin() + static_cast<std::ptrdiff_t>(*index));
        return std::expected<void, EngineError>{};
    });
    if (!stored) return std::unexpected(std::move(stored.error()));
    return nullptr;
}

}  // namespace zorva::engine::cmd::masks
