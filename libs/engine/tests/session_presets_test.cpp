// Presets added to a session: duplicates dropped, ids made unique, every change stamped,
// and the library's presets.json following the changes.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "library_samples.h"
#include "zorva/engine/library/presets_file.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"
#include "zorva/engine/presets/develop_presets.h"

namespace {

using zorva::engine::DevelopPresets;

namespace presets = zorva::engine::presets;
namespace library = zorva::engine::library;
using nlohmann::json;
using zorva::develop::presets::Preset;
using zorva::engine::Session;

// The two trailing flags, favorite and builtin, start false; a test that needs one set does so
// afterwards.
Preset user(std::string id, std::string name, std::string group, json settings) {
    return {std::move(id), std::move(name), std::move(group), std::move(settings), false, false};
}

// With name and group fixed, two of these presets can differ only in id and settings. A blank or
// refused id therefore always leads to the same base, user.user-presets-warm, and the table below
// can show the numbering.
Preset warm(std::string id, json settings) { return user(std::move(id), "Warm", "User Presets", std::move(settings)); }

// Warm Glow as the program carries it, offered again as the user's with another id.
Preset warm_glow_copy() {
    // Name, group and settings stay those of the built-in preset. Only the id and the flag differ,
    // and neither of them makes it a new preset, so adding it must return no id.
    Preset p = presets::builtin().front();
    p.id = "copied";
    p.builtin = false;
    return p;
}

// Warm Glow with its temperature written as an integer: the same number of another kind.
Preset warm_glow_integer_temp() {
    Preset p = presets::builtin().front();
    // The id and the builtin flag are left as the program's own. The table expects the preset to
    // be added all the same, under a new id, because the kind of the number counts as a difference
    // in settings.
    p.settings.get()["wb"]["temp"] = 7200;
    return p;
}

// Each row runs against a new session. A preset is a duplicate when name, group and settings all
// match one already in the list, including one added earlier in the same call; the id plays no
// part. A made id is "user." plus group and name in slug form, so group Looks and name Mine give
// user.looks-mine, and the first free number from 2 follows when that is taken.
TEST(AddPresets, IdsAndDuplicates) {
    const struct {
        const char* name;
        std::vector<Preset> incoming;
        std::vector<std::string> ids;  // returned, and appended in this order
    } cases[] = {
        {"blank ids numbered from 2",
         {warm("", {{"a", 1}}), warm("", {{"a", 2}}), warm("", {{"a", 3}})},
         {"user.user-presets-warm", "user.user-presets-warm-2", "user.user-presets-warm-3"}},
        {"white space is blank", {warm(" \t", {{"a", 1}}), warm("\u3000\u00a0", {{"a", 2}})},
         {"user.user-presets-warm", "user.user-presets-warm-2"}},
        {"an id of its own is kept", {warm("my.own", {{"a", 1}})}, {"my.own"}},
        {"a taken id is replaced", {warm("my.own", {{"a", 1}}), warm("my.own", {{"a", 2}})},
         {"my.own", "user.user-presets-warm"}},
        {"a built-in id is replaced", {user("bn.warm-glow", "Mine", "User Presets", {{"a", 1}})},
         {"user.user-presets-mine"}},
        {"so is any id of the built-in prefix", {user("bn.not-there", "Mine", "Looks", {{"a", 1}})},
         {"user.looks-mine"}},
        {"a built-in preset's copy is dropped", {warm_glow_copy()}, {}},
        {"numbers of another kind are other settings", {warm_glow_integer_temp()}, {"user.color-warm-glow"}},
        {"one preset twice in one call", {warm("", {{"a", 1}}), warm("", {{"a", 1}})}, {"user.user-presets-warm"}},
        {"1 against 1.0", {warm("", {{"a", 1}}), warm("", {{"a", 1.0}})},
         {"user.user-presets-warm", "user.user-presets-warm-2"}},
        {"signed and unsigned integers of one value",
         {warm("", {{"a", std::int64_t{7}}}), warm("", {{"a", std::uint64_t{7}}})},
         {"user.user-presets-warm"}},
        {"a negative integer is no unsigned one",
         {warm("", {{"a", std::int64_t{-1}}}), warm("", {{"a", std::uint64_t{18446744073709551615ULL}}})},
         {"user.user-presets-warm", "user.user-presets-warm-2"}},
        {"nested values compared whole",
         {warm("", {{"a", {{"b", json::array({1, 2})}}}}), warm("", {{"a", {{"b", json::array({1, 2.0})}}}}),
          warm("", {{"a", {{"b", json::array({1, 2})}}}}), warm("", {{"a", {{"b", json::array({2, 1})}}}})},
         {"user.user-presets-warm", "user.user-presets-warm-2", "user.user-presets-warm-3"}},
        {"an object with a key more differs", {warm("", {{"a", 1}}), warm("", {{"a", 1}, {"b", nullptr}})},
         {"user.user-presets-warm", "user.user-presets-warm-2"}},
        {"same name in another group", {warm("", {{"a", 1}}), user("", "Warm", "Other", {{"a", 1}})},
         {"user.user-presets-warm", "user.other-warm"}},
        {"numbering skips ids already taken",
         {warm("user.user-presets-warm", {{"a", 1}}), warm("user.user-presets-warm-3", {{"a", 2}}),
          warm("", {{"a", 3}}), warm("", {{"a", 4}})},
         {"user.user-presets-warm", "user.user-presets-warm-3", "user.user-presets-warm-2",
          "user.user-presets-warm-4"}},
        {"a name with nothing to slug", {user("", "\u6696", "\u2014", {{"a", 1}}), user("", "!", "?", {{"a", 1}})},
         {"user.preset", "user.preset-2"}},
    };
    // One copy serves every row: each session's list must start with exactly these, in this order,
    // with the added presets behind them.
    const auto builtins = presets::builtin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        // Read before the call, since the checks at the end of the loop compare against it.
        const std::uint64_t stamp = s.library.presets.generation;
        const auto ids = DevelopPresets{s}.add_presets(c.incoming);
        EXPECT_EQ(ids, c.ids);
        const auto& list = s.library.presets.presets;
        // Fatal on purpose: the std::equal below reads as many elements from the list as there are
        // built-ins, and the loop after it indexes past them by the number of expected ids.
        ASSERT_EQ(list.size(), builtins.size() + c.ids.size());
        EXPECT_TRUE(std::equal(builtins.begin(), builtins.end(), list.begin()));
        std::set<std::string> unique;
        for (const auto& p : list) unique.insert(p.id);
        EXPECT_EQ(unique.size(), list.size());
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            const Preset& added = list[builtins.size() + i];
            EXPECT_EQ(added.id, c.ids[i]);
            EXPECT_FALSE(added.builtin);
        }
        // A call that drops everything is no change and must leave the stamp alone.
        if (c.ids.empty()) {
            EXPECT_EQ(s.library.presets.generation, stamp);
        } else {
            // Only growth is asked for here, not the size of the step.
            EXPECT_GT(s.library.presets.generation, stamp);
        }
    }
}

