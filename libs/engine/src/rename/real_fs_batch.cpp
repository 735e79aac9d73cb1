// The real disk's batch: folder syncs kept for the end, and the photos of each folder the
// batch looked at listed once and kept current with the batch's own changes.

#include "zorva/base/unicode.h"
#include "zorva/catalog/query/text.h"
#include "zorva/engine/import.h"
#include "zorva/engine/rename/move_fs.h"

namespace zorva::engine::rename {
namespace {

namespace fs = std::filesystem;

// The key of the photo listings. IMG_1.CR3 and IMG_1.xmp have the same stem and so the same key,
// which is how a sidecar finds its photo.
std::string folded_stem(const fs::path& name) {
    return catalog::query::fold_text(base::to_valid_utf8(name.stem().native()));
}

}  // namespace

// A second begin keeps the open batch with all it has noted; batches don't nest, so the first end
// closes it.
void RealFs::begin_batch() {
    if (!batch_) batch_.emplace();
}

void RealFs::end_batch() {
    if (!batch_) return;
    for (const auto& folder : batch_->folders) (void)sync_folder(calls_, folder);
    batch_.reset();
}


// Needs an open batch. The first question about a folder lists it; later ones are answered from
// that listing.
std::optional<std::string> RealFs::batch_sibling(const fs::path& sidecar) {
    if (!sidecar.has_parent_path() || sidecar.stem().empty()) return std::nullopt;
    auto [at, fresh] = batch_->photos.try_emplace(sidecar.parent_path());
    if (fresh) {
        const auto names = calls_.list(sidecar.parent_path());
        if (!names) {
            // A folder that couldn't be listed is forgotten again, or later questions would take
            // it for one without photos.
            batch_->photos.erase(at);
            return std::nullopt;
        }
        for (const auto& name : *names)
            if (import::is_supported(fs::path(name))) at->second.emplace(folded_stem(name), name);
    }
    const auto found = at->second.find(folded_stem(sidecar));
    if (found == at->second.end()) return std::nullopt;
    return base::to_valid_utf8(found->second);
}

void RealFs::batch_changed(const fs::path* gone, const fs::path* made) {
    if (!batch_) return;
    if (gone) {
        // A bare file name has no parent path, so the current folder is noted for the sync.
        batch_->folders.insert(gone->has_parent_path() ? gone->parent_path() : fs::path("."));
        if (auto it = batch_->photos.find(gone->parent_path()); it != batch_->photos.end()) {
            const auto name = gone->filename();
            // Several photos can share a stem, such as IMG_1.CR3 and IMG_1.JPG, so only the entry
            // with this exact name goes.
            auto [first, last] = it->second.equal_range(folded_stem(name));
            while (first != last) first = first->second == name.native() ? it->second.erase(first) : std::next(first);
        }
    }
    if (made) {
        batch_->folders.insert(made->has_parent_path() ? made->parent_path() : fs::path("."));
        if (auto it = batch_->photos.find(made->parent_path()); it != batch_->photos.end())
            if (import::is_supported(made->filename()))
                it->second.emplace(folded_stem(made->filename()), made->filename().native());
    }
}

}  // namespace zorva::engine::rename
