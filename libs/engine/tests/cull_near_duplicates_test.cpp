// Assisted culling on real near-duplicates: camera JPEGs as distinct shots and ImageMagick's
// re-encoded, resized, cropped, brightened, blurred and darkened copies of each.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include <fmt/format.h>

#include "cull_pictures.h"

namespace cull_near_duplicates {
namespace {

using namespace cull_pictures;
using nlohmann::json;

// Precision is `right` over `found` and recall is `right` over `wanted`. The counts are summed
// over all references, separately for each kind of copy.
struct Tally {
    std::size_t wanted = 0, found = 0, right = 0;  // copies of the reference; answers; answers that are those
};

// For each camera JPEG as the reference: which copies of which kind the search lists.
std::map<std::string, Tally> search_all(Session& s, const std::vector<Picture>& list, double threshold) {
    std::map<std::string, Tally> tally;
    for (std::size_t ref = 0; ref < list.size(); ++ref) {
        if (list[ref].kind != "original") continue;
        // A photo's id is its place in the list plus one, which is why answers are looked up at id
        // - 1 below. The filter is off, so the searches leave the view unrestricted.
        const auto r = s.execute("library.findSimilar", {{"id", ref + 1}, {"similarity", threshold}, {"filter", false}});
        // The message is evaluated only when the check fails, so error() is not called on a
        // success. As EXPECT doesn't leave the function, the next line skips the failed search.
        EXPECT_TRUE(r) << r.error().message();
        if (!r) continue;
        for (const Picture& p : list)
            if (p.source == list[ref].source && p.kind != "original") ++tally[p.kind].wanted;
        for (const auto& [id, similarity] : found(*r)) {
            const Picture& p = list[id - 1];
            // The reference finds itself and must not count. Whatever is then tallied as
            // "original" is the shot of another source, a false match.
            if (id == ref + 1) continue;
            Tally& t = tally[p.kind];
            ++t.found;
            if (p.source == list[ref].source) ++t.right;
        }
    }
    return tally;
}

TEST(CullNearDuplicates, FindSimilarFindsEveryReencodedAndResizedCopy) {
    const auto& list = pictures();
    // With an empty list the loops below would pass without checking anything.
    ASSERT_GE(list.size(), 11u * 7u);
    // One session serves all references, so each search also has to look beyond the restriction
    // that the one before it left on the view.
    Session s = library_of(list);
    for (std::size_t ref = 0; ref < list.size(); ++ref) {
        if (list[ref].kind != "original") continue;
        SCOPED_TRACE(list[ref].path);
        const auto r = s.execute("library.findSimilar", {{"id", ref + 1}});
        ASSERT_TRUE(r) << r.error().message();
        const auto answer = found(*r);
        ASSERT_FALSE(answer.empty());
        EXPECT_EQ(answer.front().first, ref + 1) << "the reference itself comes first";
        // Similarities are rounded to three decimals; the tolerance is half of the last one.
        EXPECT_NEAR(answer.front().second, 1.0, 0.0005);
        std::set<std::uint64_t> ids;
        for (const auto& [id, similarity] : answer) ids.insert(id);
        // Only these two kinds must be found. Whether other copies pass the default threshold is
        // left to the tally in the next test.
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].source == list[ref].source && (list[i].kind == "quality60" || list[i].kind == "resize50"))
                EXPECT_TRUE(ids.contains(i + 1)) << list[i].kind << " copy not found";
        // The view shows what was found, most similar first.
        std::vector<std::uint64_t> only;
        for (const auto id : s.library.view.filter.only) only.push_back(id.value);
        std::vector<std::uint64_t> listed;
        for (const auto& [id, similarity] : answer) listed.push_back(id);
        EXPECT_EQ(only, listed);
    }
}

TEST(CullNearDuplicates, PrecisionAndRecallPerKind) {
    const auto& list = pictures();
    Session s = library_of(list);
    for (const double threshold : {0.8, 0.93}) {
        auto tally = search_all(s, list, threshold);
        // The brackets create an empty tally when no such photo was listed, which is the result
        // hoped for; at() would throw. The reference stays valid, as a map doesn't move its
        // entries.
        const Tally& others = tally["original"];
        std::printf("similarity %.2f  other shots listed: %zu\n", threshold, others.found);
        EXPECT_EQ(others.found, 0u) << "another camera's shot passes for a look-alike";
        for (const Variant& v : variants()) {
            const Tally& t = tally.at(v.kind);
            // With nothing found there is no wrong answer either, so precision counts as 1 and the
            // division by zero is avoided. Example: 11 wanted, 10 found and 9 of them right give a
            // precision of 0.900 and a recall of 0.818.
            const double precision = t.found ? double(t.right) / double(t.found) : 1.0;
            const double recall = double(t.right) / double(t.wanted);
            // Read by whoever tunes the thresholds; the test holds only what the searches must find.
            std::printf("similarity %.2f  %-12s precision %.3f (%zu of %zu)  recall %.3f (%zu of %zu)\n", threshold,
                        v.kind.c_str(), precision, t.right, t.found, recall, t.right, t.wanted);
            RecordProperty(fmt::format("{}_{:.2f}_precision", v.kind, threshold), fmt::format("{:.3f}", precision));
            RecordProperty(fmt::format("{}_{:.2f}_recall", v.kind, threshold), fmt::format("{:.3f}", recall));
            // Comparing with exactly 1.0 is sound, because two equal whole numbers divide to 1
            // without rounding.
            if (threshold == 0.8 && (v.kind == "quality60" || v.kind == "resize50")) EXPECT_EQ(recall, 1.0) << v.kind;
        }
    }
}

