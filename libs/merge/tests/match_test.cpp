// Descriptor matching: the search and the mutual ratio test by hand, against a float32
// brute-force reference in numpy (tests/py/match_ref.py) with planted duplicates and ties, and
// the same pairs on one thread and on eight.

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>

#include "tools.h"
#include "zorva/merge/features.h"

namespace merge_match {
namespace {

namespace ft = zorva::merge::features;
using ft::Descriptor;
using ft::Features;
using ft::Match;

// A descriptor whose components all hold v, but component k holds v + bump.
Descriptor flat(float v, std::size_t k = 0, float bump = 0) {
    Descriptor d;
    d.fill(v);
    d[k] += bump;
    return d;
}

Features features_of(std::vector<Descriptor> ds) {
    Features f;
    for (std::size_t i = 0; i < ds.size(); ++i) f.keypoints.push_back({static_cast<float>(i), 0, 0, 1, 0});
    f.descriptors = std::move(ds);
    return f;
}

TEST(Match, NearestByHand) {
    const auto none = ft::nearest(flat(0), Features{});
    EXPECT_EQ(none, (ft::Nearest{std::nullopt, INFINITY, INFINITY}));
    // Distances 64, 4, 4, 1 along the list: the strict comparisons keep the earliest best and
    // let a later equal one set the second distance.
    const Features b = features_of({flat(1), flat(0, 5, 2), flat(0, 9, 2), flat(0, 3, 1)});
    EXPECT_EQ(ft::nearest(flat(0), b), (ft::Nearest{3, 1, 4}));
    const Features tie = features_of({flat(1), flat(0, 5, 2), flat(0, 9, 2)});
    EXPECT_EQ(ft::nearest(flat(0), tie), (ft::Nearest{1, 4, 4}));
    // One candidate: the second distance stays infinite.
    EXPECT_EQ(ft::nearest(flat(0), features_of({flat(0.5f)})), (ft::Nearest{0, 16, INFINITY}));
}

TEST(Match, PartCases) {
    const Features a = features_of({flat(0), flat(1), flat(2, 0, 0.5f), flat(3)});
    EXPECT_TRUE(ft::match_features(a, Features{}, 0.8f).empty());
    EXPECT_TRUE(ft::match_features(Features{}, a, 0.8f).empty());

    // One descriptor in b: every ratio test passes, only the query b names back is matched.
    const Features one = features_of({flat(2)});
    EXPECT_EQ(ft::match_features(a, one, 0.8f), (std::vector<Match>{{2, 0}}));

    // b's two identical nearest descriptors: d1 == d2, so query 0 has no match.
    const Features twins = features_of({flat(0.1f), flat(0.1f), flat(3)});
    EXPECT_EQ(ft::match_features(a, twins, 0.8f), (std::vector<Match>{{3, 2}}));

    // Ratio 0 matches nothing; ratio 1 keeps every mutual pair strictly nearer than the second.
    const Features near = features_of({flat(0.1f), flat(1.1f), flat(3.4f)});
    EXPECT_TRUE(ft::match_features(a, near, 0.0f).empty());
    EXPECT_EQ(ft::match_features(a, near, 1.0f), (std::vector<Match>{{0, 0}, {1, 1}, {3, 2}}));
    // Query 2 is nearest to b[1], which names query 1 back: no pair.
    EXPECT_EQ(ft::match_features(a, near, 0.8f), (std::vector<Match>{{0, 0}, {1, 1}, {3, 2}}));
    // d1 = 5.76 and d2 = 7.84: nearer than the second, but not by the ratio 0.8 (5.76 ≥ 5.0176).
    const Features close = features_of({flat(0.3f), flat(-0.35f)});
    EXPECT_EQ(ft::match_features(features_of({flat(0)}), close, 1.0f), (std::vector<Match>{{0, 0}}));
    EXPECT_TRUE(ft::match_features(features_of({flat(0)}), close, 0.8f).empty());

    // Against itself every descriptor pairs with itself, but a duplicate makes d1 = d2 = 0.
    EXPECT_EQ(ft::match_features(a, a, 0.8f), (std::vector<Match>{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    const Features dup = features_of({flat(0), flat(1), flat(0), flat(3)});
    EXPECT_EQ(ft::match_features(dup, dup, 0.8f), (std::vector<Match>{{1, 1}, {3, 3}}));
}

// The matching as the two searches give it, one query at a time in each direction.
std::vector<Match> by_both_searches(const Features& a, const Features& b, float ratio) {
    std::vector<Match> out;
    if (a.empty() || b.empty()) return out;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const ft::Nearest f = ft::nearest(a.descriptors[i], b);
        if (!f.index || !(f.d1 < ratio * ratio * f.d2)) continue;
        if (ft::nearest(b.descriptors[*f.index], a).index != i) continue;
        out.push_back({i, *f.index});
    }
    return out;
}

// Sizes around the blocks of candidates and the groups and tasks of queries, with queries
// repeated across tasks (the earliest of equally near queries must win the backward search),
// repeated candidates, NaN and infinite components.
TEST(Match, OnePassEqualsBothSearches) {
    struct Case {
        std::size_t na, nb;
    };
    const Case cases[] = {{1, 1}, {1, 9}, {3, 8}, {4, 7}, {5, 17}, {31, 33}, {33, 31}, {40, 64}, {70, 65}, {129, 40}};
    std::mt19937 rng(11);
    std::normal_distribution<float> unit(0.0f, 1.0f);
    auto random_set = [&](std::size_t n) {
        std::vector<Descriptor> ds(n);
        for (auto& d : ds)
            for (float& v : d) v = unit(rng);
        return ds;
    };
    for (const Case& c : cases) {
        auto da = random_set(c.na), db = random_set(c.nb);
        // b's near copies of some of a's, so that pairs pass the ratio test.
        for (std::size_t j = 0; j < c.nb; j += 2) {
            db[j] = da[(j * 7) % c.na];
            db[j][j % 64] += 0.05f;
        }
        if (c.na > 33) da[33] = da[1];    // tasks of 32 queries: a later task holds the repeat
        if (c.na > 5) da[5] = da[4];      // the same group of four
        if (c.nb > 9) db[9] = db[8];      // twins among the candidates
        if (c.na > 20) da[20][3] = NAN;   // every distance of this query is NaN
        if (c.nb > 12) db[12][0] = INFINITY;
        if (c.na > 2) da[2][63] = -INFINITY;
        const Features a = features_of(da), b = features_of(db);
        for (const float ratio : {0.8f, 1.0f}) {
            const auto want = by_both_searches(a, b, ratio);
            for (const int threads : {1, 8}) {
                const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
                EXPECT_EQ(ft::match_features(a, b, ratio), want) << c.na << " x " << c.nb << " at " << ratio;
                EXPECT_EQ(ft::match_features(b, a, ratio), by_both_searches(b, a, ratio)) << c.nb << " x " << c.na;
            }
        }
    }
}

std::vector<Descriptor> read_descriptors(const std::string& path, std::size_t n) {
    std::vector<Descriptor> out(n);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(n * sizeof(Descriptor)));
    if (!in) ADD_FAILURE() << "cannot read " << n << " descriptors from " << path;
    return out;
}

TEST(Match, EqualsTheNumpyReferenceOnOneThreadAndOnEight) {
    zorva_test::TempDir dir;
    std::string out;
    ASSERT_TRUE(merge_test::run_python("match_ref.py", zorva_test::shell_quote(dir.path()), out));
    const auto lines = merge_test::words_of(out);
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines[0][0], "sizes");
    const Features a = features_of(read_descriptors((dir / "a.f32").string(), std::stoul(lines[0].at(1))));
    const Features b = features_of(read_descriptors((dir / "b.f32").string(), std::stoul(lines[0].at(2))));

    std::map<float, std::vector<Match>> want;
    std::size_t searched = 0;
    for (const auto& w : lines) {
        if (w[0] == "nearest") {
            const bool forward = w.at(1) == "ab";
            const auto i = std::stoul(w.at(2));
            const long j = std::stol(w.at(3));
            const ft::Nearest expected{j < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(j)),
                                       std::strtof(w.at(4).c_str(), nullptr), std::strtof(w.at(5).c_str(), nullptr)};
            const auto got = forward ? ft::nearest(a.descriptors.at(i), b) : ft::nearest(b.descriptors.at(i), a);
            EXPECT_EQ(got, expected) << w.at(1) << " " << i;
            ++searched;
        }
        if (w[0] == "match") want[std::strtof(w.at(1).c_str(), nullptr)].push_back({std::stoul(w.at(2)), std::stoul(w.at(3))});
    }
    EXPECT_EQ(searched, a.size() + b.size());
    want.try_emplace(0.0f);  // no pair at ratio 0
    ASSERT_EQ(want.size(), 4u);
    for (const int threads : {1, 8}) {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        for (const auto& [ratio, pairs] : want) EXPECT_EQ(ft::match_features(a, b, ratio), pairs) << ratio << " on " << threads;
    }
    // The planted duplicates: b[10] and b[250] tie, a[7] repeats a[3], b[252] and b[253] tie at 0.
    for (const auto& [i, j] : want.at(0.8f)) {
        EXPECT_NE(i, 7u);
        EXPECT_NE(i, 41u);
        EXPECT_NE(j, 10u);
        EXPECT_NE(j, 250u);
    }
}

}  // namespace
}  // namespace merge_match
