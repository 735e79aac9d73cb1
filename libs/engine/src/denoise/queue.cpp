// The denoise queue: which photos may have a picture, their pictures' names, putting photos in
// the queue and taking them out, and the index of ready pictures kept in step one photo at a time.

#include "zorva/engine/denoise/queue.h"

#include <algorithm>

#include "zorva/denoise_core/product/product.h"
#include "zorva/engine/denoise/cache.h"
#include "zorva/engine/denoise/installed.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/engine/session.h"

namespace zorva::engine::denoise {

// All four tests must hold, and enqueue applies them before it works out a key. DenoiseFacts::spec
// does not ask here, so it can name a product even for a photo that may not be queued.
bool candidate(const catalog::model::Photo& photo) {
    return photo.kind == catalog::model::MediaKind::Raw && !photo.preview_only && photo.source.as_file() &&
           !photo.deleted;
}

}  // namespace zorva::engine::denoise

namespace zorva::engine {

namespace dn = denoise;

// Works out the name only and never looks at the disk. The key mixes the active model's
// fingerprint with the photo, so another model leads to another file name. Empty without a
// persistent library folder or an active model.
std::optional<dn::PhotoSpec> DenoiseFacts::spec(const catalog::model::Photo& photo) const {
    const auto products = products_dir();
    if (!products || !session_.denoise.active) return std::nullopt;
    std::string key = dn::product_key(session_.denoise.active->fingerprint, photo);
    // The key is copied here, into the file name and into the spec, because the return below moves
    // it away.
    files::DenoiseSpec spec{(*products / (key + dn::PRODUCT_EXTENSION)).string(), key, {}};
    return dn::PhotoSpec{std::move(spec), std::move(key)};
}

std::optional<dn::JobSpec> DenoiseFacts::job_spec(const catalog::model::Photo& photo, std::uint32_t threads) const {
    const auto* file = photo.source.as_file();
    if (!file) return std::nullopt;
    auto spec = this->spec(photo);
    if (!spec) return std::nullopt;
    // spec() gave a value, which it does only with an active model, so this dereference holds.
    const auto& active = *session_.denoise.active;
    dn::JobSpec job;
    job.manifest = active.manifest;
    job.source = file->path;
    job.product = spec->spec.path;
    job.key = std::move(spec->key);
    job.model = active.model;
    job.slot = active.slot;
    job.loader = session_.denoise.loader;
    // The lambda keeps its own handle on the file reader and not the session. Without a file
    // reader, job.reader stays as JobSpec sets it up.
    if (session_.media.file_reader)
        job.reader = std::make_shared<const dn::Reader>(
            [files = session_.media.file_reader](const std::string& path) -> std::expected<std::string, base::ErrorCause> {
                auto bytes = files->call(path);
                if (!bytes) return std::unexpected(std::move(bytes.error()));
                return std::string(bytes->begin(), bytes->end());
            });
    job.threads = threads;
    job.run_on = session_.denoise.settings.run_on_choice();
    return job;
}

// Brings one photo's index entry in line with its current key. An entry under another key is
// dropped; a missing entry is added when a current picture is on disk. Otherwise nothing changes,
// and neither the source is forgotten nor the generation raised.
void DenoiseWork::check_photo(PhotoId id) {
    auto& state = session_.denoise;
    if (state.running && state.running->photo == id) return;
    const auto* photo = session_.library.catalog.find_photo(id);
    if (!photo) return;
    const auto spec = facts().spec(*photo);
    if (!spec) return;
    auto& index = session_.library.sources.denoise_index.specs;
    if (const auto found = index.find(id); found != index.end()) {
        if (found->second.key == spec->key) return;
        // Only the old entry goes. A picture already made under the new key is found by the next
        // call, which then takes the other branch.
        index.erase(found);
    } else {
        std::error_code ec;
        // The error code overload makes a failed lookup count as no file instead of throwing, and
        // is_current is asked only about a regular file.
        if (!std::filesystem::is_regular_file(spec->spec.path, ec) ||
            !denoise_core::product::is_current(spec->spec.path, spec->key))
            return;
        index[id] = spec->spec;
    }
    session_.library.sources.forget(id);
    ++state.generation;
}

std::size_t DenoiseWork::enqueue(std::span<const PhotoId> photos, bool front, bool retry) {
    // Must come first: it can change the active model and clear the queue and the failures, which
    // everything below relies on.
    refresh_active(false);
    auto& state = session_.denoise;
    if (!state.active || !facts().products_dir()) return 0;
    std::size_t added = 0;
    for (const PhotoId id : photos) {
        const auto* photo = session_.library.catalog.find_photo(id);
        // The queue is searched anew for each id, so a photo listed twice in the same call goes in
        // once. The limit is tested per photo too: with one place left and two new photos, the
        // first is added and the second skipped.
        if (!photo || !dn::candidate(*photo) || session_.library.sources.denoise_index.spec(id) ||
            std::ranges::find(state.queue, id) != state.queue.end() || (state.running && state.running->photo == id) ||
            state.queue.size() >= dn::QUEUE_LIMIT)
            continue;
        const auto spec = facts().spec(*photo);
        if (!spec) continue;
        // A retry forgets the earlier failure. Without it, a failure blocks the photo only while
        // its key is the same; a new model or a changed key gives it another chance.
        if (retry) {
            state.failures.erase(id);
        } else if (const auto failed = state.failures.find(id);
                   failed != state.failures.end() && failed->second.key == spec->key) {
            continue;
        }
        // Photos are pushed one by one, so 1, 2, 3 put at the front end up as 3, 2, 1.
        if (front)
            state.queue.push_front(id);
        else
            state.queue.push_back(id);
        ++added;
    }
    return added;
}

// With a photo, only that photo is cancelled and `all` is ignored. Without one, the running job is
// cancelled, and the queue is emptied only if `all` is set. Returns running and queued photos
// together.
std::size_t DenoiseWork::cancel(std::optional<PhotoId> photo, bool all) {
    auto& state = session_.denoise;
    std::size_t cancelled = 0;
    if (state.running && (!photo || state.running->photo == *photo)) {
        // Only raises the flag; the job stays in `running`, so enqueue still refuses its photo
        // until that is reset elsewhere.
        state.running->progress->cancel.store(true);
        ++cancelled;
    }
    if (photo) {
        cancelled += std::erase(state.queue, *photo);
    } else if (all) {
        cancelled += state.queue.size();
        state.queue.clear();
    }
    return cancelled;
}

}  // namespace zorva::engine
