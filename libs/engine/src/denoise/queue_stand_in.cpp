// What the export step and the cache need of the denoise queue until the queue itself lands: a
// photo's spec and key, the job that makes its picture, the index entry that follows the disk,
// and queueing photos.

#include <algorithm>

#include "zorva/denoise_core/product/product.h"
#include "zorva/engine/denoise/cache.h"
#include "zorva/engine/denoise/installed.h"
#include "zorva/engine/session.h"

namespace zorva::engine {

namespace fs = std::filesystem;

// Gives the spec and, beside it, the same key, so that callers can compare or move the key without
// touching the spec. Empty when there is no products folder or no active model; whether the
// picture exists is not asked.
std::optional<std::pair<files::DenoiseSpec, std::string>> Session::denoise_spec(const catalog::model::Photo& photo) const {
    const auto folder = denoise_products_dir();
    if (!folder || !denoise.active) return std::nullopt;
    std::string key = denoise::product_key(denoise.active->fingerprint, photo);
    files::DenoiseSpec spec{(*folder / (key + denoise::PRODUCT_EXTENSION)).string(), key, {}};
    return std::pair{std::move(spec), std::move(key)};
}

// Moves the index one step towards the disk for this photo. The generation goes up only when an
// entry was added or removed, so a call that finds all in order leaves it alone.
void Session::denoise_check_photo(PhotoId id) {
    // The running job is still making this photo's picture, so the entry is left as it is.
    if (denoise.running && denoise.running->photo == id) return;
    const catalog::model::Photo* photo = library.catalog.find_photo(id);
    if (!photo) return;
    auto spec = denoise_spec(*photo);
    if (!spec) return;
    DenoiseIndex& index = library.sources.denoise_index;
    if (const files::DenoiseSpec* indexed = index.spec(id)) {
        if (indexed->key == spec->second) return;
        // `indexed` points into the index and must not be used after this erase. The disk is not
        // consulted in this branch, so a picture under the new key waits for another call.
        index.specs.erase(id);
    } else {
        std::error_code error;
        if (!fs::is_regular_file(spec->first.path, error) || !denoise_core::product::is_current(spec->first.path, spec->second))
            return;
        // Moving the spec is fine here because its path and key were last needed in the test
        // above.
        index.specs[id] = std::move(spec->first);
    }
    library.sources.forget(id);
    ++denoise.generation;
}

// Gathers what a job needs from the photo, the active model and the settings. Empty for a photo
// that is not a file, or when denoise_spec has no name for its picture.
std::optional<denoise::JobSpec> Session::denoise_job_spec(const catalog::model::Photo& photo, std::uint32_t threads) const {
    const auto* file = photo.source.as_file();
    if (!file) return std::nullopt;
    auto spec = denoise_spec(photo);
    if (!spec) return std::nullopt;
    // An active model is certain here, since denoise_spec returns nothing without one.
    const denoise::Active& active = *denoise.active;
    denoise::JobSpec job;
    job.manifest = active.manifest;
    job.source = file->path;
    job.product = spec->first.path;
    job.key = std::move(spec->second);
    job.model = active.model;
    job.slot = active.slot;
    job.loader = denoise.loader;
    // The handle is captured by value, so the reader does not reach back into the session. A
    // failed read passes its error on unchanged.
    if (const auto reader = media.file_reader)
        job.reader = std::make_shared<const denoise::Reader>(
            [reader](const std::string& path) -> std::expected<std::string, base::ErrorCause> {
                auto bytes = reader->call(path);
                if (!bytes) return std::unexpected(std::move(bytes.error()));
                return std::string(bytes->begin(), bytes->end());
            });
    job.threads = threads;
    job.run_on = denoise.settings.run_on_choice();
    return job;
}

// Returns how many photos were added, which can be fewer than were given: unsuitable, indexed,
// queued, running and already failed ones are passed over without an error.
std::size_t Session::denoise_enqueue(std::span<const PhotoId> photos, bool front, bool retry) {
    // The model has to be settled before any key is computed, since a change of model empties the
    // queue and the failures.
    denoise_refresh_active(false);
    if (!denoise.active || !denoise_products_dir()) return 0;
    std::size_t added = 0;
    for (const PhotoId id : photos) {
        const catalog::model::Photo* photo = library.catalog.find_photo(id);
        if (!photo || photo->kind != catalog::model::MediaKind::Raw || !photo->source.as_file() || photo->preview_only ||
            photo->deleted)
            continue;
        // A full queue skips the photo rather than ending the loop: with 4999 queued, one more
        // gets in and the later ones are passed over one at a time.
        if (library.sources.denoise_index.spec(id) || std::ranges::find(denoise.queue, id) != denoise.queue.end() ||
            (denoise.running && denoise.running->photo == id) || denoise.queue.size() >= 5000)
            continue;
        const auto spec = denoise_spec(*photo);
        if (!spec) continue;
        if (retry) {
            denoise.failures.erase(id);
        } else if (const auto failed = denoise.failures.find(id);
                   failed != denoise.failures.end() && failed->second.key == spec->second) {
            continue;
        }
        if (front) denoise.queue.push_front(id);
        else denoise.queue.push_back(id);
        ++added;
    }
    return added;
}

}  // namespace zorva::engine
