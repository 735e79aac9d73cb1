#pragma once
// Turning AI Denoise on for a photo while no denoise model is installed: the request is held
// back, the user is sent to the Settings window's AI Denoise tab, and the request is carried
// out once a model is there. Only "denoise.toggle" is ever held. UI thread only.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/tasks/task_scope.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/model/source.h"
#include "zorva/engine/models.h"
#include "zorva/ui/app/command_error.h"

namespace zorva::engine {
class Session;
}

namespace zorva::ui {
class ZorvaApp;
namespace kit {
class Ui;
}
}  // namespace zorva::ui

namespace zorva::ui::model_setup {

// What the set-up asks of the engine: a photo's denoise state and the denoise commands
// ("denoise.toggle", "denoise.status", "denoise.models.list", "denoise.models.downloads"),
// whose errors keep the engine's kind. The application answers from its session; tests
// script it.
struct Engine {
    std::function<engine::denoise::PhotoState(engine::Session&, catalog::model::PhotoId)> photo_state;
    std::function<std::expected<nlohmann::json, CommandError>(engine::Session&, std::string_view id,
                                                              nlohmann::json params)>
        execute;
    static Engine of_session();
};

// A held "turn AI Denoise on" for one photo of one opened library.
struct Request {
    catalog::model::Source source;  // proves later that the record still stands for the same picture
    std::uint64_t library_generation = 0;
    catalog::model::PhotoId photo;

    // "the requested photo is no longer available" for a missing or deleted photo.
    static std::expected<Request, std::string> capture(const TaskScope& scope, catalog::model::PhotoId photo);
    friend bool operator==(const Request&, const Request&) = default;
};

// The application's part: at most one held request, and when the pump looks at it next.
struct Setup {
    std::optional<Request> pending;
    double next_check = 0;  // seconds of the toolkit's input clock
    Engine engine = Engine::of_session();
};

// The set-up's own refusals are plain text (invalid requests of the UI); the engine's answers
// keep their kind.
using Outcome = std::expected<nlohmann::json, CommandError>;

// "denoise.toggle" before the engine sees it: held back, with its answer, while turning AI
// Denoise on waits for a model to be installed; else none (the engine runs it).
std::optional<Outcome> toggle(const TaskScope& scope, const nlohmann::json& params);
// "modelSetup.cancel" {"kind": "denoise"}: gives the held request up.
Outcome cancel(const TaskScope& scope, const nlohmann::json& params);
// Another library, or one restored, holds none of the requests: they go.
void forget(const TaskScope& scope);

// Same library, photo still there, not deleted, still the same file or demo scene.
bool still_valid(const TaskScope& scope, const Request& request);
// A still-valid request is held for exactly this photo.
bool denoise_requested(const TaskScope& scope, catalog::model::PhotoId photo);

// The answer of "denoise.models.downloads" shows no download on its way (none running, done,
// installing or installed).
bool abandoned(const nlohmann::json& downloads);

// Once per frame: abandons, keeps waiting on, or carries out the held request.
void pump(const TaskScope& scope);

// Inside a settings page: what waits for the installation, with a button to cancel it; only
// for the kind "denoise".
void notice(const TaskScope& scope, kit::Ui& ui, std::string_view kind);

}  // namespace zorva::ui::model_setup
