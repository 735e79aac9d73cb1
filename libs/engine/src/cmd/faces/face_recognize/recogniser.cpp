// The chosen recogniser in the session: read from the face settings, loaded from the installed
// model's folder once per key, offered the GPU, and the library's face files pointed at it.

#include <fmt/format.h>

#include "zorva/engine/cmd/faces/face_gpu.h"
#include "zorva/engine/cmd/faces/face_models.h"
#include "zorva/engine/cmd/faces/face_recogniser.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/faces/runtime/runtime.h"

namespace zorva::engine::cmd::face_recognize::imp {

namespace fs = std::filesystem;
namespace manifest = zorva::faces::manifest;

namespace {

// The library folder when the library is kept on disk.
std::optional<fs::path> library_folder(const Session& s) {
    if (!s.library.storage || !s.library.storage->persistent) return std::nullopt;
    return s.library.storage->folder;
}

// A model whose output is not an embedding gives 0.
std::uint32_t dimension_of(const manifest::ModelManifest& m) {
    const auto* embedding = std::get_if<manifest::Embedding>(&m.output);
    return embedding ? embedding->dim : 0;
}

}  // namespace

// The hash is part of the key so that a different model file under the same id counts as another
// recogniser, which is then loaded and has the index reset for it. Without a hash only the id
// tells models apart.
std::string recogniser_key(const manifest::ModelManifest& m) {
    return fmt::format("{}@{}", m.id, m.sha256 ? *m.sha256 : std::string("unknown"));
}

// The setting is read from the folder at most once per RECHECK, since pump asks every frame.
// Switching recognition on or off may therefore take that long to be noticed.
bool recognition_on(Session& s) {
    if (!s.face_models_dir) return false;
    auto& state = s.faces;
    const auto now = s.instant();
    if (!state.settings_checked_at || now - *state.settings_checked_at >= RECHECK) {
        state.enabled = face_models::read_settings(*s.face_models_dir).enabled;
        state.settings_checked_at = now;
    }
    return state.enabled;
}

// For callers that can do without a recogniser: recognition being off and any error from
// current_with both become nullopt, and the reason is lost.
std::optional<faces_worker::Recogniser> usable(Session& s, std::string_view command) {
    if (!recognition_on(s)) return std::nullopt;
    auto recogniser = current_with(s, command, false);
    if (!recogniser) return std::nullopt;
    return std::move(*recogniser);
}

std::optional<float> match_cosine(const faces_worker::Recogniser& recogniser) {
    return recogniser->description().thresholds.match_cosine;
}

// Two checks avoid needless work. Within RECHECK the held recogniser is returned without reading
// any settings; after that the settings and installed models are read again, but the model is
// loaded only if its key differs. `force` skips the first check and not the second.
std::expected<faces_worker::Recogniser, EngineError> current_with(Session& s, std::string_view command, bool force) {
    auto& state = s.faces;
    const auto now = s.instant();
    if (!force && state.recogniser && state.recogniser_checked_at && now - *state.recogniser_checked_at < RECHECK)
        return state.recogniser->second;
    if (!s.face_models_dir) return std::unexpected(bad(command, std::string(NO_FOLDER)));
    const fs::path& folder = *s.face_models_dir;
    const auto settings = face_models::read_settings(folder);
    if (!settings.embedder) return std::unexpected(bad(command, std::string(NOT_CHOSEN)));
    auto installed = face_models::installed_models(folder);
    const auto chosen =
        std::ranges::find_if(installed, [&](const auto& m) { return m.manifest.id == *settings.embedder; });
    if (chosen == installed.end()) return std::unexpected(bad(command, std::string(NOT_INSTALLED)));
    std::string key = recogniser_key(chosen->manifest);
    state.recogniser_checked_at = now;

    auto& files = s.library.face_files;
    const auto library = library_folder(s);
    const std::optional<fs::path> searched_path =
        library ? std::optional<fs::path>(*library / "face-scanned.bin") : std::nullopt;
    // Comes before the return for an unchanged key, so the list of searched photos follows the
    // library folder even when the recogniser stays the same. A library not kept on disk gives no
    // path.
    if (searched_path != files.searched.path()) files.searched.reset(searched_path);

    if (state.recogniser && state.recogniser->first == key) return state.recogniser->second;

    auto loaded = zorva::faces::runtime::Embedder::load(folder / chosen->manifest.id / "model.onnx", chosen->manifest);
    if (!loaded) return std::unexpected(bad(command, loaded.error().message()));
    auto recogniser = std::make_shared<const zorva::faces::runtime::Embedder>(std::move(*loaded));
    state.recogniser_gpu = face_detect::gpu_network(recogniser);
    face_detect::offer_gpu(s, face_detect::RECOGNITION, state.recogniser_gpu);

    // The model's id is part of the file name, so models with different ids do not share a file of
    // embeddings. The key goes along as the index's model, against which results are later
    // checked.
    files.index.reset(key, dimension_of(chosen->manifest),
                      library ? std::optional<fs::path>(*library / ("face-embeddings-" + chosen->manifest.id + ".bin"))
                              : std::nullopt);
    // The queue and the jobs in flight belonged to the former recogniser. Forgetting the revision
    // as well makes pump build a new queue although the catalog has not changed; otherwise the
    // faces would wait for the next edit to be embedded again.
    files.pending.clear();
    files.pending_built.reset();
    files.in_flight.clear();
    // Recorded last: the key is still needed for the index above, and a model that fails to load
    // never gets this far.
    state.recogniser.emplace(std::move(key), recogniser);
    return recogniser;
}

}  // namespace zorva::engine::cmd::face_recognize::imp
