#include "core/filter_seam.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "utf8_scan.h"
#include "zorva/catalog/query/paths.h"

// Until the browser filter's matcher is in the library, this answers the terms the
// catalog's own views rest on (trash, local and folder scope, rating, flag, labels,
// kind, id list, album, library folder); the other terms do not narrow the result.

namespace zorva::catalog::seam {
namespace {

std::optional<std::string> library_key_of(const query::Filter& filter) {
    if (!filter.library_folder || detail::trim_white(*filter.library_folder).empty()) return std::nullopt;
    return query::folder_key(*filter.library_folder);
}

std::optional<std::string_view> path_of(const model::Photo& photo) {
    if (const auto* file = photo.source.as_file()) return std::string_view(file->path);
    return std::nullopt;
}

// Smart albums being evaluated on this thread, outermost first.
thread_local std::vector<AlbumId> evaluating;
constexpr std::size_t MAX_NESTED = 32;

// An album rule's value as an album id: a finite, whole, non-negative number, also
// when written as a string; beyond the range, the largest id.
std::optional<AlbumId> album_rule_id(const nlohmann::json& value) {
    double n = 0;
    if (value.is_number()) {
        n = value.get<double>();
    } else if (value.is_string()) {
        const std::string text(detail::trim_white(value.get_ref<const std::string&>()));
        char* end = nullptr;
        n = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(n) || n < 0 || n != std::floor(n)) return std::nullopt;
    if (n >= 18446744073709551615.0) return AlbumId{std::numeric_limits<std::uint64_t>::max()};
    return AlbumId{static_cast<std::uint64_t>(n)};
}

void rule_albums(const rules::RuleSet& set, std::vector<AlbumId>& out) {
    for (const rules::Rule& rule : set.rules) {
        if (const auto* group = std::get_if<rules::Rule::Group>(&rule.body)) {
            rule_albums(group->group, out);
        } else if (const auto* field = std::get_if<rules::Rule::Field>(&rule.body); field && field->field == "album") {
            if (auto id = album_rule_id(field->value)) out.push_back(*id);
        }
    }
}

}  // namespace

std::vector<AlbumId> albums_tested(const query::Filter& filter) {
    std::vector<AlbumId> out;
    if (filter.album) out.push_back(*filter.album);
    if (filter.rule_set) rule_albums(*filter.rule_set, out);
    return out;
}

Prepared prepare(const query::Filter& filter) {
    Prepared p{library_key_of(filter), std::nullopt};
    if (!filter.only.empty()) p.only_ids.emplace(filter.only.begin(), filter.only.end());
    return p;
}

Prepared prepare_for_album(const query::Filter& filter) { return Prepared{library_key_of(filter), std::nullopt}; }

bool matches_in(const query::Filter& f, const model::Photo& photo, const Catalog& catalog, const Prepared& prepared) {
    if (photo.deleted != f.deleted) return false;
    if (f.folder) {
        auto path = path_of(photo);
        if (!path || !query::in_folder(*path, *f.folder, f.subfolders)) return false;
    } else if (photo.local && !photo.deleted) {
        return false;
    }
    if (f.rating != 0) {
        switch (f.rating_op) {
            case query::RatingOp::AtLeast:
                if (photo.rating < f.rating) return false;
                break;
            case query::RatingOp::Exactly:
                if (photo.rating != f.rating) return false;
                break;
            case query::RatingOp::AtMost:
                if (photo.rating > f.rating) return false;
                break;
        }
    }
    if (f.flag && photo.flag != *f.flag) return false;
    if (f.label && photo.label != f.label) return false;
    if (f.kind && photo.kind != *f.kind) return false;
    if (!f.labels.empty() &&
        (!photo.label || std::find(f.labels.begin(), f.labels.end(), *photo.label) == f.labels.end()))
        return false;
    if (!f.only.empty()) {
        const bool listed = prepared.only_ids ? prepared.only_ids->contains(photo.id)
                                              : std::find(f.only.begin(), f.only.end(), photo.id) != f.only.end();
        if (!listed) return false;
    }
    if (f.album && !catalog.album_contains(*f.album, photo)) return false;
    if (prepared.library_key && !query::photo_in_root(path_of(photo), photo.local, *prepared.library_key))
        return false;
    return true;
}

bool smart_album_holds(AlbumId album, PhotoId, json::FunctionRef<bool()> evaluate) {
    if (evaluating.size() >= MAX_NESTED) return false;
    if (std::find(evaluating.begin(), evaluating.end(), album) != evaluating.end()) return false;
    evaluating.push_back(album);
    const bool holds = evaluate();
    evaluating.pop_back();
    return holds;
}

}  // namespace zorva::catalog::seam
