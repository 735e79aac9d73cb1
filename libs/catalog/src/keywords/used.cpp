/*
 * Gathers the distinct keyword texts of counted photos in one walk, in the order they first
 * appear, then adds the folded and lower-cased forms once per text and an index in byte order.
 * Later comparisons can then use the stored forms instead of folding again.
 */
#include "zorva/catalog/keywords/used.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "zorva/catalog/keywords/paths.h"
#include "zorva/catalog/query/text.h"

namespace zorva::catalog::keywords {
namespace {

// is_transparent, together with std::equal_to<>, lets find take a string_view without building a
// string.
struct UsedTextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

UsedKeywords used_keywords(PhotoWalk photos) {
    UsedKeywords out;
    // Owned keys: a walk may hand out records that do not outlive the visit.
    std::unordered_map<std::string, std::size_t, UsedTextHash, std::equal_to<>> at;
    photos([&](const model::Photo& p) {
        if (!counted(p)) return;
        for (const auto& k : p.meta.keywords) {
            auto it = at.find(std::string_view(k));
            if (it == at.end()) {
                // The size before push_back is the index the new text gets.
                it = at.emplace(k, out.first_seen.size()).first;
                out.first_seen.push_back({k, 0, {}, {}});
            }
            ++out.first_seen[it->second].count;
        }
    });
    for (auto& u : out.first_seen) {
        u.folded = query::fold_text(u.text);
        u.lower = key_of(u.text);
    }
    out.by_text.resize(out.first_seen.size());
    for (std::size_t i = 0; i < out.by_text.size(); ++i) out.by_text[i] = i;
    // Sorts indexes so that first_seen keeps its order: "dog", "Cat" gives by_text 1, 0.
    std::ranges::sort(out.by_text,
                      [&](std::size_t a, std::size_t b) { return out.first_seen[a].text < out.first_seen[b].text; });
    return out;
}

// Both arguments must already be folded; nothing is folded here.
bool is_under_folded(std::string_view path, std::string_view ancestor) {
    if (path == ancestor) return true;
    return path.size() > ancestor.size() && path.starts_with(ancestor) && path[ancestor.size()] == '|';
}

}  // namespace zorva::catalog::keywords
