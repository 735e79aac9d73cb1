// The filter bar: what each control shows and sends, its two layouts, the pickers, the
// buttons and the presets menu, drawn by the application.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "fixtures/bars_fixture.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/engine/library/prefs_records.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/bars/filterbar.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui {
namespace {

namespace zm = catalog::model;
namespace bar = panels::filterbar;
using catalog::query::Filter;
using catalog::query::RatingOp;
using nlohmann::json;
using testing_support::BarsFixture;
using testing_support::Sent;

// Collects the labels in menu order, so one comparison checks the wording, the number of options
// and their order together.
std::vector<std::string> labels_of(const std::vector<bar::Option>& options) {
    std::vector<std::string> out;
    for (const auto& o : options) out.push_back(o.label);
    return out;
}
// Gives the selected marks by position, matching labels_of. A full list also shows that the other
// options are not marked, which looking at one option would miss.
std::vector<bool> selected_of(const std::vector<bar::Option>& options) {
    std::vector<bool> out;
    for (const auto& o : options) out.push_back(o.selected);
    return out;
}

// These checks call the parameter builders directly, with no window. Each builder takes the
// clicked control and the current filter, and returns the partial filter that the click would
// send.
TEST(FilterBarControls, StarsFlagsAndLabels) {
    Filter f;
    f.rating = 3;
    f.rating_op = RatingOp::Exactly;
    // Star 3 equals the current rating, so the click sends 0 instead of 3. Clicking the same star
    // again is how the term is taken off.
    EXPECT_EQ(bar::star_params(3, f), json({{"rating", 0}})) << "the current star removes the term";
    // The result has a rating key and nothing about the comparison, so the Exactly set above
    // survives a change of star.
    EXPECT_EQ(bar::star_params(5, f), json({{"rating", 5}})) << "the comparison is left alone";
    f.flag = zm::Flag::Pick;
    EXPECT_EQ(bar::flag_params("pick", f), json({{"flag", nullptr}}));
    // The string "none" is a term of its own, unlike the null above, which takes the flag term
    // away. Mixing up the two would turn "unflagged only" into "no flag condition".
    EXPECT_EQ(bar::flag_params("none", f), json({{"flag", "none"}})) << "only unflagged photos";
    Filter labels;
    labels.label = zm::ColorLabel::Green;
    labels.labels = {zm::ColorLabel::Red};
    // A filter can hold a colour in the single label field, in the labels list, or in both places.
    // working_labels joins them into one list, here Red from the list and Green from the single
    // field.
    EXPECT_EQ(bar::working_labels(labels), (std::vector{zm::ColorLabel::Red, zm::ColorLabel::Green}));
    // Yellow lands between red and green, so the result follows the colour order and not the order
    // of clicking. The single label is sent as null because its Green has moved into the list.
    EXPECT_EQ(bar::label_params(zm::ColorLabel::Yellow, labels),
              json({{"label", nullptr}, {"labels", {"red", "yellow", "green"}}}));
    // Green was held only in the single field, yet a click still takes it off, because the toggle
    // works on the joined list. That leaves red alone.
    EXPECT_EQ(bar::label_params(zm::ColorLabel::Green, labels), json({{"label", nullptr}, {"labels", {"red"}}}));
    Filter only_red;
    only_red.labels = {zm::ColorLabel::Red, zm::ColorLabel::Red};
    // Taking off the last colour sends an empty array for labels, not null. Red is stored twice
    // here, so removing just the first match would leave the term active.
    EXPECT_EQ(bar::label_params(zm::ColorLabel::Red, only_red), json({{"label", nullptr}, {"labels", json::array()}}))
        << "every occurrence goes";
    EXPECT_EQ(bar::label_tooltip("Sky"), "Sky label (click more labels to show any of them)");
}

TEST(FilterBarControls, Pickers) {
    Filter f;
    EXPECT_EQ(bar::rating_symbol(RatingOp::AtMost), "\u2264");
    EXPECT_EQ(labels_of(bar::rating_op_options(f)),
              (std::vector<std::string>{"\u2265  at least", "=  exactly", "\u2264  at most"}));
    // A filter nobody has touched compares with "at least", the first option, so exactly one entry
    // is marked even before a rating is set.
    EXPECT_EQ(selected_of(bar::rating_op_options(f)), (std::vector{true, false, false}));
    EXPECT_EQ(bar::type_label(f), "All types");
    EXPECT_FALSE(bar::type_active(f));
    EXPECT_EQ(labels_of(bar::type_options(f)),
              (std::vector<std::string>{"All types", "Photos", "Raw", "HDR", "Panoramas", "HDR Panoramas"}));
    // The filter can hold a kind that the menu does not offer. The closed picker must still name
    // it and look active, or the user could not see why photos are hidden.
    f.kind = zm::MediaKind::Video;
    EXPECT_EQ(bar::type_label(f), "Videos");
    EXPECT_TRUE(bar::type_active(f));
    EXPECT_EQ(selected_of(bar::type_options(f)), (std::vector{false, false, false, false, false, false}))
        << "no option is the video term; All types clears it";
    // The type picker writes two terms, kind and merged, so its first option has to clear both.
    // Clearing one would leave the other filtering while the picker reads "All types".
    EXPECT_EQ(*bar::type_options(f)[0].params, json({{"kind", nullptr}, {"merged", nullptr}}));
    // The kind goes first so that the labels below come from the merged term alone.
    f.kind.reset();
    f.merged = "any";
    EXPECT_EQ(bar::type_label(f), "Merged");
    f.merged = "hdrPanorama";
    EXPECT_EQ(bar::type_label(f), "HDR Panoramas");
    EXPECT_EQ(selected_of(bar::type_options(f)), (std::vector{false, false, false, false, false, true}));
    Filter e;
    EXPECT_EQ(bar::edit_label(e), "Edited or not");
    // The edited term has three states: unset, true and false. False is a real condition and must
    // not read as unset, so the third option is marked and not the first.
    e.edited = false;
    EXPECT_EQ(bar::edit_label(e), "Unedited");
    EXPECT_EQ(selected_of(bar::edit_options(e)), (std::vector{false, false, true}));
    const std::vector<std::string> cameras{"Canon EOS R5", "Fujifilm X-T5"};
    // The "any" entry is put in front of the values, so each value sits one place later than in
    // its own list: the Fujifilm is cameras[1] but options[2].
    const auto options = bar::value_options("camera", "Camera", std::string("Fujifilm X-T5"), cameras);
    EXPECT_EQ(labels_of(options), (std::vector<std::string>{"Any camera", "Canon EOS R5", "Fujifilm X-T5"}));
    EXPECT_EQ(selected_of(options), (std::vector{false, false, true}));
    EXPECT_EQ(*options[0].params, json({{"camera", nullptr}}));
    EXPECT_EQ(*options[2].params, json({{"camera", "Fujifilm X-T5"}}));
}

// The limit is 22 characters with the ellipsis counted in. A name of 22 stays whole, and a longer
// one keeps its first 21 and gains the ellipsis.
TEST(FilterBarControls, LongValuesAreCutByCharacters) {
    EXPECT_EQ(bar::cut_label("Canon EOS-1D X Mark II"), "Canon EOS-1D X Mark II") << "22 characters stay";
    // This name has 25 characters. The first 21 end after "Mark I", and the ellipsis makes 22.
    EXPECT_EQ(bar::cut_label("Canon EOS-1D X Mark III N"), "Canon EOS-1D X Mark I\u2026");
    // 30 characters of two or three bytes each.
    const std::string name = "Ълёсщэжюяфыв ФЖЮЯ 相机相机相机相机相机相机";
    // Checks the test's own input first: the expected cut below holds only if the literal really
    // is 30 code points.
    ASSERT_EQ(base::code_points(name).size(), 30u);
    const std::string cut = bar::cut_label(name);
    // The cut counts code points, not bytes. The 21 kept characters take 43 bytes here, so a limit
    // of 22 bytes would have stopped inside the first word.
    EXPECT_EQ(base::code_points(cut).size(), 22u);
    EXPECT_EQ(cut, "Ълёсщэжюяфыв ФЖЮЯ 相机相\u2026");
    // A cut in the middle of a multi-byte character would leave broken UTF-8 for the text drawing.
    EXPECT_TRUE(base::is_valid_utf8(cut));
}

TEST(FilterBarLayout, OneRowFrom1240PointsTwoBelow) {
    // The limit is exclusive: anything under 1240 takes two rows, even by a tenth of a point, and
    // 1240 itself takes one.
    EXPECT_TRUE(bar::two_rows(1239.9f));
    EXPECT_FALSE(bar::two_rows(1240));
    for (const float width : {1239.0f, 1240.0f}) {
        SCOPED_TRACE(width);
        // The filter bar spans the window beside the tool strip.
        BarsFixture f(testing_support::bar_session(4), width + testing_support::STRIP_WIDTH, 700);
        f.app.state().filter_bar = true;
        // One frame is enough at these widths. Groups that are not measured yet wrap nothing, so
        // the first frame already has the plain one-row or two-row layout.
        f.frame();
        const NamedRect& area = f.widget("filterbar");
        EXPECT_EQ(area.width, width);
        EXPECT_EQ(area.height, width < 1240 ? 72 : 40);
        // Rows are 32 points tall with 4 points above the first and 4 below the last. One row
        // gives 4 + 32 + 4 = 40, two give 4 + 64 + 4 = 72, and the second row starts at 4 + 32 =
        // 36.
        const float row0 = area.y + 4, row1 = area.y + 36;
        // The whole control must lie inside the 32-point band. Checking only its top would accept
        // one that hangs over into the next row.
        const auto in_row = [&](const std::string& name, float top) {
            const NamedRect& w = f.widget(name);
            return w.y >= top && w.y + w.height <= top + 32;
        };
        EXPECT_TRUE(in_row("filter:star1", row0));
        EXPECT_TRUE(in_row("dropdown:filter-kind", row0));
        EXPECT_TRUE(in_row("dropdown:filter-edited", row0));
        for (const char* later : {"dropdown:filter-camera", "dropdown:filter-lens", "dropdown:filter-keyword",
                                  "button:filterSave", "button:filterClear", "button:filterPresets"})
            EXPECT_TRUE(in_row(later, width < 1240 ? row1 : row0)) << later;
        // The bar keeps 16 points free at its left side, so the first star cannot start before
        // that.
        EXPECT_GE(f.widget("filter:star1").x, area.x + 16);
    }
}

// A narrow bar grows rows: every control stays inside it (they ran past its right edge).
TEST(FilterBarLayout, ANarrowBarWrapsItsGroupsIntoMoreRows) {
    for (const float width : {380.0f, 560.0f}) {
        SCOPED_TRACE(width);
        BarsFixture f(testing_support::bar_session(4), width + testing_support::STRIP_WIDTH, 700);
        f.app.state().filter_bar = true;
        // The groups' widths are known from the first frame, the rows from the next.
        for (int i = 0; i < 3; ++i) f.frame();
        const NamedRect& area = f.widget("filterbar");
        EXPECT_EQ(area.width, width);
        // 72 is the height of two rows, so anything above it means that at least a third row was
        // added.
        EXPECT_GT(area.height, 72);
        for (const char* name : {"filter:star1", "filter:star5", "filter:pick", "filter:none", "filter:label-red",
                                 "filter:label-purple", "dropdown:filter-kind", "dropdown:filter-edited",
                                 "dropdown:filter-camera", "dropdown:filter-keyword", "button:filterSave",
                                 "button:filterClear", "button:filterPresets"}) {
            const NamedRect& w = f.widget(name);
            EXPECT_GE(w.x, area.x + 16) << name;
            // The same 16 points stay free on the right. In the 380-point bar no control may reach
            // past 364.
            EXPECT_LE(w.x + w.width, area.x + area.width - 16) << name;
            EXPECT_GE(w.y, area.y) << name;
            EXPECT_LE(w.y + w.height, area.y + area.height) << name;
        }
        // The controls keep their order, left to right and top to bottom.
        EXPECT_LT(f.widget("filter:star1").y, f.widget("button:filterPresets").y);
    }
}

// Where the groups go: the two-row layout below 1240 points, one row above, and a group that
// does not fit where its row has got to on the next row; nothing measured yet wraps nothing.
TEST(FilterBarLayout, GroupRows) {
    using Rows = std::array<std::size_t, bar::GROUPS>;
    struct Case {
        float width;
        bar::GroupWidths widths;
        Rows rows;
    };
    // Together these take 1100 points plus five gaps of 18, so 1190. At 1239 that would fit the
    // 1207 points between the margins, yet the last two groups still go below: the width limit
    // makes that break, not the lack of room.
    const bar::GroupWidths usual{170, 110, 180, 160, 230, 250};
    // The break before the fifth group stays in narrower bars too. At 578 the fourth group (160)
    // has row 1 to itself, although 160 + 18 + 230 = 408 would fit in 546. At 520 there are 488
    // points, so 496 is too much for three groups and 498 too much for the last two.
    const Case cases[] = {
        {1400, usual, {0, 0, 0, 0, 0, 0}},
        {1239, usual, {0, 0, 0, 0, 1, 1}},
        {1239, {}, {0, 0, 0, 0, 1, 1}},
        {1400, {}, {0, 0, 0, 0, 0, 0}},
        // 170 + 18 + 110 + 18 + 180 = 496 fits in 546; the type and edit pickers do not.
        {578, usual, {0, 0, 0, 1, 2, 2}},
        {520, usual, {0, 0, 1, 1, 2, 3}},
        // A group wider than the row still starts one of its own.
        {200, usual, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(bar::group_rows(c.width, c.widths), c.rows);
    }
    EXPECT_EQ(bar::height_of(1), 40);
    EXPECT_EQ(bar::height_of(2), 72);
}

// Builds a fixture with the filter bar already open and drawn once, so controls can be clicked by
// name. Clearing the record at the end lets a test compare the whole sent list with its own clicks
// alone.
std::unique_ptr<BarsFixture> with_bar(const std::function<void(zm::Photo&)>& tweak = {}) {
    auto f = std::make_unique<BarsFixture>(testing_support::bar_session(4, tweak), 1300, 700);
    f->app.state().filter_bar = true;
    f->frame();
    f->sent.clear();
    return f;
}

TEST(FilterBarClicks, SendPartialFiltersAndShowThemTheNextFrame) {
    auto fixture = with_bar();
    BarsFixture& f = *fixture;
    f.click("filter:star4");
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"library.filter", {{"rating", 4}}}}));
    // A click only sends the command. The stars and the filter are compared after another frame,
    // when the new state is drawn.
    f.frame();
    EXPECT_EQ(f.app.session().library.view.filter.rating, 4);
    f.sent.clear();
    f.click("filter:reject");
    f.frame();
    ASSERT_NE(f.info("filter:reject"), nullptr);
    EXPECT_TRUE(f.info("filter:reject")->selected) << "shown selected the next frame";
    // The same button now sends null, because the filter holds the reject flag from the first
    // click. The meaning of the click depends on the state, not on a counter in the button.
    f.click("filter:reject");
    f.click("filter:label-blue");
    // Nothing was cleared since the first reject click, so the list must hold these three commands
    // in this order and no extra one.
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"library.filter", {{"flag", "reject"}}},
                                         {"library.filter", {{"flag", nullptr}}},
                                         {"library.filter", {{"label", nullptr}, {"labels", {"blue"}}}}}));
}

