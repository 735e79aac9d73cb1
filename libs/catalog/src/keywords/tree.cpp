/*
 * Builds the keyword hierarchy from the list and from photo keywords, with a count of photos per
 * level. Builder keeps its levels in one flat vector linked by index, and turns them into nested,
 * sorted nodes at the end. The list is fed first, so its spelling wins over that of photos.
 * keyword_counts is a separate flat tally by exact text.
 */
#include "zorva/catalog/keywords/tree.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "utf8_scan.h"
#include "zorva/catalog/keywords/paths.h"

namespace zorva::catalog::keywords {
namespace {

struct Level {
    std::string name;
    std::string lower;
    std::string path;
    std::uint64_t count = 0;
    std::uint64_t last = 0;  // serial of the last photo counted here
    std::vector<std::size_t> children;
};

class Builder {
public:
    // Counts the text for the photo with this serial; 0 adds the levels only.
    void feed(const std::string& text, std::uint64_t serial) {
        auto memo = memo_.find(text);
        if (memo == memo_.end()) memo = memo_.emplace(text, levels_of(text)).first;
        if (serial == 0) return;
        for (std::size_t i : memo->second) {
            Level& level = levels_[i];
            // A photo with "Animals|Cat" and "Animals|Dog" reaches Animals twice but counts once.
            // This needs a distinct nonzero serial per photo.
            if (level.last == serial) continue;
            ++level.count;
            level.last = serial;
        }
    }

    std::vector<KeywordNode> nodes() { return build(roots_); }

private:
    // Returns the index of each level from the root down, creating missing ones. Keys are
    // lower-cased, so the first text to reach a level fixes its name and path.
    std::vector<std::size_t> levels_of(std::string_view text) {
        std::vector<std::size_t> out;
        std::string path;
        std::string key;
        for (auto piece : split_levels(text)) {
            piece = catalog::detail::trim_white(piece);
            if (piece.empty()) continue;
            std::string lower = key_of(piece);
            if (!path.empty()) {
                path += '|';
                key += '|';
            }
            path += piece;
            key += lower;
            auto [it, fresh] = by_key_.try_emplace(key, levels_.size());
            // The index goes to the parent before the level is stored, because storing can
            // reallocate levels_ and would break a reference to the parent's children.
            if (fresh) {
                (out.empty() ? roots_ : levels_[out.back()].children).push_back(levels_.size());
                levels_.push_back({std::string(piece), std::move(lower), path});
            }
            out.push_back(it->second);
        }
        return out;
    }

    // Takes a copy, so sorting leaves the stored child order alone.
    std::vector<KeywordNode> build(std::vector<std::size_t> indexes) {
        std::stable_sort(indexes.begin(), indexes.end(),
                         [&](std::size_t a, std::size_t b) { return levels_[a].lower < levels_[b].lower; });
        std::vector<KeywordNode> out;
        out.reserve(indexes.size());
        for (std::size_t i : indexes) {
            const Level& level = levels_[i];
            out.push_back({level.name, level.path, build(level.children), level.count});
        }
        return out;
    }

    std::vector<Level> levels_;
    std::vector<std::size_t> roots_;
    std::unordered_map<std::string, std::size_t> by_key_;
    std::unordered_map<std::string, std::vector<std::size_t>> memo_;
};

}  // namespace

std::vector<KeywordNode> keyword_tree(const KeywordList& list, PhotoWalk photos) {
    Builder builder;
    for (const auto& [key, entry] : list) builder.feed(entry.path, 0);
    // Raised before use, so the first counted photo gets 1 and 0 stays reserved for the list.
    std::uint64_t serial = 0;
    photos([&](const model::Photo& p) {
        if (!counted(p)) return;
        ++serial;
        for (const auto& k : p.meta.keywords) builder.feed(k, serial);
    });
    return builder.nodes();
}

std::vector<std::pair<std::string, std::uint64_t>> keyword_counts(PhotoWalk photos) {
    // Spellings are not merged, and a photo that repeats a text counts once per repeat. The map
    // returns the texts in byte order.
    std::map<std::string, std::uint64_t> counts;
    photos([&](const model::Photo& p) {
        if (!counted(p)) return;
        for (const auto& k : p.meta.keywords) ++counts[k];
    });
    return {counts.begin(), counts.end()};
}

}  // namespace zorva::catalog::keywords