// Goes from one call to the next on a single session, so what an earlier call stored decides what
// a later one drops or numbers.
TEST(AddPresets, FlagsAndLaterCalls) {
    Session s;
    Preset offered = warm("", {{"a", 1}});
    offered.favorite = true;
    // The caller's claim to be built in is cleared, while its favorite mark is kept.
    offered.builtin = true;
    EXPECT_EQ(DevelopPresets{s}.add_presets({offered}), std::vector<std::string>{"user.user-presets-warm"});
    // This refers into the session's list, so it is read before the later calls change that list.
    const Preset& added = s.library.presets.presets.back();
    EXPECT_TRUE(added.favorite);
    EXPECT_FALSE(added.builtin);
    EXPECT_EQ(added.name, "Warm");
    EXPECT_EQ(added.group, "User Presets");

    // A later call sees what the earlier one added, under its stored settings.
    EXPECT_EQ(DevelopPresets{s}.add_presets({warm("other", {{"a", 1}})}), std::vector<std::string>{});
    // The dropped preset "other" used up no id or number: the first preset holds the plain id, so
    // this one gets -2.
    EXPECT_EQ(DevelopPresets{s}.add_presets({warm("", {{"a", 2}})}), std::vector<std::string>{"user.user-presets-warm-2"});
    EXPECT_EQ(DevelopPresets{s}.add_presets({}), std::vector<std::string>{});
}

