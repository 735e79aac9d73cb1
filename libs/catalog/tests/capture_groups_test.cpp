/*
 * Checks two ways of grouping photos: auto_stack_groups by the time between neighbours, and
 * bracket_sets by runs of close frames whose exposures differ. Each test fills a Fixture with
 * photos and, where needed, stacks, then passes the grouping a photo lookup, a stack lookup and a
 * list of ids. The expected groups are compared in order, both the groups and the ids inside them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "keyword_library.h"
#include "zorva/catalog/stacks/capture_groups.h"

namespace {

namespace st = zorva::catalog::stacks;
namespace zm = zorva::catalog::model;
using zorva_test::TestLibrary;
using Groups = std::vector<st::Group>;

// One photo in short form. An unset ISO or aperture reaches the photo as unset, while an empty
// capture time or file name leaves whatever TestLibrary gave it.
struct Shot {
    std::uint64_t id;
    std::string captured;  // empty: none
    std::string shutter;
    std::optional<std::uint32_t> iso = std::nullopt;
    std::optional<float> aperture = std::nullopt;
    std::string file_name = "";
};

struct Fixture {
    TestLibrary lib;
    std::vector<zm::Stack> stacks;

    void add(const Shot& s) {
        auto& p = lib.add(s.id);
        if (!s.captured.empty()) p.captured = s.captured;
        p.meta.shutter = s.shutter;
        p.meta.iso = s.iso;
        p.meta.aperture = s.aperture;
        if (!s.file_name.empty()) p.file_name = s.file_name;
    }
    // Points into stacks, so a result does not outlast a change to that vector; the groupings here
    // ask only after the stacks are in place.
    const zm::Stack* stack_of(zm::PhotoId id) const {
        for (const auto& s : stacks)
            if (s.position(id)) return &s;
        return nullptr;
    }
    Groups auto_groups(std::initializer_list<std::uint64_t> ids, double gap) const {
        auto of = [this](zm::PhotoId id) { return stack_of(id); };
        const auto list = to_ids(ids);
        return st::auto_stack_groups(lib.find(), of, list, gap);
    }
    Groups brackets(std::initializer_list<std::uint64_t> ids) const {
        auto of = [this](zm::PhotoId id) { return stack_of(id); };
        const auto list = to_ids(ids);
        return st::bracket_sets(lib.find(), of, list);
    }
    static std::vector<zm::PhotoId> to_ids(std::initializer_list<std::uint64_t> ids) {
        std::vector<zm::PhotoId> out;
        for (auto v : ids) out.push_back(zm::PhotoId{v});
        return out;
    }
};

st::Group g(std::initializer_list<std::uint64_t> ids) { return Fixture::to_ids(ids); }

// Photos 1, 2 and 3 are 50 s apart, and 4 and 5 share a second 120 s after 3. The others each have
// a reason to be left out: 6 has no time, 7 is deleted and 8 is already in a stack.
TEST(AutoStackGroups, NeighboursWithinTheGap) {
    Fixture f;
    f.add({1, "2024-05-17T10:00:00", ""});
    f.add({2, "2024-05-17T10:00:50", ""});
    f.add({3, "2024-05-17T10:01:40", ""});
    f.add({4, "2024-05-17T10:03:40", ""});
    f.add({5, "2024-05-17T10:03:40", ""});
    f.add({6, "", ""});  // no capture time
    f.add({7, "2024-05-17T10:00:10", ""});
    f.lib.photos.at(zm::PhotoId{7}).deleted = true;
    f.add({8, "2024-05-17T10:00:20", ""});
    f.stacks.push_back({zm::StackId{1}, {zm::PhotoId{8}, zm::PhotoId{9}}, false});

    // Only neighbours are measured: 1 and 3 are 100 s apart, yet 2 links them.
    EXPECT_EQ(f.auto_groups({1, 2, 3}, 60), (Groups{g({1, 2, 3})}));
    // One second short of the 50 s steps, so each photo stands alone, and a lone photo makes no
    // group.
    EXPECT_EQ(f.auto_groups({1, 2, 3}, 49), Groups{});
    // A gap of exactly 50 s still joins. The list is out of order, names 2 twice and includes 99,
    // which was never added; none of this shows in the result.
    EXPECT_EQ(f.auto_groups({3, 1, 2, 2, 4, 5, 6, 7, 8, 99}, 50), (Groups{g({1, 2, 3}), g({4, 5})}));
    // No gap compares as within NaN, so even 4 and 5, taken in the same second, stay apart.
    EXPECT_EQ(f.auto_groups({1, 2, 3, 4, 5}, std::numeric_limits<double>::quiet_NaN()), Groups{});
    EXPECT_EQ(f.auto_groups({4, 5}, 0), (Groups{g({4, 5})}));
}

TEST(AutoStackGroups, SameSecondOrderedByNameWithoutCaseThenId) {
    Fixture f;
    f.add({1, "2024-05-17T10:00:00", "", {}, {}, "IMG_3.jpg"});
    f.add({2, "2024-05-17T10:00:00", "", {}, {}, "img_2.jpg"});
    f.add({3, "2024-05-17T10:00:00", "", {}, {}, "img_3.JPG"});
    f.add({4, "2024-05-17T10:00:00", "", {}, {}, "\u00c9t\u00e9.jpg"});  // lower-cased é sorts after ASCII
    // Photo 2 has the lowest name. Names 1 and 3 are equal once case is ignored, so the id puts 1
    // first, although the list has 3 before it.
    EXPECT_EQ(f.auto_groups({4, 3, 1, 2}, 0), (Groups{g({2, 1, 3, 4})}));
}

// Each case gives shots and the sets expected from them, none where the braces are empty. The time
// cases fix the limit between frames: after 1/100 s, two seconds join and three do not; after a 2
// s exposure, three join and four do not. The spread cases sit on both sides of half a stop: ISO
// 100 to 141 is about 0.496 stops, 100 to 142 about 0.506. Apertures 2.0 and 2.8 differ by about
// one stop, as 2.8² / 2.0² is 1.96.
TEST(BracketSets, RunsWithASpreadOfExposure) {
    struct Case {
        std::string name;
        std::vector<Shot> shots;
        Groups expected;
    };
    const std::vector<Case> cases = {
        {"three stops apart",
         {{1, "2024-05-17T10:00:00", "1/250"}, {2, "2024-05-17T10:00:01", "1/60"}, {3, "2024-05-17T10:00:02", "1/15"}},
         {g({1, 2, 3})}},
        {"one exposure",
         {{1, "2024-05-17T10:00:00", "1/250"}, {2, "2024-05-17T10:00:01", "1/250"}, {3, "2024-05-17T10:00:02", "1/250"}},
         {}},
        {"three seconds apart at 1/100", {{1, "2024-05-17T10:00:00", "1/100"}, {2, "2024-05-17T10:00:03", "1/25"}}, {}},
        {"two seconds apart at 1/100", {{1, "2024-05-17T10:00:00", "1/100"}, {2, "2024-05-17T10:00:02", "1/25"}},
         {g({1, 2})}},
        {"three seconds apart after 2 s", {{1, "2024-05-17T10:00:00", "2"}, {2, "2024-05-17T10:00:03", "1/2"}},
         {g({1, 2})}},
        {"four seconds apart after 2 s", {{1, "2024-05-17T10:00:00", "2"}, {2, "2024-05-17T10:00:04", "1/2"}}, {}},
        {"the limit follows the earlier frame's shutter",
         {{1, "2024-05-17T10:00:00", "1/2"}, {2, "2024-05-17T10:00:03", "4"}}, {}},
        {"spread just under half a stop",
         {{1, "2024-05-17T10:00:00", "1/100", 100}, {2, "2024-05-17T10:00:01", "1/100", 141}}, {}},
        {"spread of half a stop by ISO",
         {{1, "2024-05-17T10:00:00", "1/100", 100}, {2, "2024-05-17T10:00:01", "1/100", 142}}, {g({1, 2})}},
        {"missing ISO is 100", {{1, "2024-05-17T10:00:00", "1/100", 0}, {2, "2024-05-17T10:00:01", "1/100", 200}},
         {g({1, 2})}},
        {"missing ISO and 100 are equal", {{1, "2024-05-17T10:00:00", "1/100"}, {2, "2024-05-17T10:00:01", "1/100", 100}},
         {}},
        {"aperture counts as its square",
         {{1, "2024-05-17T10:00:00", "1/100", 100, 2.0f}, {2, "2024-05-17T10:00:01", "1/100", 100, 2.8f}},
         {g({1, 2})}},
        {"no aperture is factor 1",
         {{1, "2024-05-17T10:00:00", "1/100", 100, 1.0f}, {2, "2024-05-17T10:00:01", "1/100", 100}}, {}},
        {"no shutter or capture time drops out",
         {{1, "2024-05-17T10:00:00", "1/250"}, {2, "2024-05-17T10:00:01", ""}, {3, "", "1/15"},
          {4, "2024-05-17T10:00:02", "1/15"}},
         {g({1, 4})}},
        {"merge results drop out",
         {{1, "2024-05-17T10:00:00", "1/250"}, {2, "2024-05-17T10:00:01", "1/15", {}, {}, "IMG_2-HDR.jpg"}}, {}},
        {"a long alternating burst is one set",
         {{1, "2024-05-17T10:00:00", "1/250"}, {2, "2024-05-17T10:00:01", "1/60"}, {3, "2024-05-17T10:00:02", "1/250"},
          {4, "2024-05-17T10:00:03", "1/60"}, {5, "2024-05-17T10:00:04", "1/250"}, {6, "2024-05-17T10:00:10", "1/60"},
          {7, "2024-05-17T10:00:11", "1/250"}},
         {g({1, 2, 3, 4, 5}), g({6, 7})}},
    };
    // The ids start at 1 again in each case, so each needs a library of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        for (const auto& s : c.shots) f.add(s);
        auto of = [&f](zm::PhotoId id) { return f.stack_of(id); };
        std::vector<zm::PhotoId> list;
        for (const auto& s : c.shots) list.push_back(zm::PhotoId{s.id});
        EXPECT_EQ(st::bracket_sets(f.lib.find(), of, list), c.expected);
    }
}

// Photo 2 alone brings a second exposure between 1 and 3. If it counted, the three would form a
// set; without it, two frames at 1/250 have no spread.
TEST(BracketSets, TrashedPhotosNeverEnterARun) {
    Fixture f;
    f.add({1, "2024-05-17T10:00:00", "1/250"});
    f.add({2, "2024-05-17T10:00:01", "1/60"});
    f.add({3, "2024-05-17T10:00:02", "1/250"});
    f.lib.photos.at(zm::PhotoId{2}).deleted = true;
    EXPECT_EQ(f.brackets({1, 2, 3}), Groups{});
    // The frames around it still form a set with a third.
    f.add({4, "2024-05-17T10:00:03", "1/15"});
    // With 2 left out, 1 and 3 are two seconds apart and still join, and 4 at 1/15 supplies the
    // spread.
    EXPECT_EQ(f.brackets({1, 2, 3, 4}), (Groups{g({1, 3, 4})}));
}

// A stack is taken as a set as it stands: photos 1 and 2 are an hour apart with the same shutter,
// and would never form a run.
TEST(BracketSets, StacksComeFirst) {
    Fixture f;
    f.add({1, "2024-05-17T10:00:00", "1/100"});
    f.add({2, "2024-05-17T11:00:00", "1/100"});
    f.add({3, "2024-05-17T10:00:00", "1/250"});
    f.add({4, "2024-05-17T10:00:01", "1/15"});
    f.add({5, "", "", {}, {}, "pano-pano.jpg"});
    f.add({6, "", ""});
    f.lib.photos.at(zm::PhotoId{6}).deleted = true;  // stacks keep their trashed members
    // The members are out of time order on purpose, since the expected set keeps the stack's order
    // of 2, 1, 6.
    f.stacks.push_back({zm::StackId{7}, {zm::PhotoId{2}, zm::PhotoId{1}, zm::PhotoId{6}}, false});
    // Merge results and a missing photo leave nothing of stack 8.
    f.stacks.push_back({zm::StackId{8}, {zm::PhotoId{5}, zm::PhotoId{10}, zm::PhotoId{11}}, false});
    // The " 2" after "-hdr" is numbering, so photo 10 still counts as a merge result. Photo 11 is
    // never added and is the missing one.
    f.lib.add(10).file_name = "a-hdr 2.jpg";

    // Stack 7 once, in stack order, then the loose run.
    EXPECT_EQ(f.brackets({1, 3, 4, 2, 5}), (Groups{g({2, 1, 6}), g({3, 4})}));
}

}  // namespace
