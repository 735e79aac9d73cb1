// Judging one catalog photo against the folder listing: is its file there, and does its XMP
// sidecar say something the library does not. The disk is asked only where the listing
// cannot tell, and a sidecar is read only when it was saved after the photo came in or was
// last edited here.

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "zorva/base/crew.h"
#include "zorva/base/processors.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/stacks/iso_seconds.h"
#include "zorva/foreign/crs.h"
#include "zorva/engine/files/sidecar_naming.h"
#include "zorva/engine/files/sidecar_read.h"
#include "zorva/engine/files/sync.h"
#include "zorva/engine/files/sync_listing.h"

namespace zorva::engine::sync {
namespace fs = std::filesystem;

namespace {

std::optional<struct stat> sync_facts(const FileCalls& calls, const fs::path& path) {
    struct stat st {};
    if (calls.stat(path, st, true) != 0) return std::nullopt;
    return st;
}

// The listing's answer, else the disk's (counted): whether the path is there at all.
bool sync_present(const Listing& listing, std::string_view path, const FileCalls& calls) {
    const Answer answer = listing.kind(path);
    if (std::holds_alternative<Absent>(answer)) return false;
    if (const auto* kind = std::get_if<walk::EntryKind>(&answer); kind && *kind != walk::EntryKind::Other)
        return true;
    listing.disk_questions.fetch_add(1, std::memory_order_relaxed);
    return sync_facts(calls, fs::path(path)).has_value();
}

// A regular file at the path, as the listing tells or else the disk (counted).
bool sync_listed_file(const Listing& listing, std::string_view path, const FileCalls& calls) {
    const Answer answer = listing.kind(path);
    if (std::holds_alternative<Absent>(answer)) return false;
    if (const auto* kind = std::get_if<walk::EntryKind>(&answer); kind && *kind != walk::EntryKind::Other)
        return *kind == walk::EntryKind::File;
    listing.disk_questions.fetch_add(1, std::memory_order_relaxed);
    const auto st = sync_facts(calls, fs::path(path));
    return st && S_ISREG(st->st_mode);
}

std::optional<std::string> sync_read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

bool sync_news_in(const catalog::model::Photo& photo, const sidecar::SidecarData& data, const catalog::Catalog& catalog) {
    catalog::model::Photo merged = photo;
    sidecar::merge_into(merged, data.resolve_label(catalog), "");
    return merged.rating != photo.rating || merged.flag != photo.flag || merged.label != photo.label ||
           !(merged.meta == photo.meta) || merged.captured != photo.captured || !(merged.develop == photo.develop);
}

bool sidecar_has_news(const catalog::model::Photo& photo, std::string_view path, SidecarNaming naming,
                      const catalog::Catalog& catalog, const Listing& listing, const FileCalls& calls) {
    // Most photos have no sidecar, and most folders say so by their listing alone.
    if (listing.no_sidecar(path)) return false;
    const fs::path file(path);
    // The test only ever asks about siblings that could claim the stem. A photo whose naming
    // came out as the stem form has none: it was just worked out from this same listing.
    auto sibling_test = naming == SidecarNaming::Stem ? sidecar::FileTest([](std::string_view) { return false; })
                                                      : listed_file_test(listing, calls);
    auto candidates = sidecar::sidecar_candidates(file, naming, std::move(sibling_test));
    std::optional<fs::path> found;
    std::optional<struct stat> facts;
    while (auto at = candidates.next()) {
        const Answer answer = listing.kind(*at);
        if (std::holds_alternative<Absent>(answer)) continue;
        const auto* kind = std::get_if<walk::EntryKind>(&answer);
        if (kind && *kind == walk::EntryKind::Dir) continue;
        if (!kind || *kind == walk::EntryKind::Other) listing.disk_questions.fetch_add(1, std::memory_order_relaxed);
        facts = sync_facts(calls, *at);
        if (facts && S_ISREG(facts->st_mode)) {
            found = std::move(at);
            break;
        }
    }
    if (!found) return false;
    if (static_cast<std::uint64_t>(facts->st_size) > SIDECAR_LIMIT) return false;
    const std::int64_t saved = facts->st_mtim.tv_sec;
    if (saved < 0) return false;

    std::optional<std::int64_t> since = catalog::stacks::iso_seconds(photo.imported);
    if (photo.edited)
        if (const auto edited = catalog::stacks::iso_seconds(*photo.edited))
            since = since ? std::max(*since, *edited) : *edited;
    if (since && saved <= *since) return false;

    const auto text = sync_read_text(*found);
    if (!text) return false;
    const auto data = sidecar::parse_sidecar(*text, foreign::crs::Target::for_photo(photo));
    if (!data) return false;
    return sync_news_in(photo, *data, catalog);
}

}  // namespace

std::function<bool(std::string_view)> listed_file_test(const Listing& listing, const FileCalls& calls) {
    return [&listing, &calls](std::string_view path) { return sync_listed_file(listing, path, calls); };
}

Check check_photo(const catalog::model::Photo& photo, SidecarNaming naming, const catalog::Catalog& catalog,
                  const Listing& listing, const FileCalls& calls) {
    const auto* file = photo.source.as_file();
    if (!file || photo.deleted || photo.local) return Check::Unchanged;
    // A path object only where the disk is asked: most photos are judged by the listing alone.
    const std::string_view path = file->path;
    if (!sync_present(listing, path, calls)) return Check::Missing;
    if (photo.copy_of) return Check::Unchanged;
    return sidecar_has_news(photo, path, naming, catalog, listing, calls) ? Check::News : Check::Unchanged;
}

std::size_t check_threads(std::size_t photos, unsigned processors) {
    const std::size_t most = processors == 0 ? 4 : std::min<std::size_t>(processors, 8);
    return std::min(std::max<std::size_t>(photos, 1), most);
}

std::vector<Check> check_photos(std::span<const PhotoToCheck> photos, const catalog::Catalog& catalog,
                                const Listing& listing, SyncProgress& progress, const FileCalls& calls) {
    return check_photos_on(photos, catalog, listing, progress, calls,
                           check_threads(photos.size(), base::usable_processors()));
}

std::vector<Check> check_photos_on(std::span<const PhotoToCheck> photos, const catalog::Catalog& catalog,
                                   const Listing& listing, SyncProgress& progress, const FileCalls& calls,
                                   std::size_t threads) {
    const std::size_t n = photos.size();
    progress.to_check.store(n);
    std::vector<Check> verdicts(n, Check::Unchanged);
    if (threads < 2) {
        for (std::size_t i = 0; i < n && !progress.cancelled(); ++i) {
            verdicts[i] = check_photo(*photos[i].photo, photos[i].naming, catalog, listing, calls);
            progress.checked.fetch_add(1);
        }
        return verdicts;
    }
    // Photos are taken a run at a time and each verdict goes to its own element, so the
    // workers share nothing per photo but the cancel flag.
    constexpr std::size_t RUN = 64;
    (void)base::crew_for((n + RUN - 1) / RUN, base::Crew{threads}, [&](std::size_t r) {
        const std::size_t begin = r * RUN, end = std::min(n, begin + RUN);
        std::size_t done = 0;
        for (std::size_t i = begin; i < end && !progress.cancelled(); ++i, ++done)
            verdicts[i] = check_photo(*photos[i].photo, photos[i].naming, catalog, listing, calls);
        progress.checked.fetch_add(done);
    });
    return verdicts;
}

bool same_for_sync(const catalog::PhotoPtr& a, const catalog::PhotoPtr& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (!(a->source == b->source) || a->local != b->local || a->deleted != b->deleted || a->copy_of != b->copy_of ||
        a->content_hash != b->content_hash || a->label != b->label || a->flag != b->flag || a->rating != b->rating ||
        a->file_size != b->file_size || a->captured != b->captured || a->edited != b->edited ||
        !(a->develop == b->develop))
        return false;
    auto left = a->meta, right = b->meta;
    left.regions.clear();
    right.regions.clear();
    return left == right;
}

}  // namespace zorva::engine::sync