TEST(FilterBarClicks, PickerMenuSendsTheChosenOption) {
    // Odd ids get the long name and even ids the short one, so the picker has two cameras to
    // offer.
    auto fixture = with_bar([](zm::Photo& p) { p.meta.camera = p.id.value % 2 ? "Сони α7 IV — камера с длинным именем" : "X100V"; });
    BarsFixture& f = *fixture;
    f.click("dropdown:filter-camera");
    f.frame();
    ASSERT_NE(f.labelled("Any camera"), nullptr);
    f.click_label("X100V");
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"library.filter", {{"camera", "X100V"}}}}));
    f.sent.clear();
    f.frame();
    // The long name is set through the session instead of the menu, so the closed picker is tested
    // on a filter that changed behind its back.
    ASSERT_TRUE(f.app.session().execute("library.filter", {{"camera", "Сони α7 IV — камера с длинным именем"}}));
    f.frame();
    const kit::WidgetInfo* closed = f.info("dropdown:filter-camera");
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->label, "Сони α7 IV — камера с\u2026") << "21 characters and the ellipsis, untranslated";
    f.click("dropdown:filter-camera");
    f.frame();
    const kit::WidgetInfo* full = f.labelled("Сони α7 IV — камера с длинным именем");
    ASSERT_NE(full, nullptr) << "the full name in the menu";
    // The menu is as wide as its widest option (its scroll area took the whole window once).
    const ImGuiContext& gui = *ImGui::GetCurrentContext();
    // ImGui keeps open popups in a stack with the innermost last. An empty stack must stop the
    // test here, since back() on it is undefined.
    ASSERT_FALSE(gui.OpenPopupStack.empty());
    const ImGuiWindow* menu = gui.OpenPopupStack.back().Window;
    ASSERT_NE(menu, nullptr);
    // The two bounds work together: the lower one fails if the option is clipped, the upper one if
    // the menu is stretched far beyond its text. The 60 points leave room for padding and a scroll
    // bar.
    EXPECT_GE(menu->Size.x, full->rect.width());
    EXPECT_LT(menu->Size.x, full->rect.width() + 60);
}

