/*
 * Converts between catalog keywords and the two forms a photo file holds: flat words and
 * hierarchical paths. Exporting consults the keyword list for what to include and adds synonyms
 * and containing levels to the flat words. Reading back puts the hierarchical paths first and
 * drops flat words that repeat one of their levels.
 */
#include "zorva/catalog/keywords/file_keywords.h"

#include "utf8_scan.h"
#include "zorva/catalog/keywords/lookups.h"
#include "zorva/catalog/keywords/paths.h"

namespace zorva::catalog::keywords {
namespace {

void add_unique(std::vector<std::string>& list, std::string_view text) {
    if (text.empty()) return;
    for (const auto& t : list)
        if (same(t, text)) return;
    list.emplace_back(text);
}

void add_synonyms(std::vector<std::string>& flat, const KeywordInfo& info) {
    for (const auto& s : info.synonyms) add_unique(flat, catalog::detail::trim_white(s));
}

}  // namespace

ExportKeywords export_keywords(const KeywordList& list, std::span<const std::string> keywords) {
    ExportKeywords out;
    for (const auto& keyword : keywords) {
        const std::string c = clean(keyword);
        if (c.empty()) continue;
        const KeywordInfo info = keyword_info(list, c).value_or(KeywordInfo{});
        // An excluded keyword also contributes none of its synonyms or containing levels.
        if (!info.include_on_export) continue;
        const auto levels = split_levels(c);
        add_unique(out.flat, levels.back());
        if (info.export_synonyms) add_synonyms(out.flat, info);
        if (info.export_containing) {
            std::string parent = c;
            for (std::size_t i = levels.size() - 1; i >= 1; --i) {
                // Shortened before the include check, so parent stays in step with i when a level
                // is skipped. For "a|b|c", i = 2 looks up "a|b" and adds "b", then i = 1 looks up
                // "a" and adds "a".
                parent.resize(parent.rfind('|'));
                const KeywordInfo parent_info = keyword_info(list, parent).value_or(KeywordInfo{});
                if (!parent_info.include_on_export) continue;
                add_unique(out.flat, levels[i - 1]);
                if (parent_info.export_synonyms) add_synonyms(out.flat, parent_info);
            }
        }
        add_unique(out.hierarchical, c);
    }
    return out;
}

std::vector<std::string> from_file(std::span<const std::string> flat, std::span<const std::string> hierarchical) {
    std::vector<std::string> out;
    for (const auto& h : hierarchical) out.push_back(clean(h));
    for (const auto& f : flat) {
        std::string c = clean(f);
        bool repeats = false;
        for (const auto& h : hierarchical) {
            // With "animals|birds" among the paths, a flat "birds" is dropped, as it would
            // otherwise return as a separate top-level keyword.
            for (auto level : split_levels(h))
                if (same(catalog::detail::trim_white(level), c)) {
                    repeats = true;
                    break;
                }
            if (repeats) break;
        }
        if (!repeats) out.push_back(std::move(c));
    }
    dedupe(out);
    return out;
}

}  // namespace zorva::catalog::keywords
