// The Import Photos dialog's counts (summary, selected, file types and their ticks, the first
// selected file) are kept beside the ticks instead of recounted each frame: after every kind
// of change they must equal a plain walk over the candidates, ticks and marks.

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zorva/engine/import/import.h"
#include "zorva/ui/tasks/import.h"
#include "zorva/ui/tasks/import_body.h"
#include "zorva/ui/tasks/import_dialog.h"

namespace zorva::ui::import {
namespace {

// What a frame reads, worked out the long way from the Part's definitions.
struct Walked {
    SummaryCounts counts;
    std::vector<std::pair<std::string, std::size_t>> types;
    std::map<std::string, bool> type_ticked;
    // Stays empty when no candidate is both ticked and tickable.
    std::optional<std::size_t> first;
    bool any_marked = false;
};

// Recomputes from the raw vectors on each call and relies on none of the dialog's kept counts, so
// a mistake in keeping them shows up as a difference.
Walked walk(const ImportDialog& d) {
    Walked w;
    const auto& list = d.candidates();
    const auto& ticks = d.checked();
    const auto& marks = d.trashed();
    // The marks may be shorter or longer than the list. A candidate past their end counts as not
    // marked, and marks past the list's end are not read here.
    const auto marked = [&](std::size_t i) { return i < marks.size() && marks[i]; };
    std::size_t duplicates = 0;
    std::map<std::string, std::size_t> by_type;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& c = list[i];
        const bool ticked = i < ticks.size() && ticks[i];
        // A tick alone does not select. An unreadable file is out even when ticked, and a
        // duplicate is in only while it is marked.
        const bool tickable = !c.error && (!c.duplicate || marked(i));
        if (ticked && tickable) {
            ++w.counts.selected;
            if (!w.first) w.first = i;
        }
        w.counts.trashed += marked(i) ? 1 : 0;
        // A content duplicate with no existing library photo copies another file of the scan, so
        // it is counted apart from those already in the library.
        w.counts.identical += c.duplicate == std::optional<std::string>("content") && !c.existing ? 1 : 0;
        duplicates += c.duplicate ? 1 : 0;
        ++by_type[file_type(c)];
        // Uses the raw tick, not the selection: a ticked unreadable file still makes its type read
        // as ticked. The lookup also creates a false entry, so a type with no ticks is compared
        // too.
        w.type_ticked[file_type(c)] |= ticked;
    }
    w.counts.found = list.size();
    // Subtraction that stops at zero. Marks can fall on files that are not duplicates, so with 1
    // duplicate and 3 marks the unsigned result would otherwise wrap to a huge number.
    const auto less = [](std::size_t a, std::size_t b) { return a > b ? a - b : 0; };
    w.counts.in_library = less(less(duplicates, w.counts.trashed), w.counts.identical);
    // The map hands the types over sorted by name, so the dialog must list them in that order as
    // well.
    w.types.assign(by_type.begin(), by_type.end());
    // Looks at the whole vector, so a mark beyond the last candidate counts here although the
    // trashed count leaves it out.
    w.any_marked = std::find(marks.begin(), marks.end(), true) != marks.end();
    return w;
}

// Compares what the dialog keeps with a fresh walk. The history text is added to each failure, so
// the message names the changes that led to it.
void expect_kept(const ImportDialog& d, const std::string& history) {
    const Walked w = walk(d);
    const SummaryCounts n = summary_counts(d);
    EXPECT_EQ(n.found, w.counts.found) << history;
    EXPECT_EQ(n.selected, w.counts.selected) << history;
    // Checks the dialog against itself: the kept number must match the length of the path list it
    // hands out.
    EXPECT_EQ(d.selected_count(), d.selected_paths().size()) << history;
    EXPECT_EQ(n.trashed, w.counts.trashed) << history;
    EXPECT_EQ(n.identical, w.counts.identical) << history;
    EXPECT_EQ(n.in_library, w.counts.in_library) << history;
    EXPECT_EQ(d.file_types(), w.types) << history;
    for (const auto& [type, ticked] : w.type_ticked) EXPECT_EQ(d.type_checked(type), ticked) << type << history;
    // No candidate has this type, and a type without files must read as unticked.
    EXPECT_FALSE(d.type_checked("NONE")) << history;
    EXPECT_EQ(d.first_selected(), w.first) << history;
    EXPECT_EQ(d.any_trashed(), w.any_marked) << history;
}

// A scan's worth of files of four types: new ones, unreadable ones, duplicates by path and by
// content (of a library photo or of another file of the scan).
std::vector<ImportCandidate> scanned(std::mt19937& rng, std::size_t n) {
    static const char* const FORMATS[] = {"JPEG", "ARW", "HEIC", "DNG"};
    std::vector<ImportCandidate> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto& c = out[i];
        c.format = FORMATS[rng() % 4];
        c.path = "/card/IMG_" + std::to_string(i) + "." + c.format;
        // Drops the six characters of "/card/", leaving for example "IMG_0.ARW".
        c.name = c.path.substr(6);
        // On average half the files stay plain and new; the other half is split evenly between
        // unreadable, known by path and known by content.
        switch (rng() % 6) {
        case 0: c.error = "unreadable"; break;
        case 1:
            c.duplicate = "path";
            c.existing = catalog::model::PhotoId{i + 1};
            break;
        case 2:
            c.duplicate = "content";
            // Half of the content duplicates get no library photo, which makes them count as
            // identical copies within the scan.
            if (rng() % 2) c.existing = catalog::model::PhotoId{i + 1};
            break;
        default: break;
        }
    }
    return out;
}

