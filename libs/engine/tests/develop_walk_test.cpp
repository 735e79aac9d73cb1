/*
 * Runs develop, version and history commands on a session and checks that undo, redo, drags and
 * the journal on disk agree with the catalog in memory. DevelopWalk owns the session and a seeded
 * generator: each step predicts the undo steps from the state before a command, runs it and
 * compares. Undo results are compared through state_of, reopened catalogs through same_photos. The
 * tests on disk take a snapshot first and append queued changes afterwards, since the log builds
 * on the starting library. The last test starts this program again as a child and kills it during
 * a drag.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include "engine_samples.h"
#include "rerun_child.h"
#include "shared_tools.h"
#include "zorva/catalog/journal/journal.h"
#include "zorva/catalog/store/fs_store.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

using zorva::engine::UndoSteps;

// Named, so its aliases (zj is the journal here) never meet another file's in a batched unit.
namespace develop_walk_tests {
namespace {

namespace zc = zorva::catalog;
namespace zj = zorva::catalog::journal;
namespace zm = zorva::catalog::model;
using nlohmann::json;
using zorva::engine::Session;

// What undo and redo must bring back of a photo: its settings, versions, history and cursor.
struct PhotoState {
    std::uint64_t develop;
    std::vector<std::string> versions;
    std::vector<std::string> history;
    std::optional<std::uint64_t> cursor;
    friend bool operator==(const PhotoState&, const PhotoState&) = default;
};

// Photo ids are not kept in the result, so two results are matched by position in the catalog's
// iteration order.
std::vector<PhotoState> state_of(const zc::Catalog& catalog) {
    std::vector<PhotoState> out;
    for (const auto& [id, p] : catalog.photos()) {
        PhotoState st{p->develop->hash64(), {}, {}, p->history_cursor};
        for (const auto& v : p->versions) {
            // The creation time and the automatic flag are part of the text, so a redo that made a
            // version anew with another time would show as a difference.
            st.versions.push_back(fmt::format("{}|{}|{}|{:x}", v.name, v.created, v.automatic, v.settings->hash64()));
        }
        for (const auto& h : p->history) st.history.push_back(fmt::format("{}|{:x}", h.label, h.settings->hash64()));
        out.push_back(std::move(st));
    }
    return out;
}

// What the library's stores do after each command: the queued changes in one append.
void persist(Session& s, zj::Journal& journal) {
    // With nothing queued, as after a move inside a drag, the journal is not touched at all.
    if (s.library.queued.empty()) return;
    ASSERT_TRUE(journal.append(s.library.queued));
    // Without this the next call would append the same changes a second time. A failed append
    // returns before it and keeps the queue; the assert leaves just this function, so the calling
    // test runs on.
    s.library.queued.clear();
}

zj::Opened open_library(const std::filesystem::path& dir) {
    auto opened = zj::Journal::open(std::make_unique<zc::store::FsStore>(dir));
    // Throws instead of asserting, because the fatal gtest asserts need a function that returns
    // void.
    if (!opened) throw std::runtime_error(opened.error().message());
    return std::move(*opened);
}

// A file that cannot be opened gives an empty string, so a caller has to check for that before it
// compares two results.
std::string bytes_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool same_photos(const zc::Catalog& a, const zc::Catalog& b) {
    // With equal counts, finding each id of a in b is enough; b can then hold no photo that a
    // lacks.
    if (a.photos().size() != b.photos().size()) return false;
    for (const auto& [id, p] : a.photos()) {
        const auto* q = b.find_photo(id);
        if (!q || !(*p == *q)) return false;
    }
    return true;
}

constexpr std::uint64_t PHOTOS = 50;
constexpr std::uint64_t ACTIVE = 1;

// Random develop commands on a library of 50 photos, with and without "ids", inside and
// outside drags, with automatic sync on or off.
class DevelopWalk {
public:
    DevelopWalk(unsigned seed, bool auto_sync) : rng_(seed) {
        for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
            // Ids divisible by 3 start out edited, the others plain. Photo 15 gets the amount 0.1
            // * (15 % 7) = 0.1, and photo 21 gets 0.0.
            auto p = id % 3 ? samples::photo(id) : samples::edited_photo(id, 0.1 * static_cast<double>(id % 7));
            if (id % 5 == 0) {
                // The settings are copied, changed and wrapped anew instead of being changed in
                // place, as the shared value may have other holders.
                auto d = *p.develop;
                d.process.number = 1;
                p.develop = zm::SharedSettings(d);
            }
            samples::add(s_, std::move(p));
        }
        s_.library.view.active = zm::PhotoId{ACTIVE};
        s_.library.view.selection = {zm::PhotoId{ACTIVE}};
        // Starts at 2 because the active photo is already selected. Each other photo joins with a
        // chance of 1 in 8, about six of the 49.
        for (std::uint64_t id = 2; id <= PHOTOS; ++id) {
            if (pick(8) == 0) s_.library.view.selection.push_back(zm::PhotoId{id});
        }
        s_.auto_sync = auto_sync;
    }

    Session& session() { return s_; }
    std::size_t succeeded() const { return succeeded_; }
    std::size_t drag_moves() const { return drag_moves_; }

    // Runs one random command and checks how many undo steps it made; the changes it
    // queued go to the journal when one is given.
    void step(zj::Journal* journal = nullptr) {
        const auto [id, params] = random_command();
        // Has to come before execute: the prediction reads the open drag and the photo's settings,
        // and the command may change both.
        const auto expected = steps_expected(id, params);
        const auto before = s_.library.stacks.undo.size();
        const auto r = s_.execute(id, params);
        if (r) ++succeeded_;
        // A command that worked, was expected to make no step and does not itself begin, end or
        // cancel a drag was a move inside a drag.
        if (r && expected == 0 && !id.ends_with("Interaction")) ++drag_moves_;
        // The sizes are unsigned, so a stack that got shorter would wrap to a huge number and fail
        // the comparison below as well.
        const auto made = s_.library.stacks.undo.size() - before;
        SCOPED_TRACE(fmt::format("{} {}", id, zorva::json::dump_text(params)));
        // A command that fails must leave no undo step, whatever was predicted for it.
        EXPECT_EQ(made, r ? expected : 0u) << (r ? std::string() : r.error().message());
        if (journal) persist(s_, *journal);
    }

private:
    // Gives 0 to n - 1. n must be at least 1, since 0 - 1 would wrap to the largest value.
    std::uint64_t pick(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_); }
    double value() { return std::uniform_real_distribution<double>(-2.0, 2.0)(rng_); }
    // Zero to five ids from 1 to 53. The list may be empty or name a photo twice, and 51 to 53 are
    // not in the library.
    json some_ids() {
        json ids = json::array();
        const auto n = pick(6);
        for (std::uint64_t i = 0; i < n; ++i) ids.push_back(1 + pick(PHOTOS + 3));  // a few missing ones too
        return ids;
    }
    // Drawn from 0 to 3 without a look at the photo's lists, so it may point past their end.
    json index() { return pick(4); }

    // Draws a control first, even for commands that do not use it, then one of twenty equally
    // likely commands. The drawn number 19 falls to the default and cancels, so a drag is begun,
    // ended or cancelled with the same chance of 1 in 20 each.
    std::pair<std::string, json> random_command() {
        static const char* CONTROLS[] = {"light.exposure", "light.contrast", "wb.temp", "wb.tint", "crop.angle"};
        const std::string control = CONTROLS[pick(std::size(CONTROLS))];
        switch (pick(20)) {
            case 0: return {"develop.set", {{"control", control}, {"value", value() * 10}}};
            // When control is light.exposure too, the object holds that key once, so the command
            // then carries one value instead of two.
            case 1: return {"develop.set", {{"values", {{"light.exposure", value()}, {control, value()}}}, {"ids", some_ids()}}};
            case 2: return {"develop.adjust", {{"control", control}, {"delta", value()}}};
            case 3: return {"develop.merge", {{"settings", {{"light", {{"shadows", value() * 20}}}}}}};
            case 4: return {"develop.reset", pick(2) ? json{{"ids", some_ids()}} : json::object()};
            case 5: return {"develop.updateProcess", pick(2) ? json{{"ids", some_ids()}} : json::object()};
            case 6: return {"develop.resetSection", {{"section", pick(2) ? "light" : "color"}}};
            case 7: return {"develop.resetControl", {{"control", control}}};
            case 8: return {"develop.sectionEnabled", {{"section", "detail"}, {"enabled", pick(2) == 0}}};
            case 9: return {"version.create", json::object()};
            case 10: return {"version.restore", {{"index", index()}}};
            case 11: return {"version.delete", {{"index", index()}}};
            case 12: return {"version.rename", {{"index", index()}, {"name", "v"}}};
            case 13: return {"version.update", {{"index", index()}}};
            case 14: return {"history.clear", json::object()};
            case 15: return {pick(2) ? "history.previous" : "history.next", json::object()};
            case 16: return {"history.restore", {{"index", index()}}};
            case 17: return {"develop.beginInteraction", {{"label", "Drag"}}};
            case 18: return {"develop.endInteraction", json::object()};
            default: return {"develop.cancelInteraction", json::object()};
        }
    }

    // An open drag whose photo changed: ending it makes one step.
    std::uint64_t drag_to_record() const {
        if (!s_.library.interaction) return 0;
        // Looks up the photo the drag began on, not the active one. A photo that is gone counts as
        // nothing to record.
        const auto* p = s_.library.catalog.find_photo(s_.library.interaction->photo);
        return p && !(p->develop == s_.library.interaction->start) ? 1 : 0;
    }

    // The order of the tests matters, as the specific commands are sorted out before the prefix
    // rule. In a drag, develop.set with a control alone expects 0 steps, while develop.set with
    // ids and develop.reset expect 1.
    std::uint64_t steps_expected(const std::string& id, const json& params) const {
        const bool in_drag = s_.library.interaction && s_.library.interaction->photo == zm::PhotoId{ACTIVE};
        const bool named = params.contains("ids");
        // Beginning a drag while another is open is expected to record the open one first, so
        // begin and end share a rule.
        if (id == "develop.beginInteraction" || id == "develop.endInteraction") return drag_to_record();
        if (id == "develop.cancelInteraction") return 0;
        if ((id == "develop.set" && named) || id == "develop.reset" || id == "develop.updateProcess") return 1;
        if (id.starts_with("develop.") || id == "version.restore") return in_drag ? 0 : 1;
        return 1;  // the other version and history commands
    }

    Session s_;
    std::mt19937_64 rng_;
    // Commands that returned a result, whether or not they made an undo step.
    std::size_t succeeded_ = 0;
    std::size_t drag_moves_ = 0;
};

TEST(DevelopWalk, EveryStepCountedAndEverythingUndoneAndRedone) {
    std::size_t drag_moves = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const bool auto_sync = seed % 2 == 0;
        SCOPED_TRACE(fmt::format("seed {} auto sync {}", seed, auto_sync));
        DevelopWalk walk(seed, auto_sync);
        auto& s = walk.session();
        const auto start = state_of(s.library.catalog);
        for (int i = 0; i < 150; ++i) walk.step();
        // The walk must do real work: most commands succeed, some inside drags.
        EXPECT_GT(walk.succeeded(), 75u);
        drag_moves += walk.drag_moves();
        // A drag the walk left open is closed here, so its changes are on the undo stack before
        // the steps are counted. The command must also succeed when no drag is open.
        ASSERT_TRUE(s.execute("develop.endInteraction", json::object()));
        const auto end = state_of(s.library.catalog);
        const auto steps = s.library.stacks.undo.size();

        for (std::size_t i = 0; i < steps; ++i) ASSERT_TRUE(UndoSteps{s}.undo());
        // One undo more than there are steps has to be refused, which shows that the stack is
        // empty.
        EXPECT_FALSE(UndoSteps{s}.undo());
        EXPECT_TRUE(state_of(s.library.catalog) == start);
        for (std::size_t i = 0; i < steps; ++i) ASSERT_TRUE(UndoSteps{s}.redo());
        EXPECT_TRUE(state_of(s.library.catalog) == end);
    }
    // More than one drag move per seed on average, so the rule for moves inside a drag was really
    // put to use.
    EXPECT_GT(drag_moves, 12u);
}

TEST(DevelopWalk, ADragOfTwoHundredMovesIsOneStepOneHistoryStepOneRecord) {
    // No random step is run here; the seed just shapes the selection of the starting library.
    DevelopWalk walk(7, false);
    auto& s = walk.session();
    const auto history = s.library.catalog.find_photo(zm::PhotoId{ACTIVE})->history.size();
    ASSERT_TRUE(s.execute("develop.beginInteraction", {{"label", "Exposure"}}));
    for (int i = 1; i <= 200; ++i) {
        // The values run from 0.01 to 2.00, so each move differs from the one before.
        ASSERT_TRUE(s.execute("develop.set", {{"control", "light.exposure"}, {"value", i * 0.01}}));
    }
    EXPECT_TRUE(s.library.queued.empty());
    ASSERT_TRUE(s.execute("develop.endInteraction", json::object()));
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(s.library.queued.size(), 1u);
    EXPECT_EQ(s.library.catalog.find_photo(zm::PhotoId{ACTIVE})->history.size(), history + 1);
}

TEST(DevelopWalkOnDisk, ReopeningGivesTheCatalogInMemory) {
    for (unsigned seed = 21; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        const zorva_test::TempDir temp;
        DevelopWalk walk(seed, seed % 2 == 0);
        auto& s = walk.session();
        auto library = open_library(temp.path());
        // The starting photos were made in memory and never queued, so the log alone could not
        // bring them back.
        ASSERT_TRUE(library.journal.snapshot(s.library.catalog));
        for (int i = 0; i < 100; ++i) walk.step(&library.journal);
        // Moves of an open drag are not queued, so the drag has to end before memory and disk can
        // be equal.
        ASSERT_TRUE(s.execute("develop.endInteraction", json::object()));
        persist(s, library.journal);
        EXPECT_TRUE(same_photos(open_library(temp.path()).catalog, s.library.catalog));

        while (UndoSteps{s}.undo()) persist(s, library.journal);
        // Undo goes to the journal like the commands did, so a reopened library must show the
        // photos with the steps taken back.
        EXPECT_TRUE(same_photos(open_library(temp.path()).catalog, s.library.catalog));
    }
}

TEST(DevelopDragOnDisk, ACancelledDragLeavesTheLogAsItWas) {
    const zorva_test::TempDir temp;
    DevelopWalk walk(5, false);
    auto& s = walk.session();
    auto library = open_library(temp.path());
    ASSERT_TRUE(library.journal.snapshot(s.library.catalog));
    // One finished command puts a record in the log, so the comparison at the end is not between
    // two empty files.
    ASSERT_TRUE(s.execute("develop.set", {{"control", "light.exposure"}, {"value", 0.5}}));
    persist(s, library.journal);
    const auto log = bytes_of(temp / "catalog.log");
    ASSERT_FALSE(log.empty());

    ASSERT_TRUE(s.execute("develop.beginInteraction", {{"label", "Exposure"}}));
    for (int i = 1; i <= 50; ++i) {
        ASSERT_TRUE(s.execute("develop.set", {{"control", "light.exposure"}, {"value", i * 0.02}}));
        // Called after each move to show that a drag gives the journal nothing to write while it
        // is open.
        persist(s, library.journal);
    }
    ASSERT_TRUE(s.execute("develop.cancelInteraction", json::object()));
    persist(s, library.journal);
    EXPECT_EQ(bytes_of(temp / "catalog.log"), log);
}

// The descriptor a dragging child tells on that its drag is on disk.
constexpr int DRAG_READY_FD = 3;

// In the child the killed-drag test starts, and only there: a drag of Exposure on the library
// in the folder given, each step appended to its log; it then says so and waits to be killed.
void as_dragging_child() {
    // The variable is set for the child alone. In the parent this function returns at once; in the
    // child it does not return.
    const char* folder = std::getenv("ZORVA_DRAG_LIBRARY");
    if (folder == nullptr) return;
    Session s;
    auto library = open_library(folder);
    s.library.catalog = std::move(library.catalog);
    s.library.view.active = zm::PhotoId{ACTIVE};
    (void)s.execute("develop.beginInteraction", {{"label", "Exposure"}});
    // The values run from -0.01 to -1.00, so none equals the 0.75 set before the drag and a move
    // that reached the disk would show.
    for (int i = 1; i <= 100; ++i) {
        (void)s.execute("develop.set", {{"control", "light.exposure"}, {"value", -i * 0.01}});
        if (!s.library.queued.empty()) (void)library.journal.append(s.library.queued);
        s.library.queued.clear();
    }
    (void)!::write(DRAG_READY_FD, "x", 1);
    // pause returns after a handled signal, hence the loop. Returning would let the child run the
    // parent's half of the test.
    for (;;) ::pause();
}

TEST(DevelopDragOnDisk, AProcessKilledInADragReopensWithTheSettingsFromBefore) {
    as_dragging_child();
    const zorva_test::TempDir temp;
    // The lambda's end destroys the parent's session and journal before the child opens the same
    // folder; the settings outlive them in the returned value.
    const auto exposure_before = [&] {
        DevelopWalk walk(9, false);
        auto& s = walk.session();
        auto library = open_library(temp.path());
        (void)library.journal.snapshot(s.library.catalog);
        (void)s.execute("develop.set", {{"control", "light.exposure"}, {"value", 0.75}});
        persist(s, library.journal);
        return s.library.catalog.find_photo(zm::PhotoId{ACTIVE})->develop;
    }();

    // This test program again, not a fork: a forked copy of a program with threads can wait
    // for ever on a lock another thread held.
    const auto child = zorva_test::start_test_in_child("DevelopDragOnDisk.AProcessKilledInADragReopensWithTheSettingsFromBefore",
                                                       {{"ZORVA_DRAG_LIBRARY", temp.path().string()}}, DRAG_READY_FD);
    ASSERT_GE(child.pid, 0) << "the child did not start";
    char byte = 0;
    // Blocks until the child's byte arrives, or gives 0 at end of file if the child ended first.
    // The result is checked after waitpid, so a failed assert does not leave a child behind.
    const auto told = ::read(child.out, &byte, 1);
    ::close(child.out);
    ::kill(child.pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
    ASSERT_EQ(told, 1) << "the child ended before its drag was on disk";
    // WTERMSIG has a meaning only for a process that a signal ended, so this is asserted first.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    const auto reopened = open_library(temp.path());
    EXPECT_EQ(reopened.catalog.find_photo(zm::PhotoId{ACTIVE})->develop, exposure_before);
    // Checks the number itself as well, because the result of the command that set it was not
    // looked at. 0.75 is exact in binary, so == is sound.
    EXPECT_EQ(reopened.catalog.find_photo(zm::PhotoId{ACTIVE})->develop->light.exposure, 0.75);
}

}  // namespace
}  // namespace develop_walk_tests
