// Every field of the rule table with each of its operators, chosen in the smart album editor as
// a user would (the field menu, its sub-menu, the operator menu, typed text, the album picker's
// search),
// saved with OK through the engine, read back from the catalog, opened again by id and saved
// once more unchanged.

#include <gtest/gtest.h>

#include <imgui.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fixtures/dialog_settle.h"
#include "fixtures/gui_frames.h"
#include "fixtures/gui_input.h"
#include "fixtures/shared_glyphs.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/catalog/query/catalog_reader.h"
#include "zorva/catalog/rules/fields.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/dialogs/rules_editor.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
namespace rules = catalog::rules;
namespace zm = catalog::model;

// What a rule holds once its field and operator are chosen and its value edited as below:
// text kinds get "x" typed, album rules the album "Trip" picked, the others keep the value the
// editor starts them with (the clock reads 2031).
json expected_value(const rules::FieldInfo& f, std::string_view op) {
    using Tag = rules::Kind::Tag;
    // These two operators carry no value whatever the field's kind, so they are settled before the
    // switch on the kind.
    if (op == "isEmpty" || op == "isNotEmpty") return nullptr;
    switch (f.kind.tag()) {
        case Tag::Text:
        case Tag::Keywords: return "x";
        case Tag::Number:
            // Shutter speeds are numbers by kind, yet the rule holds them as fraction text. Two
            // strings in braces make a JSON array here, since neither is a pair that could form an
            // object entry; the single value uses parentheses and stays a plain string.
            if (f.key == "shutterSpeed") return op == "between" ? json{"1/1000", "1/125"} : json("1/250");
            if (op == "between") return json{0, 0};
            // A rating rule starts at three stars, the other numbers at zero.
            return f.key == "rating" ? 3 : 0;
        case Tag::Date:
            if (op == "between") return json{"2031-01", "2031-12"};
            // Here each inner brace is a name with its value, so the outer ones build an object,
            // {"n":30,"unit":"days"}, and not an array as in the "between" case above.
            if (op == "inLast" || op == "notInLast") return json{{"n", 30}, {"unit", "days"}};
            return "2031";
        // The id that library() gives to "Trip"; the two must change together.
        case Tag::Album: return 100;
        // The editor starts a choice rule on the first entry of the field's own list.
        case Tag::Choice: return std::string(f.kind.choices().front().key);
        case Tag::Bool: return true;
    }
    // Every case above returns, so this is reached only by a tag that has no case.
    return nullptr;
}

