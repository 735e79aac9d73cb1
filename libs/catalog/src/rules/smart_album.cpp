#include <algorithm>
#include <unordered_map>
#include <vector>

#include "zorva/catalog/rules/evaluate.h"

namespace zorva::catalog::rules {
namespace {

struct PairHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const noexcept {
        return std::hash<std::uint64_t>{}(p.first * 0x9E3779B97F4A7C15ull ^ p.second);
    }
};

// Per thread: the smart albums being evaluated (innermost last) and the answers of the
// outermost question in progress.
struct Guard {
    std::vector<model::AlbumId> evaluating;
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, bool, PairHash> answers;
};

Guard& guard() {
    thread_local Guard g;
    return g;
}

// Pops the album however the test ends; the outermost question also forgets its answers,
// so that none survives into the next question after an abnormal end.
struct Leave {
    Guard& g;
    std::size_t depth;
    ~Leave() {
        g.evaluating.pop_back();
        if (depth == 0) g.answers.clear();
    }
};

}  // namespace

bool smart_album_holds(model::AlbumId album, model::PhotoId photo, json::FunctionRef<bool()> test) {
    Guard& g = guard();
    const std::pair key{album.value, photo.value};
    if (const auto it = g.answers.find(key); it != g.answers.end()) return it->second;
    const std::size_t depth = g.evaluating.size();
    // An album that reaches itself holds none of its own photos through that path.
    if (std::find(g.evaluating.begin(), g.evaluating.end(), album) != g.evaluating.end()) return false;
    if (depth >= MAX_SMART_NESTING) return false;
    g.evaluating.push_back(album);
    bool answer = false;
    {
        Leave leave{g, depth};
        answer = test();
        if (depth > 0) g.answers[key] = answer;
    }
    return answer;
}

}  // namespace zorva::catalog::rules
