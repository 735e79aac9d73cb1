/*
 * Each test fills an in-memory TestLibrary with photos and compares what the catalog derives from
 * it with exact expected values. The date tests set capture texts, then check date_groups, which
 * counts photos per year, month and day, and date_runs, which cuts an ordered id list into
 * stretches sharing one date key. One of them takes its photos, order and answers from a Python
 * script, and the others spell them out. The last test checks how named face regions are merged
 * into people.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "keyword_library.h"
#include "python_oracle.h"
#include "zorva/catalog/dates/views.h"
#include "zorva/catalog/query/people.h"
#include "zorva/json/write.h"

namespace {

namespace dt = zorva::catalog::dates;
namespace zm = zorva::catalog::model;
using zorva::catalog::dates::GroupBy;
using zorva::catalog::query::SortKey;
using zorva_test::TestLibrary;

// Joins the pairs as "2024-05-17=1,2024-05-03=1" in list order, so comparing two such texts also
// checks the order of the months or days. An empty list gives "".
std::string counts_text(const std::vector<std::pair<std::string, std::uint64_t>>& list) {
    std::string out;
    for (const auto& [k, n] : list) out += (out.empty() ? "" : ",") + k + "=" + std::to_string(n);
    return out;
}

// Runs over the given ids, with no stacks.
std::vector<dt::DateRun> runs(const TestLibrary& lib, const std::vector<zm::PhotoId>& ids, SortKey key, GroupBy group,
                              const std::map<zm::PhotoId, zm::StackId>& stacks = {},
                              std::size_t until = std::numeric_limits<std::size_t>::max()) {
    // A photo missing from the map belongs to no stack, so with the default empty map each photo
    // is dated by itself.
    auto stack_of = [&](zm::PhotoId id) -> std::optional<zm::StackId> {
        const auto it = stacks.find(id);
        if (it == stacks.end()) return std::nullopt;
        return it->second;
    };
    return dt::date_runs(lib.find(), stack_of, ids, key, group, until);
}

// Keeps the order given and needs no photo behind an id, which lets a test list an id the library
// does not hold.
std::vector<zm::PhotoId> ids_of(std::initializer_list<std::uint64_t> values) {
    std::vector<zm::PhotoId> out;
    for (auto v : values) out.push_back(zm::PhotoId{v});
    return out;
}

// The first field of each script row says what it is: "P" a photo's capture text, "O" the display
// order, "G" an expected year group, "R" an expected run. Photos and answers come from the same
// output, so they cannot drift apart.
TEST(DateViews, AgreeWithPythonOnASweep) {
    const auto out = zorva_test::run_python("date_views.py");
    ASSERT_TRUE(out);
    TestLibrary lib;
    std::vector<zm::PhotoId> order;
    std::vector<std::string> groups;
    std::map<std::string, std::vector<std::string>> expected_runs;
    std::uint64_t id = 0;
    for (const auto& row : zorva_test::tab_rows(*out)) {
        if (row[0] == "P") {
            // Photos are numbered 1, 2, 3 and so on in the order of the "P" rows. The ids in the
            // "O" row rely on that numbering.
            lib.add(++id).captured = row[1];
        } else if (row[0] == "O") {
            // The whole order sits in one field, with the ids separated by white space.
            std::istringstream in(row[1]);
            std::uint64_t v = 0;
            while (in >> v) order.push_back(zm::PhotoId{v});
        } else if (row[0] == "G") {
            groups.push_back(row[1] + "\t" + row[2] + "\t" + row[3] + "\t" + row[4]);
        } else if (row[0] == "R") {
            // Filed under the grouping name, then key, label, start and count, the same four parts
            // joined below for the runs computed here.
            expected_runs[row[1]].push_back(row[2] + "\t" + row[3] + "\t" + row[4] + "\t" + row[5]);
        }
    }
    // Without these two checks a script that printed little or nothing would pass, since empty
    // lists compare equal.
    ASSERT_GT(id, 500u);
    ASSERT_EQ(order.size(), id);

    std::vector<std::string> got_groups;
    for (const auto& g : dt::date_groups(lib.walk()))
        got_groups.push_back(g.year + "\t" + std::to_string(g.count) + "\t" + counts_text(g.months) + "\t" +
                             counts_text(g.days));
    EXPECT_EQ(got_groups, groups);

    for (const auto& [name, group] : std::vector<std::pair<std::string, GroupBy>>{
             {"day", GroupBy::Day}, {"month", GroupBy::Month}, {"year", GroupBy::Year}}) {
        SCOPED_TRACE(name);
        std::vector<std::string> got;
        for (const auto& r : runs(lib, order, SortKey::CaptureDate, group))
            got.push_back(r.key + "\t" + r.label + "\t" + std::to_string(r.start) + "\t" + std::to_string(r.count));
        EXPECT_EQ(got, expected_runs[name]);
    }
}

// Four of the nine photos count: 1 and 2 under 2024, 3 and 4 under 2023. Years come newest first,
// and so do the days inside a year.
TEST(DateViews, Groups) {
    TestLibrary lib;
    lib.add(1).captured = "2024-05-17T10:00:00";
    lib.add(2).captured = "2024-05-03T09:00:00";
    lib.add(3).captured = "2023-12-31T23:59:59";
    lib.add(4).captured = "2023-12-31";  // a bare date is enough
    // "2024-05" could be cut from this text, yet 2024 still counts two photos: a text that cannot
    // give a full day is left out of the year and month as well.
    lib.add(5).captured = "2024-05-1";   // 9 bytes
    lib.add(6).captured = "2024-05-17T10:00:00";
    // Photos 6 and 7 carry the same good date as photo 1, so only their flags can keep the count
    // for 2024-05-17 at 1.
    lib.photos.at(zm::PhotoId{6}).deleted = true;
    lib.add(7).captured = "2024-05-17T10:00:00";
    lib.photos.at(zm::PhotoId{7}).local = true;
    lib.add(8);  // no capture time
    // The text is 11 bytes long, so a length check alone would let it through.
    lib.add(9).captured = "2024-0\u00e9-17";  // no character boundary after the 7th byte
    const auto groups = dt::date_groups(lib.walk());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(zorva::json::to_text(groups[0]),
              R"({"year":"2024","count":2,"months":[["2024-05",2]],"days":[["2024-05-17",1],["2024-05-03",1]]})");
    EXPECT_EQ(groups[1].year, "2023");
    EXPECT_EQ(groups[1].count, 2u);
}

// A run ends wherever the key changes between neighbours, so one day can appear twice. Photos 1,
// 2, 3, 4 fall on the 17th, 17th, 16th and 17th, which gives runs at index 0 (two photos), 2 (one)
// and 3 (one).
TEST(DateViews, Runs) {
    TestLibrary lib;
    lib.add(1).captured = "2024-05-17T10:00:00";
    lib.add(2).captured = "2024-05-17T08:00:00";
    lib.add(3).captured = "2024-05-16T10:00:00";
    lib.add(4).captured = "2024-05-17T07:00:00";
    lib.add(5);                                   // no capture time
    lib.add(6).captured = "2023-02-30T00:00:00";  // the lenient date reading accepts day 30
    lib.add(7).captured = "2024-13-01T00:00:00";  // no date
    lib.photos.at(zm::PhotoId{1}).edited = "2025-01-02T03:04:05";

    using Runs = std::vector<dt::DateRun>;
    const auto may = [](const char* key, const char* label, std::uint64_t start, std::uint64_t count) {
        return dt::DateRun{key, label, start, count};
    };
    EXPECT_EQ(runs(lib, ids_of({1, 2, 3, 4}), SortKey::CaptureDate, GroupBy::Day),
              (Runs{may("2024-05-17", "Friday, 17 May 2024", 0, 2), may("2024-05-16", "Thursday, 16 May 2024", 2, 1),
                    may("2024-05-17", "Friday, 17 May 2024", 3, 1)}));
    EXPECT_EQ(runs(lib, ids_of({1, 2, 3, 4}), SortKey::CaptureDate, GroupBy::Auto).size(), 3u);
    EXPECT_EQ(runs(lib, ids_of({1, 2, 3, 4}), SortKey::CaptureDate, GroupBy::Month),
              (Runs{may("2024-05", "May 2024", 0, 4)}));
    // Photo 7 has an unreadable date and 99 is not in the library, yet both are counted, in one
    // run of two at index 3. Dropping them would shift the start of later runs away from the
    // positions in the list.
    EXPECT_EQ(runs(lib, ids_of({3, 5, 6, 7, 99}), SortKey::CaptureDate, GroupBy::Year),
              (Runs{may("2024", "2024", 0, 1), may("", "Unknown Date", 1, 1), may("2023", "2023", 2, 1),
                    may("", "Unknown Date", 3, 2)}));
    EXPECT_EQ(runs(lib, ids_of({6}), SortKey::CaptureDate, GroupBy::Day).at(0).key, "2023-02-30");
    // Import times are not set in this test, so both photos have the one a new TestLibrary photo
    // starts with.
    EXPECT_EQ(runs(lib, ids_of({1, 2}), SortKey::ImportDate, GroupBy::Day),
              (Runs{may("2024-01-01", "Monday, 1 January 2024", 0, 2)}));
    // Photo 2 was never edited and lands under the unknown date; its capture date does not stand
    // in.
    EXPECT_EQ(runs(lib, ids_of({1, 2}), SortKey::EditDate, GroupBy::Year),
              (Runs{may("2025", "2025", 0, 1), may("", "Unknown Date", 1, 1)}));
    // No runs: grouping off, another sort key, nothing to show.
    EXPECT_TRUE(runs(lib, ids_of({1, 2}), SortKey::CaptureDate, GroupBy::None).empty());
    EXPECT_TRUE(runs(lib, ids_of({1, 2}), SortKey::FileName, GroupBy::Day).empty());
    EXPECT_TRUE(runs(lib, {}, SortKey::CaptureDate, GroupBy::Day).empty());

    // A stack captured over two days stays under the day of its first member in the list.
    const std::map<zm::PhotoId, zm::StackId> stacked = {{zm::PhotoId{3}, zm::StackId{1}}, {zm::PhotoId{4}, zm::StackId{1}}};
    // Photo 3 comes first, so photo 4 counts under the 16th although it was taken on the 17th.
    // Without the stack, 4 would join 2 in a run of two.
    EXPECT_EQ(runs(lib, ids_of({1, 3, 4, 2}), SortKey::CaptureDate, GroupBy::Day, stacked),
              (Runs{may("2024-05-17", "Friday, 17 May 2024", 0, 1), may("2024-05-16", "Thursday, 16 May 2024", 1, 2),
                    may("2024-05-17", "Friday, 17 May 2024", 3, 1)}));
}

// Runs asked to cover only the photos before an index: the full answer's runs up to the
// one holding the photo before it, that run whole.
TEST(DateViews, RunsUntilAnIndexEndWithTheRunThatHoldsIt) {
    TestLibrary lib;
    const char* days[] = {"2024-05-17", "2024-05-17", "2024-05-17", "2024-05-16", "2024-05-16", "2024-05-15", "2024-05-14"};
    std::vector<zm::PhotoId> ids;
    for (std::uint64_t i = 0; i < std::size(days); ++i) {
        lib.add(i + 1).captured = std::string(days[i]) + "T10:00:00";
        ids.push_back(zm::PhotoId{i + 1});
    }
    // Photo 7 (the 14th) is stacked with photo 1, so it is shown under the 17th.
    const std::map<zm::PhotoId, zm::StackId> stacked = {{zm::PhotoId{1}, zm::StackId{1}}, {zm::PhotoId{7}, zm::StackId{1}}};
    // The keys read 17, 17, 17, 16, 16, 15, 17, so the runs start at 0, 3, 5 and 6.
    const auto all = runs(lib, ids, SortKey::CaptureDate, GroupBy::Day, stacked);
    ASSERT_EQ(all.size(), 4u);
    // With `until` 4 the last photo covered is at index 3, inside the second run, so two runs are
    // expected; 5 gives the same two. A bound past the end gives all four.
    const struct {
        std::size_t until, runs;
    } cases[] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 4}, {100, 4}};
    for (const auto& c : cases) {
        const auto some = runs(lib, ids, SortKey::CaptureDate, GroupBy::Day, stacked, c.until);
        // Compares whole runs, counts included: `until` 1 must still report three photos for the
        // first run.
        EXPECT_EQ(some, std::vector<dt::DateRun>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.runs)))
            << "until " << c.until;
    }
}

// The box starts at 0.1 and has side `size`, so x1 of a result tells which face was picked.
zorva::meta::Region sized_face(const std::string& name, double size) {
    return {{0.1, 0.1, 0.1 + size, 0.1 + size}, zorva::meta::RegionKind::face(), name, std::nullopt};
}

// Names are trimmed and compared without regard to case, and people are ordered by photo count,
// then by name: Anna with three photos comes before alice with one.
TEST(People, CountsAndBestFaces) {
    TestLibrary lib;
    lib.add(1).meta.regions = {sized_face(" Anna ", 0.1), sized_face("Bob", 0.1), sized_face("bob", 0.3)};
    lib.add(2).meta.regions = {sized_face("anna", 0.2)};
    // The blank name belongs to nobody and the pet is not a person, so this photo adds only to
    // Anna.
    lib.add(3).meta.regions = {sized_face("ANNA", 0.2), sized_face("  ", 0.5),
                               {{0, 0, 1, 1}, zorva::meta::RegionKind::pet(), "Rex", std::nullopt}};
    lib.add(4).meta.regions = {sized_face("alice", 0.1)};
    lib.add(5).meta.regions = {sized_face("Zed", 0.9)};
    lib.photos.at(zm::PhotoId{5}).deleted = true;
    lib.add(6).meta.regions = {sized_face("Carl", 0.1)};
    lib.photos.at(zm::PhotoId{6}).width = 0;  // no pixel size: a face of area 0

    auto take = [](const zm::Photo& p) { return !p.deleted; };
    const auto found = zorva::catalog::query::people(lib.walk(), take);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].name, "Anna");  // spelt as on the lowest id
    EXPECT_EQ(found[0].count, 3u);
    EXPECT_EQ(found[0].photo, zm::PhotoId{2});  // equal largest faces on 2 and 3: the lower id
    EXPECT_DOUBLE_EQ(found[0].face.x1, 0.1 + 0.2);
    EXPECT_EQ(found[1].name, "alice");
    EXPECT_EQ(found[1].count, 1u);
    EXPECT_EQ(found[2].name, "Bob");
    EXPECT_EQ(found[2].count, 1u);  // two faces on one photo count once
    // The larger face is the one spelt "bob", while the name shown keeps the spelling of the first
    // face.
    EXPECT_DOUBLE_EQ(found[2].face.x1, 0.1 + 0.3);
    EXPECT_EQ(found[3].name, "Carl");
    // A face of area 0 must still be picked when the person has no other.
    EXPECT_EQ(found[3].photo, zm::PhotoId{6});
}

}  // namespace
