// What is installed and used: removing a model, choosing the recogniser, switching
// recognition on and off.

#include <algorithm>

#include "commands.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::face_models {
namespace {

namespace fs = std::filesystem;
namespace manifest = zorva::faces::manifest;

// The three commands share the settings kept in the models folder: `embedder`, the chosen
// recogniser's id or none, and `enabled`, the switch. Removing deletes the model's folder first
// and touches the settings only if that model was the chosen one. Selecting and enabling check the
// installed models before they write, so neither points recognition at a model that is not there.
// Settings are read, changed and written back whole, and a failed write is returned as the
// command's error.
Json id_or_null(const std::optional<std::string>& id) { return id ? Json(*id) : Json(nullptr); }

}  // namespace

// The role is tested as well as the id, so an installed model with some other role cannot be
// chosen as the recogniser. The folder is scanned afresh on each call.
bool recogniser_installed(const fs::path& folder, std::string_view id) {
    return std::ranges::any_of(installed_models(folder), [&](const Installed& m) {
        return m.manifest.id == id && m.manifest.role == manifest::Role::Embedder;
    });
}

Outcome remove(Session& session, const Json& params) {
    const auto id = str_param(params, "id");
    if (!id) return std::unexpected(bad(REMOVE, "missing `id`"));
    if (!session.face_models_dir) return std::unexpected(bad(REMOVE, std::string(NO_FOLDER)));
    // The id becomes a path component below and that path is deleted recursively, so it must pass
    // this check before it is joined to the folder.
    if (!manifest::valid_id(*id)) return std::unexpected(bad(REMOVE, "not a model id"));
    const fs::path& dir = *session.face_models_dir;
    const fs::path folder = dir / std::string(*id);
    std::error_code ec;
    // Only the description file is required here, not the network, so a folder that
    // `installed_models` leaves out for want of "model.onnx" can still be removed.
    if (!fs::is_regular_file(folder / "face-model.json", ec))
        return std::unexpected(bad(REMOVE, "that model is not installed"));
    // A folder that is a link goes as the link: what it points to is not the program's.
    fs::remove_all(folder, ec);
    if (ec) return std::unexpected(fail("could not remove the model", ec));

    FaceSettings settings = read_settings(dir);
    if (settings.embedder == *id) {
        settings.embedder.reset();
        // The list is sorted by id, so the successor is the first remaining embedder: removing the
        // chosen "b" while "a" and "c" are installed selects "a". With no embedder left,
        // recognition is switched off too.
        for (const auto& model : installed_models(dir))
            if (model.manifest.role == manifest::Role::Embedder && model.manifest.id != *id) {
                settings.embedder = model.manifest.id;
                break;
            }
        if (!settings.embedder) settings.enabled = false;
        if (auto written = write_settings(dir, settings); !written) return std::unexpected(std::move(written.error()));
        session.faces.settings_checked_at.reset();
    }
    return Json{{"removed", std::string(*id)}, {"embedder", id_or_null(settings.embedder)}};
}

Outcome select(Session& session, const Json& params) {
    if (!session.face_models_dir) return std::unexpected(bad(SELECT, std::string(NO_FOLDER)));
    const fs::path& dir = *session.face_models_dir;
    std::optional<std::string> choice;
    // A missing `id` and a null one both leave `choice` empty, which clears the chosen recogniser;
    // any other non-string is refused.
    if (const Json* id = param(params, "id"); id && !id->is_null()) {
        if (!id->is_string()) return std::unexpected(bad(SELECT, "`id` must be a model id or null"));
        choice = id->get<std::string>();
        if (!recogniser_installed(dir, *choice)) return std::unexpected(bad(SELECT, "that recognition model is not installed"));
    }
    FaceSettings settings = read_settings(dir);
    settings.embedder = choice;
    if (auto written = write_settings(dir, settings); !written) return std::unexpected(std::move(written.error()));
    return Json{{"embedder", id_or_null(choice)}};
}

Outcome enable(Session& session, const Json& params) {
    if (!session.face_models_dir) return std::unexpected(bad(ENABLE, std::string(NO_FOLDER)));
    const fs::path& dir = *session.face_models_dir;
    FaceSettings settings = read_settings(dir);
    const Json* given = param(params, "enabled");
    // Without a boolean `enabled` the command is a toggle: if recognition is on, an empty request
    // turns it off. Only switching on needs an installed recogniser; switching off passes the next
    // check whatever is installed.
    const bool wanted = given && given->is_boolean() ? given->get<bool>() : !settings.enabled;
    if (wanted && (!settings.embedder || !recogniser_installed(dir, *settings.embedder)))
        return std::unexpected(bad(ENABLE, "choose a recognition model first (Settings \u25b8 Faces \u25b8 Use)"));
    settings.enabled = wanted;
    if (auto written = write_settings(dir, settings); !written) return std::unexpected(std::move(written.error()));
    session.faces.settings_checked_at.reset();
    return Json{{"enabled", wanted}};
}

}  // namespace zorva::engine::cmd::face_models
