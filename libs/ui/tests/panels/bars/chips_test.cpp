// The filter chips: every term the filter bar and the quick filter set comes back out through
// its chip, the row's fitting rule and buttons, and the chip texts and counts per language.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "fixtures/bars_fixture.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/engine/view/chips.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/panels/bars/chips.h"
#include "zorva/ui/panels/filmstrip/film_filter.h"
#include "zorva/ui/panels/bars/filterbar.h"

namespace zorva::ui {
namespace {

namespace zm = catalog::model;
using catalog::query::Filter;
using catalog::query::RatingOp;
using i18n::Locale;
using nlohmann::json;
using testing_support::BarsFixture;

// Switches the interface language for one scope and puts back the one found on entry, also when a
// failed ASSERT leaves the test early. Scopes may be nested, as they end in reverse order and each
// restores what it found.
struct InLanguage {
    explicit InLanguage(Locale l) : before(i18n::language()) { i18n::set_language(l); }
    ~InLanguage() { i18n::set_language(before); }
    Locale before;
};

// The keys of the filter's JSON form that differ from the default filter's.
std::set<std::string> changed_keys(const Filter& filter) {
    // Comparing the JSON forms and not the fields means a field added to that form is covered
    // without a change here.
    const json now = zorva::json::to_value(filter), base = zorva::json::to_value(Filter{});
    std::set<std::string> keys;
    for (const auto& [k, v] : now.items())
        if (!base.contains(k) || base[k] != v) keys.insert(k);
    // Second direction: a key the default has and this filter lacks counts as changed too. The
    // first loop cannot see it, since it walks the filter's own keys.
    for (const auto& [k, v] : base.items())
        if (!now.contains(k)) keys.insert(k);
    return keys;
}

// A filter with a comparison but no rating. The quick filter's star options read the comparison
// from the current filter, so this is how each one is set up.
Filter with_op(RatingOp op) {
    Filter f;
    f.rating_op = op;
    return f;
}

// The smallest useful rule set, a single rule asking for a rating of at least 3, in the JSON form
// the filter command takes.
json rules_json() {
    catalog::rules::RuleSet rules;
    rules.rules.push_back(catalog::rules::Rule{catalog::rules::Rule::Field{"rating", "gte", 3}});
    return zorva::json::to_value(rules);
}

// One way to set the filter, with what it must change. `keys` are the names in the filter's JSON
// form that then differ from the default. `group` marks terms that would overwrite each other or
// share a chip, such as a start date and a date range, so the random test takes at most one of
// each.
struct Term {
    std::string name;
    json params;  // the option's object, as the control sends it
    std::set<std::string> keys;
    std::string group;  // terms of one group set the same field
};

// Every term the bar and the quick filter can set, through their own option functions, and
// the terms only chips show.
std::vector<Term> terms() {
    namespace bar = panels::filterbar;
    namespace film = panels::film_filter;
    // With a single value in the list, option 1 of each picker below is the one that selects it.
    const std::vector<std::string> values{"X-T5"};
    // "At least" is the default comparison, so it changes the rating alone, while the other two
    // change ratingOp as well. The single label and the list of labels are different keys but
    // share a group, because they end up in one chip. The same goes for kind and merged.
    std::vector<Term> out = {
        {"quick_rating_at_least", film::star_params(3, with_op(RatingOp::AtLeast)), {"rating"}, "rating"},
        {"quick_rating_exactly", film::star_params(3, with_op(RatingOp::Exactly)), {"rating", "ratingOp"}, "rating"},
        {"quick_rating_at_most", film::star_params(2, with_op(RatingOp::AtMost)), {"rating", "ratingOp"}, "rating"},
        {"bar_star", bar::star_params(4, Filter{}), {"rating"}, "rating"},
        {"flag_pick", bar::flag_params("pick", Filter{}), {"flag"}, "flag"},
        {"flag_reject", bar::flag_params("reject", Filter{}), {"flag"}, "flag"},
        {"flag_none", bar::flag_params("none", Filter{}), {"flag"}, "flag"},
        {"labels", bar::label_params(zm::ColorLabel::Green, Filter{}), {"labels"}, "label"},
        {"older_single_label", {{"label", "yellow"}}, {"label"}, "label"},
        {"kind_video_set_elsewhere", {{"kind", "video"}}, {"kind"}, "kind"},
        {"merged_any", {{"merged", "any"}}, {"merged"}, "kind"},
        {"edited", bar::edit_options(Filter{})[1].params, {"edited"}, "edited"},
        {"unedited", bar::edit_options(Filter{})[2].params, {"edited"}, "edited"},
        {"camera", bar::value_options("camera", "Camera", std::nullopt, values)[1].params, {"camera"}, "camera"},
        {"lens", bar::value_options("lens", "Lens", std::nullopt, values)[1].params, {"lens"}, "lens"},
        {"keyword", bar::value_options("keyword", "Keyword", std::nullopt, values)[1].params, {"keyword"}, "keyword"},
        {"text", {{"text", "sea"}}, {"text"}, "text"},
        {"date", {{"date", "2024-03"}}, {"date"}, "date"},
        {"imported", {{"imported", "2024-05-01"}}, {"imported"}, "imported"},
        {"date_range", {{"dateFrom", "2024-01-01"}, {"dateTo", "2024-02-01"}}, {"dateFrom", "dateTo"}, "range"},
        {"date_from", {{"dateFrom", "2024-01-01"}}, {"dateFrom"}, "range"},
        {"date_to", {{"dateTo", "2024-02-01"}}, {"dateTo"}, "range"},
        {"only", {{"only", {1, 2, 3}}}, {"only"}, "only"},
        {"rule_set", {{"ruleSet", rules_json()}}, {"ruleSet"}, "rules"},
        {"person", {{"person", "Ana"}}, {"person"}, "person"},
        {"folder", {{"libraryFolder", "/p/2024/Rome"}}, {"libraryFolder"}, "folder"},
    };
    // The type picker's options that set a term.
    for (const auto& o : bar::type_options(Filter{}))
        if (o.label != "All types") {
            // Bound as const, so looking up "kind" below cannot add it. It also means each type
            // option has to carry that key, with null when it sets merged instead: reading a
            // missing key of a const JSON object this way is not allowed.
            const json& p = o.params;
            out.push_back({"type_" + o.label, p, {p["kind"].is_null() ? "merged" : "kind"}, "kind"});
        }
    // Tests pick from this list by position at random, so adding or moving a term changes the
    // combinations a fixed seed produces.
    return out;
}

TEST(ChipsRoundTrip, EachTermGivesOneChipWhoseRemovalRestoresTheDefault) {
    for (const Term& term : terms()) {
        SCOPED_TRACE(term.name);
        // A new session per term, so the changed keys and the single chip can be due to this term
        // alone.
        engine::Session s;
        ASSERT_TRUE(s.execute("library.filter", term.params)) << zorva::json::dump_text(term.params);
        // Checked before the chip, to show that the term really set the fields it claims.
        // Otherwise a term that did nothing would look like a faulty chip.
        EXPECT_EQ(changed_keys(s.library.view.filter), term.keys);
        const auto chips = engine::view::filter_chips(s.library.view.filter, s.library.catalog);
        // One chip even where two keys changed: a date range or a rating with its comparison is
        // shown, and removed, as a whole.
        ASSERT_EQ(chips.size(), 1u);
        // The chip carries the parameters that undo it, in the same form as those that set it, so
        // both go through the same command.
        ASSERT_TRUE(s.execute("library.filter", *chips[0].clear));
        EXPECT_TRUE(s.library.view.filter == Filter{}) << zorva::json::dump_text(zorva::json::to_value(s.library.view.filter));
    }
}

TEST(ChipsRoundTrip, AllTypesAndTheComparisonAloneMakeNoChip) {
    engine::Session s;
    // Option 0 is "All types", which clears the type and so leaves nothing to show.
    ASSERT_TRUE(s.execute("library.filter", panels::filterbar::type_options(Filter{})[0].params));
    EXPECT_TRUE(engine::view::filter_chips(s.library.view.filter, s.library.catalog).empty());
    // Option 1 is a comparison other than the default. Without a rating it limits nothing, hence
    // no chip, yet the filter no longer equals the default one. That is why both are checked.
    ASSERT_TRUE(s.execute("library.filter", panels::filterbar::rating_op_options(Filter{})[1].params));
    EXPECT_TRUE(engine::view::filter_chips(s.library.view.filter, s.library.catalog).empty());
    EXPECT_FALSE(s.library.view.filter == Filter{}) << "a comparison alone is still a setting";
}

TEST(ChipsRoundTrip, RemovingEveryChipInAnyOrderEndsAtTheDefault) {
    const std::vector<Term> all = terms();
    // A fixed seed gives the same rounds on each run. The numbers are reduced with % and not
    // through a standard distribution, whose results may differ between library implementations.
    std::mt19937 random(20240601);
    for (int round = 0; round < 300; ++round) {
        engine::Session s;
        std::set<std::string> groups;
        std::vector<std::string> applied;
        // Between 1 and 8 draws. Repeated groups are skipped, so fewer terms may be applied, but
        // the first draw is accepted in any case and no round is empty.
        const std::size_t wanted = 1 + random() % 8;
        for (std::size_t k = 0; k < wanted; ++k) {
            const Term& t = all[random() % all.size()];
            // insert() reports whether the group was new. A second term of the same group would
            // replace the first or join its chip, and the count of chips would no longer match the
            // count of names.
            if (!groups.insert(t.group).second) continue;
            ASSERT_TRUE(s.execute("library.filter", t.params)) << t.name;
            applied.push_back(t.name);
        }
        SCOPED_TRACE(::testing::PrintToString(applied));
        EXPECT_EQ(engine::view::filter_chips(s.library.view.filter, s.library.catalog).size(), applied.size());
        for (;;) {
            // The chips are built again after each removal, as the list shrinks and positions
            // shift. The check for an empty list must come before the draw, which divides by its
            // size.
            const auto chips = engine::view::filter_chips(s.library.view.filter, s.library.catalog);
            if (chips.empty()) break;
            ASSERT_TRUE(s.execute("library.filter", *chips[random() % chips.size()].clear));
        }
        // Having no chips left is not enough, since a comparison alone shows none: the whole
        // filter has to equal the default, so removing a rating chip must reset its comparison
        // too.
        ASSERT_TRUE(s.library.view.filter == Filter{}) << zorva::json::dump_text(zorva::json::to_value(s.library.view.filter));
    }
}

TEST(ChipsRow, FittingRule) {
    using panels::chips::chips_shown;
    struct Case {
        const char* name;
        std::vector<float> widths;
        float right;
        std::size_t shown;
    };
    // Space is kept free behind each chip, 170 points in the middle of the row and 90 after the
    // last. Leaving gaps aside, 200 + 200 + 450 = 850 fits within 1000 - 90 = 910 as the last
    // chip, but not within 830 when another follows. In the row of five, the fourth would end at
    // 900, also past 830. The first chip is exempt and is drawn even at 2000.
    const Case cases[] = {
        {"first_always_drawn_however_long", {2000}, 500, 1},
        {"long_first_then_nothing_fits", {2000, 40}, 500, 1},
        {"fourth_of_five_does_not_fit", {200, 200, 200, 300, 50}, 1000, 3},
        {"last_reserves_only_90", {200, 200, 450}, 1000, 3},
        {"the_same_chip_in_the_middle_reserves_170", {200, 200, 450, 10}, 1000, 2},
        {"all_fit", {100, 100, 100}, 1000, 3},
        {"none", {}, 1000, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(chips_shown(c.widths, 0, c.right), c.shown) << c.name;
}

TEST(ChipTexts, CountsPerLanguage) {
    using panels::chips::count_text;
    // The arguments are the photos shown, the total if known, and whether a filter is on. The
    // total appears only when all three give it a meaning: it is left out without a filter, when
    // it is unknown, and when it equals the count.
    EXPECT_EQ(count_text(120, 500, false), "120 photos");
    EXPECT_EQ(count_text(120, 500, true), "120 of 500 photos");
    EXPECT_EQ(count_text(120, std::nullopt, true), "120 photos");
    EXPECT_EQ(count_text(500, 500, true), "500 photos");
    EXPECT_EQ(panels::chips::more_text(2), "+2 more");
    {
        // Chinese names the total before the count, the reverse of English, so the text cannot be
        // put together from fragments in a fixed order.
        InLanguage in(Locale::SimplifiedChinese);
        EXPECT_EQ(count_text(120, 500, true), "500 张照片中的 120 张");
        EXPECT_EQ(count_text(120, 500, false), "120 张照片");
    }
    {
        InLanguage in(Locale::Japanese);
        EXPECT_EQ(panels::chips::more_text(4), "ほか4件");
    }
    // Not in a block of its own, so German stays on until the test ends.
    InLanguage in(Locale::German);
    EXPECT_EQ(count_text(7, 9, true), "7 von 9 Fotos");
}

TEST(ChipTexts, OnePhotoIsOnePhotoInEachLanguage) {
    using panels::chips::count_text;
    // English takes the plural for 0 as well as for 2. The Russian text puts the number after the
    // noun and so needs no form that agrees with it.
    const std::tuple<Locale, std::size_t, std::string> cases[] = {
        {Locale::English, 1, "1 photo"},         {Locale::English, 0, "0 photos"},
        {Locale::English, 2, "2 photos"},        {Locale::German, 1, "1 Foto"},
        {Locale::Spanish, 1, "1 foto"},          {Locale::French, 1, "1 photo"},
        {Locale::Russian, 1, "Фото: 1"},         {Locale::Italian, 1, "1 foto"},
    };
    for (const auto& [language, n, text] : cases) {
        // Lives for one pass of the loop, so each language starts from the one the test began
        // with.
        InLanguage in(language);
        EXPECT_EQ(count_text(n, 5, false), text) << n;
    }
}

TEST(ChipTexts, EveryFormUnderAGermanCatalogue) {
    // Supplies the translations for this test itself, so the expected texts do not depend on the
    // wording of the real German catalogue. It has to outlive the checks, as the labels are looked
    // up when they are built.
    i18n::ScopedCatalog german(Locale::German, {
        {"Search", "Suche"}, {"Rating", "Bewertung"}, {"Flag", "Markierung"}, {"pick", "ausgewählt"},
        {"Label", "Farbe"}, {"or", "oder"}, {"Red", "Rot"}, {"Type", "Typ"}, {"Raw", "Rohdaten"},
        {"HDR panoramas", "HDR-Panoramen"}, {"Unedited", "Unbearbeitet"}, {"Camera", "Kamera"}, {"Lens", "Objektiv"},
        {"Keyword", "Stichwort"}, {"Person", "Person"}, {"Date", "Datum"}, {"Folder", "Ordner"},
        {"Imported", "Importiert"}, {"Captured", "Aufgenommen"}, {"Captured from", "Aufgenommen ab"},
        {"Captured until", "Aufgenommen bis"}, {"Rules", "Regeln"}, {"Only", "Nur"},
    });
    catalog::Catalog catalog;
    // Gives the blue label a name of the user's own. Such a name is content and not interface
    // text, so it must appear as it stands.
    ASSERT_TRUE(catalog.apply(catalog::ops::SetLabelName{zm::ColorLabel::Blue, "Himmel"}));
    InLanguage in(Locale::German);
    // Expected dates come from the same function that labels date groups. The cases below thus
    // test how a chip is put together, not how a date is written.
    const auto date = [](std::string_view key) { return i18n::date_group_label(key, false); };
    struct Case {
        const char* name;
        json params;
        std::string expected;
    };
    // Names of filters and fixed choices are translated, while values such as a camera, lens,
    // keyword or person are kept. A single label and a list of labels merge into one chip, "Himmel
    // oder Rot". The folder /p/2024/Rome is shortened to 2024/Rome.
    const Case cases[] = {
        {"search", {{"text", "sea"}}, "Suche: \u201csea\u201d"},
        {"rating", {{"rating", 3}, {"ratingOp", "atMost"}}, "Bewertung \u2264 3\u2605"},
        {"flag_both_sides", {{"flag", "pick"}}, "Markierung: ausgewählt"},
        {"labels_custom_name", {{"label", "red"}, {"labels", {"blue"}}}, "Farbe: Himmel oder Rot"},
        {"type_kind", {{"kind", "raw"}}, "Typ: Rohdaten"},
        {"type_merged", {{"merged", "hdrPanorama"}}, "Typ: HDR-Panoramen"},
        {"unedited_whole", {{"edited", false}}, "Unbearbeitet"},
        {"camera_keeps_value", {{"camera", "Fujifilm X-T5"}}, "Kamera: Fujifilm X-T5"},
        {"lens", {{"lens", "XF 23mm"}}, "Objektiv: XF 23mm"},
        {"keyword", {{"keyword", "Strand"}}, "Stichwort: Strand"},
        {"person", {{"person", "Ana"}}, "Person: Ana"},
        {"date", {{"date", "2026-08-14"}}, "Datum: " + date("2026-08-14")},
        {"folder", {{"libraryFolder", "/p/2024/Rome"}}, "Ordner: 2024/Rome"},
        {"imported", {{"imported", "2026-08"}}, "Importiert: " + date("2026-08")},
        {"range", {{"dateFrom", "2026-08-01"}, {"dateTo", "2026-08-14"}},
         "Aufgenommen " + date("2026-08-01") + " \u2013 " + date("2026-08-14")},
        {"from", {{"dateFrom", "2026-08-01"}}, "Aufgenommen ab " + date("2026-08-01")},
        {"until", {{"dateTo", "2026-08-14"}}, "Aufgenommen bis " + date("2026-08-14")},
        {"only", {{"only", {1, 2, 3}}}, "Nur 3 Fotos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Session s;
        // Each session gets its own copy of the catalogue with the renamed label, which both
        // building the chips and labelling them read.
        s.library.catalog = catalog;
        ASSERT_TRUE(s.execute("library.filter", c.params));
        const auto chips = engine::view::filter_chips(s.library.view.filter, s.library.catalog);
        ASSERT_EQ(chips.size(), 1u);
        EXPECT_EQ(panels::chips::display_label(chips[0], s.library.view.filter, s.library.catalog), c.expected);
    }
    // Kept out of the table because the expected text is made from the rule set as the session has
    // parsed it, which exists only after the command has run.
    engine::Session s;
    ASSERT_TRUE(s.execute("library.filter", {{"ruleSet", rules_json()}}));
    const auto chips = engine::view::filter_chips(s.library.view.filter, s.library.catalog);
    ASSERT_EQ(chips.size(), 1u);
    EXPECT_EQ(panels::chips::display_label(chips[0], s.library.view.filter, s.library.catalog),
              "Regeln: " + i18n::rules_label::describe(*s.library.view.filter.rule_set, s.library.catalog));
    // Nested inside the German scope, so German returns when this one ends. The chip was made
    // while German was on, and its caption still equals the English label: captions are in
    // English, and translation happens on display.
    InLanguage english(Locale::English);
    EXPECT_EQ(panels::chips::display_label(chips[0], s.library.view.filter, s.library.catalog), chips[0].caption);
}

// A library whose filter shows `chips` chips, drawn `width` points wide.
std::unique_ptr<BarsFixture> filtered(const json& filter, float width = 1300) {
    // The filter is set before the fixture takes over the session, so this command is not in the
    // fixture's `sent`.
    auto s = testing_support::bar_session(6);
    // EXPECT and not ASSERT, because an ASSERT returns from the function without a value and so
    // works only where the return type is void.
    EXPECT_TRUE(s.execute("library.filter", filter));
    return std::make_unique<BarsFixture>(std::move(s), width);
}

TEST(ChipsRow, NoChipsNoRowAndNoHeight) {
    BarsFixture plain(testing_support::bar_session(6));
    EXPECT_FALSE(plain.has("filterchips"));
    const auto one = filtered({{"text", "1"}});
    ASSERT_TRUE(one->has("filterchips"));
    EXPECT_EQ(one->widget("filterchips").height, 32);
    // Compared with a window that has no filter: the row pushes the grid down by exactly its
    // height, and without chips no empty strip is left.
    EXPECT_FLOAT_EQ(one->widget("grid:scroll").y, plain.widget("grid:scroll").y + 32);
}

TEST(ChipsRow, RemovingTheSearchChipEmptiesTheSearchField) {
    const auto fixture = filtered({{"text", "sea"}, {"rating", 2}});
    BarsFixture& f = *fixture;
    // The filter was set by command, which leaves the search field alone, so its text is filled in
    // to match.
    f.app.state().search = "sea";
    f.frame();
    // The search chip comes before the rating chip, so it has position 0. Its removal sends an
    // empty text and nothing about the rating.
    f.click("chip:0");
    EXPECT_EQ(f.sent, (std::vector<testing_support::Sent>{{"library.filter", {{"text", ""}}}}));
    EXPECT_EQ(f.app.state().search, "");
    f.frame();
    EXPECT_EQ(f.app.session().library.view.filter.text, "");
    f.sent.clear();
    // The filter has no search text by now, so this shows that clearing all empties the field
    // whatever it holds, and not just when a search chip goes.
    f.app.state().search = "kept until Clear all";
    f.click("button:chipsClearAll");
    EXPECT_EQ(f.sent, (std::vector<testing_support::Sent>{{"library.clearFilter", json::object()}}));
    EXPECT_EQ(f.app.state().search, "");
}

TEST(ChipsRow, OverflowMenuHoldsTheHiddenChips) {
    // Six terms of six kinds, hence six chips, too many for the 760 points below.
    const json many = {{"text", "a long search text here"}, {"rating", 3}, {"flag", "pick"}, {"camera", "Fujifilm X-T5"},
                       {"lens", "XF 23mm F1.4 R LM WR"}, {"keyword", "holidays"}};
    const auto fixture = filtered(many, 760);
    BarsFixture& f = *fixture;
    // Drawn chips are numbered from 0 without gaps, so the first missing id gives their count.
    // That count depends on text widths, so the test just requires that some are drawn and some
    // hidden, and works out the rest from it.
    std::size_t drawn = 0;
    while (f.has(fmt::format("chip:{}", drawn))) ++drawn;
    ASSERT_GE(drawn, 1u);
    ASSERT_LT(drawn, 6u);
    ASSERT_TRUE(f.has("button:chipsMore"));
    ASSERT_NE(f.labelled(panels::chips::more_text(6 - drawn)), nullptr);
    f.click("button:chipsMore");
    f.frame();
    // The row fills from the front, so with fewer than six drawn the last chip is sure to be in
    // the menu. The list is taken before the click, while that chip still exists.
    const auto chips = engine::view::filter_chips(f.app.session().library.view.filter, f.app.session().library.catalog);
    const std::string last = chips.back().caption + "  \u2715";
    ASSERT_NE(f.labelled(last), nullptr) << "the hidden chips are in the menu";
    ASSERT_NE(kit::installed_fonts(), nullptr);
    // The label contains the cross as a character, but the fonts must not have been asked for it:
    // it would be waiting in this queue.
    EXPECT_EQ(std::ranges::count(kit::installed_fonts()->queued(), U'\u2715'), 0)
        << "the cross is drawn, not written in a character the fonts lack";
    f.sent.clear();
    f.click_label(last);
    // A chip in the menu sends the same parameters as one in the row, so being hidden does not
    // change what its removal does.
    EXPECT_EQ(f.sent, (std::vector<testing_support::Sent>{{"library.filter", *chips.back().clear}}));
}

}  // namespace
}  // namespace zorva::ui
