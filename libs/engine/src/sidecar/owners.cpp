/*
 * Decides which photo may use the stem-named sidecar when several files share a stem, and gives
 * the others the full-name form. StemOwners::among() walks the catalog once and records an owner
 * for each requested stem that two or more photos claim. naming() consults that table and then a
 * test for sibling files, and namings_in() does both for a batch.
 */
#include <tuple>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/sidecar_naming.h"

namespace zorva::engine::sidecar {

namespace zm = catalog::model;

namespace {

bool is_ascii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Non-ASCII paths are made valid UTF-8 before lowering; plain ASCII ones take the shorter route.
std::string lower_path(std::string_view path) {
    return is_ascii(path) ? base::ascii_lower(path) : base::to_lower(base::to_valid_utf8(path));
}

// Raw photos first, then by lower-cased path, then the smaller id.
using Rank = std::tuple<bool, std::string, zm::PhotoId>;

struct Tally {
    std::size_t photos = 0;
    std::optional<Rank> best;
};

}  // namespace

StemOwners StemOwners::among(const catalog::Catalog& catalog, std::span<const zm::PhotoId> ids) {
    // Holds the stems of the requested photos only, so the walk below can pass over the others
    // after one lookup.
    std::unordered_map<std::string, Tally, Hash, std::equal_to<>> wanted;
    for (const zm::PhotoId id : ids)
        if (const zm::Photo* photo = catalog.find_photo(id))
            if (const auto* file = photo->source.as_file()) wanted.try_emplace(stem_key(file->path));
    StemOwners out;
    if (wanted.empty()) return out;

    std::string key;  // reused: this walk over every photo is the cost of a batch
    for (const auto& [id, photo] : catalog.photos()) {
        const auto* file = photo->source.as_file();
        if (file == nullptr) continue;
        stem_key_into(file->path, key);
        const auto found = wanted.find(std::string_view(key));
        // Copies are skipped only here: their field lies on another cache line of the record.
        if (found == wanted.end() || photo->copy_of) continue;
        Tally& tally = found->second;
        ++tally.photos;
        // False sorts before true, so a raw file wins: (false, "b/x.cr2") ranks ahead of (true,
        // "a/x.jpg"). The id settles equal paths, so the order of the walk doesn't matter.
        Rank rank{photo->kind != zm::MediaKind::Raw, lower_path(file->path), id};
        if (!tally.best || rank < *tally.best) tally.best = std::move(rank);
    }
    // A stem with one claimant gets no entry; owner() then returns nullopt and naming() relies on
    // the sibling test.
    for (auto& [stem, tally] : wanted)
        if (tally.photos >= 2) out.owners_.emplace(stem, std::get<2>(*tally.best));
    return out;
}

std::optional<zm::PhotoId> StemOwners::owner(std::string_view stem) const {
    const auto found = owners_.find(stem);
    if (found == owners_.end()) return std::nullopt;
    return found->second;
}

SidecarNaming StemOwners::naming(const zm::Photo& photo, SidecarNaming preferred, const FileTest& is_file) const {
    const auto* file = photo.source.as_file();
    if (file == nullptr || preferred == SidecarNaming::Full) return preferred;
    if (const auto owned_by = owner(stem_key(file->path)); owned_by && *owned_by != photo.id)
        return SidecarNaming::Full;
    // The recorded owner comes through here too, so a sibling on disk can still move it to the
    // full name.
    return stem_claimed_by_sibling(file->path, is_file) ? SidecarNaming::Full : SidecarNaming::Stem;
}

std::vector<SidecarNaming> namings_in(const catalog::Catalog& catalog, SidecarNaming preferred,
                                      std::span<const zm::PhotoId> ids, const FileTest& is_file) {
    std::vector<SidecarNaming> out;
    out.reserve(ids.size());
    // Ownership can't change this answer, so the catalog walk is skipped.
    if (preferred == SidecarNaming::Full) {
        out.assign(ids.size(), SidecarNaming::Full);
        return out;
    }
    const StemOwners owners = StemOwners::among(catalog, ids);
    for (const zm::PhotoId id : ids) {
        const zm::Photo* photo = catalog.find_photo(id);
        // An unknown id still takes a place, which keeps the result aligned with `ids`.
        out.push_back(photo ? owners.naming(*photo, preferred, is_file) : preferred);
    }
    return out;
}

}  // namespace zorva::engine::sidecar
