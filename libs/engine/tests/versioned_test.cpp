// A counted value: every way of changing it moves its version on (else a view kept by the
// version would show the old value), reading and copying do not, and its equality and JSON
// text are the plain value's.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zorva/engine/session.h"
#include "zorva/engine/versioned.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"

namespace {

using zorva::engine::Versioned;
using Names = Versioned<std::vector<std::string>>;

TEST(Versioned, EveryChangeMovesTheVersionOn) {
    struct Case {
        const char* what;
        std::function<void(Names&)> change;
    };
    // Assigning from this object must still raise the target's own version, whereas constructing a
    // copy takes over the source's version.
    const Names other(std::vector<std::string>{"x"});
    const std::vector<Case> cases = {
        {"edit in place", [](Names& n) { n.edit().push_back("c"); }},
        {"assigned a value", [](Names& n) { n = std::vector<std::string>{"z"}; }},
        {"assigned a list", [](Names& n) { n = {"p", "q"}; }},
        {"assigned a copy", [&](Names& n) { n = other; }},
        {"assigned by move", [](Names& n) { n = Names(std::vector<std::string>{"m"}); }},
        {"assigned an equal value", [](Names& n) { n = std::vector<std::string>{"a", "b"}; }},
    };
    // Each case starts from a new object, so the versions compared belong to one change only.
    for (const auto& c : cases) {
        Names names(std::vector<std::string>{"a", "b"});
        names.edit();  // a version another object may well hold too
        const auto before = names.version();
        c.change(names);
        EXPECT_GT(names.version(), before) << c.what;
        const auto after = names.version();
        // The second run matters for the assignments: the value is already the same by then, and
        // the version must move on regardless, as nothing compares old and new.
        c.change(names);
        EXPECT_GT(names.version(), after) << c.what << ", twice";
    }
}

// Iterating, indexing, asking the size and converting to the plain vector all go through const
// access and must not count as a change.
TEST(Versioned, ReadingAndCopyingKeepTheVersion) {
    Names names(std::vector<std::string>{"a", "b"});
    names.edit();
    const auto version = names.version();
    std::size_t seen = 0;
    for (const auto& n : names) seen += n.size();
    EXPECT_EQ(seen, 2u);
    EXPECT_EQ(names[1], "b");
    EXPECT_EQ(names.size(), 2u);
    // Binds to the value through the implicit conversion, without a call to edit.
    const std::vector<std::string>& plain = names;
    EXPECT_EQ(plain.front(), "a");
    const Names copy = names;
    EXPECT_EQ(names.version(), version);
    EXPECT_EQ(copy.version(), version) << "a copy holds the same value";
}

TEST(Versioned, EqualityAndJsonAreThePlainValues) {
    Names a(std::vector<std::string>{"a", "é"}), b(std::vector<std::string>{"a", "é"});
    // Moves the version of one side only, so the equality below holds between objects with
    // different versions.
    a.edit();
    EXPECT_EQ(a, b) << "versions apart";
    EXPECT_EQ(a, (std::vector<std::string>{"a", "é"}));
    b.edit().pop_back();
    EXPECT_FALSE(a == b);
    EXPECT_EQ(zorva::json::to_text(a), zorva::json::to_text(a.get()));
    // The text carries the value without its version, and reading it back gives an equal object.
    const auto read = zorva::json::from_text<Names>(zorva::json::to_text(a));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, a);
}

// Commands have to change the list through the counted value. One that got round it would leave
// the version standing, and a view kept by that version would go on showing the old stars or
// names.
TEST(Versioned, TheLibrarysMaskEffectsCountTheirChanges) {
    zorva::engine::Session s;
    const auto start = s.library.prefs.mask_effects.version();
    zorva::engine::cmd::mask_effects::MaskEffect warm;
    warm.name = "Warm";
    s.library.prefs.mask_effects = {warm};
    // Every later check compares with the version just before its own command, so an earlier
    // change cannot hide one that was not counted.
    const auto set = s.library.prefs.mask_effects.version();
    EXPECT_GT(set, start);
    ASSERT_TRUE(s.execute("mask.favoriteEffect", {{"names", {"Warm"}}, {"favorite", true}}));
    EXPECT_GT(s.library.prefs.mask_effects.version(), set) << "a star";
    const auto starred = s.library.prefs.mask_effects.version();
    ASSERT_TRUE(s.execute("mask.renameEffect", {{"name", "Warm"}, {"to", "Cold"}}));
    EXPECT_GT(s.library.prefs.mask_effects.version(), starred) << "a rename";
    EXPECT_EQ(s.library.prefs.mask_effects[0].name, "Cold");
}

}  // namespace
