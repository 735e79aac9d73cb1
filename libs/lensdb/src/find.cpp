// Finding a photo's camera and lens by comparing name tokens.

#include <algorithm>

#include "text.h"
#include "zorva/lensdb/lensdb.h"

namespace zorva::lensdb {

namespace {

using Tokens = std::vector<std::string>;

bool contains(const Tokens& list, const std::string& t) { return std::ranges::find(list, t) != list.end(); }

// Makers agree when either is unknown or either's first word is among the other's words
// ("NIKON CORPORATION" and "Nikon").
bool makers_agree(const Tokens& query, const Tokens& record) {
    return query.empty() || record.empty() || contains(query, record.front()) || contains(record, query.front());
}

bool starts_with_digit(const std::string& t) { return !t.empty() && t[0] >= '0' && t[0] <= '9'; }

// The share of the model's words found in the name, the maker's words left out of both;
// 0 when a number of either is missing from the other (an f/1.8 is no f/1.4).
double name_score(Tokens a, Tokens b, const Tokens& maker) {
    std::erase_if(a, [&](const std::string& t) { return contains(maker, t); });
    std::erase_if(b, [&](const std::string& t) { return contains(maker, t); });
    if (a.empty() || b.empty()) return 0;
    for (const auto& t : a)
        if (starts_with_digit(t) && !contains(b, t)) return 0;
    for (const auto& t : b)
        if (starts_with_digit(t) && !contains(a, t)) return 0;
    const auto shared = std::ranges::count_if(a, [&](const std::string& t) { return contains(b, t); });
    return double(shared) / double(std::max(a.size(), b.size()));
}

bool fits_mount(const Profile& p, const Camera& camera) {
    return p.mounts.empty() || std::ranges::any_of(p.mounts, [&](const std::string& m) {
               return text::equal_ignoring_ascii_case(m, camera.mount);
           });
}

constexpr double MIN_SCORE = 0.6;
constexpr double OTHER_MOUNT = 0.8;

}  // namespace

const Camera* LensDb::find_camera(std::string_view maker, std::string_view model) const {
    const Tokens wanted = tokens(model);
    if (wanted.empty()) return nullptr;
    const Tokens query = tokens(maker);
    for (const Camera& c : cameras)
        if (tokens(c.model) == wanted && makers_agree(query, tokens(c.maker))) return &c;
    return nullptr;
}

const Profile* LensDb::find_lens(std::optional<std::string_view> maker, std::string_view name,
                                 const Camera* camera) const {
    const Tokens wanted = tokens(name);
    if (wanted.empty()) return nullptr;
    const Tokens query = maker ? tokens(*maker) : Tokens{};
    const Profile* best = nullptr;
    double best_score = 0;
    for (const Profile& p : lenses) {
        const Tokens record = tokens(p.maker);
        if (!makers_agree(query, record)) continue;
        double score = 0;
        for (const auto& m : p.models) score = std::max(score, name_score(tokens(m), wanted, record));
        if (camera && !fits_mount(p, *camera)) score *= OTHER_MOUNT;
        if (score >= MIN_SCORE && (!best || score > best_score)) {
            best = &p;
            best_score = score;
        }
    }
    return best;
}

}  // namespace zorva::lensdb
