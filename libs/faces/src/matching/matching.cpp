// Ranking and suggesting. The dot product stays a sequential sum, so every score is the same
// to the bit on every machine.

#include "zorva/faces/matching/matching.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "zorva/base/unicode.h"

namespace zorva::faces::matching {

// A plain dot product that does not divide by the lengths, so the result is a cosine just for unit
// vectors.
std::optional<float> cosine(std::span<const float> a, std::span<const float> b) {
    if (a.size() != b.size() || a.empty()) return std::nullopt;
    // Negative zero is the true neutral start: adding -0 to it keeps -0, where +0 would lose the
    // sign.
    float sum = -0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
    if (!std::isfinite(sum)) return std::nullopt;
    return sum;
}

std::vector<Ranked> rank(std::span<const float> query, std::span<const Reference> references) {
    struct Group {
        std::string name;
        std::vector<float> scores;
    };
    std::vector<Group> groups;
    if (query.empty()) return {};
    std::unordered_map<std::string, std::size_t> by_key;
    for (const Reference& r : references) {
        if (r.embedding.size() != query.size()) continue;
        const auto score = cosine(query, r.embedding);
        if (!score) continue;
        // A new name gets the index of the slot pushed on the next line. "Ann" and "ANN" share a
        // group, shown in the spelling met first.
        const auto [it, added] = by_key.try_emplace(base::to_lower(r.name), groups.size());
        if (added) groups.push_back({std::string(r.name), {}});
        groups[it->second].scores.push_back(*score);
    }
    std::vector<Ranked> out;
    out.reserve(groups.size());
    for (Group& g : groups) {
        std::stable_sort(g.scores.begin(), g.scores.end(), std::greater<float>());
        // A group exists once it has a score, so scores[0] is there. Scores 0.9, 0.5 and 0.7 give
        // (0.9 + 0.7) / 2 = 0.8.
        const float score = g.scores.size() >= 2 ? (g.scores[0] + g.scores[1]) / 2.0f : g.scores[0];
        out.push_back({std::move(g.name), g.scores.size(), score});
    }
    std::stable_sort(out.begin(), out.end(), [](const Ranked& x, const Ranked& y) {
        if (x.score > y.score) return true;
        if (y.score > x.score) return false;
        return x.name < y.name;
    });
    return out;
}

// Expects the order rank() produces, as it reads just the first two entries.
std::optional<Suggestion> suggest(std::span<const Ranked> ranked, float threshold, float margin) {
    if (ranked.empty()) return std::nullopt;
    const Ranked& first = ranked[0];
    // NaN compares false with the threshold and would slip past it.
    if (std::isnan(first.score) || first.score < threshold) return std::nullopt;
    if (ranked.size() == 1) return Suggestion{first.name, std::nullopt, first.score};
    const Ranked& second = ranked[1];
    // Scores 0.80 and 0.75 with a margin of 0.1 suggest nobody.
    if (first.score - second.score < margin) return std::nullopt;
    return Suggestion{first.name, std::pair{second.name, second.score}, first.score};
}

}  // namespace zorva::faces::matching
