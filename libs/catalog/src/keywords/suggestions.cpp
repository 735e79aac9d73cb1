/*
 * Ranks keywords to suggest beside those already present. Candidates are the texts photos use plus
 * the listed paths, minus what is present. With nothing typed, keywords found on the same photos
 * as the present ones lead; with typed text, candidates that don't contain it are dropped and
 * those beginning with it lead. Use counts and then the lower-cased path settle the rest.
 */
#include "zorva/catalog/keywords/suggestions.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "utf8_scan.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/catalog/keywords/tree.h"
#include "zorva/catalog/query/text.h"

namespace zorva::catalog::keywords {
namespace {

// The views borrow from used, list and the deques in keyword_suggestions, which must stay alive
// until the result is copied out.
struct Candidate {
    std::string_view path;
    std::uint64_t count = 0;
    std::string_view lower;
    std::uint64_t score = 0;
};

// Each shared photo outweighs use counts below a million: 2 shared photos and a count of 40 score
// 2,000,040.
constexpr std::uint64_t TOGETHER = 1'000'000;
// The gap to CONTAINS works the same way: a keyword that begins with the typed text and has count
// 5 scores 2,000,005, ahead of one that contains it with count 300, at 1,000,300.
constexpr std::uint64_t BEGINS = 2'000'000;
constexpr std::uint64_t CONTAINS = 1'000'000;

}  // namespace

std::vector<std::string> keyword_suggestions(const KeywordList& list, PhotoWalk photos,
                                             std::span<const std::string> present, std::string_view typed,
                                             std::size_t limit) {
    return keyword_suggestions(list, used_keywords(photos), photos, present, typed, limit);
}

std::vector<std::string> keyword_suggestions(const KeywordList& list, const UsedKeywords& used, PhotoWalk photos,
                                             std::span<const std::string> present, std::string_view typed,
                                             std::size_t limit) {
    // `same` is equality of folded forms (byte equality implies it), so sets of folded
    // texts answer it without comparing every pair.
    std::unordered_set<std::string> present_folded;
    for (const auto& p : present) present_folded.insert(query::fold_text(p));
    const auto is_present = [&](const std::string& k) { return present_folded.contains(query::fold_text(k)); };

    // Used texts first, in byte order, then listed paths no used text folds to.
    std::vector<Candidate> candidates;
    candidates.reserve(used.by_text.size());
    std::unordered_set<std::string_view> seen;
    seen.reserve(used.by_text.size());
    for (const std::size_t i : used.by_text) {
        const auto& u = used.first_seen[i];
        seen.insert(u.folded);
        if (!present_folded.contains(u.folded)) candidates.push_back({u.text, u.count, u.lower, 0});
    }
    // Stable storage for the listed paths' folded and lower-cased forms.
    std::deque<std::string> listed_folded, listed_lower;
    for (const auto& [key, entry] : list) {
        const std::string& folded = listed_folded.emplace_back(query::fold_text(entry.path));
        // The insert also fails for a listed path that folds like an earlier one, so such a path
        // is offered once.
        if (!seen.insert(folded).second || present_folded.contains(folded)) continue;
        candidates.push_back({entry.path, 0, listed_lower.emplace_back(key_of(entry.path)), 0});
    }
    const std::string q = key_of(catalog::detail::trim_white(typed));
    if (q.empty()) {
        std::unordered_map<std::string, std::uint64_t> together;
        // Without present keywords nothing can be shared, so the walk is skipped and use counts
        // alone make the score.
        if (!present.empty()) {
            photos([&](const model::Photo& p) {
                if (!counted(p)) return;
                const auto& keywords = p.meta.keywords;
                if (std::none_of(keywords.begin(), keywords.end(), is_present)) return;
                for (const auto& k : keywords)
                    if (!is_present(k)) ++together[k];
            });
        }
        for (auto& c : candidates) {
            const auto it = together.find(std::string(c.path));
            c.score = c.count + TOGETHER * (it == together.end() ? 0 : it->second);
        }
    } else {
        std::erase_if(candidates, [&](Candidate& c) {
            // The last level is tested as well as the whole path, so "cat" begins "Animals|Cat"
            // but is merely contained in "Animals|Bobcat".
            const auto bar = c.lower.rfind('|');
            const std::string_view leaf = bar == std::string_view::npos ? c.lower : c.lower.substr(bar + 1);
            std::uint64_t bonus = 0;
            if (c.lower.starts_with(q) || leaf.starts_with(q))
                bonus = BEGINS;
            else if (c.lower.find(q) != std::string::npos)
                bonus = CONTAINS;
            else
                return true;
            c.score = c.count + bonus;
            return false;
        });
    }

    // Stable, so candidates equal in score and lower-cased path keep their order of entry, used
    // texts before listed ones.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.lower < b.lower;
    });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < candidates.size() && i < limit; ++i) out.emplace_back(candidates[i].path);
    return out;
}

}  // namespace zorva::catalog::keywords
