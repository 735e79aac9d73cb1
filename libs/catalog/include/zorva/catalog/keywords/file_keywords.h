#pragma once
// Keywords as image files carry them: a flat list of names (the subject list) beside a
// list of "|"-separated hierarchical paths.

#include <span>
#include <string>
#include <vector>

#include "zorva/catalog/keywords/listed.h"

namespace zorva::catalog::keywords {

struct ExportKeywords {
    std::vector<std::string> flat;          // names and synonyms, no repeats under `same`
    std::vector<std::string> hierarchical;  // full paths, no repeats under `same`
    friend bool operator==(const ExportKeywords&, const ExportKeywords&) = default;
};

// What an exported photo carries for its keyword paths, by each keyword's export
// attributes (from the list, defaults for unlisted ones).
ExportKeywords export_keywords(const KeywordList& list, std::span<const std::string> keywords);

// The keyword paths of the lists read from a file: the cleaned hierarchical paths, then
// the flat keywords that do not just repeat one of their levels; deduplicated.
std::vector<std::string> from_file(std::span<const std::string> flat, std::span<const std::string> hierarchical);

}  // namespace zorva::catalog::keywords
