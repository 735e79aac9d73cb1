/*
 * Builds the message for a name that was not recognised, suggesting the nearest candidate within
 * two edits and listing the candidates when none is that near. Nearness is the Levenshtein
 * distance, counted in code points and kept in a single row, after ASCII letters are lowered on
 * both sides.
 */
#include "zorva/json/unknown_key.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"

namespace zorva::json {

std::size_t edit_distance(std::string_view a, std::string_view b) {
    const std::u32string x = base::code_points(a);
    const std::u32string y = base::code_points(b);
    std::vector<std::size_t> row(y.size() + 1);
    for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= x.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= y.size(); ++j) {
            // The old entry must be saved before the overwrite: it is the diagonal for column j +
            // 1.
            const std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[y.size()];
}

std::string unknown_key(std::string_view kind, std::string_view key, std::span<const std::string_view> candidates) {
    const std::string folded = base::ascii_lower(key);
    std::optional<std::string_view> best;
    std::size_t best_distance = std::numeric_limits<std::size_t>::max();
    for (const std::string_view candidate : candidates) {
        const std::size_t d = edit_distance(folded, base::ascii_lower(candidate));
        if (d > 2) continue;
        // On a tie the smaller string wins, so the order of the candidates does not matter.
        // `*best` is read only once set: d is at most 2 and cannot equal the initial maximum.
        if (d < best_distance || (d == best_distance && candidate < *best)) {
            best = candidate;
            best_distance = d;
        }
    }
    if (best) return fmt::format("unknown {} `{}` (did you mean `{}`?)", kind, key, *best);
    return fmt::format("unknown {} `{}` (one of {})", kind, key, fmt::join(candidates, ", "));
}

}  // namespace zorva::json
