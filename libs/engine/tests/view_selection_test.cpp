// The selection rules: a single photo, toggling, extending over the visible list, and how a
// thumbnail shows its photo's part in the selection.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "zorva/engine/view/selection_edit.h"

namespace view_selection {
namespace {

namespace zm = zorva::catalog::model;
namespace view = zorva::engine::view;
using view::Selection;

// Ids and active photo are set independently, so a case can have an active photo that is not among
// the ids.
Selection sel(std::vector<std::uint64_t> ids, std::optional<std::uint64_t> active) {
    Selection s;
    for (const auto id : ids) s.ids.push_back(zm::PhotoId{id});
    if (active) s.active = zm::PhotoId{*active};
    return s;
}

// One change of a selection: before, the photo it is about, after.
struct Edit {
    const char* name;
    Selection before;
    std::uint64_t id;
    Selection after;
};

TEST(SelectionRules, Single) {
    EXPECT_EQ(view::single(zm::PhotoId{4}), sel({4}, 4));
    // Id 0 is a photo like any other, not a sign for none.
    EXPECT_EQ(view::single(zm::PhotoId{0}), sel({0}, 0));
}

TEST(SelectionRules, Toggle) {
    // Taking out the active photo passes the role to the last id left: {5, 8, 2} without 8 leaves
    // {5, 2} with 2 active. Taking out another photo does not touch it, even if no ids remain.
    const Edit cases[] = {
        {"the only photo, also active", sel({3}, 3), 3, sel({}, std::nullopt)},
        {"the active photo out of three", sel({5, 8, 2}, 8), 8, sel({5, 2}, 2)},
        {"another photo out: the active one stays", sel({5, 8, 2}, 8), 5, sel({8, 2}, 8)},
        {"a new photo is appended and active", sel({5, 8}, 8), 4, sel({5, 8, 4}, 4)},
        {"into an empty selection", sel({}, std::nullopt), 4, sel({4}, 4)},
        {"an active photo outside the ids is appended", sel({5}, 9), 9, sel({5, 9}, 9)},
        {"the last of the ids, active elsewhere", sel({5}, 9), 5, sel({}, 9)},
    };
    for (const auto& c : cases) {
        Selection s = c.before;
        view::toggle(s, zm::PhotoId{c.id});
        EXPECT_EQ(s, c.after) << c.name;
    }
}

TEST(SelectionRules, ExtendTo) {
    // The list order decides the range, from the active photo to the target with both ends. From 4
    // to 9 the ids 4 and 9 are appended to {12}, and the target becomes active. An id that is
    // there already keeps its place and is not added again. If either end is not in the list,
    // there is no range and the target is selected alone.
    const std::vector<zm::PhotoId> visible{zm::PhotoId{1}, zm::PhotoId{4}, zm::PhotoId{9}, zm::PhotoId{12}};
    const Edit cases[] = {
        {"down from the active photo", sel({12}, 4), 9, sel({12, 4, 9}, 9)},
        {"up from the active photo", sel({12}, 12), 9, sel({12, 9}, 9)},
        {"over the whole list", sel({4}, 4), 1, sel({4, 1}, 1)},
        {"onto the active photo itself", sel({1, 4}, 4), 4, sel({1, 4}, 4)},
        {"no active photo, target new", sel({12}, std::nullopt), 9, sel({12, 9}, 9)},
        {"no active photo, target selected", sel({9, 12}, std::nullopt), 9, sel({9, 12}, 9)},
        {"anchor not in the view", sel({4, 7}, 7), 9, sel({9}, 9)},
        {"target not in the view", sel({4}, 4), 7, sel({7}, 7)},
    };
    for (const auto& c : cases) {
        Selection s = c.before;
        view::extend_to(s, visible, zm::PhotoId{c.id});
        EXPECT_EQ(s, c.after) << c.name;
    }
}

TEST(SelectionRules, StateOf) {
    struct Case {
        const char* name;
        Selection selection;
        std::uint64_t id;
        int state;
    };
    // 2 stands for active, 1 for selected, 0 for neither. Active wins, also for a photo outside
    // the ids.
    const Case cases[] = {
        {"active and selected", sel({1, 2}, 2), 2, 2},
        {"active, not among the ids", sel({1}, 5), 5, 2},
        {"selected, not active", sel({1, 2}, 2), 1, 1},
        {"selected without an active photo", sel({1}, std::nullopt), 1, 1},
        {"neither", sel({1}, 2), 3, 0},
        {"empty selection", sel({}, std::nullopt), 3, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view::state_of(c.selection, zm::PhotoId{c.id}), c.state) << c.name;
        // This overload gets the active photo and the membership worked out beforehand, and has to
        // agree with the one above.
        EXPECT_EQ(view::state_of(c.selection.active, view::contains(c.selection, zm::PhotoId{c.id}), zm::PhotoId{c.id}),
                  c.state)
            << c.name;
    }
}

}  // namespace
}  // namespace view_selection