std::vector<bool> marks_for(std::mt19937& rng, std::size_t n) {
    // Mostly one per candidate; sometimes shorter or longer, as a caller may give them.
    const std::size_t length = rng() % 5 == 0 ? rng() % (n + 3) : n;
    std::vector<bool> marks(length);
    for (std::size_t i = 0; i < length; ++i) marks[i] = rng() % 3 == 0;
    return marks;
}

TEST(ImportDialogTally, CountsStayEqualToAWalkAfterEveryKindOfChange) {
    // The seed is fixed, so the same build repeats the same changes and a failure can be
    // reproduced.
    std::mt19937 rng(20261230);
    using Change = std::function<void(ImportDialog&)>;
    // An empty list gives 0 instead of a division by zero, so a tick or click may then land beyond
    // the list.
    const auto index = [&](const ImportDialog& d) { return d.candidates().empty() ? 0 : rng() % d.candidates().size(); };
    const std::vector<std::pair<const char*, Change>> changes{
        {"scan_arrives",
         [&](ImportDialog& d) {
             // May be 0, which also covers a scan that found nothing.
             const std::size_t n = rng() % 40;
             d.set_candidates(scanned(rng, n));
             // The anchor belongs to the list just replaced, so the next shift-click must not
             // start from it.
             d.anchor.reset();
             d.set_trashed(marks_for(rng, n));
         }},
        {"duplicates_marked_deleted", [&](ImportDialog& d) { d.set_trashed(marks_for(rng, d.candidates().size())); }},
        {"tick_by_hand", [&](ImportDialog& d) { d.set_checked(index(d), rng() % 2 == 0); }},
        {"tick_beyond_the_list", [&](ImportDialog& d) { d.set_checked(d.candidates().size() + rng() % 3, true); }},
        {"click", [&](ImportDialog& d) { click_cell(d, index(d), false); }},
        {"shift_click", [&](ImportDialog& d) { click_cell(d, index(d), true); }},
        {"check_all", [](ImportDialog& d) { d.check_all(); }},
        {"uncheck_all", [](ImportDialog& d) { d.check_none(); }},
        {"type_filter",
         [&](ImportDialog& d) {
             // No scanned file is a PNG, so one choice in five names a type the list doesn't have.
             static const char* const TYPES[] = {"JPG", "ARW", "HEIC", "DNG", "PNG"};
             d.check_type(TYPES[rng() % 5], rng() % 2 == 0);
         }},
        {"deleted_choice",
         [&](ImportDialog& d) {
             static const char* const CHOICES[] = {"restore", "fresh", ""};
             d.set_on_deleted(CHOICES[rng() % 3]);
         }},
    };
    for (int round = 0; round < 20; ++round) {
        auto d = ImportDialog::create(scanned(rng, 30));
        d.set_trashed(marks_for(rng, 30));
        std::string history = "\nafter: create";
        expect_kept(d, history);
        for (int step = 0; step < 60; ++step) {
            const auto& [name, change] = changes[rng() % changes.size()];
            // The name ends up in the history; the copy below is what the change is later measured
            // against.
            const ImportDialog prior = d;  // shares the ticks until one of the two changes them
            change(d);
            history += std::string(", ") + name;
            expect_kept(d, history);
            // Had the change written into ticks still shared with the copy, the copy's counts and
            // ticks would no longer agree.
            expect_kept(prior, history + " (the copy made before)");
            // Equality of two dialogs must come down to these five parts, also when a change had
            // no effect, such as ticking a file that was ticked already.
            const bool same = prior.checked() == d.checked() && prior.trashed() == d.trashed() &&
                              prior.candidates() == d.candidates() && prior.on_deleted == d.on_deleted &&
                              prior.anchor == d.anchor;
            EXPECT_EQ(prior == d, same) << history;
            // Stops at the first bad step; the steps after it would only repeat the failure with a
            // longer history.
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST(ImportDialogTally, EachKindOfChangeOnAFixedList) {
    // 0 new JPG, 1 new ARW, 2 JPG in the library by path (in Recently Deleted), 3 unreadable
    // JPG, 4 identical copy (ARW) of another file of the scan, 5 new JPG.
    std::vector<ImportCandidate> list(6);
    const char* const formats[] = {"JPEG", "ARW", "JPEG", "JPEG", "ARW", "JPEG"};
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].format = formats[i];
        list[i].path = "/a/" + std::to_string(i);
    }
    list[2].duplicate = "path";
    list[2].existing = catalog::model::PhotoId{9};
    list[3].error = "unreadable";
    list[4].duplicate = "content";
    // The expected values follow in this order in each row: selected, trashed, in library, first
    // selected, JPG ticked, ARW ticked.
    struct Case {
        const char* name;
        std::function<void(ImportDialog&)> change;
        std::size_t selected, trashed, in_library;
        std::optional<std::size_t> first;
        bool jpg_ticked, arw_ticked;
    };
    // As created, files 0, 1 and 5 are selected, and of the two duplicates one is identical,
    // leaving 2 - 0 - 1 = 1 in the library. Marking file 2 makes it selectable: 4 selected, and 2
    // - 1 - 1 = 0 in the library.
    const std::vector<Case> cases{
        {"as_created", [](ImportDialog&) {}, 3, 0, 1, 0, true, true},
        {"marked_deleted_is_restored", [](ImportDialog& d) { d.set_trashed({false, false, true}); }, 4, 1, 0, 0, true,
         true},
        {"first_unticked", [](ImportDialog& d) { d.set_checked(0, false); }, 2, 0, 1, 1, true, true},
        {"first_two_unticked",
         [](ImportDialog& d) {
             d.set_checked(0, false);
             d.set_checked(1, false);
         },
         1, 0, 1, 5, true, false},
        {"unreadable_ticked_counts_only_for_its_type",
         [](ImportDialog& d) {
             d.check_type("JPG", false);
             // Only the ARW file 1 stays selected, yet JPG reads as ticked because of the
             // unreadable file 3.
             d.set_checked(3, true);
         },
         1, 0, 1, 1, true, true},
        {"uncheck_all", [](ImportDialog& d) { d.check_none(); }, 0, 0, 1, std::nullopt, false, false},
        {"uncheck_then_check_all",
         [](ImportDialog& d) {
             d.check_none();
             d.check_all();
         },
         3, 0, 1, 0, true, true},
        {"arw_unticked", [](ImportDialog& d) { d.check_type("ARW", false); }, 2, 0, 1, 0, true, false},
        {"deleted_left_alone",
         [](ImportDialog& d) {
             d.set_trashed({false, false, true});
             // With the empty choice the marked file 2 is not selected, so 3 remain, but it still
             // counts as trashed.
             d.set_on_deleted("");
         },
         3, 1, 0, 0, true, true},
        {"new_scan_replaces_the_ticks",
         [](ImportDialog& d) {
             d.check_none();
             auto again = d.candidates();
             // Removes file 5, so the new list selects files 0 and 1 even though everything was
             // unticked before.
             again.pop_back();
             d.set_candidates(std::move(again));
         },
         2, 0, 1, 0, true, true},
    };
    for (const auto& c : cases) {
        auto d = ImportDialog::create(list);
        // Taken before the change, to show at the end of the loop that changing one copy leaves
        // the other's counts alone.
        const auto before = d;
        c.change(d);
        const auto n = summary_counts(d);
        EXPECT_EQ(n.selected, c.selected) << c.name;
        EXPECT_EQ(n.trashed, c.trashed) << c.name;
        // File 4 is in the list in each case, including the one with the shortened scan, so this
        // number doesn't vary.
        EXPECT_EQ(n.identical, 1u) << c.name;
        EXPECT_EQ(n.in_library, c.in_library) << c.name;
        EXPECT_EQ(d.first_selected(), c.first) << c.name;
        EXPECT_EQ(d.type_checked("JPG"), c.jpg_ticked) << c.name;
        EXPECT_EQ(d.type_checked("ARW"), c.arw_ticked) << c.name;
        expect_kept(d, c.name);
        EXPECT_EQ(summary_counts(before).selected, 3u) << c.name << ": a copy keeps its own counts";
    }
}

}  // namespace
}  // namespace zorva::ui::import
