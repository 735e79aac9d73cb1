// What the machine-learning shapes need before a mask command stores them: the model check,
// the segmentation waited for or handed to the background worker, and the queuing of that
// work once the mask is stored.

#include <nlohmann/json.hpp>
#include <type_traits>

#include "zorva/base/unicode.h"
#include "zorva/develop/segmask.h"
#include "zorva/engine/cmd/develop/masks.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::masks {
namespace {

using Json = nlohmann::json;
using zorva::develop::segmask::SegMask;
namespace ds = zorva::develop::settings;

// The segmentation service (its worker, the model it runs and the remote client) is not part
// of this build: once the model check passes, each of its calls answers this.
constexpr std::string_view NO_SERVICE =
    "AI selections need the segmentation service, which this version of Kelvara Zorva does not include yet";

EngineError plain(std::string text) { return EngineError(EngineError::Message{std::move(text)}); }

template <class T>
std::expected<T, std::string> service_call() {
    return std::unexpected(std::string(NO_SERVICE));
}

// One call to the service after the model check; the call's failure is a plain message.
template <class T, class Call>
std::expected<T, EngineError> segment(const Session& s, Call&& call) {
    if (auto model = s.segmenter.require_model(); !model) return std::unexpected(std::move(model.error()));
    std::expected<T, std::string> result = std::forward<Call>(call)();
    if (!result) return std::unexpected(plain(std::move(result.error())));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*result);
}

std::expected<Later, EngineError> object_work(Session& s, ds::ObjectShape& object) {
    const bool background = s.segmenter.background;
    if (object.hint.empty()) {
        if (auto model = s.segmenter.require_model(); !model) return std::unexpected(std::move(model.error()));
        // The photo's encoding starts now, so that the first click is quick.
        if (background)
            if (auto prepared = segment<void>(s, [] { return service_call<void>(); }); !prepared)
                return std::unexpected(std::move(prepared.error()));
        return Later{};
    }
    if (background) {
        if (auto model = s.segmenter.require_model(); !model) return std::unexpected(std::move(model.error()));
        ObjectClicks clicks{std::exchange(object.hint, {}), std::exchange(object.exclude, {})};
        return Later{std::move(clicks)};
    }
    auto found = segment<SegMask>(s, [] { return service_call<SegMask>(); });
    if (!found) return std::unexpected(std::move(found.error()));
    object.seg = std::move(*found);
    return Later{};
}

std::expected<Later, EngineError> prompt_work(Session& s, ds::PromptShape& prompt) {
    const auto blank = [&] { return base::trim_white(prompt.text).empty(); };
    if (s.segmenter.background) {
        if (auto model = s.segmenter.require_model(); !model) return std::unexpected(std::move(model.error()));
        if (blank()) return std::unexpected(plain("describe what to select"));
        return Later{Description{prompt.text}};
    }
    auto found = segment<std::optional<SegMask>>(s, [&]() -> std::expected<std::optional<SegMask>, std::string> {
        if (blank()) return std::unexpected(std::string("describe what to select"));
        return service_call<std::optional<SegMask>>();
    });
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::unexpected(plain("nothing matching \u201c" + prompt.text + "\u201d was found in this photo"));
    prompt.seg = std::move(**found);
    return Later{};
}

std::expected<Later, EngineError> subject_work(Session& s, ds::SubjectShape& subject) {
    // Without the model the shape keeps its hints and the renderer's own way of finding it.
    if (!s.segmenter.require_model()) return Later{};
    if (s.segmenter.background) return Later{SubjectHints{std::exchange(subject.hint, {})}};
    auto found = segment<SegMask>(s, [] { return service_call<SegMask>(); });
    if (!found) return std::unexpected(std::move(found.error()));
    subject.seg = std::move(*found);
    return Later{};
}

}  // namespace

std::expected<Later, EngineError> resolve_ai(Session& s, MaskShape& shape, std::string_view command) {
    if (!s.active()) return std::unexpected(bad(command, "no active photo"));
    if (auto* object = std::get_if<ds::ObjectShape>(&shape.value); object && !object->seg) return object_work(s, *object);
    if (auto* prompt = std::get_if<ds::PromptShape>(&shape.value); prompt && !prompt->seg) return prompt_work(s, *prompt);
    if (auto* subject = std::get_if<ds::SubjectShape>(&shape.value); subject && !subject->seg)
        return subject_work(s, *subject);
    if (auto* background = std::get_if<ds::BackgroundShape>(&shape.value); background && !background->seg)
        return subject_work(s, *background);
    return Later{};
}

std::expected<Json, EngineError> queue_later(Session& s, const Later& later, std::uint32_t /*id*/,
                                             std::size_t /*component*/, Json reply) {
    if (std::holds_alternative<std::monostate>(later) || std::holds_alternative<Description>(later)) return reply;
    if (!s.active()) return std::unexpected(plain("no active photo"));
    // The clicks or hints go to the worker with the mask and component they are for.
    if (auto queued = segment<void>(s, [] { return service_call<void>(); }); !queued)
        return std::unexpected(std::move(queued.error()));
    reply["pending"] = true;
    return reply;
}

std::expected<Json, EngineError> queue_description(Session& s, const Description& /*text*/,
                                                   std::optional<std::uint32_t> /*target*/, std::string_view /*op*/,
                                                   std::optional<std::string_view> /*name*/,
                                                   std::string_view command) {
    if (!s.active()) return std::unexpected(bad(command, "no active photo"));
    if (auto queued = segment<void>(s, [] { return service_call<void>(); }); !queued)
        return std::unexpected(std::move(queued.error()));
    return Json{{"pending", true}};
}

}  // namespace zorva::engine::cmd::masks
