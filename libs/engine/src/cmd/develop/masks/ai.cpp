// What the machine-learning shapes need before a mask command stores them: the model check,
// the segmentation waited for or handed to the background worker, and the queuing of that
// work once the mask is stored.

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/masks.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/segment/requests.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::masks {
namespace {

using Json = nlohmann::json;
namespace ds = zorva::develop::settings;
namespace sg = zorva::engine::segment;

// Prepares object, prompt, subject and background shapes for storing. resolve_ai runs before the
// mask is stored: it either fills in the segmentation on the spot or returns a Later describing
// work for the background worker. Once the mask has its id, queue_later sends off clicks or hints,
// and queue_description does so for a text. The segmenter's background flag picks the route, and
// an empty Later means that nothing is left to queue.
EngineError plain(std::string text) { return EngineError(EngineError::Message{std::move(text)}); }

// Dereferences the active photo unchecked, as the other two helpers do; resolve_ai tests for it
// before calling them.
std::expected<Later, EngineError> object_work(Session& s, ds::ObjectShape& object) {
    const bool background = s.segmenter.background;
    // An object without include clicks has nothing to segment yet, so it is stored as it is, but
    // only if the model is available.
    if (object.hint.empty()) {
        if (auto model = s.segmenter.require_model(); !model) return std::unexpected(std::move(model.error()));
        // The photo's encoding starts now, so that the first click is quick.
        if (background)
            if (auto prepared = sg::Requests{s}.segment_prepare(*s.active()); !prepared)
                return std::unexpected(std::move(prepared.error()));
        return Later{};
    }
    if (background) {
        if (auto model = s.segmenter.require_model(); !model) return std::unexpected(std::move(model.error()));
        // The exchange empties both lists in the shape, so the mask is stored without clicks and
        // they travel in the Later instead.
        ObjectClicks clicks{std::exchange(object.hint, {}), std::exchange(object.exclude, {})};
        return Later{std::move(clicks)};
    }
    auto found = sg::Requests{s}.segment_clicks(*s.active(), sg::clicks_of(object.hint, object.exclude));
    if (!found) return std::unexpected(std::move(found.error()));
    object.seg = std::move(*found);
    return Later{};
}

std::expected<Later, EngineError> prompt_work(Session& s, ds::PromptShape& prompt) {
    const auto blank = [&] { return base::trim_white(prompt.text).empty(); };
    if (s.segmenter.background) {
        // The model is checked before the text, so a missing model is reported even when the
        // description is blank.
        if (auto model = s.segmenter.require_model(); !model) return std::unexpected(std::move(model.error()));
        if (blank()) return std::unexpected(plain("describe what to select"));
        return Later{Description{prompt.text}};
    }
    auto found = sg::Requests{s}.segment_text(*s.active(), prompt.text);
    if (!found) return std::unexpected(std::move(found.error()));
    // Two layers are unwrapped here: the outer one is a failed request, the inner one a request
    // that ran and found nothing. The second is an error too, so no mask is stored for a text
    // without a match.
    if (!*found) return std::unexpected(plain("nothing matching \u201c" + prompt.text + "\u201d was found in this photo"));
    prompt.seg = std::move(**found);
    return Later{};
}

std::expected<Later, EngineError> subject_work(Session& s, ds::SubjectShape& subject) {
    // Without the model the shape keeps its hints and the renderer's own way of finding it.
    if (!s.segmenter.require_model()) return Later{};
    // As with object clicks, the hints leave the shape and come back only through the worker's
    // request.
    if (s.segmenter.background) return Later{SubjectHints{std::exchange(subject.hint, {})}};
    auto found = sg::Requests{s}.segment_subject(*s.active(), subject.hint);
    if (!found) return std::unexpected(std::move(found.error()));
    subject.seg = std::move(found->mask);
    // The points the segmentation returns replace the hints that were given, so the shape keeps
    // the ones that go with its mask.
    subject.hint = std::move(found->points);
    return Later{};
}

}  // namespace

// Changes the shape in place, so it must run before the shape is copied into a mask. A shape that
// already has a segmentation, or is of another kind, passes through untouched with an empty Later.
std::expected<Later, EngineError> resolve_ai(Session& s, MaskShape& shape, std::string_view command) {
    if (!s.active()) return std::unexpected(bad(command, "no active photo"));
    if (auto* object = std::get_if<ds::ObjectShape>(&shape.value); object && !object->seg) return object_work(s, *object);
    if (auto* prompt = std::get_if<ds::PromptShape>(&shape.value); prompt && !prompt->seg) return prompt_work(s, *prompt);
    if (auto* subject = std::get_if<ds::SubjectShape>(&shape.value); subject && !subject->seg)
        return subject_work(s, *subject);
    // The subject test above does not match this alternative of the variant, hence a branch of its
    // own. The helper can still be shared, because a background shape binds to its SubjectShape
    // reference.
    if (auto* background = std::get_if<ds::BackgroundShape>(&shape.value); background && !background->seg)
        return subject_work(s, *background);
    return Later{};
}

std::expected<Json, EngineError> queue_later(Session& s, const Later& later, std::uint32_t id, std::size_t component,
                                             Json reply) {
    // A Description is passed over without being queued, since it goes through queue_description.
    // The reply then comes back without "pending".
    if (std::holds_alternative<std::monostate>(later) || std::holds_alternative<Description>(later)) return reply;
    if (!s.active()) return std::unexpected(plain("no active photo"));
    // The clicks or hints go to the worker with the mask and component they are for.
    sg::Requests requests{s};
    std::expected<void, EngineError> queued;
    if (const auto* clicks = std::get_if<ObjectClicks>(&later))
        queued = requests.segment_clicks_later(*s.active(), id, component, clicks->include, clicks->exclude);
    else
        queued = requests.segment_subject_later(*s.active(), id, component, std::get<SubjectHints>(later).points);
    if (!queued) return std::unexpected(std::move(queued.error()));
    // Set only after the request was accepted, so "pending" in a reply means that work is really
    // queued.
    reply["pending"] = true;
    return reply;
}

std::expected<Json, EngineError> queue_description(Session& s, const Description& text,
                                                   std::optional<std::uint32_t> target, std::string_view op,
                                                   std::optional<std::string_view> name, std::string_view command) {
    if (!s.active()) return std::unexpected(bad(command, "no active photo"));
    // The optional target is split into a flag and an id. The 0 is only a filler when there is no
    // target; the flag tells it apart from a mask whose id is 0.
    auto queued = sg::Requests{s}.segment_text_later(*s.active(), target.has_value(), target.value_or(0), op,
                                                          name ? std::optional<std::string>(*name) : std::nullopt,
                                                          text.text);
    if (!queued) return std::unexpected(std::move(queued.error()));
    return Json{{"pending", true}};
}

}  // namespace zorva::engine::cmd::masks
