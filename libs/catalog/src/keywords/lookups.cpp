/*
 * Answers whether a typed keyword is known and under which spelling, looking in the keyword list
 * first and then in the keywords photos carry. Typed text is cleaned before it is compared.
 * listed_entry and its callers need an exact key match, while keyword_path also accepts a path
 * that merely has deeper keywords under it. The keyword_path and has_keyword overloads that take a
 * PhotoWalk gather the used keywords on each call, so for many lookups gather them once and pass
 * UsedKeywords.
 */
#include "zorva/catalog/keywords/lookups.h"

#include "utf8_scan.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/catalog/query/text.h"

namespace zorva::catalog::keywords {
namespace {

// The first `levels` non-blank levels of a path, trimmed, joined with "|".
std::string leading_levels(std::string_view path, std::size_t levels) {
    std::string out;
    for (auto level : split_levels(path)) {
        if (levels == 0) break;
        level = catalog::detail::trim_white(level);
        if (level.empty()) continue;
        if (!out.empty()) out += '|';
        out += level;
        --levels;
    }
    return out;
}

}  // namespace

// The pointer refers into list, so it must not outlive the entry.
const ListedKeyword* listed_entry(const KeywordList& list, std::string_view typed) {
    const auto it = list.find(key_of(clean(typed)));
    return it == list.end() ? nullptr : &it->second;
}

std::optional<KeywordInfo> keyword_info(const KeywordList& list, std::string_view typed) {
    const auto* entry = listed_entry(list, typed);
    if (entry == nullptr) return std::nullopt;
    return entry->info;
}

std::optional<std::string> listed_path(const KeywordList& list, std::string_view typed) {
    const auto* entry = listed_entry(list, typed);
    if (entry == nullptr) return std::nullopt;
    return entry->path;
}

std::optional<std::string> keyword_path(const KeywordList& list, PhotoWalk photos, std::string_view typed) {
    return keyword_path(list, used_keywords(photos), typed);
}

std::optional<std::string> keyword_path(const KeywordList& list, const UsedKeywords& used, std::string_view typed) {
    const std::string c = clean(typed);
    if (c.empty()) return std::nullopt;
    if (const auto it = list.find(key_of(c)); it != list.end()) return it->second.path;
    const std::string folded = query::fold_text(c);
    const std::string* found = nullptr;
    // A keyword can exist just as a parent: typed "animals|cat" finds "Animals|Cat|Tabby", and the
    // cut to two levels at the end returns "Animals|Cat".
    for (const auto& [key, entry] : list)
        if (is_under_folded(query::fold_text(entry.path), folded)) {
            found = &entry.path;
            break;
        }
    // In the order the photos first carry them: the first photo keyword under the path wins.
    if (found == nullptr)
        for (const auto& u : used.first_seen)
            if (is_under_folded(u.folded, folded)) {
                found = &u.text;
                break;
            }
    if (found == nullptr) return std::nullopt;
    return leading_levels(*found, level_count(c));
}

bool has_keyword(const KeywordList& list, PhotoWalk photos, std::string_view typed) {
    return keyword_path(list, photos, typed).has_value();
}

bool has_keyword(const KeywordList& list, const UsedKeywords& used, std::string_view typed) {
    return keyword_path(list, used, typed).has_value();
}

std::optional<std::string> default_keyword_parent(const KeywordList& list) {
    // If several entries are flagged, the first in list order wins.
    for (const auto& [key, entry] : list)
        if (entry.info.new_keywords_inside) return entry.path;
    return std::nullopt;
}

std::string typed_keyword(const KeywordList& list, PhotoWalk photos, std::string_view typed) {
    std::string c = clean(typed);
    const auto parent = default_keyword_parent(list);
    // With parent "Inbox", an unknown "cat" becomes "Inbox|cat", while a path with several levels
    // or a known keyword comes back cleaned but otherwise as typed. The lookup comes last, so the
    // photos aren't walked when an earlier test settles it.
    if (!parent || c.empty() || c.find('|') != std::string::npos) return c;
    if (has_keyword(list, photos, c)) return c;
    return *parent + "|" + c;
}

}  // namespace zorva::catalog::keywords