// Each source's shots 3 s apart, the sources one after another: original, re-encoded,
// resized, blurred, then the copy darkened into clipping.
TEST(CullNearDuplicates, AnalyzeGroupsEachSourcesLookAlikes) {
    const auto& all = pictures();
    const std::vector<std::string> kinds = {"original", "quality60", "resize50", "blur", "level"};
    Session s = Session().with_fs();
    std::vector<const Picture*> shot;
    // Holds as long as sources are numbered from 0 and the last picture belongs to the highest
    // one.
    const std::size_t sources = all.back().source + 1;
    // The nesting fixes the layout: five neighbouring shots per source, in the order of `kinds`.
    // The offsets from each original further down depend on it.
    for (std::size_t source = 0; source < sources; ++source)
        for (const std::string& kind : kinds)
            for (const Picture& p : all)
                if (p.source == source && p.kind == kind) shot.push_back(&p);
    for (std::size_t i = 0; i < shot.size(); ++i) {
        // Shot 25 is taken at 75 s and gets 10:01:15. The minutes stay below 60 for up to 1200
        // shots.
        const std::int64_t t = 3 * std::int64_t(i);
        samples::add(s, photo_of(i + 1, *shot[i],
                                 fmt::format("2026-05-01T10:{:02}:{:02}", t / 60, t % 60)));
    }
    const auto r = s.execute("photo.analyze", json::object());
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ((*r)["photos"].size(), shot.size());
    EXPECT_EQ((*r)["failed"], json::array());

    std::map<std::uint64_t, json> by_id;
    for (const auto& p : (*r)["photos"]) by_id[p["id"].get<std::uint64_t>()] = p;
    // The last shot of one source and the first of the next are also just 3 s apart, so time alone
    // would join them. Only their looks can keep the sources in separate groups.
    std::map<std::uint64_t, std::set<std::size_t>> sources_of_group;
    for (std::size_t i = 0; i < shot.size(); ++i) {
        const json& p = by_id.at(i + 1);
        if (!p["group"].is_null()) sources_of_group[p["group"].get<std::uint64_t>()].insert(shot[i]->source);
    }
    for (const auto& [group, sources] : sources_of_group) EXPECT_EQ(sources.size(), 1u) << "group " << group;

    for (std::size_t i = 0; i < shot.size(); ++i) {
        if (shot[i]->kind != "original") continue;
        SCOPED_TRACE(shot[i]->path);
        const json& original = by_id.at(i + 1);
        const json& reencoded = by_id.at(i + 2);
        const json& resized = by_id.at(i + 3);
        const json& blurred = by_id.at(i + 4);
        const json& clipped = by_id.at(i + 5);
        // Must hold first: if the original had no group, the copies could match it with null and
        // the comparisons would pass.
        ASSERT_FALSE(original["group"].is_null());
        EXPECT_EQ(reencoded["group"], original["group"]);
        EXPECT_EQ(resized["group"], original["group"]);
        EXPECT_LT(blurred["sharpness"].get<double>(), original["sharpness"].get<double>());
        EXPECT_EQ(blurred["best"], false);
        // Brightening clips highlights, and lifts crushed shadows out of clipping: a frame
        // whose clipping is a dark background (a quarter of one of them) may come out lower.
        if (original["clipped"].get<double>() < 0.05)
            EXPECT_GT(clipped["clipped"].get<double>(), original["clipped"].get<double>());
    }
    // Stored on the photos as answered, in one undo step.
    for (const auto& [id, p] : by_id) {
        const auto& analysis = s.library.catalog.find_photo(zm::PhotoId{id})->analysis;
        ASSERT_TRUE(analysis);
        EXPECT_EQ(analysis->best, p["best"].get<bool>());
        // A photo without a group has an empty optional in the catalog and null in the answer.
        EXPECT_EQ(analysis->group ? json(*analysis->group) : json(nullptr), p["group"]);
    }
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Assisted Culling");
}

}  // namespace
}  // namespace cull_near_duplicates