TEST(FilterBarButtons, DisabledOnTheDefaultFilterAndClearEmptiesTheSearch) {
    auto fixture = with_bar();
    BarsFixture& f = *fixture;
    // With the default filter there is nothing to save or clear, so both buttons are drawn but
    // disabled.
    for (const char* name : {"button:filterSave", "button:filterClear"}) {
        ASSERT_NE(f.info(name), nullptr) << name;
        EXPECT_FALSE(f.info(name)->enabled) << name;
    }
    f.click("button:filterPresets");
    f.frame();
    ASSERT_NE(f.labelled("No filter presets yet"), nullptr);
    ASSERT_NE(f.labelled("Save Current Filter as Preset…"), nullptr);
    EXPECT_FALSE(f.labelled("Save Current Filter as Preset…")->enabled);
    // Closes the presets menu. An open popup would take the clicks meant for the bar further down.
    f.frame({shell::Key{*shell::key_named("Escape"), true, false, {}}});
    ASSERT_TRUE(f.app.session().execute("library.filter", {{"keyword", "sea"}}));
    // The search text is interface state apart from the session's filter, so the test sets both.
    // Clear has to reset both, or the field would show words that no longer filter.
    f.app.state().search = "sea";
    f.frame();
    EXPECT_TRUE(f.info("button:filterClear")->enabled);
    f.click("button:filterClear");
    EXPECT_EQ(f.app.state().search, "");
    EXPECT_EQ(f.sent_of("library.clearFilter").size(), 1u);
    // Clear has put the default filter back, which disables Save again. A term is needed before
    // the next click can do anything.
    ASSERT_TRUE(f.app.session().execute("library.filter", {{"keyword", "sea"}}));
    f.frame();
    f.sent.clear();
    f.click("button:filterSave");
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"dialog.newSmartAlbum", json::object()}}));
}

