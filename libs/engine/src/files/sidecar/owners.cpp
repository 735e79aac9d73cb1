#include <algorithm>
#include <tuple>

#include "zorva/base/ascii.h"
#include "zorva/base/parallel.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/files/sidecar_naming.h"

namespace zorva::engine::sidecar {

namespace zm = catalog::model;

namespace {

bool is_ascii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string lower_path(std::string_view path) {
    return is_ascii(path) ? base::ascii_lower(path) : base::to_lower(base::to_valid_utf8(path));
}

// Raw photos first, then by lower-cased path, then the smaller id.
using Rank = std::tuple<bool, std::string, zm::PhotoId>;

Rank stem_rank(const zm::Photo& photo) {
    return {photo.kind != zm::MediaKind::Raw, lower_path(photo.source.as_file()->path), photo.id};
}

using HashedStem = std::pair<std::size_t, const zm::Photo*>;

bool stem_hash_less(const HashedStem& a, const HashedStem& b) { return a.first < b.first; }

}  // namespace

StemOwners StemOwners::among(const catalog::Catalog& catalog, std::span<const zm::PhotoId> ids) {
    // Stems are compared by their hash first; only photos whose hash another photo shares
    // have their stems compared as text. Nearly every stem has one photo, so this walk over
    // every photo of the catalog keeps no text per photo.
    std::string key;
    const auto hash_into = [](const zm::Photo& photo, std::string& text) {
        stem_key_into(photo.source.as_file()->path, text);
        return std::hash<std::string_view>{}(text);
    };
    // The hashes are worked out on the worker pool: a folder of a large library has a
    // hundred thousand photos, and the catalog more.
    const auto hash_all = [&](std::vector<HashedStem>& stems) {
        base::par_chunks(stems.size(), 1024, [&](std::size_t begin, std::size_t end) {
            std::string text;
            for (std::size_t i = begin; i < end; ++i) stems[i].first = hash_into(*stems[i].second, text);
        });
    };
    std::vector<HashedStem> wanted;
    wanted.reserve(ids.size());
    for (const zm::PhotoId id : ids)
        if (const zm::Photo* photo = catalog.find_photo(id); photo && photo->source.as_file()) wanted.emplace_back(0, photo);
    StemOwners out;
    if (wanted.empty()) return out;
    hash_all(wanted);
    std::sort(wanted.begin(), wanted.end(), stem_hash_less);

    // The catalog's photos of the wanted stems' hashes. The wanted photos' own hashes are
    // known: both lists go by id, so they are met in one pass without a lookup, and only
    // the others' stems are hashed.
    std::vector<std::pair<zm::PhotoId, std::size_t>> known;
    known.reserve(wanted.size());
    for (const auto& [hash, photo] : wanted) known.emplace_back(photo->id, hash);
    std::sort(known.begin(), known.end());
    std::vector<HashedStem> sharing;
    std::vector<HashedStem> others;
    auto next_known = known.begin();
    for (const auto& [id, photo] : catalog.photos()) {
        while (next_known != known.end() && next_known->first < id) ++next_known;
        const bool is_known = next_known != known.end() && next_known->first == id;
        // Copies are skipped only here: their field lies on another cache line of the record.
        if (!photo->source.as_file() || photo->copy_of) continue;
        if (is_known)
            sharing.emplace_back(next_known->second, photo.get());
        else
            others.emplace_back(0, photo.get());
    }
    hash_all(others);
    for (const auto& hashed : others)
        if (std::binary_search(wanted.begin(), wanted.end(), hashed, stem_hash_less)) sharing.push_back(hashed);
    std::sort(sharing.begin(), sharing.end(), stem_hash_less);

    for (auto run = sharing.begin(); run != sharing.end();) {
        const auto end = std::upper_bound(run, sharing.end(), *run, stem_hash_less);
        if (end - run >= 2) {
            // Raw photos first, then by lower-cased path, then the smaller id.
            std::unordered_map<std::string, std::pair<std::size_t, Rank>> stems;
            for (auto it = run; it != end; ++it) {
                stem_key_into(it->second->source.as_file()->path, key);
                Rank rank = stem_rank(*it->second);
                const auto [at, fresh] = stems.try_emplace(key, 0, rank);
                ++at->second.first;
                if (!fresh && rank < at->second.second) at->second.second = std::move(rank);
            }
            const auto asked = std::equal_range(wanted.begin(), wanted.end(), *run, stem_hash_less);
            for (auto& [stem, tally] : stems) {
                if (tally.first < 2) continue;
                const bool is_wanted = std::any_of(asked.first, asked.second, [&](const HashedStem& w) {
                    stem_key_into(w.second->source.as_file()->path, key);
                    return key == stem;
                });
                if (is_wanted) out.owners_.emplace(stem, std::get<2>(tally.second));
            }
        }
        run = end;
    }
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
    return stem_claimed_by_sibling(file->path, is_file) ? SidecarNaming::Full : SidecarNaming::Stem;
}

std::vector<SidecarNaming> namings_in(const catalog::Catalog& catalog, SidecarNaming preferred,
                                      std::span<const zm::PhotoId> ids, const FileTest& is_file) {
    std::vector<SidecarNaming> out;
    out.reserve(ids.size());
    if (preferred == SidecarNaming::Full) {
        out.assign(ids.size(), SidecarNaming::Full);
        return out;
    }
    const StemOwners owners = StemOwners::among(catalog, ids);
    for (const zm::PhotoId id : ids) {
        const zm::Photo* photo = catalog.find_photo(id);
        out.push_back(photo ? owners.naming(*photo, preferred, is_file) : preferred);
    }
    return out;
}

}  // namespace zorva::engine::sidecar
