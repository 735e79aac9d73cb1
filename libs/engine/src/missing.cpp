// The search for missing photos' files: by name (and size) first, by content under another
// name when the library knows the photo's hash. Each file is read at most once per search,
// and only for a photo whose hash can tell it apart.

#include "zorva/engine/missing.h"

#include <sys/stat.h>

#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/catalog/query/text.h"
#include "zorva/engine/availability.h"
#include "zorva/engine/import_expand.h"
#include "zorva/engine/import_move.h"

namespace zorva::engine::missing {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Follows links. A file that cannot be asked gives no size, which is not the same as a size of 0.
std::optional<std::uint64_t> size_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

// Accepts 5 whether it is held as signed or unsigned, and refuses -1 and 5.0. The callers read the
// value as unsigned, where -1 would turn into a huge id.
bool non_negative_integer(const json& v) {
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

// The walked files of one search and what was learnt about them, each asked at most once.
class Walked {
public:
    // files_ is declared before the other two, so it is filled by the time its size is taken for
    // them.
    explicit Walked(std::vector<std::string> files) : files_(std::move(files)), sizes_(files_.size()), hashes_(files_.size()) {}

    std::size_t count() const { return files_.size(); }
    const std::string& path(std::size_t i) const { return files_[i]; }
    const std::optional<std::uint64_t>& size(std::size_t i) {
        if (!sizes_[i]) sizes_[i] = size_of(files_[i]);
        return *sizes_[i];
    }
    // Reads the file on the first call only. A failure is kept as an empty answer, so a file that
    // cannot be read is not tried again for the next photo.
    const std::optional<std::string>& hash(std::size_t i) {
        if (!hashes_[i]) {
            auto hashed = import_move::hash_file(files_[i]);
            hashes_[i] = hashed ? std::optional(hashed->to_hex()) : std::nullopt;
        }
        return *hashes_[i];
    }
    // Built on first use: files by size, in walk order.
    const std::vector<std::size_t>* of_size(std::uint64_t size) {
        // The first call asks the size of every walked file. Files without one are left out. The
        // map does not change afterwards, so the returned pointers stay good as long as this
        // object does.
        if (!by_size_) {
            by_size_.emplace();
            for (std::size_t i = 0; i < files_.size(); ++i)
                if (const auto& s = this->size(i)) (*by_size_)[*s].push_back(i);
        }
        const auto found = by_size_->find(size);
        return found == by_size_->end() ? nullptr : &found->second;
    }

private:
    std::vector<std::string> files_;
    // Here and in hashes_ the outer optional says whether the file has been asked, the inner one
    // what came of it.
    std::vector<std::optional<std::optional<std::uint64_t>>> sizes_;
    std::vector<std::optional<std::optional<std::string>>> hashes_;
    std::optional<std::unordered_map<std::uint64_t, std::vector<std::size_t>>> by_size_;
};

}  // namespace

json FindPlan::to_json() const {
    json found_rows = json::array();
    for (const auto& f : found)
        found_rows.push_back(
            {{"by", f.by == FoundBy::content ? "content" : "name"}, {"from", f.from}, {"id", f.id.value}, {"to", f.to}});
    json ambiguous_rows = json::array();
    for (const auto& a : ambiguous)
        ambiguous_rows.push_back({{"candidates", a.candidates}, {"from", a.from}, {"id", a.id.value}});
    return {{"ambiguous", std::move(ambiguous_rows)}, {"found", std::move(found_rows)}, {"missing", missing}};
}

// Reads what to_json writes, and is lenient: a value that is no object gives an empty plan, and a
// malformed row is skipped without touching the others. The missing count is taken as it stands
// and not compared with the rows.
FindPlan FindPlan::from_json(const json& value) {
    FindPlan plan;
    if (!value.is_object()) return plan;
    // Returns a pointer into e, or null for an absent key.
    const auto entry = [](const json& e, const char* key) -> const json* {
        const auto it = e.find(key);
        return it == e.end() ? nullptr : &*it;
    };
    if (const auto* rows = entry(value, "found"); rows && rows->is_array())
        for (const auto& e : *rows) {
            if (!e.is_object()) continue;
            const auto *id = entry(e, "id"), *from = entry(e, "from"), *to = entry(e, "to"), *by = entry(e, "by");
            if (!id || !non_negative_integer(*id) || !from || !from->is_string() || !to || !to->is_string()) continue;
            // Anything but "content", an absent entry included, reads as a match by name.
            const bool content = by && by->is_string() && by->get_ref<const std::string&>() == "content";
            plan.found.push_back({from->get<std::string>(), to->get<std::string>(),
                                  catalog::model::PhotoId{id->get<std::uint64_t>()},
                                  content ? FoundBy::content : FoundBy::name});
        }
    if (const auto* rows = entry(value, "ambiguous"); rows && rows->is_array())
        for (const auto& e : *rows) {
            if (!e.is_object()) continue;
            const auto *id = entry(e, "id"), *from = entry(e, "from"), *list = entry(e, "candidates");
            if (!id || !non_negative_integer(*id) || !from || !from->is_string() || !list || !list->is_array()) continue;
            AmbiguousFile a{from->get<std::string>(), {}, catalog::model::PhotoId{id->get<std::uint64_t>()}};
            // Candidates that are not strings are dropped, but the row stays even if none is left.
            for (const auto& c : *list)
                if (c.is_string()) a.candidates.push_back(c.get<std::string>());
            plan.ambiguous.push_back(std::move(a));
        }
    if (const auto* count = entry(value, "missing"); count && non_negative_integer(*count))
        plan.missing = count->get<std::uint64_t>();
    return plan;
}

// Only the part before the first colon counts: "ab12:9" gives "ab12", a text without a colon is
// taken whole, and ":9" gives nothing.
std::optional<std::string> stored_hash(const catalog::model::Photo& photo) {
    if (!photo.content_hash) return std::nullopt;
    const std::string_view text = *photo.content_hash;
    auto head = text.substr(0, text.find(':'));
    if (head.empty()) return std::nullopt;
    return std::string(head);
}

// find_candidates relies on the first test, as it follows as_file() without asking again.
bool is_live_file(const catalog::model::Photo& photo) {
    return photo.source.as_file() && !photo.deleted && !photo.local;
}

// Folding lets names that differ only in case meet. A path that ends in a separator has no file
// name and gives an empty key.
std::string name_key(std::string_view path) {
    const auto name = fs::path(path).filename();
    if (name.empty()) return {};
    return catalog::query::fold_text(base::to_valid_utf8(name.native()));
}

std::string path_key(std::string_view path) { return catalog::query::fold_text(catalog::query::folder_key(path)); }

// Copies what the search needs, so plan_find_missing can do without the catalog.
std::vector<Candidate> find_candidates(const catalog::Catalog& catalog) {
    std::vector<Candidate> out;
    for (const auto& [id, photo] : catalog.photos())
        if (is_live_file(*photo))
            out.push_back({photo->source.as_file()->path, stored_hash(*photo), id, photo->file_size});
    return out;
}

// Only works out a plan and leaves the catalog alone. Photos are served in the order given, and a
// file taken by an earlier one is no longer there for a later one.
std::expected<FindPlan, std::string> plan_find_missing(std::span<const Candidate> candidates, const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::unexpected(fmt::format("{}: not a folder", base::to_valid_utf8(folder.native())));
    std::vector<const Candidate*> gone;
    for (const auto& c : candidates)
        if (!fs_exists(c.path)) gone.push_back(&c);
    FindPlan plan;
    // Nothing is missing, so the folder is not walked at all.
    if (gone.empty()) return plan;

    // A file that belongs to another photo must not be offered as the missing one. The views point
    // into candidates.
    std::unordered_set<std::string_view> in_use;
    for (const auto& c : candidates) in_use.insert(c.path);
    const fs::path roots[] = {folder};
    auto expanded = import::expand_noting(roots, std::nullopt, walk::MAX_DEPTH, walk::MAX_ENTRIES, {});
    // A name that is not text could never enter the catalog.
    std::erase_if(expanded.files, [&](const std::string& f) { return in_use.contains(f) || !base::is_valid_utf8(f); });
    Walked walked(std::move(expanded.files));
    std::unordered_map<std::string, std::vector<std::size_t>> by_name;
    for (std::size_t i = 0; i < walked.count(); ++i)
        if (auto key = name_key(walked.path(i)); !key.empty()) by_name[std::move(key)].push_back(i);
    // Each walked file can be the match of one photo at most.
    std::vector<bool> claimed(walked.count(), false);

    for (const Candidate* c : gone) {
        std::vector<std::size_t> same_name;
        if (const auto named = by_name.find(name_key(c->path)); named != by_name.end())
            for (const std::size_t i : named->second) {
                if (claimed[i]) continue;
                // A size of 0 stands for unknown and lets any file of that name pass. A file whose
                // own size cannot be read fails the comparison when the photo's is known.
                if (c->size != 0 && walked.size(i) != std::optional(c->size)) continue;
                same_name.push_back(i);
            }
        std::optional<std::size_t> match;
        FoundBy by = FoundBy::name;
        // With a known hash the content decides first, so of two files with the same name the
        // right one is picked instead of calling them ambiguous.
        if (c->hash) {
            for (const std::size_t i : same_name)
                if (walked.hash(i) == c->hash) {
                    match = i;
                    break;
                }
            // Only files of exactly the photo's size are hashed. Without a known size this step is
            // left out, since it would mean reading the whole folder.
            if (!match && c->size != 0)
                if (const auto* sized = walked.of_size(c->size))
                    for (const std::size_t i : *sized)
                        if (!claimed[i] && walked.hash(i) == c->hash) {
                            match = i;
                            by = FoundBy::content;
                            break;
                        }
        }
        if (!match) {
            // A lone file with the right name is taken even when the hash is known and did not
            // match.
            if (same_name.size() == 1) {
                match = same_name.front();
            } else if (same_name.size() > 1) {
                // Several files fit equally well and none is chosen. They are not claimed either,
                // so a later photo may still take one of them.
                AmbiguousFile a{c->path, {}, c->id};
                for (const std::size_t i : same_name) a.candidates.push_back(walked.path(i));
                plan.ambiguous.push_back(std::move(a));
                continue;
            }
        }
        if (!match) continue;
        claimed[*match] = true;
        plan.found.push_back({c->path, walked.path(*match), c->id, by});
    }
    // Photos with ambiguous files count as missing too: with 5 gone, 3 found and 1 ambiguous this
    // is 2. Each gone photo adds at most one found row, so the difference cannot go below zero.
    plan.missing = gone.size() - plan.found.size();
    return plan;
}

}  // namespace zorva::engine::missing
