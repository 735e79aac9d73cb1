// The search for missing photos' files: by name (and size) first, by content under another
// name when the library knows the photo's hash. Each file is read at most once per search,
// and only for a photo whose hash can tell it apart.

#include "zorva/engine/files/missing.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/parallel.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/catalog/query/text.h"
#include "zorva/engine/files/availability.h"
#include "zorva/engine/error.h"
#include "zorva/engine/import/expand.h"
#include "zorva/engine/import/move.h"

namespace zorva::engine::missing {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Empty when the system call fails, so that an unreadable file is never mistaken for one of zero
// bytes.
std::optional<std::uint64_t> size_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

// Both tests are needed because a JSON value built from a signed integer is not marked unsigned
// even when it is 5; -1 and 2.0 are refused.
bool non_negative_integer(const json& v) {
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

// The walked files of one search and what was learnt about them, each asked at most once.
// A file that is some photo's recorded path, or whose name is not text (it could never enter
// the catalog), is never offered.
class Walked {
public:
    // in_use is held by reference and its views point into strings owned elsewhere, so both must
    // outlive this object.
    Walked(std::vector<std::string> files, const std::unordered_set<std::string_view>& in_use)
        : files_(std::move(files)), in_use_(in_use), sizes_(files_.size()), hashes_(files_.size()) {}

    std::size_t count() const { return files_.size(); }
    const std::string& path(std::size_t i) const { return files_[i]; }
    bool offered(std::size_t i) const { return !in_use_.contains(files_[i]) && base::is_valid_utf8(files_[i]); }
    const std::optional<std::uint64_t>& size(std::size_t i) {
        if (!sizes_[i]) sizes_[i] = size_of(files_[i]);
        return *sizes_[i];
    }
    const std::optional<std::string>& hash(std::size_t i) {
        // A failed hash is stored as an inner nullopt, which still counts as asked; the file is
        // not read again for the next photo.
        if (!hashes_[i]) {
            auto hashed = import_move::hash_file(files_[i]);
            hashes_[i] = hashed ? std::optional(hashed->to_hex()) : std::nullopt;
        }
        return *hashes_[i];
    }
    // The sizes of these files, asked side by side.
    void learn_sizes(std::span<const std::size_t> which) {
        // The chunks write to sizes_ without a lock, so `which` must not name the same file twice.
        base::par_chunks(which.size(), 256, [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) sizes_[which[k]] = size_of(files_[which[k]]);
        });
    }
    // Built on first use: the offered files by size, in walk order.
    const std::vector<std::size_t>* of_size(std::uint64_t size) {
        // The first call asks for the size of every offered file not yet measured, so it is left
        // until a photo has to be sought by content.
        if (!by_size_) {
            by_size_.emplace();
            for (std::size_t i = 0; i < files_.size(); ++i)
                if (offered(i))
                    if (const auto& s = this->size(i)) (*by_size_)[*s].push_back(i);
        }
        const auto found = by_size_->find(size);
        return found == by_size_->end() ? nullptr : &found->second;
    }

private:
    std::vector<std::string> files_;
    const std::unordered_set<std::string_view>& in_use_;
    // The outer optional says whether the file was asked, the inner one whether there was an
    // answer. hashes_ works the same way.
    std::vector<std::optional<std::optional<std::uint64_t>>> sizes_;
    std::vector<std::optional<std::optional<std::string>>> hashes_;
    std::optional<std::unordered_map<std::uint64_t, std::vector<std::size_t>>> by_size_;
};

// is_transparent, together with std::equal_to<>, lets the map be searched with a string_view
// without building a std::string for each walked file.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// The name key of a walked path into `out`; plain ASCII names, most of them, without a copy
// through Unicode folding.
void walked_name_key(const std::string& path, std::string& out) {
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the name.
    // "/a/IMG_1.JPG" gives "IMG_1.JPG", which is lowered to "img_1.jpg" below.
    const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        out = name_key(path);
        return;
    }
    out.assign(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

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

// Reads leniently what to_json writes: a malformed row is skipped and the rest kept, and a value
// that is not an object gives an empty plan.
FindPlan FindPlan::from_json(const json& value) {
    FindPlan plan;
    if (!value.is_object()) return plan;
    const auto entry = [](const json& e, const char* key) -> const json* {
        const auto it = e.find(key);
        return it == e.end() ? nullptr : &*it;
    };
    if (const auto* rows = entry(value, "found"); rows && rows->is_array())
        for (const auto& e : *rows) {
            if (!e.is_object()) continue;
            const auto *id = entry(e, "id"), *from = entry(e, "from"), *to = entry(e, "to"), *by = entry(e, "by");
            if (!id || !non_negative_integer(*id) || !from || !from->is_string() || !to || !to->is_string()) continue;
            // A row without "by", or with any other word there, counts as found by name.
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
            for (const auto& c : *list)
                if (c.is_string()) a.candidates.push_back(c.get<std::string>());
            plan.ambiguous.push_back(std::move(a));
        }
    if (const auto* count = entry(value, "missing"); count && non_negative_integer(*count))
        plan.missing = count->get<std::uint64_t>();
    return plan;
}

// The part of the recorded hash before the first colon: "ab12:900" gives "ab12", and text without
// a colon is taken whole. An empty head counts as no hash, so ":900" cannot match anything.
std::optional<std::string> stored_hash(const catalog::model::Photo& photo) {
    if (!photo.content_hash) return std::nullopt;
    const std::string_view text = *photo.content_hash;
    auto head = text.substr(0, text.find(':'));
    if (head.empty()) return std::nullopt;
    return std::string(head);
}

bool is_live_file(const catalog::model::Photo& photo) {
    return photo.source.as_file() && !photo.deleted && !photo.local;
}

// Missing and walked files meet through this key, so walked_name_key must give the same result for
// plain ASCII names. A path that ends in a slash has no name and gives an empty key, which the
// search passes over.
std::string name_key(std::string_view path) {
    const auto name = fs::path(path).filename();
    if (name.empty()) return {};
    return catalog::query::fold_text(base::to_valid_utf8(name.native()));
}

std::string path_key(std::string_view path) { return catalog::query::fold_text(catalog::query::folder_key(path)); }

std::vector<Candidate> find_candidates(const catalog::Catalog& catalog) {
    std::vector<Candidate> out;
    for (const auto& [id, photo] : catalog.photos())
        if (is_live_file(*photo))
            out.push_back({photo->source.as_file()->path, stored_hash(*photo), id, photo->file_size});
    return out;
}

// Plans only, and changes neither files nor catalog. The candidates should include photos whose
// files are present, since their paths keep those files from being offered to a missing photo.
// Matching runs in candidate order, and a walked file goes to one photo at most.
std::expected<FindPlan, base::ErrorCause> plan_find_missing(std::span<const Candidate> candidates,
                                                           const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return failure(base::ErrorKind::NotFound, fmt::format("{}: not a folder", base::to_valid_utf8(folder.native())));
    // The system is asked on the worker pool: one call per photo and per same-name file is
    // most of what the search costs beyond the walk.
    std::vector<char> present(candidates.size());
    base::par_chunks(candidates.size(), 256, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) present[i] = fs_exists(candidates[i].path);
    });
    std::vector<const Candidate*> gone;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (!present[i]) gone.push_back(&candidates[i]);
    FindPlan plan;
    // Nothing is missing, so the folder is not walked at all.
    if (gone.empty()) return plan;

