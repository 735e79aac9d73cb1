// The real disk's batch: folder syncs kept for the end, and the photos of each folder the
// batch looked at listed once and kept current with the batch's own changes.

#include "zorva/base/unicode.h"
#include "zorva/catalog/query/text.h"
#include "zorva/engine/import.h"
#include "zorva/engine/rename/move_fs.h"

namespace zorva::engine::rename {
namespace {

namespace fs = std::filesystem;

std::string folded_stem(const fs::path& name) {
    return catalog::query::fold_text(base::to_valid_utf8(name.stem().native()));
}

}  // namespace

void RealFs::begin_batch() {
    if (!batch_) batch_.emplace();
}

void RealFs::end_batch() {
    if (!batch_) return;
    for (const auto& folder : batch_->folders) (void)sync_folder(calls_, folder);
    batch_.reset();
}


std::optional<std::string> RealFs::batch_sibling(const fs::path& sidecar) {
    if (!sidecar.has_parent_path() || sidecar.stem().empty()) return std::nullopt;
    auto [at, fresh] = batch_->photos.try_emplace(sidecar.parent_path());
    if (fresh) {
        const auto names = calls_.list(sidecar.parent_path());
        if (!names) {
            batch_->photos.erase(at);
            return std::nullopt;
        }
        for (const auto& name : *names)
            if (import::is_supported(fs::path(name))) at->second.emplace_back(folded_stem(name), name);
    }
    const auto stem = folded_stem(sidecar);
    for (const auto& [key, name] : at->second)
        if (key == stem) return base::to_valid_utf8(name);
    return std::nullopt;
}

void RealFs::batch_changed(const fs::path* gone, const fs::path* made) {
    if (!batch_) return;
    if (gone) {
        batch_->folders.insert(gone->has_parent_path() ? gone->parent_path() : fs::path("."));
        if (auto it = batch_->photos.find(gone->parent_path()); it != batch_->photos.end())
            std::erase_if(it->second, [&](const auto& entry) { return entry.second == gone->filename().native(); });
    }
    if (made) {
        batch_->folders.insert(made->has_parent_path() ? made->parent_path() : fs::path("."));
        if (auto it = batch_->photos.find(made->parent_path()); it != batch_->photos.end())
            if (import::is_supported(made->filename()))
                it->second.emplace_back(folded_stem(made->filename()), made->filename().native());
    }
}

}  // namespace zorva::engine::rename
