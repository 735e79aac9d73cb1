// The installed models found in the face-models folder, and the session's copy of its
// "catalog.json".

#include <algorithm>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/faces/face_models.h"
#include "zorva/engine/session.h"
#include "zorva/faces/known/catalog.h"
#include "zorva/json/value_dump.h"

namespace zorva::engine::cmd::face_models {

namespace fs = std::filesystem;
namespace manifest = zorva::faces::manifest;
namespace face_catalog = zorva::faces::catalog;

namespace {

// Finds the installed models by reading the disk on every call, and keeps a parsed copy of the
// catalog in the session. A subfolder counts as a model only if its name, network file and
// description all agree; anything else is passed over without an error. `refresh_catalog` replaces
// the session's copy, and `catalog_manifests` hands out what the last refresh stored, so callers
// that need current entries refresh first.
std::optional<Installed> installed_at(const fs::path& entry) {
    const std::string name = entry.filename().native();
    if (!base::is_valid_utf8(name) || !manifest::valid_id(name)) return std::nullopt;
    std::error_code ec;
    if (!fs::is_directory(entry, ec) || !fs::is_regular_file(entry / "model.onnx", ec)) return std::nullopt;
    const auto text = read_capped(entry / "face-model.json", MANIFEST_CAP);
    if (!text) return std::nullopt;
    auto described = manifest::parse(*text);
    // The id must equal the folder name, because other commands build the path from the id. A
    // folder "a" describing model "b" is therefore not listed.
    if (!described || described->id != name) return std::nullopt;

    Installed model{std::move(*described), nullptr};
    // The record is optional: if it is missing, too large or not valid JSON, `record` stays null
    // and the model is still listed.
    if (const auto record = read_capped(entry / "installed.json", RECORD_CAP)) {
        auto value = json::parse_text_or_discarded(*record);
        if (!value.is_discarded()) model.record = std::move(value);
    }
    return model;
}

}  // namespace

std::vector<Installed> installed_models(const fs::path& folder) {
    std::vector<Installed> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that is missing or cannot be opened counts as having no models.
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (auto model = installed_at(it->path())) out.push_back(std::move(*model));
    }
    // Directory order is unspecified; sorting keeps the list stable between calls and decides
    // which embedder `remove` falls back to.
    std::ranges::stable_sort(out, {}, [](const Installed& m) -> const std::string& { return m.manifest.id; });
    return out;
}

void refresh_catalog(Session& session) {
    if (!session.face_models_dir) return;
    const fs::path file = *session.face_models_dir / "catalog.json";
    // Starts empty, so when "catalog.json" has been deleted the session's old entries are dropped
    // as well.
    face_catalog::Catalog read;
    if (const auto bytes = read_capped(file, face_catalog::MAX_BYTES)) {
        read = face_catalog::parse(*bytes);
    } else {
        std::error_code ec;
        // Too large or unreadable: the reader's own words for a file it would not read.
        if (fs::is_regular_file(file, ec))
            read.warnings.push_back(
                fmt::format("catalog.json is larger than {} KB: not read", face_catalog::MAX_BYTES / 1024));
    }
    // A new object is swapped in and the old one is never altered, so a holder of the earlier
    // shared pointer keeps a consistent catalog.
    session.faces.model_catalog = std::make_shared<const face_catalog::Catalog>(std::move(read));
}

// Returns copies, which stay valid when a later refresh replaces the catalog; before the first
// refresh the list is empty.
std::vector<manifest::ModelManifest> catalog_manifests(const Session& session) {
    std::vector<manifest::ModelManifest> out;
    if (!session.faces.model_catalog) return out;
    for (const auto& entry : session.faces.model_catalog->entries) out.push_back(entry.manifest);
    return out;
}

}  // namespace zorva::engine::cmd::face_models
