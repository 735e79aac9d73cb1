/*
 * Works out new names for photos without renaming anything. plan_rename_core expands the template
 * for each photo and tries the suffixes -1, -2 and so on until neither the target nor its sidecar
 * names collide. `used` holds the targets given out and `claims` the stem sidecar names, so photos
 * earlier in the list win over later ones. The core asks the disk only through the two tests
 * passed in, which plan_rename_photos supplies.
 */
#include "zorva/engine/files/rename/plan.h"

#include <limits>
#include <map>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/query/text.h"
#include "zorva/naming/tokens.h"

namespace zorva::engine::rename {
namespace {

namespace fs = std::filesystem;

std::string path_text(const fs::path& path) { return base::to_valid_utf8(path.native()); }

// Stops at the largest value instead of wrapping. Photos past that point share one number, and the
// suffix tells their names apart.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The name split at its last dot; a leading dot alone is part of the stem.
std::pair<std::string, std::optional<std::string>> split_name(const std::string& name) {
    // "a.b.jpg" gives "a.b" and "jpg"; ".hidden" has no extension; "a." has an empty one, and
    // candidate puts its dot back.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {name, std::nullopt};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// The number goes before the extension: "a", "jpg" and 2 give "a-2.jpg", while 0 gives the plain
// "a.jpg".
std::string candidate(const std::string& stem, const std::optional<std::string>& ext, std::uint64_t n) {
    std::string out = n == 0 ? stem : stem + "-" + std::to_string(n);
    if (ext) out += "." + *ext;
    return out;
}

fs::path with_ext(fs::path path, const char* ext) { return path.replace_extension(ext); }

// The four sidecar names a file at the path may have.
std::array<fs::path, 4> sidecar_names_of(const fs::path& target) {
    // For a.jpg the result is a.xmp, a.XMP, a.jpg.xmp and a.jpg.XMP.
    const fs::path full = target.native() + ".xmp";
    return {with_ext(target, "xmp"), with_ext(target, "XMP"), full, with_ext(full, "XMP")};
}

// Who was given a target stem. Photos that share a stem now, such as a.jpg and a.png, have the
// same owner key and may share the new one too.
struct Claim {
    std::string owner;  // the claimer's own stem-sidecar key
    bool has_sidecar = false;
};

}  // namespace

nlohmann::json plan_json(const RenamePlan& plan) {
    nlohmann::json out = {{"id", plan.id.value}, {"from", plan.from}, {"to", plan.to}};
    // Plans for photos without a file have neither path, and the keys are then left out.
    if (plan.from_path) out["from_path"] = *plan.from_path;
    if (plan.to_path) out["to_path"] = *plan.to_path;
    return out;
}

nlohmann::json plans_json(std::span<const RenamePlan> plans) {
    auto out = nlohmann::json::array();
    for (const auto& plan : plans) out.push_back(plan_json(plan));
    return out;
}

// Unknown ids are skipped. Of several photos with the same file path only the first is kept, as
// the file can be renamed once; photos without a file all stay.
std::vector<catalog::PhotoPtr> rename_photos(const catalog::Catalog& catalog,
                                             std::span<const catalog::model::PhotoId> ids) {
    std::vector<catalog::PhotoPtr> out;
    std::set<std::string> files;
    for (const auto id : ids) {
        auto photo = catalog.photo(id);
        if (!photo) continue;
        if (const auto* file = photo->source.as_file(); file && !files.insert(file->path).second) continue;
        out.push_back(std::move(photo));
    }
    return out;
}

std::vector<RenamePlan> plan_rename_core(std::span<const catalog::PhotoPtr> photos, std::string_view name_template,
                                         std::uint64_t start, const PathTest& exists, const SameFileTest& same_file) {
    std::set<std::string> used;
    std::map<std::string, Claim> claims;
    std::vector<RenamePlan> plans;
    plans.reserve(photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const auto& photo = *photos[i];
        // The number follows the position in the list, whichever names turn out to be taken.
        const auto name = naming::expand(name_template, photo, saturating_add(start, i));
        const auto [stem, ext] = split_name(name);
        RenamePlan plan{photo.id, photo.file_name, {}, std::nullopt, std::nullopt};
        const auto* file = photo.source.as_file();
        if (!file) {
            for (std::uint64_t n = 0;; ++n) {
                auto c = candidate(stem, ext, n);
                // The prefix keeps these names apart from the real paths in `used`. The insert
                // tests and reserves the name in one step.
                if (!used.insert("demo:" + catalog::query::fold_text(c)).second) continue;
                plan.to = std::move(c);
                break;
            }
            plans.push_back(std::move(plan));
            continue;
        }
        const fs::path from(file->path);
        const auto folder = from.parent_path();
        const auto own_key = rename_path_key(path_text(with_ext(from, "xmp")));
        const bool has_stem = exists(with_ext(from, "xmp")) || exists(with_ext(from, "XMP"));
        const auto from_key = catalog::query::fold_text(path_text(from));
        for (std::uint64_t n = 0;; ++n) {
            auto c = candidate(stem, ext, n);
            const fs::path target = folder.empty() ? fs::path(c) : folder / c;
            const auto text = path_text(target);
            // The photo's own file does not block its target, even when only the spelling changes,
            // as in a.jpg → A.jpg on a disk where both are one file.
            const bool own = same_path(target, from) ||
                             (from_key == catalog::query::fold_text(text) && exists(target) && same_file(from, target));
            bool taken = false;
            // A sidecar already lying at the target would end up beside the wrong photo, so it
            // rules the name out. For the photo's own name those are its own sidecars.
            if (!own)
                for (const auto& sidecar : sidecar_names_of(target)) taken = taken || exists(sidecar);
            const auto stem_key = rename_path_key(path_text(with_ext(target, "xmp")));
            // Photos of different stems may meet on one stem only if none has a stem sidecar. Were
            // a.jpg with a.xmp and b.png both to become x, x.xmp would seem to belong to both.
            if (auto claim = claims.find(stem_key);
                claim != claims.end() && claim->second.owner != own_key && (has_stem || claim->second.has_sidecar))
                taken = true;
            const auto key = catalog::query::fold_text(text);
            if (used.contains(key)) continue;
            if (taken || (!own && exists(target))) continue;
            // Reserved only once all checks have passed, so rejected candidates stay open to later
            // photos.
            used.insert(key);
            auto [at, fresh] = claims.try_emplace(stem_key, Claim{own_key, has_stem});
            // The first owner stays; a later claimer can add the sidecar mark but not clear it.
            if (!fresh) at->second.has_sidecar = at->second.has_sidecar || has_stem;
            plan.to = std::move(c);
            plan.from_path = file->path;
            plan.to_path = text;
            break;
        }
        plans.push_back(std::move(plan));
    }
    return plans;
}

std::vector<RenamePlan> plan_rename_photos(std::span<const catalog::PhotoPtr> photos, std::string_view name_template,
                                           std::uint64_t start, const TextTest& exists) {
    RealFs disk;
    // The caller's test receives valid UTF-8 text, while same_file gets the paths themselves.
    // `disk` is captured by reference, which holds because the tests are used only during this
    // call.
    return plan_rename_core(
        photos, name_template, start, [&](const fs::path& p) { return exists(path_text(p)); },
        [&](const fs::path& a, const fs::path& b) { return disk.same_file(a, b); });
}

}  // namespace zorva::engine::rename
