#pragma once
// Texts met during one read, or by one catalog, each held once: a text met again is the same
// shared text, so that a library's thousands of photos from one camera hold one camera text
// (and a walk over them reads it from the cache).

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_set>

#include "zorva/catalog/model/compact_text.h"
#include "zorva/catalog/model/photo.h"

namespace zorva::catalog::model {

class TextPool {
public:
    CompactText intern(std::string_view text) {
        if (text.empty()) return {};
        const auto found = texts_.find(text);
        if (found != texts_.end()) return *found;
        return *texts_.emplace(text).first;
    }
    // The held text equal to `text`, which is held from now on when none is.
    CompactText intern(const CompactText& text) {
        if (text.empty()) return {};
        return *texts_.insert(text).first;
    }
    std::size_t size() const { return texts_.size(); }
    // Lets go of the texts only the pool holds anymore, once it has doubled since it last
    // did: a long session that sets ever new texts keeps about as many as its records hold,
    // at a cost spread over the texts added.
    void trim() {
        if (texts_.size() < trim_at_) return;
        std::erase_if(texts_, [](const CompactText& text) { return text.only_holder(); });
        trim_at_ = std::max(MIN_TRIM, 2 * texts_.size());
    }

private:
    static constexpr std::size_t MIN_TRIM = 1024;

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view t) const noexcept { return std::hash<std::string_view>{}(t); }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
    };
    std::unordered_set<CompactText, Hash, Equal> texts_;
    std::size_t trim_at_ = MIN_TRIM;
};

// The texts of a record that repeat across photos, each made the pool's copy: those its JSON
// reads through the pool (PooledText, PooledTexts), found in its codec's fields.
void share_texts(Meta& meta, TextPool& pool);
void share_texts(Photo& photo, TextPool& pool);

}  // namespace zorva::catalog::model