    std::unordered_set<std::string_view> in_use;
    // These views point into the candidates' own strings, which stay in place for the whole
    // search.
    for (const auto& c : candidates) in_use.insert(c.path);
    const fs::path roots[] = {folder};
    Walked walked(import::expand_noting(roots, std::nullopt, walk::MAX_DEPTH, walk::MAX_ENTRIES, {}).files, in_use);
    // Only the names of the missing photos are indexed: the walked files of each, in walk order.
    std::vector<std::string> gone_keys(gone.size());
    base::par_chunks(gone.size(), 256, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) gone_keys[k] = name_key(gone[k]->path);
    });
    std::unordered_map<std::string, std::vector<std::size_t>, TextHash, std::equal_to<>> by_name;
    // Every key goes in before the parallel pass below, which only searches the map; pointers to
    // its lists therefore stay valid.
    for (const std::string& key : gone_keys)
        if (!key.empty()) by_name.try_emplace(key);
    // The walked names are folded side by side; each list then takes its files in walk order.
    constexpr std::size_t CHUNK = 4096;
    using Hit = std::pair<std::size_t, std::vector<std::size_t>*>;
    // Rounded up, so 4097 files give two parts. Each chunk fills its own part, found by begin /
    // CHUNK, and needs no lock.
    std::vector<std::vector<Hit>> hits((walked.count() + CHUNK - 1) / CHUNK);
    base::par_chunks(walked.count(), CHUNK, [&](std::size_t begin, std::size_t end) {
        std::string key;
        auto& mine = hits[begin / CHUNK];
        for (std::size_t i = begin; i < end; ++i) {
            walked_name_key(walked.path(i), key);
            if (key.empty()) continue;
            if (const auto named = by_name.find(std::string_view(key)); named != by_name.end() && walked.offered(i))
                mine.emplace_back(i, &named->second);
        }
    });
    // The parts are joined in chunk order, which restores the walk order whichever worker finished
    // first.
    for (const auto& part : hits)
        for (const auto& [i, list] : part) list->push_back(i);
    // A recorded size of 0 means unknown. If no missing photo has a size, the same-name files need
    // not be measured.
    if (std::any_of(gone.begin(), gone.end(), [](const Candidate* c) { return c->size != 0; })) {
        std::vector<std::size_t> named;
        for (const auto& [name, files] : by_name) named.insert(named.end(), files.begin(), files.end());
        walked.learn_sizes(named);
    }
    std::vector<bool> claimed(walked.count(), false);

    for (std::size_t k = 0; k < gone.size(); ++k) {
        const Candidate* c = gone[k];
        std::vector<std::size_t> same_name;
        if (const auto named = by_name.find(std::string_view(gone_keys[k])); named != by_name.end())
            for (const std::size_t i : named->second) {
                if (claimed[i]) continue;
                // A file whose size could not be read has no value here and so differs from any
                // recorded size.
                if (c->size != 0 && walked.size(i) != std::optional(c->size)) continue;
                same_name.push_back(i);
            }
        std::optional<std::size_t> match;
        FoundBy by = FoundBy::name;
        if (c->hash) {
            // Among files of the same name the first with the right hash wins. c->hash holds a
            // value here, so a file that could not be hashed never equals it.
            for (const std::size_t i : same_name)
                if (walked.hash(i) == c->hash) {
                    match = i;
                    break;
                }
            // Searching by content needs a known size: only files of exactly that size are hashed,
            // not everything that was walked.
            if (!match && c->size != 0)
                if (const auto* sized = walked.of_size(c->size))
                    for (const std::size_t i : *sized)
                        if (!claimed[i] && walked.hash(i) == c->hash) {
                            match = i;
                            by = FoundBy::content;
                            break;
                        }
        }
        // Without a hash match, a single file of that name is taken, while several are listed as
        // ambiguous and none is claimed, so later photos may still match them.
        if (!match) {
            if (same_name.size() == 1) {
                match = same_name.front();
            } else if (same_name.size() > 1) {
                AmbiguousFile a{c->path, {}, c->id};
                for (const std::size_t i : same_name) a.candidates.push_back(walked.path(i));
                plan.ambiguous.push_back(std::move(a));
                continue;
            }
        }
        if (!match) continue;
        // Later photos skip this file, so two missing photos with the same name cannot both be
        // pointed at it.
        claimed[*match] = true;
        plan.found.push_back({c->path, walked.path(*match), c->id, by});
    }
    // Ambiguous photos count as missing too: of 10 gone with 6 found and 1 ambiguous, this is 4.
    plan.missing = gone.size() - plan.found.size();
    return plan;
}

}  // namespace zorva::engine::missing
