/*
 * Recomputes the catalog's keyword answers the slow way and demands that the library's answers be
 * equal. One group of helpers derives counts, the path for a typed text and the ranked suggestions
 * straight from the photos and the keyword list, sharing nothing between calls. The random test
 * builds a catalog from colliding spellings, then alternates one change with one full comparison.
 * A single seeded generator feeds both the catalog and the probes, so the order of calls decides
 * what later steps see.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalog_fixture.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/keywords/library.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/catalog/library_view.h"
#include "zorva/catalog/query/text.h"

// The catalog keeps its photos' keyword texts counted between changes; every answer built
// on them must equal the plain computation over all photos, also right after a change.
namespace {

namespace kw = zorva::catalog::keywords;
namespace zc = zorva::catalog;
namespace zm = zorva::catalog::model;
using Strings = std::vector<std::string>;

// Compares folded texts level by level: "Cat|Dog" is under "cat" because '|' follows the prefix,
// while "Cattle" is not. The size test comes first, so the index after the prefix is always inside
// the text.
bool counted_plain_under(const std::string& path, const std::string& ancestor) {
    const auto p = zc::query::fold_text(path), a = zc::query::fold_text(ancestor);
    return p == a || (p.size() > a.size() && p.starts_with(a) && p[a.size()] == '|');
}

// Spellings stay apart here: "Cat" and "cat" are two entries, and a text held twice by one photo
// counts twice. The ordered map also fixes the order in which the comparison expects the pairs.
std::map<std::string, std::uint64_t> counted_plain_counts(const zc::Catalog& c) {
    std::map<std::string, std::uint64_t> counts;
    for (const auto& [id, p] : c.photos())
        if (zc::counted(*p))
            for (const auto& k : p->meta.keywords) ++counts[k];
    return counts;
}

// First listed path, else first photo keyword by id order, under the typed path.
std::optional<std::string> counted_plain_path(const zc::Catalog& c, const std::string& typed) {
    const std::string t = kw::clean(typed);
    if (t.empty()) return std::nullopt;
    // A listed keyword with the same key wins outright and is returned as stored, without the
    // cutting to typed depth below.
    if (const auto it = c.keyword_list().find(kw::key_of(t)); it != c.keyword_list().end()) return it->second.path;
    std::optional<std::string> found;
    for (const auto& [key, entry] : c.keyword_list())
        if (!found && counted_plain_under(entry.path, t)) found = entry.path;
    for (const auto& [id, p] : c.photos())
        if (zc::counted(*p))
            for (const auto& k : p->meta.keywords)
                if (!found && counted_plain_under(k, t)) found = k;
    if (!found) return std::nullopt;
    // Cuts the found path to as many levels as were typed: "cat" finding "Cat|Dog" gives "Cat".
    // Blank levels are skipped without using up the count, so two typed levels take "Cat|Dog" out
    // of "Cat||Dog".
    const auto levels = kw::split_levels(*found);
    std::string out;
    std::size_t want = kw::level_count(t);
    for (auto level : levels) {
        std::string l = kw::clean(level);
        if (want == 0) break;
        if (l.empty()) continue;
        if (!out.empty()) out += '|';
        out += l;
        --want;
    }
    return out;
}

Strings counted_plain_suggestions(const zc::Catalog& c, const Strings& present, const std::string& typed, std::size_t limit) {
    std::unordered_set<std::string> present_folded;
    for (const auto& p : present) present_folded.insert(zc::query::fold_text(p));
    const auto is_present = [&](const std::string& k) { return present_folded.contains(zc::query::fold_text(k)); };
    struct Scored {
        std::string path, lower;
        std::uint64_t score;
    };
    std::vector<std::pair<std::string, std::uint64_t>> all;
    std::unordered_set<std::string> seen;
    for (const auto& [text, n] : counted_plain_counts(c)) {
        seen.insert(zc::query::fold_text(text));
        all.emplace_back(text, n);
    }
    // A listed path joins with count 0 only if no photo text folds to the same form; photo texts
    // differing just in case all stay as separate candidates.
    for (const auto& [key, entry] : c.keyword_list())
        if (seen.insert(zc::query::fold_text(entry.path)).second) all.emplace_back(entry.path, 0);
    // Counts how often each other keyword occurs on counted photos that hold at least one of the
    // present ones.
    std::unordered_map<std::string, std::uint64_t> together;
    for (const auto& [id, p] : c.photos()) {
        const auto& ks = p->meta.keywords;
        if (!zc::counted(*p) || std::none_of(ks.begin(), ks.end(), is_present)) continue;
        for (const auto& k : ks)
            if (!is_present(k)) ++together[k];
    }
    const std::string q = kw::key_of(zorva::base::trim_white(typed));
    std::vector<Scored> scored;
    for (const auto& [path, n] : all) {
        if (is_present(path)) continue;
        const std::string lower = kw::key_of(path);
        // With nothing typed, company outranks frequency: a keyword met twice beside the present
        // ones and used 5 times scores 2,000,005, ahead of one met once and used 40 times at
        // 1,000,040.
        if (q.empty()) {
            scored.push_back({path, lower, n + 1'000'000 * together[path]});
            continue;
        }
        // The last level counts as a start too: "blue" ranks "places|blue sky" in the 2,000,000
        // band, while "sky" only falls inside it and gets 1,000,000.
        const std::string leaf = lower.substr(lower.rfind('|') == std::string::npos ? 0 : lower.rfind('|') + 1);
        if (lower.starts_with(q) || leaf.starts_with(q))
            scored.push_back({path, lower, n + 2'000'000});
        else if (lower.find(q) != std::string::npos)
            scored.push_back({path, lower, n + 1'000'000});
    }
    // Candidates equal in score and key, such as "CAT" and "cat" with the same count, keep their
    // order in the candidate list, so stability is part of the expected answer.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        return a.score != b.score ? a.score > b.score : a.lower < b.lower;
    });
    Strings out;
    for (std::size_t i = 0; i < scored.size() && i < limit; ++i) out.push_back(scored[i].path);
    return out;
}

// Texts that collide by case and folding, with blank levels and spaces, so that listed
// paths and photo keywords name the same keyword in different spellings.
const Strings COUNTED_WORDS = {"Cat", "cat", "CAT", "Caf\u00e9", "CAF\u00c9", "\u00c4rger", "\u00e4rger", "\u0130stanbul",
                       "istanbul", "Dog", " Dog ", "Stra\u00dfe", "STRASSE", "Blue", "blue sky"};

// Gives one to three levels; about one separator in eight is doubled, which leaves a blank level.
std::string counted_random_path(std::mt19937& rng) {
    std::string out;
    const int levels = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < levels; ++i) {
        if (i > 0) out += rng() % 8 == 0 ? "||" : "|";
        out += COUNTED_WORDS[rng() % COUNTED_WORDS.size()];
    }
    return out;
}

// Draws nine random paths per call, so adding or removing a check shifts all later random data of
// that seed.
void check_counted_same(const zc::Catalog& c, std::mt19937& rng) {
    Strings probes = {"", "  ", "c", "ca", "CAT", "caf", "\u00e4r", "\u0130", "i", "dog", "Cat|", "sky", "zzz", "|"};
    for (int i = 0; i < 6; ++i) probes.push_back(counted_random_path(rng));
    std::vector<Strings> presents = {{}, {"cat"}, {counted_random_path(rng)}, {counted_random_path(rng), counted_random_path(rng)}};
    const auto counts = counted_plain_counts(c);
    EXPECT_EQ(kw::keywords(c), (std::vector<std::pair<std::string, std::uint64_t>>(counts.begin(), counts.end())));
    for (const auto& typed : probes) {
        SCOPED_TRACE("typed '" + typed + "'");
        EXPECT_EQ(kw::keyword_path(c, typed), counted_plain_path(c, typed));
        EXPECT_EQ(kw::has_keyword(c, typed), counted_plain_path(c, typed).has_value());
        // The short limit tests which candidates survive the cut, the long one more of the
        // ranking.
        for (const auto& present : presents)
            for (const std::size_t limit : {std::size_t{3}, std::size_t{50}})
                EXPECT_EQ(kw::keyword_suggestions(c, present, typed, limit), counted_plain_suggestions(c, present, typed, limit));
    }
}

TEST(CountedKeywords, AnswerAsAPlainWalkOverARandomCatalog) {
    for (const unsigned seed : {1u, 7u, 42u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        zorva_test::CatalogFixture f;
        for (int i = 0; i < 12; ++i) f.listed(counted_random_path(rng));
        for (std::uint64_t id = 1; id <= 60; ++id) {
            Strings keywords;
            for (std::uint32_t k = rng() % 5; k > 0; --k) keywords.push_back(counted_random_path(rng));
            f.photo(id, keywords, [&](zm::Photo& p) {
                p.deleted = rng() % 10 == 0;
                p.local = rng() % 10 == 0;
            });
        }
        check_counted_same(f.catalog, rng);

        // Each kind of change, then the answers again: none may come from before it.
        zm::Meta meta = f.catalog.find_photo(zm::PhotoId{3})->meta;
        // Neither level of "Brand|New" is in the word table, so this text is new to the counts,
        // while the photo's former keywords must leave them.
        meta.keywords = {"Brand|New", "cat"};
        f.apply(zc::ops::SetMeta{zm::PhotoId{3}, meta});
        check_counted_same(f.catalog, rng);
        f.apply(zc::ops::SetDeleted{zm::PhotoId{5}, true});
        check_counted_same(f.catalog, rng);
        f.apply(zc::ops::RemovePhoto{zm::PhotoId{8}});
        check_counted_same(f.catalog, rng);
        f.photo(61, {"Fresh|Kw", "Cat"});
        check_counted_same(f.catalog, rng);
        f.listed("Fresh|Listed");
        check_counted_same(f.catalog, rng);
        // The copy is taken after the original has already answered, and must give the same
        // answers itself.
        const zc::Catalog copy = f.catalog;
        check_counted_same(copy, rng);
    }
}

}  // namespace
