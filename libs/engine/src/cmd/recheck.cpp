/*
 * Lists the photos marked as preview only whose last check carries another version stamp than the
 * running one, leaving out copies, deleted and local photos and those without a file source.
 */
#include "zorva/engine/cmd/recheck.h"

namespace zorva::engine::cmd::recheck {

std::vector<Stale> stale(const catalog::Catalog& catalog, bool all) {
    const std::string_view running = catalog::model::version_stamp();
    std::vector<Stale> out;
    for (const auto& [id, photo] : catalog.photos()) {
        if (photo->copy_of || !photo->preview_only) continue;
        // `all` lifts this version test alone; the other filters still apply.
        if (!all && photo->preview_checked == running) continue;
        const auto* file = photo->source.as_file();
        if (!file || photo->deleted || photo->local) continue;
        out.push_back({file->path, photo->preview_checked, photo->preview_only, id});
    }
    return out;
}

}  // namespace zorva::engine::cmd::recheck