// An app over a one-album library, driven through a GUI with synthetic input. The helpers that act
// on widgets look them up by registered name and report a missing one, so round_trip can say which
// step failed.
class RoundTrip {
public:
    RoundTrip() : app(library(), Services{}), gui_(1280, 900) {
        app.set_fonts(testing_support::app_fonts());
        // ImGui finds Enter through this map, so the GLFW key code sent for the album picker
        // counts as Return. GetIO needs a current ImGui context, which is why this stands in the
        // body, after gui_ has been built.
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    }
    static engine::Session library() {
        engine::Session s;
        // A fixed clock keeps the starting values of date rules the same on any day;
        // expected_value relies on the year 2031.
        s = std::move(s).with_clock([] { return std::string("2031-05-06T10:00:00"); });
        zm::Album trip;
        trip.id = zm::AlbumId{100};
        trip.name = "Trip";
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(s.library.catalog.apply(catalog::ops::AddAlbum{trip}));
        return s;
    }
    // Draws one frame, 0.1 later than the one before. The events are fed to ImGui first, since the
    // next call moves them away.
    void frame(std::vector<shell::Event> events = {}) {
        testing_support::feed_gui_pointer_and_text(events);
        gui_.frame(app, time_ += 0.1, std::move(events));
    }
    const NamedRect* find(std::string_view name) const {
        for (const auto& rect : app.control_state().widget_registry)
            if (rect.name == name) return &rect;
        return nullptr;
    }
    void settle() { testing_support::settle_dialog(app, [this] { frame(); }); }
    // Keeps the pointer over the widget's centre for three frames. Used by itself on a field
    // group, whose sub-menu opens without a press.
    bool hover(std::string_view name) {
        const NamedRect* r = find(name);
        if (!r) return false;
        for (int i = 0; i < 3; ++i) frame({kit::testing::move(r->x + r->width / 2, r->y + r->height / 2)});
        return true;
    }
    bool click(std::string_view name) {
        if (!hover(name)) return false;
        // Looked up again: the frames drawn by hover may have moved the widget or taken it away.
        const NamedRect* r = find(name);
        if (!r) return false;
        const float x = r->x + r->width / 2, y = r->y + r->height / 2;
        // Press and release go in separate frames, so that the button is seen down in one and up
        // in the next.
        frame({kit::testing::press(x, y)});
        frame({kit::testing::release(x, y)});
        settle();
        return true;
    }
    void type(std::string_view name, std::string text) {
        // A failure here leaves this function alone, as it returns void; round_trip goes on and
        // then reports the value that wasn't edited.
        ASSERT_TRUE(click(name)) << name;
        frame({shell::Text{std::move(text)}});
        settle();
    }
    // The rules inside the open dialog, or null when none is open or it is of another kind. The
    // pointer leads into the dialog's state, so it must be fetched again after anything that can
    // replace or close the dialog.
    const rules::RuleSet* editing() const {
        const auto* d = app.state().dialog ? app.state().dialog->as<state::dialogs::SmartAlbum>() : nullptr;
        return d ? &d->rules : nullptr;
    }
    // The first album of that name; enough here, since the row number makes the name of each saved
    // album unique.
    std::optional<zm::AlbumId> album_named(std::string_view name) const {
        for (const auto& [id, a] : app.session().library.catalog.albums())
            if (a.name == name) return id;
        return std::nullopt;
    }

    ZorvaApp app;

private:
    testing_support::Gui gui_;
    double time_ = 0;
};

