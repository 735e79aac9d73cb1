#pragma once
// The mask commands: the table's mask, segmentation, spot and red-eye entries, and what the
// mask commands share. Each edits a private copy of the active photo's develop document and
// stores it once through DevelopEdits::set_develop, so every command is one undo step (none
// inside an open interaction), and a command that fails stores nothing.

#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/develop/mask.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/error.h"
#include "zorva/geom/point.h"
#include "zorva/json/function_ref.h"

namespace zorva::develop::segmask {
struct SegMask;
}
namespace zorva::develop::settings {
struct DevelopSettings;
struct Spot;
}

namespace zorva::engine::cmd::masks {

using zorva::develop::settings::BrushStroke;
using zorva::develop::settings::LocalAdjustments;
using zorva::develop::settings::Mask;
using zorva::develop::settings::MaskShape;

// The 32 entries, in their fixed order.
std::vector<CommandSpec> specs();

// ---- parameters (lenient: a value of the wrong type gives the default) ----

// A mask id: a JSON integer from 0 to 4294967295, written without fraction or exponent.
std::optional<std::uint32_t> id_value(const nlohmann::json* value);
// "id" as above, else the selected mask; else "no mask selected (give `id`)".
std::expected<std::uint32_t, EngineError> mask_id(const nlohmann::json& params, std::optional<std::uint32_t> selected,
                                                  std::string_view command);
// Any JSON number as a 64-bit float, else the fallback.
double number_or(const nlohmann::json& params, std::string_view key, double fallback);
// The first two elements of an array when both are numbers, else the fallback.
geom::Point point_or(const nlohmann::json& params, std::string_view key, geom::Point fallback);
// A pair at the key (an array whose first two elements are numbers; the rest ignored), else none.
std::optional<geom::Point> pair_param(const nlohmann::json& params, std::string_view key);
// Every element that reads as a point; the others skipped.
std::vector<geom::Point> point_list(const nlohmann::json& params, std::string_view key);
// True only for the literal true.
bool flag(const nlohmann::json& params, std::string_view key);
// A stored segmentation in "seg"; none when absent or not one.
std::optional<zorva::develop::segmask::SegMask> seg_param(const nlohmann::json& params);
// A new shape of the kind (matched exactly) from the parameters, or "unknown mask kind".
std::expected<MaskShape, EngineError> shape_from(std::string_view kind, const nlohmann::json& params,
                                                 std::string_view command);

// ---- limits and the edit frame ----

// At most sanitize::MAX_MASKS masks, MAX_COMPONENTS components a mask and MAX_STROKES brush
// strokes in the whole list; the first limit crossed is the error.
std::expected<void, EngineError> check_mask_limits(std::span<const Mask> masks, std::string_view command);

using DocumentEdit = json::FunctionRef<std::expected<void, EngineError>(zorva::develop::settings::DevelopSettings&)>;
// The frame around an edit of the active photo's document: a private copy (the defaults for a
// photo without settings) edited, the limits checked, then stored under the label. "no active
// photo" without one. Leaves the selected mask alone.
std::expected<void, EngineError> edit_document(Session& session, std::string_view command, std::string_view label,
                                               DocumentEdit edit);

using MaskEdit = json::FunctionRef<std::expected<void, EngineError>(Mask&)>;
// One existing mask of the active photo edited in the frame ("no mask {id}" when the document
// has none of that id); the selection stays as it was. Replies {"activeMask": id or null}.
Outcome masks_edit(Session& session, std::string_view command, std::uint32_t id, std::string_view label, MaskEdit edit);
template <class Edit>
requires std::is_invocable_r_v<std::expected<void, EngineError>, Edit&, Mask&> Outcome
masks_edit(Session& session, std::string_view command, std::uint32_t id, std::string_view label, Edit edit) {
    return masks_edit(session, command, id, label, MaskEdit(edit));
}
// {"activeMask": the selected mask or null}.
nlohmann::json active_reply(const Session& session);

// Every local adjustment within its range; a value that is not finite becomes 0.
LocalAdjustments clamp_local(LocalAdjustments adjust);

// ---- machine-learning shapes ----

// The segmentation still due for a shape about to be stored, taken out of the shape: the
// shape is stored without these points, and they travel with the queued job.
struct ObjectClicks {
    std::vector<geom::Point> include, exclude;
    friend bool operator==(const ObjectClicks&, const ObjectClicks&) = default;
};
struct SubjectHints {
    std::vector<geom::Point> points;
    friend bool operator==(const SubjectHints&, const SubjectHints&) = default;
};
struct Description {
    std::string text;
    friend bool operator==(const Description&, const Description&) = default;
};
// Nothing due (the usual case), an object's clicks, a subject's hints or a description.
using Later = std::variant<std::monostate, ObjectClicks, SubjectHints, Description>;

// Readies a new shape of the object, prompt, subject or background kind: waits for its
// segmentation, or (in background mode) moves the work into the answer, or fails. Every
// other shape, and one that carries a segmentation, needs nothing. A subject or background
// without the model keeps its hint points and no segmentation.
std::expected<Later, EngineError> resolve_ai(Session& session, MaskShape& shape, std::string_view command);
// Queues an object's clicks or a subject's hints for the component `component` of mask `id`
// and adds "pending": true to the reply; nothing and a description leave the reply as it is.
std::expected<nlohmann::json, EngineError> queue_later(Session& session, const Later& later, std::uint32_t id,
                                                       std::size_t component, nlohmann::json reply);
// Hands a description to the background worker, which runs "mask.add" (no target, with the
// name) or "mask.addComponent" (the target and op) again with what it finds; replies
// {"pending": true}. Nothing is stored now.
std::expected<nlohmann::json, EngineError> queue_description(Session& session, const Description& text,
                                                             std::optional<std::uint32_t> target, std::string_view op,
                                                             std::optional<std::string_view> name,
                                                             std::string_view command);

// ---- brush strokes ----

// "pressure" for a stroke of `points` points: empty when missing or null, each value clamped
// to 0..1; else "pressure has more values than points" or "pressure must be a list of
// numbers 0..1".
std::expected<std::vector<float>, EngineError> pressure_list(const nlohmann::json& params, std::size_t points,
                                                             std::string_view command);
// Pieces of a tapered join: one per 5 % of size change or 2 units of feather or flow change,
// from 1 to MAX_JOIN_PIECES.
inline constexpr std::size_t MAX_JOIN_PIECES = 64;
std::size_t join_pieces(const BrushStroke& previous, const BrushStroke& next);
// The strokes that join `next` to the end of `previous` (which has a point), `next` among
// them: one stroke from the previous end when size, feather and flow agree, else a tapered
// run of short pieces followed by `next` itself (left out when it is a single point).
std::vector<BrushStroke> connected_strokes(const BrushStroke& previous, BrushStroke next);

// ---- spots ----

// The spot a command acts on: "index" when it is a JSON integer from 0, else the selected
// spot ("no spot selected (give `index`)"); it must be one of the active photo's spots
// ("no such spot", also without an active photo).
std::expected<std::size_t, EngineError> spot_index(const Session& session, const nlohmann::json& params,
                                                   std::string_view command);
// A source offset for the spot (its first point and size) on the photo under the document,
// searched on its smallest source: the best one, or with `current` the best one farther from
// it than the spot's size. None when the source cannot be loaded or nothing fits.
std::optional<geom::Point> pick_source(Session& session, catalog::model::PhotoId photo,
                                       const zorva::develop::settings::DevelopSettings& doc,
                                       const zorva::develop::settings::Spot& spot,
                                       const std::optional<geom::Point>& current);

}  // namespace zorva::engine::cmd::masks
