// The sidebar layout's moves, hidden neighbours included, and its written form read back by
// both readers for random layouts.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"
#include "zorva/ui/panels/left/sidebar.h"

namespace zorva::ui::sidebar {
namespace {

// The tests compare layouts as text: order_of writes the section ids in their stored order, "-h"
// after a hidden one and a space after every one, so expected strings end in a space. One test
// runs a table of move_before and move_by calls on default or partly hidden layouts. The other
// writes shuffled layouts to JSON and reads them with the strict parse and the lenient from, then
// damages one element and reads again with the lenient reader.
std::string order_of(const SidebarLayout& l) {
    std::string out;
    for (const auto& e : l.entries) out += std::string(id_of(e.section)) + (e.hidden ? "-h" : "") + " ";
    return out;
}

// Starts from the default order and sets the flag on every entry, so sections not named are shown.
// The order and the folded flags stay as they were.
SidebarLayout with_hidden(std::initializer_list<SidebarSection> hidden) {
    SidebarLayout l;
    for (auto& e : l.entries) e.hidden = std::find(hidden.begin(), hidden.end(), e.section) != hidden.end();
    return l;
}

TEST(SidebarLayoutMoves, BeforeAndByAmongShownAndHiddenSections) {
    using S = SidebarSection;
    struct Case {
        const char* what;
        SidebarLayout start;
        std::function<bool(SidebarLayout&)> move;
        // The move's return value: false means the layout was left as it was.
        bool changed;
        const char* order;
    };
    // Shown sections count as neighbours, hidden ones are stepped over. With Local hidden, Albums
    // already stands in front of ByDate, so that move changes nothing. One step down takes Albums
    // past ByDate, giving local-h, byDate, albums; one step up puts ByDate directly in front of
    // Albums, with local-h left behind it. A hidden section can be placed with move_before, but
    // move_by refuses it because it has no visible place to step from.
    const Case cases[] = {
        {"in front of itself", {}, [](SidebarLayout& l) { return l.move_before(S::Local, S::Local); }, false,
         "albums local byDate folders keywords "},
        {"in front of the first", {}, [](SidebarLayout& l) { return l.move_before(S::Keywords, S::Albums); }, true,
         "keywords albums local byDate folders "},
        {"to the end", {}, [](SidebarLayout& l) { return l.move_before(S::Albums, std::nullopt); }, true,
         "local byDate folders keywords albums "},
        {"in front of the one that follows it already", {},
         [](SidebarLayout& l) { return l.move_before(S::Local, S::ByDate); }, false, "albums local byDate folders keywords "},
        {"past a hidden neighbour only", with_hidden({S::Local}),
         [](SidebarLayout& l) { return l.move_before(S::Albums, S::ByDate); }, false,
         "albums local-h byDate folders keywords "},
        {"a hidden section moved", with_hidden({S::Local}),
         [](SidebarLayout& l) { return l.move_before(S::Local, std::nullopt); }, true,
         "albums byDate folders keywords local-h "},
        {"the first shown up", with_hidden({S::Albums}), [](SidebarLayout& l) { return l.move_by(S::Local, true); },
         false, "albums-h local byDate folders keywords "},
        {"the last shown down", with_hidden({S::Keywords}), [](SidebarLayout& l) { return l.move_by(S::Folders, false); },
         false, "albums local byDate folders keywords-h "},
        {"down over a hidden neighbour", with_hidden({S::Local}),
         [](SidebarLayout& l) { return l.move_by(S::Albums, false); }, true, "local-h byDate albums folders keywords "},
        {"up over a hidden neighbour", with_hidden({S::Local}), [](SidebarLayout& l) { return l.move_by(S::ByDate, true); },
         true, "byDate albums local-h folders keywords "},
        {"down to the end", {}, [](SidebarLayout& l) { return l.move_by(S::Folders, false); }, true,
         "albums local byDate keywords folders "},
        {"a hidden section by a step", with_hidden({S::ByDate}), [](SidebarLayout& l) { return l.move_by(S::ByDate, true); },
         false, "albums local byDate-h folders keywords "},
    };
    for (const auto& c : cases) {
        // A copy, since the cases are const and the move works in place.
        SidebarLayout l = c.start;
        EXPECT_EQ(c.move(l), c.changed) << c.what;
        // Checked for refused moves too, so returning false while having reordered something would
        // fail.
        EXPECT_EQ(order_of(l), c.order) << c.what;
    }
}

TEST(SidebarLayoutMoves, RandomLayoutsReadBackWhole) {
    // The fixed seed repeats the same rounds on every run, so a failure can be reproduced.
    std::mt19937 random(31101);
    for (int round = 0; round < 200; ++round) {
        SidebarLayout l;
        std::shuffle(l.entries.begin(), l.entries.end(), random);
        for (auto& e : l.entries) {
            // About a third of the sections are hidden and half folded, independently of each
            // other, so both flags meet in all combinations over the rounds.
            e.hidden = random() % 3 == 0;
            e.collapsed = random() % 2 == 0;
        }
        // Goes through real text, which covers the writer and the parser and not just the JSON
        // value in memory.
        const auto written = zorva::json::parse_text(zorva::json::to_text(l));
        const auto strict = SidebarLayout::parse(written);
        // Prints the reader's error and stops before the result is dereferenced.
        ASSERT_TRUE(strict) << strict.error();
        EXPECT_EQ(*strict, l) << zorva::json::dump_text(written);
        EXPECT_EQ(SidebarLayout::from(written), l) << zorva::json::dump_text(written);
        // Whatever is damaged, the lenient reader keeps all five.
        nlohmann::json damaged = written;
        // One element of the written list becomes a number or an unknown name. If that was the
        // ByDate entry, four readable ones are left and the reader has to put ByDate back.
        damaged[random() % damaged.size()] = random() % 2 ? nlohmann::json(7) : nlohmann::json("nowhere");
        const SidebarLayout kept = SidebarLayout::from(damaged);
        // Five entries that hold every section also rule out duplicates.
        EXPECT_EQ(kept.entries.size(), 5u) << zorva::json::dump_text(damaged);
        for (const auto s : ALL_SECTIONS) EXPECT_TRUE(kept.holds(s)) << zorva::json::dump_text(damaged);
    }
}

}  // namespace
}  // namespace zorva::ui::sidebar
