#pragma once
// Names for faces: every named person scored against a face's embedding by the dot product
// of unit vectors (the cosine), and the best one suggested when it is confident enough.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::faces::matching {

// One named face: both borrowed from the caller.
struct Reference {
    std::string_view name;
    std::span<const float> embedding;
};

struct Ranked {
    std::string name;         // as spelled in the person's first reference
    std::size_t samples = 0;  // references that gave a finite score
    float score = 0;          // the mean of the two best scores (the one, when only one)
    friend bool operator==(const Ranked&, const Ranked&) = default;
};

struct Suggestion {
    std::string name;
    std::optional<std::pair<std::string, float>> runner_up;
    float score = 0;
    friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

// The sum of a[i] × b[i] in index order from −0.0 in 32-bit floats; nothing for unequal or
// empty lengths or a sum that is not finite.
std::optional<float> cosine(std::span<const float> a, std::span<const float> b);

// Every person (names equal after lower-casing are one) against the query, best first; equal
// scores in byte order of the names.
std::vector<Ranked> rank(std::span<const float> query, std::span<const Reference> references);

// The first entry, when its score reaches the threshold and leads the second by the margin.
std::optional<Suggestion> suggest(std::span<const Ranked> ranked, float threshold, float margin);

}  // namespace zorva::faces::matching
