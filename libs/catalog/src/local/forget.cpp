/*
 * Decides which local photos can be dropped from the catalog and plans the removal as operations.
 * A plan goes by folder: photos whose folder was last browsed long enough ago are dropped unless
 * they are referenced, kept by the caller or touched. One walk picks candidates, the untouched
 * test runs over them, in parallel when there are many, and a second pass gives each local photo
 * its outcome. forgettable_local answers for given ids without looking at folder age.
 */
#include "zorva/catalog/local/forget.h"

#include <exception>
#include <set>

#include "catalog_walk.h"
#include "zorva/base/parallel.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/catalog/stacks/iso_seconds.h"

namespace zorva::catalog::local {
namespace {

using IdSet = std::unordered_set<model::PhotoId>;

void test_chunk(std::span<const model::Photo* const> photos, std::vector<model::PhotoId>& out) {
    for (const auto* p : photos)
        if (p->untouched_local()) out.push_back(p->id);
}

}  // namespace

// Stamps new folders, removes photos in batches of at most FORGET_BATCH, then clears stamps. If
// FORGET_BATCH were 100, 250 ids would give batches of 100, 100 and 50.
std::vector<Op> ForgetPlan::ops() const {
    std::vector<Op> out;
    for (const auto& folder : stamp) out.push_back(ops::SetBrowsed{folder, now});
    for (std::size_t start = 0; start < forget.size(); start += FORGET_BATCH) {
        ops::Batch batch;
        for (std::size_t i = start; i < forget.size() && i < start + FORGET_BATCH; ++i)
            batch.ops.push_back(ops::RemovePhoto{forget[i]});
        out.push_back(std::move(batch));
    }
    for (const auto& folder : unstamp) out.push_back(ops::SetBrowsed{folder, std::nullopt});
    return out;
}

// A photo counts as referenced if an album holds it or has it as cover, a stack holds it, or
// another photo is a copy of it.
IdSet referenced(PhotoWalk photos, const std::map<model::AlbumId, model::Album>& albums,
                 const std::map<model::StackId, model::Stack>& stacks) {
    IdSet out;
    for (const auto& [id, album] : albums) {
        out.insert(album.photos.begin(), album.photos.end());
        if (album.cover) out.insert(*album.cover);
    }
    for (const auto& [id, stack] : stacks) out.insert(stack.photos.begin(), stack.photos.end());
    photos([&](const model::Photo& p) {
        if (p.copy_of) out.insert(*p.copy_of);
    });
    return out;
}

// Yields the key to look up in the browsed map, or nothing for a source that is not a file. A file
// key "/p/x/a.jpg" gives "/p/x", and "/a.jpg" gives "/", not an empty string.
std::optional<std::string> folder_of(const model::Photo& photo) {
    const auto* file = photo.source.as_file();
    if (file == nullptr) return std::nullopt;
    std::string key = query::folder_key(file->path);
    const auto slash = key.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    if (slash == 0) return "/";
    key.resize(slash);
    return key;
}

std::optional<std::string> last_browsed(const std::map<std::string, std::string>& browsed, std::string_view folder) {
    const auto it = browsed.find(query::folder_key(folder));
    if (it == browsed.end()) return std::nullopt;
    return it->second;
}

std::vector<std::size_t> untouched_chunks(std::size_t count, std::size_t parallelism) {
    if (parallelism < 2 || count < PARALLEL_FROM) return {count};
    const std::size_t workers = std::min(parallelism, MAX_WORKERS);
    // Rounds up so that no photo is left over: 10 photos over 4 workers give 3, 3, 3 and 1.
    // Rounding can also leave fewer chunks than workers, as 9 over 4 gives three.
    const std::size_t size = (count + workers - 1) / workers;
    std::vector<std::size_t> out;
    for (std::size_t start = 0; start < count; start += size) out.push_back(std::min(size, count - start));
    return out;
}

std::expected<IdSet, Error> untouched_of(std::span<const model::Photo* const> photos) {
    return untouched_of(photos, base::concurrency());
}

std::expected<IdSet, Error> untouched_of(std::span<const model::Photo* const> photos, std::size_t parallelism) {
    const auto sizes = untouched_chunks(photos.size(), parallelism);
    std::vector<std::span<const model::Photo* const>> chunks;
    for (std::size_t start = 0; const auto n : sizes) {
        chunks.push_back(photos.subspan(start, n));
        start += n;
    }
    // One slot per chunk, sized before the run, so workers write to separate elements without a
    // lock.
    std::vector<std::vector<model::PhotoId>> found(chunks.size());
    std::vector<std::exception_ptr> failed(chunks.size());
    const auto run = [&](std::size_t c) {
        // Exceptions are held per chunk and turned into an Error after the run. The first failed
        // chunk in order supplies the message, and no partial result is returned.
        try {
            test_chunk(chunks[c], found[c]);
        } catch (...) {
            failed[c] = std::current_exception();
        }
    };
    if (chunks.size() == 1)
        run(0);
    else
        base::par_for(chunks.size(), run);
    for (const auto& f : failed) {
        if (!f) continue;
        try {
            std::rethrow_exception(f);
        } catch (const std::exception& e) {
            return std::unexpected(Error{std::string("testing local photos failed: ") + e.what()});
        } catch (...) {
            return std::unexpected(Error{"testing local photos failed"});
        }
    }
    IdSet out;
    for (const auto& ids : found) out.insert(ids.begin(), ids.end());
    return out;
}

std::expected<ForgetPlan, Error> forget_local_plan(PhotoWalk photos, const IdSet& in_use,
                                                   const std::map<std::string, std::string>& browsed,
                                                   std::string_view now, std::uint32_t days, Keep keep) {
    // Widened before multiplying: 50,000 days is 4,320,000,000 seconds, more than 32 bits hold.
    const std::int64_t window = static_cast<std::int64_t>(days) * 86400;
    const auto now_seconds = stacks::iso_seconds(now);
    // A stamp exactly days old is stale. With zero days or an unreadable now nothing is stale, and
    // an unreadable stamp is not stale either, so doubt keeps photos.
    const auto stale = [&](const std::string& stamp) {
        if (days == 0 || !now_seconds) return false;
        const auto at = stacks::iso_seconds(stamp);
        return at && *now_seconds - *at >= window;
    };

    // Photos are kept by pointer after the walk ends, so the walk must hand out records that live
    // until the plan is done.
    struct Seen {
        const model::Photo* photo;
        std::optional<std::string> folder;
    };
    std::vector<Seen> locals;
    std::vector<const model::Photo*> candidates;
    photos([&](const model::Photo& p) {
        if (!p.local) return;
        Seen s{&p, folder_of(p)};
        // Narrowing here means the untouched test runs just on photos that could still go. keep is
        // asked later, on the calling thread.
        if (!in_use.contains(p.id) && s.folder) {
            const auto it = browsed.find(*s.folder);
            if (it != browsed.end() && stale(it->second)) candidates.push_back(&p);
        }
        locals.push_back(std::move(s));
    });
    auto untouched = untouched_of(candidates);
    if (!untouched) return std::unexpected(std::move(untouched.error()));

    ForgetPlan plan;
    plan.now = std::string(now);
    std::set<std::string> stamp;
    std::set<std::string> kept_folders;
    // Each local photo gets exactly one outcome, so local equals kept_in_use + kept_recent +
    // kept_touched + the size of forget. The order of the tests decides which count it lands in.
    for (const auto& [p, folder] : locals) {
        ++plan.local;
        if (!folder) {
            ++plan.kept_in_use;
            continue;
        }
        const auto it = browsed.find(*folder);
        // A folder with no stamp gets one in this plan, so its window starts at now.
        if (it == browsed.end()) {
            stamp.insert(*folder);
            ++plan.kept_recent;
            kept_folders.insert(*folder);
        } else if (!stale(it->second)) {
            ++plan.kept_recent;
            kept_folders.insert(*folder);
        } else if (in_use.contains(p->id) || keep(*p)) {
            ++plan.kept_in_use;
            kept_folders.insert(*folder);
        } else if (untouched->contains(p->id)) {
            plan.forget.push_back(p->id);
        } else {
            // A photo that gets here met the conditions for a candidate, so absence from untouched
            // means it was tested and found touched.
            ++plan.kept_touched;
            kept_folders.insert(*folder);
        }
    }
    plan.stamp.assign(stamp.begin(), stamp.end());
    // Clears the stamps of folders with no local photo left after the plan, including those that
    // had none to begin with.
    for (const auto& [folder, at] : browsed)
        if (!kept_folders.contains(folder)) plan.unstamp.push_back(folder);
    return plan;
}

std::expected<std::vector<model::PhotoId>, Error> forgettable_local(PhotoFind find, const IdSet& in_use,
                                                                    std::span<const model::PhotoId> ids) {
    std::vector<const model::Photo*> candidates;
    for (auto id : ids) {
        const auto* p = find(id);
        if (p != nullptr && p->local && !in_use.contains(id)) candidates.push_back(p);
    }
    auto untouched = untouched_of(candidates);
    if (!untouched) return std::unexpected(std::move(untouched.error()));
    std::vector<model::PhotoId> out;
    // Goes through ids again to keep the caller's order; a repeated id comes out repeated.
    for (auto id : ids)
        if (untouched->contains(id)) out.push_back(id);
    return out;
}

IdSet referenced(const Catalog& catalog) {
    return referenced(catalog::detail::walk_of(catalog), catalog.albums(), catalog.stacks());
}

std::optional<std::string> last_browsed(const Catalog& catalog, std::string_view folder) {
    return last_browsed(catalog.browsed(), folder);
}

std::expected<ForgetPlan, Error> forget_local_plan(const Catalog& catalog, std::string_view now, std::uint32_t days,
                                                   Keep keep) {
    return forget_local_plan(catalog::detail::walk_of(catalog), referenced(catalog), catalog.browsed(), now, days,
                             keep);
}

std::expected<std::vector<model::PhotoId>, Error> forgettable_local(const Catalog& catalog,
                                                                    std::span<const model::PhotoId> ids) {
    return forgettable_local(catalog::detail::find_of(catalog), referenced(catalog), ids);
}

}  // namespace zorva::catalog::local