// Drives one row; an empty text when it went through, else what went wrong.
std::string round_trip(RoundTrip& t, const rules::FieldInfo& f, std::string_view op, int row) {
    // Rows share a library and leave their albums in it, so the name is what finds the album of
    // this row again.
    const std::string name = fmt::format("Row {}", row);
    // Placed straight in the state with no album id, which makes this a new album: OK has to
    // create one, found by name below.
    t.app.state().dialog = state::Dialog(
        state::dialogs::SmartAlbum{std::nullopt, std::nullopt, name, rules::RuleSet{rules::Match::All, {panels::rules_editor::new_rule()}}});
    t.settle();
    // A new rule already tests the rating, so the field menu is needed just for the other fields.
    if (f.key != "rating") {
        if (!t.click("ruleField:rules-0")) return "no field chooser";
        // Fields with a group sit in a sub-menu, which must be open before their item can be
        // found; the rest are clicked in the first menu.
        if (!f.group.empty() && !t.hover(fmt::format("ruleFieldGroup:{}:rules-0", f.group))) return "no sub-menu";
        if (!t.click(fmt::format("ruleFieldItem:{}:rules-0", f.key))) return "no field item";
    }
    const auto* now = t.editing();
    if (!now || now->rules.empty() || !now->rules[0].as_field()) return "the rule is gone";
    // The field just chosen brings an operator of its own. When that is the wanted one the menu is
    // left alone, which also checks that starting operator.
    if (now->rules[0].as_field()->op != op) {
        if (!t.click("ruleOp:rules-0")) return "no operator chooser";
        if (!t.click(fmt::format("ruleOpItem:{}:rules-0", op))) return "no operator item";
    }
    const json value = expected_value(f, op);
    if (value == "x") t.type("field:rules-0", "x");
    if (f.kind.tag() == rules::Kind::Tag::Album) {
        // Searched and taken with Return, as from the keyboard.
        if (!t.click("albumPicker:rules-0")) return "no album picker";
        if (!t.find("albumPickerItem:100:rules-0")) return "no album Trip in the picker";
        // The search text gets one more frame before Return arrives, so that the list has been
        // drawn with the search applied.
        t.frame({shell::Text{"Trip"}});
        t.frame();

        t.frame({kit::testing::key(GLFW_KEY_ENTER)});
        t.frame({kit::testing::key(GLFW_KEY_ENTER, false)});
        t.settle();
    }
    // The one text that the editor, the catalog, the reopened dialog and the sent command must all
    // match. For `rating` with `gte` it holds one rule with the value 3. json::array states that
    // the rules are a list, leaving nothing to the shape of the braces.
    const std::string wanted =
        zorva::json::to_text(json{{"match", "all"}, {"rules", json::array({json{{"field", f.key}, {"op", op}, {"value", value}}})}});
    // Compared before OK, so a wrong edit is told apart from a wrong save.
    if (const auto* edited = t.editing(); !edited || zorva::json::to_text(*edited) != wanted)
        return "edited " + (edited ? zorva::json::to_text(*edited) : std::string("(closed)"));
    if (!t.click("button:dialogOk")) return "no OK";
    if (t.app.state().dialog) return "OK left the dialog open";
    const auto id = t.album_named(name);
    if (!id) return "no album made";
    // Not checked for null, since the id was read from this same catalog a moment ago.
    const auto* album = t.app.session().library.catalog.album(*id);
    if (!album->smart || !album->smart->rule_set) return "the album has no rules";
    if (zorva::json::to_text(*album->smart->rule_set) != wanted) return "stored " + zorva::json::to_text(*album->smart->rule_set);
    if (!album->smart->rule_set->check_for(catalog::query::CatalogReader(t.app.session().library.catalog), *id).empty())
        return "the stored rules have a problem";

    // Opened again by id: the same rule; OK unchanged sends the same rules back.
    (void)menus::run_ui_command(t.app, "dialog.smartAlbum", json{{"id", id->value}});
    t.settle();
    if (const auto* reopened = t.editing(); !reopened || zorva::json::to_text(*reopened) != wanted)
        return "reopened with " + (reopened ? zorva::json::to_text(*reopened) : std::string("(none)"));
    std::optional<json> sent;
    // Only the rules command is kept, so other commands sent along with it don't disturb the
    // check.
    testing_support::record_commands(t.app, [&](std::string_view command, const json& params) {
        if (command == "album.setRules") sent = params;
    });
    const bool pressed = t.click("button:dialogOk");
    // Taken off before the first return below: the callback refers to `sent`, which ends with this
    // function while the app lives on.
    testing_support::record_commands(t.app, nullptr);
    if (!pressed) return "no OK when editing";
    if (!sent) return "OK sent no album.setRules";
    if ((*sent)["id"] != id->value || (*sent)["replace"] != true ||
        zorva::json::to_text((*sent)["rules"]["ruleSet"]) != wanted)
        return "sent " + zorva::json::dump_text(*sent);
    return "";
}

TEST(RulesRoundTrip, EveryFieldWithEachOperatorIsChosenSavedAndReopened) {
    RoundTrip shared;
    int row = 0;
    // A row that fails is reported with its field and operator, and the loop carries on with the
    // rest.
    for (const auto& f : rules::fields())
        for (const auto& op : f.kind.ops()) {
            // The album rules search a library holding only "Trip", not the albums of the rows before.
            std::optional<RoundTrip> alone;
            if (f.kind.tag() == rules::Kind::Tag::Album) alone.emplace();
            RoundTrip& t = alone ? *alone : shared;
            const std::string failed = round_trip(t, f, op.key, ++row);
            EXPECT_EQ(failed, "") << f.key << " " << op.key;
            // A row that failed midway may have left its dialog open; the next must not inherit
            // it.
            t.app.state().dialog.reset();
        }
    // A field added to or removed from the table shows up here, even though the loops above would
    // follow it silently.
    EXPECT_EQ(rules::fields().size(), 47u);
}

}  // namespace
}  // namespace zorva::ui
