/*
 * Changes to the keyword list are worked out here as a diff: a changed copy of the list is built,
 * and list_ops turns the difference between old and new into SetKeyword operations. Moving
 * keywords and importing parsed entries both take this route, so neither alters the list passed
 * in. List entries sit under their lower-cased path, which makes spellings that differ in case one
 * keyword.
 */
#include "zorva/catalog/keywords/list_ops.h"

#include <unordered_map>

#include "zorva/catalog/keywords/paths.h"

namespace zorva::catalog::keywords {
namespace {

void add_synonyms(KeywordInfo& into, const std::vector<std::string>& synonyms) {
    for (const auto& s : synonyms) {
        bool have = false;
        for (const auto& t : into.synonyms) have = have || same(t, s);
        if (!have) into.synonyms.push_back(s);
    }
}

// try_emplace keeps the first spelling met for a key.
void know(std::unordered_map<std::string, std::string>& known, std::span<const KeywordNode> nodes) {
    for (const auto& n : nodes) {
        known.try_emplace(key_of(n.path), n.path);
        know(known, n.children);
    }
}

}  // namespace

// Removals come first, for keys that next lacks, then entries that are new or compare unequal.
// Equal lists give an empty vector.
std::vector<Op> list_ops(const KeywordList& current, const KeywordList& next) {
    std::vector<Op> out;
    for (const auto& [key, entry] : current)
        if (!next.contains(key)) out.push_back(ops::SetKeyword{entry.path, std::nullopt});
    for (const auto& [key, entry] : next) {
        const auto it = current.find(key);
        if (it == current.end() || it->second != entry) out.push_back(ops::SetKeyword{entry.path, entry.info});
    }
    return out;
}

std::vector<Op> list_move_ops(const KeywordList& current, std::span<const std::string> sources,
                              const std::string& target) {
    KeywordList next = current;
    std::vector<std::pair<ListedKeyword, std::string>> taken;  // entry, its source
    // Matching entries are lifted out before one is put back, so a moved entry can't be matched a
    // second time or merge with one that is itself about to move.
    for (auto it = next.begin(); it != next.end();) {
        if (auto source = closest(it->second.path, sources)) {
            taken.emplace_back(std::move(it->second), std::move(*source));
            it = next.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [entry, source] : taken) {
        std::string path = reparent(entry.path, source, target);
        std::string key = key_of(path);
        // The new path may already be listed. That entry keeps its spelling and export setting,
        // gains the synonyms it lacks, and takes the new-keywords flag if either had it.
        if (auto it = next.find(key); it != next.end()) {
            KeywordInfo& kept = it->second.info;
            kept.new_keywords_inside = kept.new_keywords_inside || entry.info.new_keywords_inside;
            add_synonyms(kept, entry.info.synonyms);
        } else {
            next.emplace(std::move(key), ListedKeyword{std::move(path), std::move(entry.info)});
        }
    }
    return list_ops(current, next);
}

KeywordImport import_keywords(std::span<const KeywordNode> tree, const KeywordList& list,
                              std::span<const ListEntry> entries) {
    std::unordered_map<std::string, std::string> known;  // lower-cased path -> path
    know(known, tree);
    KeywordList next = list;
    KeywordImport out;
    for (const auto& entry : entries) {
        const std::string c = clean(entry.path);
        std::string spelled;
        std::string prefix;
        // Known levels take their known spelling: with "Animals" known, "animals|cat" becomes
        // "Animals|cat".
        for (auto level : split_levels(c)) {
            if (!prefix.empty()) prefix += '|';
            prefix += level;
            const auto it = known.find(key_of(prefix));
            if (!spelled.empty()) spelled += '|';
            spelled += it == known.end() ? level : last_level(it->second);
        }
        std::string key = key_of(spelled);
        if (key.empty()) continue;
        // For a known keyword the import adds synonyms and ignores the other settings. One that is
        // in the tree but not listed starts from default info, and gets listed only if a synonym
        // comes with it.
        if (known.contains(key)) {
            ListedKeyword base;
            if (auto it = next.find(key); it != next.end())
                base = it->second;
            else
                base = {spelled, KeywordInfo{}};
            const std::size_t before = base.info.synonyms.size();
            add_synonyms(base.info, entry.info.synonyms);
            if (base.info.synonyms.size() != before) {
                next.insert_or_assign(key, std::move(base));
                ++out.updated;
            }
            continue;
        }
        KeywordInfo info = entry.info;
        info.new_keywords_inside = false;
        next.insert_or_assign(key, ListedKeyword{spelled, std::move(info)});
        std::string sub;
        // Recording each prefix lets later entries reuse these spellings, and sends a repeat of
        // this path to the branch above instead of adding it twice.
        for (auto level : split_levels(spelled)) {
            if (!sub.empty()) sub += '|';
            sub += level;
            known.try_emplace(key_of(sub), sub);
        }
        ++out.added;
    }
    for (auto& op : list_ops(list, next)) out.batch.ops.push_back(std::move(op));
    return out;
}

}  // namespace zorva::catalog::keywords
