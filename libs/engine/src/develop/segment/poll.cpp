// Queued AI-mask outcomes applied on the UI thread: each result is an ordinary undoable edit
// of the photo's settings (or a mask command run through the session), and nothing here fails
// the poll: a problem is a message for the user or a silent drop.

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/segment/requests.h"
#include "zorva/engine/session.h"
#include "zorva/json/write.h"

namespace zorva::engine::segment {

namespace {

namespace ds = develop::settings;
namespace zw = worker;

constexpr std::string_view LOG_TARGET = "zorva_engine::segment";
// A queued selection whose mask (or component) went before its result came.
constexpr std::string_view MASK_REMOVED = "The mask was removed before the selection was found.";

// The component of the mask, when the settings still have both.
ds::MaskComponent* component_of(ds::DevelopSettings& settings, std::uint32_t mask, std::size_t component) {
    for (auto& m : settings.masks)
        if (m.id == mask) return component < m.components.size() ? &m.components[component] : nullptr;
    return nullptr;
}

// A copy of the photo's settings, when they still have the mask's component.
std::optional<ds::DevelopSettings> settings_with(const Session& session, PhotoId photo, std::uint32_t mask,
                                                 std::size_t component) {
    const auto current = DevelopReads{session}.develop_of(photo);
    if (!current) return std::nullopt;
    // Edits go into this copy and reach the catalog only through set_develop, so a result dropped
    // halfway leaves the photo untouched.
    ds::DevelopSettings settings = **current;
    if (!component_of(settings, mask, component)) return std::nullopt;
    return settings;
}

bool has_mask(const ds::DevelopSettings& settings, std::uint32_t mask) {
    for (const auto& m : settings.masks)
        if (m.id == mask) return true;
    return false;
}

// Points into the given shape, so it is valid only as long as the shape keeps its kind. Null means
// the kind has no detail list.
std::vector<SegMask>* detail_list(ds::MaskShape& shape) {
    if (auto* s = std::get_if<ds::SubjectShape>(&shape.value)) return &s->detail;
    if (auto* b = std::get_if<ds::BackgroundShape>(&shape.value)) return &b->detail;
    if (auto* o = std::get_if<ds::ObjectShape>(&shape.value)) return &o->detail;
    if (auto* p = std::get_if<ds::PromptShape>(&shape.value)) return &p->detail;
    return nullptr;
}

}  // namespace

// Takes the shape by value, so the caller's own keeps its detail.
ds::MaskShape strip_detail(ds::MaskShape shape) {
    if (auto* detail = detail_list(shape)) detail->clear();
    return shape;
}

Polled Requests::segment_poll() {
    Polled polled;
    // Read before the queue is drained. Read afterwards, it could turn idle just after the last
    // try_recv, and the reset below would forget a click request whose outcome is still waiting;
    // apply_object would then drop that outcome.
    const bool busy = session_.segmenter.busy();
    while (auto outcome = session_.segmenter.outcome_receiver.try_recv()) apply_outcome(std::move(*outcome), polled);
    // With the worker idle no click request can still be answered.
    if (!busy) session_.segmenter.pending_clicks.reset();
    return polled;
}

// Sends an outcome to the method for its tag. Only the result is moved out, so the target, which
// lives in the outcome's tag, stays whole during the call. apply_subject gets the entire outcome
// because it also needs the point.
void Requests::apply_outcome(zw::Outcome outcome, Polled& polled) {
    if (outcome.skipped) return;
    std::visit(
        [&]<class T>(const T& target) {
            if constexpr (std::is_same_v<T, Tag::Prepared>) {
                if (!outcome.result) polled.errors.push_back(outcome.result.error().message());
            } else if constexpr (std::is_same_v<T, Tag::ObjectClicks>) {
                apply_object(target, std::move(outcome.result), polled);
            } else if constexpr (std::is_same_v<T, Tag::SubjectComponent>) {
                apply_subject(target, outcome, polled);
            } else if constexpr (std::is_same_v<T, Tag::Described>) {
                apply_described(target, std::move(outcome.result), polled);
            } else if constexpr (std::is_same_v<T, Tag::DetailComponent>) {
                apply_detail(target, std::move(outcome.result), polled);
            }
            // A Reply belongs to a caller that waited for it.
        },
        outcome.tag.value);
}

void Requests::apply_object(const Tag::ObjectClicks& target, zw::Result result, Polled& polled) {
    // The whole request is compared: points, photo, mask and component. If a second click follows
    // before the first is answered, the first outcome no longer matches and goes without a
    // message, while the second is applied.
    auto& pending = session_.segmenter.pending_clicks;
    // Only the newest click request counts.
    if (!pending || *pending != PendingClicks{target.include, target.exclude, target.photo, target.component,
                                              target.mask})
        return;
    // Cleared before the result is looked at, so a failed or empty answer also ends the request.
    pending.reset();
    if (!result) {
        polled.errors.push_back(result.error().message());
        return;
    }
    // Clicks that selected nothing leave the component as it was, with no message.
    if (!*result) return;
    auto copy = settings_with(session_, target.photo, target.mask, target.component);
    if (!copy) {
        polled.errors.emplace_back(MASK_REMOVED);
        return;
    }
    auto* component = component_of(*copy, target.mask, target.component);
    // The component at this index may have changed kind since the request, and then the result is
    // dropped. Otherwise points and mask are replaced, the edge setting is carried over, and the
    // detail is emptied because it was made from the old mask.
    auto* object = std::get_if<ds::ObjectShape>(&component->shape.value);
    if (!object) return;
    *object = ds::ObjectShape{target.include, target.exclude, std::move(**result), {}, object->edge};
    if (auto stored = DevelopEdits{session_}.set_develop(target.photo, std::move(*copy), "Object Mask"); !stored) {
        polled.errors.push_back(stored.error().message());
        return;
    }
    polled.changed = true;
    polled.mask = target.mask;
    polled.detail = target.photo;
}

void Requests::apply_subject(const Tag::SubjectComponent& target, const zw::Outcome& outcome, Polled& polled) {
    if (!outcome.result) {
        polled.errors.push_back(outcome.result.error().message());
        return;
    }
    if (!*outcome.result) {
        polled.errors.emplace_back("The subject could not be found in this photo.");
        return;
    }
    std::vector<Point> hints = target.hints;
    // The request's own points win. If there were none, the point that came with the result is
    // stored, so a later detail pass prompts with a click there and not with the subject text.
    if (hints.empty() && outcome.point) hints = {*outcome.point};
    auto copy = settings_with(session_, target.photo, target.mask, target.component);
    if (!copy) {
        polled.errors.emplace_back(MASK_REMOVED);
        return;
    }
    auto* component = component_of(*copy, target.mask, target.component);
    std::string_view label;
    ds::SubjectShape* fields = nullptr;
    // Assigning through the SubjectShape pointer replaces just the part that both kinds share, so
    // a background stays a background. The component's current kind decides the label, not the one
    // it had at the request.
    if (auto* background = std::get_if<ds::BackgroundShape>(&component->shape.value)) {
        label = "Background Mask";
        fields = background;
    } else if (auto* subject = std::get_if<ds::SubjectShape>(&component->shape.value)) {
        label = "Subject Mask";
        fields = subject;
    } else {
        return;
    }
    *fields = ds::SubjectShape{std::move(hints), **outcome.result, {}, fields->edge};
    if (auto stored = DevelopEdits{session_}.set_develop(target.photo, std::move(*copy), label); !stored) {
        polled.errors.push_back(stored.error().message());
        return;
    }
    // Set only once the settings are stored, so the poll never reports a change that failed.
    polled.changed = true;
    polled.mask = target.mask;
    polled.detail = target.photo;
}

// Unlike the other results, this one is applied by running a mask command through the session,
// with the found mask passed as JSON.
void Requests::apply_described(const Tag::Described& target, zw::Result result, Polled& polled) {
    if (!result) {
        polled.errors.push_back(result.error().message());
        return;
    }
    if (!*result) {
        polled.errors.push_back(fmt::format("Nothing matching \u201c{}\u201d was found in this photo.", target.text));
        return;
    }
    // The command parameters name no photo, so the result is usable only while its own photo is
    // still the active one.
    if (session_.active() != target.photo) {
        polled.errors.push_back(
            fmt::format("The photo changed before \u201c{}\u201d was found; try again.", target.text));
        return;
    }
    nlohmann::json params{{"kind", "prompt"}, {"text", target.text}, {"seg", json::to_value(**result)}};
    if (target.name) params["name"] = *target.name;
    cmd::Outcome ran;
    if (target.as_component) {
        // The mask is looked up again before active_mask is touched, so a removed mask leaves the
        // user's current choice alone.
        const auto current = DevelopReads{session_}.develop_of(target.photo);
        if (!current || !has_mask(**current, target.mask)) {
            polled.errors.emplace_back(MASK_REMOVED);
            return;
        }
        // The parameters carry no mask id either; the target mask is made the active one for the
        // command to find.
        session_.library.active_mask = target.mask;
        params["op"] = target.op;
        ran = session_.execute("mask.addComponent", std::move(params));
    } else {
        ran = session_.execute("mask.add", std::move(params));
    }
    if (!ran) {
        polled.errors.push_back(ran.error().message());
        return;
    }
    polled.changed = true;
    // Read after the command, as a new mask's id is not known before. For an added component it
    // was set above.
    polled.mask = session_.library.active_mask;
    polled.detail = target.photo;
}

// Problems go to the log and not to polled.errors: the mask the user asked for is already in
// place, and this pass only refines it.
void Requests::apply_detail(const Tag::DetailComponent& target, zw::Result result, Polled& polled) {
    if (!result) {
        base::log::warn(LOG_TARGET, fmt::format("SAM 3 detail pass: {}", result.error().message()));
        return;
    }
    if (!*result) return;
    // A photo, mask or component that has gone ends the pass without a message, where the other
    // kinds report the removed mask.
    auto copy = settings_with(session_, target.photo, target.mask, target.component);
    if (!copy) return;
    auto* component = component_of(*copy, target.mask, target.component);
    // A component edited since the pass was asked for keeps what it has.
    if (strip_detail(component->shape) != target.shape) return;
    // The list is replaced and not added to, so running the pass again does not pile up grids.
    auto* detail = detail_list(component->shape);
    if (!detail) return;
    *detail = {std::move(**result)};
    if (auto stored = DevelopEdits{session_}.set_develop(target.photo, std::move(*copy), "AI Mask Detail"); !stored) {
        base::log::warn(LOG_TARGET, fmt::format("AI mask detail: {}", stored.error().message()));
        return;
    }
    // Neither mask nor detail is set here, so a finished detail pass is not reported the way a new
    // selection is.
    polled.changed = true;
}

}  // namespace zorva::engine::segment