TEST(FilterBarPresets, ListApplyAndSave) {
    auto fixture = with_bar();
    BarsFixture& f = *fixture;
    for (const char* name : {"Picks of 2024", "Raw only"}) {
        engine::FilterPreset p;
        p.name = name;
        p.filter.rating = 4;
        // The presets go straight into the session's preferences, so their order is known and no
        // save command shows up in the record.
        f.app.session().library.prefs.filter_presets.push_back(p);
    }
    // A filter other than the default is needed, because the save entry at the end of this test is
    // disabled without one.
    ASSERT_TRUE(f.app.session().execute("library.filter", {{"rating", 2}}));
    f.frame();
    f.click("button:filterPresets");
    f.frame();
    EXPECT_EQ(f.labelled("No filter presets yet"), nullptr);
    ASSERT_NE(f.labelled("Picks of 2024"), nullptr);
    ASSERT_NE(f.labelled("Raw only"), nullptr);
    EXPECT_LT(f.labelled("Picks of 2024")->rect.min.y, f.labelled("Raw only")->rect.min.y) << "in the session's order";
    // A preset's own menu deletes it.
    const kit::Rect picks = f.labelled("Picks of 2024")->rect;
    f.sent.clear();
    f.click_at(picks.center().x, picks.center().y, shell::Button::secondary);
    f.frame();
    ASSERT_NE(f.labelled("Delete Preset"), nullptr);
    f.click_label("Delete Preset");
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"filter.deletePreset", {{"name", "Picks of 2024"}}}}));
    f.frame();
    EXPECT_TRUE(f.labelled("Raw only")) << "the presets stay open for the next choice";
    f.sent.clear();
    f.click_label("Raw only");
    EXPECT_EQ(f.sent, (std::vector<Sent>{{"filter.applyPreset", {{"name", "Raw only"}}}}));
    f.frame();
    // Applying a preset closes the menu, unlike deleting one, so it is opened again here.
    f.click("button:filterPresets");
    f.frame();
    f.click_label("Save Current Filter as Preset…");
    ASSERT_TRUE(f.app.state().dialog.has_value());
    // as gives null when another kind of dialog is open, so the check that follows also proves the
    // kind.
    const auto* prompt = f.app.state().dialog->as<state::dialogs::Prompt>();
    ASSERT_NE(prompt, nullptr);
    // Choosing the entry opens a prompt and saves nothing yet. The prompt carries the command to
    // run, the key for the typed name, and an empty starting text.
    EXPECT_EQ(*prompt, (state::dialogs::Prompt{"Save Filter Preset", "Preset name", "", "filter.savePreset", "name",
                                               json::object()}));
}

}  // namespace
}  // namespace zorva::ui
