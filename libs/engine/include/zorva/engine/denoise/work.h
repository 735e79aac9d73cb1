#pragma once
// The session's AI Denoise work: the active model, the queue, the running job, the folder of
// made pictures and the index of ready ones. Use it for one call,
// `DenoiseWork{session}.pump(pace)`; what it only reads, on a const session:
// `DenoiseFacts{session}.photo_state(photo)`. The state itself is `Session::denoise`.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/denoise/queue.h"
#include "zorva/engine/error.h"
#include "zorva/engine/models.h"

namespace zorva::catalog::model {
struct Photo;
}
namespace zorva::engine::files {
struct DenoiseSpec;
}

namespace zorva::engine {

class Session;

class DenoiseFacts {
public:
    using PhotoId = catalog::model::PhotoId;

    explicit DenoiseFacts(const Session& session) : session_(session) {}

    // The "denoise" folder of the open library's folder; none without a library on disk.
    std::optional<std::filesystem::path> products_dir() const;
    // The photo's picture under the active model; none without a library folder or a model.
    std::optional<denoise::PhotoSpec> spec(const catalog::model::Photo& photo) const;
    std::optional<denoise::JobSpec> job_spec(const catalog::model::Photo& photo, std::uint32_t threads) const;
    denoise::PhotoState photo_state(PhotoId photo) const;
    // Null, or {photo, done, total, seconds}.
    nlohmann::json running_json() const;
    // Where the active model's loaded network runs; {"kind": "none"} when none is loaded.
    nlohmann::json device() const;
    // The pictures in the folder and their bytes.
    std::pair<std::uint64_t, std::uint64_t> cache_usage() const;

private:
    const Session& session_;
};

class DenoiseWork {
public:
    using PhotoId = catalog::model::PhotoId;

    explicit DenoiseWork(Session& session) : session_(session) {}

    // Re-reads the denoise settings and installed models (at most every 2 seconds unless
    // forced) and re-picks the active model; another model, or the same one with another
    // fingerprint, stops the running job and empties the queue and the failures.
    void refresh_active(bool force);
    // After the models or their settings changed: re-picks the active model now and has the
    // next pump re-index the pictures.
    void reload();
    // One frame's denoise work: takes finished downloads and jobs in, keeps the index of ready
    // pictures in step with the folder, queues the photos looked at, starts at most one job.
    void pump(denoise::Pace pace);
    // The "AI Denoise" activity entry, after a pump.
    void track();
    // How many of the photos joined the queue (at the front: in reverse order).
    std::size_t enqueue(std::span<const PhotoId> photos, bool front, bool retry);
    // Queue entries removed, plus one when the running job was told to stop.
    std::size_t cancel(std::optional<PhotoId> photo, bool all);
    // Makes the index agree with the folder for one photo.
    void check_photo(PhotoId photo);
    // Lists the folder and indexes the pictures of candidate photos, reading no file.
    void reindex();
    // Deletes pictures over the budget, never `keep`.
    void evict(const std::optional<std::filesystem::path>& keep);
    // Stops the work and deletes every picture: how many and their bytes.
    std::pair<std::uint64_t, std::uint64_t> clear();
    // The export's denoise step for a raw photo with a Denoise amount: a spec whose check makes
    // or finds the picture on the export's worker, none to export without denoise, or why the
    // export cannot start.
    std::expected<std::optional<files::DenoiseSpec>, EngineError> for_export(const catalog::model::Photo& photo);

private:
    DenoiseFacts facts() const { return DenoiseFacts{session_}; }

    Session& session_;
};

}  // namespace zorva::engine
