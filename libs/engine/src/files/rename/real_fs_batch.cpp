// The real disk's batch: folder syncs kept for the end, and the photos of each folder the
// batch looked at listed once and kept current with the batch's own changes.

#include <algorithm>

#include "zorva/base/unicode.h"
#include "zorva/catalog/query/text.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/files/rename/move_fs.h"

namespace zorva::engine::rename {
namespace {

namespace fs = std::filesystem;

// Key under which files of one stem meet: IMG_1.CR3 and IMG_1.JPG both give the fold of IMG_1.
// Names needn't be valid UTF-8, so the key is made from a repaired copy and can't stand in for the
// name itself.
std::string folded_stem(const fs::path& name) {
    return catalog::query::fold_text(base::to_valid_utf8(name.stem().native()));
}

}  // namespace

// A second call while a batch is open keeps the folders and listings gathered so far.
void RealFs::begin_batch() {
    if (!batch_) batch_.emplace();
}

void RealFs::end_batch() {
    if (!batch_) return;
    // Sync results are dropped, so a folder that fails to sync neither stops the others nor
    // reaches the caller.
    for (const auto& folder : batch_->folders) (void)sync_folder(calls_, folder);
    batch_.reset();
}


// Needs an open batch, as batch_ is dereferenced unchecked. The pointer leads into the batch's own
// map and dies with end_batch.
std::multimap<std::string, std::string>* RealFs::batch_index(const fs::path& folder) {
    auto [at, fresh] = batch_->photos.try_emplace(folder);
    if (fresh) {
        const auto names = calls_.list(folder);
        if (!names) {
            // Left in place, the empty entry would make a folder that couldn't be listed look like
            // one without photos; erased, the next call lists it again.
            batch_->photos.erase(at);
            return nullptr;
        }
        for (const auto& name : *names)
            if (import::is_supported(fs::path(name))) at->second.emplace(folded_stem(name), name);
    }
    return &at->second;
}

// For a/IMG_1.xmp this looks up IMG_1 in folder a and gives the name, not the path, of a photo
// there; when several share the stem, one of them.
std::optional<std::string> RealFs::batch_sibling(const fs::path& sidecar) {
    if (!sidecar.has_parent_path() || sidecar.stem().empty()) return std::nullopt;
    const auto* index = batch_index(sidecar.parent_path());
    if (!index) return std::nullopt;
    const auto found = index->find(folded_stem(sidecar));
    if (found == index->end()) return std::nullopt;
    return base::to_valid_utf8(found->second);
}

// True when no photo of another name shares the stem, even if this photo isn't indexed itself. A
// folder that can't be listed gives false.
bool RealFs::batch_alone(const fs::path& photo) {
    if (!photo.has_parent_path() || !photo.has_filename()) return false;
    const auto* index = batch_index(photo.parent_path());
    if (!index) return false;
    const auto name = photo.filename();
    const auto [first, last] = index->equal_range(folded_stem(name));
    return std::all_of(first, last, [&](const auto& entry) { return entry.second == name.native(); });
}

void RealFs::batch_changed(const fs::path* gone, const fs::path* made) {
    if (!batch_) return;
    if (gone) {
        batch_->folders.insert(gone->has_parent_path() ? gone->parent_path() : fs::path("."));
        if (auto it = batch_->photos.find(gone->parent_path()); it != batch_->photos.end()) {
            const auto name = gone->filename();
            // The whole name is compared, so removing IMG_1.CR3 leaves IMG_1.JPG under the same
            // key. Erasing from a multimap keeps the other iterators valid, so last still holds.
            auto [first, last] = it->second.equal_range(folded_stem(name));
            while (first != last) first = first->second == name.native() ? it->second.erase(first) : std::next(first);
        }
    }
    if (made) {
        batch_->folders.insert(made->has_parent_path() ? made->parent_path() : fs::path("."));
        // A folder not listed yet is left alone: its first lookup reads the disk.
        if (auto it = batch_->photos.find(made->parent_path()); it != batch_->photos.end())
            if (import::is_supported(made->filename()))
                it->second.emplace(folded_stem(made->filename()), made->filename().native());
    }
}

}  // namespace zorva::engine::rename
