// "faces.models.list": every model the program can offer (the built-in ones, the catalog's,
// then any other installed one) with the state of recognition, and the row of one model.

#include <algorithm>

#include "commands.h"
#include "zorva/engine/cmd/faces/face_gpu.h"
#include "zorva/engine/session.h"
#include "zorva/faces/known/catalog.h"
#include "zorva/json/write.h"

namespace zorva::engine::cmd::face_models {
namespace {

namespace fs = std::filesystem;
namespace manifest = zorva::faces::manifest;
namespace known = zorva::faces::known;

std::span<const zorva::faces::catalog::Entry> catalog_entries(const Session& session) {
    if (!session.faces.model_catalog) return {};
    return session.faces.model_catalog->entries;
}

bool in_catalog(const Session& session, std::string_view id) {
    return std::ranges::any_of(catalog_entries(session), [&](const auto& e) { return e.manifest.id == id; });
}

bool built_in(std::string_view id) {
    return std::ranges::any_of(known::all(), [&](const auto& m) { return m.id == id; });
}

template <class T>
Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace

std::optional<known::Download> download_of(const Session& session, std::string_view id) {
    if (auto pinned = known::download(id)) return pinned;
    for (const auto& entry : catalog_entries(session))
        if (entry.manifest.id == id) return entry.download();
    return std::nullopt;
}

Json row(const Session& session, const manifest::ModelManifest& m, bool installed, bool selected, const Json& record) {
    const auto download = download_of(session, m.id);
    Json speed = nullptr, speed_text = nullptr;
    if (m.speed) {
        speed = static_cast<double>(*m.speed);
        if (auto text = manifest::describe_speed(*m.speed); !text.empty()) speed_text = std::move(text);
    }
    const bool from_catalog = in_catalog(session, m.id);
    return Json{
        {"id", m.id},
        {"name", m.name},
        {"role", m.role == manifest::Role::Detector ? "detector" : "embedder"},
        // The licence record's own text, so that its three categories read as it writes them.
        {"licence", zorva::json::to_value(m.licence)},
        {"provenance", m.provenance},
        {"source", or_null(m.source)},
        {"sizeBytes", or_null(m.size_bytes)},
        {"sha256", or_null(m.sha256)},
        {"speed", std::move(speed)},
        {"speedText", std::move(speed_text)},
        {"known", from_catalog || built_in(m.id)},
        {"fromCatalog", from_catalog},
        {"downloadHost", download ? Json(std::string(download->host())) : Json(nullptr)},
        {"installed", installed},
        {"selected", selected},
        {"accepted", record},
    };
}

Outcome list(Session& session, const Json&) {
    refresh_catalog(session);
    const auto& dir = session.face_models_dir;
    const FaceSettings settings = dir ? read_settings(*dir) : FaceSettings{};
    const std::vector<Installed> installed = dir ? installed_models(*dir) : std::vector<Installed>{};
    const auto installed_with = [&](std::string_view id) -> const Installed* {
        const auto it = std::ranges::find(installed, id, [](const Installed& m) { return std::string_view(m.manifest.id); });
        return it == installed.end() ? nullptr : &*it;
    };
    const auto row_of = [&](const manifest::ModelManifest& m) {
        const Installed* found = installed_with(m.id);
        return row(session, m, found != nullptr, settings.embedder == m.id, found ? found->record : Json(nullptr));
    };

    Json rows = Json::array();
    for (const auto& m : known::all()) rows.push_back(row_of(m));
    for (const auto& entry : catalog_entries(session)) rows.push_back(row_of(entry.manifest));
    for (const auto& model : installed)
        if (!built_in(model.manifest.id) && !in_catalog(session, model.manifest.id))
            rows.push_back(row(session, model.manifest, true, settings.embedder == model.manifest.id, model.record));

    const auto& catalog = session.faces.model_catalog;
    Json errors = Json::array();
    if (catalog)
        for (const auto& problem : catalog->warnings) errors.push_back(problem);
    return Json{
        {"dir", dir ? Json(dir->string()) : Json(nullptr)},
        {"enabled", settings.enabled},
        {"embedder", or_null(settings.embedder)},
        {"gpu", face_detect::gpu_json(session)},
        {"runtime", true},
        {"models", std::move(rows)},
        {"catalog",
         {{"path", dir ? Json((*dir / "catalog.json").string()) : Json(nullptr)},
          {"models", catalog ? catalog->entries.size() : 0},
          {"errors", std::move(errors)}}},
    };
}

}  // namespace zorva::engine::cmd::face_models