// Stamps have to differ across the whole process, not just within one session, so 16 sessions on 8
// threads draw them at the same time.
TEST(AddPresets, StampsNeverRepeatAcrossSessionsAndThreads) {
    constexpr int THREADS = 8;
    constexpr int ADDS = 200;
    std::vector<std::vector<std::uint64_t>> stamps(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // The outer vector has its full size before any thread starts, and each thread appends to
        // its own element only, so no lock is needed. The index is captured by value because the
        // loop goes on changing it.
        threads.emplace_back([&stamps, t] {
            // Two sessions a thread, changed in turn.
            Session first, second;
            // A new session already carries a stamp of its own, so both starting values are
            // collected too.
            stamps[t].push_back(first.library.presets.generation);
            stamps[t].push_back(second.library.presets.generation);
            for (int i = 0; i < ADDS; ++i) {
                Session& s = i % 2 ? second : first;
                // The name holds the counter, so no preset repeats an earlier one and each call
                // must add exactly one.
                const auto ids = DevelopPresets{s}.add_presets({user("", "P" + std::to_string(i), "T", {{"n", i}})});
                // A call that did not add its preset leaves the list short, which the size check
                // after the join reports.
                if (ids.size() == 1) stamps[t].push_back(s.library.presets.generation);
            }
        });
    }
    // The lists may be read only once every thread has finished writing them.
    for (auto& thread : threads) thread.join();
    std::set<std::uint64_t> all;
    std::size_t count = 0;
    for (const auto& list : stamps) {
        EXPECT_EQ(list.size(), std::size_t{ADDS + 2});
        count += list.size();
        all.insert(list.begin(), list.end());
    }
    // The set drops repeats, so the sizes agree only if all 8 * 202 = 1616 stamps differ.
    EXPECT_EQ(all.size(), count);
}

TEST(AddPresets, PresetsFileWrittenOncePerChangeAndReopenedEqual) {
    samples::LibraryDir dir;
    Session s;
    dir.open(s);
    // Saving once before counting puts any write still due from opening into the starting count.
    library::save_presets(s);
    const int at_open = dir.writes("presets.json");

    EXPECT_EQ(DevelopPresets{s}.add_presets({warm("", {{"a", 1}}), warm("", {{"a", 1.0}})}).size(), 2u);
    library::save_presets(s);
    // Nothing changed since the save just before, so this one must not write; both presets of the
    // call share a single write.
    library::save_presets(s);
    EXPECT_EQ(dir.writes("presets.json"), at_open + 1);

    // The first matches a built-in preset and the second matches the stored Warm with 1, so
    // nothing is added and the next save has nothing to write.
    EXPECT_TRUE(DevelopPresets{s}.add_presets({warm_glow_copy(), warm("x", {{"a", 1}})}).empty());
    library::save_presets(s);
    EXPECT_EQ(dir.writes("presets.json"), at_open + 1);

    EXPECT_EQ(DevelopPresets{s}.add_presets({user("", "Cool", "Mine", {{"wb", {{"temp", 5000.0}}}})}).size(), 1u);
    library::save_presets(s);
    EXPECT_EQ(dir.writes("presets.json"), at_open + 2);

    // The file's "user" list holds just the added presets, in the order they were added; the
    // built-in ones are not in it.
    const json file = zorva::json::parse_text(dir.text("presets.json").value());
    std::vector<std::string> stored;
    for (const auto& p : file["user"]) stored.push_back(p["id"]);
    EXPECT_EQ(stored, (std::vector<std::string>{"user.user-presets-warm", "user.user-presets-warm-2",
                                                "user.mine-cool"}));

    Session reopened;
    dir.open(reopened);
    const auto& before = s.library.presets.presets;
    const auto& after = reopened.library.presets.presets;
    // Both lists include the built-in presets, and the loop below needs them to be equally long.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].id);
        EXPECT_EQ(after[i], before[i]);
        // Text is compared as well because nlohmann's own == takes 1 and 1.0 for equal.
        EXPECT_EQ(zorva::json::dump_text(*after[i].settings), zorva::json::dump_text(*before[i].settings));  // 1 stays 1, 1.0 stays 1.0
    }
}

TEST(AddPresets, BuiltInsStayWhileLibrariesChange) {
    // Declared before the session, so it is destroyed after it.
    zorva_test::TempDir tmp;
    const auto builtins = presets::builtin();
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(tmp / "A", false));
    EXPECT_EQ(s.library.presets.presets, builtins);
    ASSERT_EQ(DevelopPresets{s}.add_presets({warm("", {{"a", 1}})}).size(), 1u);
    // The preset must be on disk before the session moves to B, since the last part expects to
    // read it back from A.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());

    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(tmp / "B", false));
    // A's preset must not follow the session into B.
    EXPECT_EQ(s.library.presets.presets, builtins);

    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(tmp / "A", false));
    const auto& list = s.library.presets.presets;
    // Exactly one more than the built-ins: coming back to A neither loses its preset nor lists
    // anything twice.
    ASSERT_EQ(list.size(), builtins.size() + 1);
    EXPECT_TRUE(std::equal(builtins.begin(), builtins.end(), list.begin()));
    EXPECT_EQ(list.back().id, "user.user-presets-warm");
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.close_library());
}

}  // namespace
