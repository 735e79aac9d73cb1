// The smart-album rules editor and its value editors: the values a rule starts from, the
// menus read from the rule model's tables, and the tree driven frame by frame through its
// automation ids inside the smart album dialog.

#include <gtest/gtest.h>

#include <imgui.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "fixtures/dialog_settle.h"
#include "fixtures/gui_frames.h"
#include "fixtures/gui_input.h"
#include "zorva/catalog/rules/evaluate.h"
#include "zorva/catalog/rules/fields.h"
#include "zorva/json/read.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/dialogs/bodies.h"
#include "zorva/ui/panels/dialogs/rules_editor.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
namespace kinds = state::dialogs;
namespace rules = catalog::rules;
namespace re = panels::rules_editor;
using kit::testing::move;
using kit::testing::press;
using kit::testing::release;

struct DefaultCase {
    std::string field, op, expected;
};

TEST(RuleDefaults, EveryKindAndOperatorStartsFromItsShape) {
    // Fixes the clock while the scope lives. 2031 is not the fallback year 2026, so a default that
    // missed the clock would show.
    const rules::NowScope present("2031-05-06T10:00:00");
    // Operators that need no value give null whatever the field's kind. Other shapes follow kind
    // and operator: between gives a pair, for dates the first and last month of the current year,
    // and inLast a count with a unit. A field the model does not know starts as empty text.
    const std::vector<DefaultCase> cases = {
        {"title", "isEmpty", "null"},
        {"captureDate", "isNotEmpty", "null"},
        {"shutterSpeed", "between", R"(["1/1000","1/125"])"},
        {"shutterSpeed", "gte", R"("1/250")"},
        {"iso", "between", "[0,0]"},
        {"rating", "gte", "3"},
        {"rating", "is", "3"},
        {"aperture", "lt", "0"},
        {"captureDate", "between", R"(["2031-01","2031-12"])"},
        {"importDate", "inLast", R"({"n":30,"unit":"days"})"},
        {"editDate", "notInLast", R"({"n":30,"unit":"days"})"},
        {"captureDate", "after", R"("2031")"},
        {"album", "is", "null"},
        {"flag", "is", R"("pick")"},
        {"label", "isNot", R"("red")"},
        {"kind", "is", R"("image")"},
        {"copyrightStatus", "is", R"("copyrighted")"},
        {"aspect", "is", R"("landscape")"},
        {"treatment", "is", R"("color")"},
        {"hasGps", "is", "true"},
        {"keywords", "contains", R"("")"},
        {"title", "startsWith", R"("")"},
        {"noSuchField", "contains", R"("")"},
    };
    for (const auto& c : cases) EXPECT_EQ(zorva::json::dump_text(re::default_value(c.field, c.op)), c.expected) << c.field << " " << c.op;
}

TEST(RuleDefaults, TheYearComesFromTheClockElse2026) {
    {
        const rules::NowScope present("2029-12-31T23:59:00");
        EXPECT_EQ(re::this_year(), "2029");
    }
    // Too short to hold a four-digit year, so this_year falls back, and the date default below
    // takes the same fallback.
    const rules::NowScope short_clock("20");
    EXPECT_EQ(re::this_year(), "2026");
    EXPECT_EQ(zorva::json::dump_text(re::default_value("captureDate", "is")), R"("2026")");
    EXPECT_EQ(zorva::json::to_text(re::new_rule()), R"({"field":"rating","op":"gte","value":3})");
}

TEST(RuleValues, NumbersAreReadFromNumbersAndDecimalText) {
    EXPECT_EQ(re::number_of(json(4), 0), 4);
    EXPECT_EQ(re::number_of(json("4"), 0), 4);
    EXPECT_EQ(re::number_of(json(" 2.5 "), 0), 2.5);
    EXPECT_EQ(re::number_of(json("f/2"), 0), 0);
    // A value that is neither a number nor readable text gives back the second argument; 9 shows
    // that it is the caller's fallback and not a fixed zero.
    EXPECT_EQ(re::number_of(json::array(), 9), 9);
    EXPECT_TRUE(re::number_spec("rating").whole);
    EXPECT_EQ(re::number_spec("rating").largest, 5);
    EXPECT_FALSE(re::number_spec("aperture").whole);
    EXPECT_EQ(re::number_spec("iso").largest, 409600);
    EXPECT_EQ(re::number_spec("sharpness").speed, 0.5);
}

// The operator lists and labels the editor must offer, per kind, as the rule model's table
// must hold them.
TEST(RuleMenus, OperatorsAndGroupsMatchTheRuleModelTables) {
    // Each text joins key:label pairs in menu order, so a moved operator fails as surely as a
    // renamed one.
    const std::map<std::string, std::string> ops = {
        {"text", "contains:contains|notContains:doesn't contain|is:is|isNot:isn't|startsWith:starts with|"
                 "endsWith:ends with|isEmpty:is empty|isNotEmpty:isn't empty|"},
        {"keywords", "contains:contains|notContains:doesn't contain|is:is|startsWith:starts with|isEmpty:are empty|"
                     "isNotEmpty:aren't empty|"},
        {"number", "is:is|isNot:isn't|gte:is ≥|lte:is ≤|gt:is >|lt:is <|between:is between|"},
        {"date", "is:is|after:is after|before:is before|between:is between|inLast:is in the last|"
                 "notInLast:isn't in the last|isEmpty:is unknown|"},
        {"album", "is:is|isNot:isn't|"},
        {"choice", "is:is|isNot:isn't|"},
        {"bool", "is:is|"},
    };
    std::map<std::string, std::string> seen;
    for (const auto& f : rules::fields()) {
        std::string listed;
        for (const auto& n : f.kind.ops()) listed += std::string(n.key) + ":" + std::string(n.label) + "|";
        // Fields of one kind overwrite each other's entry, which loses nothing as long as the
        // operators come from the kind alone. Comparing whole maps then also catches a kind that
        // is missing or new.
        seen[std::string(f.kind.name())] = listed;
    }
    EXPECT_EQ(seen, ops);
    std::string groups;
    for (const auto g : rules::field_groups()) groups += std::string(g) + "|";
    EXPECT_EQ(groups, "Source|File|Date|Keywords & People|Description|Camera Info|Location|Size|Develop|Assisted Culling|");
    std::string date_group;
    for (const auto& f : rules::fields())
        if (f.group == "Date") date_group += std::string(f.key) + "|";
    EXPECT_EQ(date_group, "captureDate|importDate|editDate|");
    EXPECT_EQ(rules::fields().size(), 47u);
}

TEST(SmartCountLine, CountsOnePhotoInTheSingular) {
    using panels::dialogs::smart_count_line;
    const i18n::Locale en = i18n::Locale::English;
    EXPECT_EQ(smart_count_line(1, false, en), "1 photo now · updates automatically as photos change");
    EXPECT_EQ(smart_count_line(0, false, en), "0 photos now · updates automatically as photos change");
    EXPECT_EQ(smart_count_line(12, true, en), "12 photos match · updates automatically as photos change");
}

TEST(SmartCountLine, EveryLanguageHasItsOwnTwoLinesAroundTheCount) {
    using panels::dialogs::smart_count_line;
    for (const i18n::Locale language : i18n::Locale::ALL) {
        // Four digits also catch grouping: a line with 1,234 would not contain 1234.
        const std::string match = smart_count_line(1234, true, language), now = smart_count_line(1234, false, language);
        EXPECT_NE(match.find("1234"), std::string::npos) << language.code();
        EXPECT_NE(now.find("1234"), std::string::npos) << language.code();
        EXPECT_NE(match, now) << language.code();
        EXPECT_EQ(match.find('{'), std::string::npos) << language.code();
        // Apart from English, a line equal to the English one means the language fell back instead
        // of having its own text.
        if (language != i18n::Locale::English)
            EXPECT_NE(match, smart_count_line(1234, true, i18n::Locale::English)) << language.code();
    }
    EXPECT_EQ(smart_count_line(3, false, i18n::Locale::Japanese), "現在の写真：3枚 · 写真の変更に合わせて自動更新");
}

// The application's frames with the smart album editor open.
class EditorFrames {
public:
    explicit EditorFrames(rules::RuleSet set) : app(testing_support::demo_app()), gui_(1280, 900) {
        // Pins the application's own clock, so a date rule picked in the editor starts at 2031 on
        // whatever day the test runs.
        app.session() = std::move(app.session()).with_clock([] { return std::string("2031-05-06T10:00:00"); });
        // ImGui::GetIO needs a current context, so the key is set in the body, once gui_ has been
        // built.
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
        testing_support::record_commands(app, [this](std::string_view id, const json& params) { sent.emplace_back(id, zorva::json::dump_text(params)); });
        app.state().dialog = state::Dialog(kinds::SmartAlbum{std::nullopt, std::nullopt, "Best", std::move(set)});
        settle();
    }
    void settle() {
        if (!testing_support::settle_dialog(app, [this] { frame(); })) ADD_FAILURE() << "the dialog kept moving";
    }
    void frame(std::vector<shell::Event> events = {}) {
        // ImGui gets the pointer and text first, while events still holds them; the call below
        // moves them away.
        testing_support::feed_gui_pointer_and_text(events);
        gui_.frame(app, time_ += 0.1, std::move(events));
    }
    const NamedRect* find(std::string_view name) const {
        for (const auto& rect : app.control_state().widget_registry)
            if (rect.name == name) return &rect;
        return nullptr;
    }
    void click(std::string_view name, shell::Modifiers m = {}) {
        const NamedRect* r = find(name);
        ASSERT_TRUE(r) << name;
        // The centre is worked out once, so that the move, press and release hit one point even if
        // the layout shifts in between.
        const float x = r->x + r->width / 2, y = r->y + r->height / 2;
        // One event a frame: the widget is first hovered, then pressed, then released, and each
        // step is drawn before the next arrives.
        frame({move(x, y)});
        frame({press(x, y, shell::Button::primary, m)});
        frame({release(x, y, shell::Button::primary, m)});

        // One more frame draws the result of the click, so find and rules_text see the state after
        // it.
        frame();
    }
    void hover(std::string_view name) {
        const NamedRect* r = find(name);
        ASSERT_TRUE(r) << name;
        // Three frames are 0.3 seconds of application time, since frame adds 0.1 each, which gives
        // a sub-menu time to open before the next step.
        for (int i = 0; i < 3; ++i) frame({move(r->x + r->width / 2, r->y + r->height / 2)});
    }
    std::string rules_text() const {
        const auto* d = app.state().dialog ? app.state().dialog->as<kinds::SmartAlbum>() : nullptr;
        // Without a smart album dialog the text is "closed", so a comparison fails with a readable
        // message and no null pointer is followed.
        return d ? zorva::json::to_text(d->rules) : "closed";
    }

    ZorvaApp app;
    std::vector<std::pair<std::string, std::string>> sent;

private:
    testing_support::Gui gui_;
    double time_ = 0;
};

rules::RuleSet set_of(std::string_view text) {
    auto read = zorva::json::from_text<rules::RuleSet>(text);
    EXPECT_TRUE(read) << text;
    return read ? *read : rules::RuleSet{};
}

TEST(RulesEditorFrames, RuleIdsFollowPositionsAfterARemoval) {
    // Ids are built from the position in the tree, not from the rule itself: removing rule 0 turns
    // the title rule from rules-1 into rules-0.
    EditorFrames f(set_of(R"({"match":"all","rules":[{"field":"rating","op":"gte","value":3},)"
                          R"({"field":"title","op":"contains","value":"sea"}]})"));
    // Checked first, or the last check could pass merely because the id had not been there to
    // begin with.
    ASSERT_TRUE(f.find("ruleField:rules-1"));
    f.click("button:ruleRemove-rules-0");
    EXPECT_EQ(f.rules_text(), R"({"match":"all","rules":[{"field":"title","op":"contains","value":"sea"}]})");
    EXPECT_TRUE(f.find("ruleField:rules-0"));
    EXPECT_FALSE(f.find("ruleField:rules-1"));
}

TEST(RulesEditorFrames, AnEmptyTextRuleShowsItsProblemUntilTextIsTyped) {
    EditorFrames f(set_of(R"({"match":"all","rules":[{"field":"title","op":"contains","value":""}]})"));
    EXPECT_TRUE(f.find("ruleProblem:rules-0"));
    f.click("field:rules-0");
    f.frame({shell::Text{"x"}});
    f.frame();
    f.frame();
    EXPECT_EQ(f.rules_text(), R"({"match":"all","rules":[{"field":"title","op":"contains","value":"x"}]})");
    EXPECT_FALSE(f.find("ruleProblem:rules-0"));
}

TEST(RulesEditorFrames, AltClickAddsAGroupOnlyAboveTheDeepestLevel) {
    EditorFrames top(set_of(R"({"match":"all","rules":[{"field":"rating","op":"gte","value":3}]})"));
    // With Alt the button adds a group after the rule. The group matches any of its rules and
    // holds one rule equal to what re::new_rule gives.
    top.click("button:ruleAdd-rules-0", shell::Modifiers{.alt = true});
    EXPECT_EQ(top.rules_text(), R"({"match":"all","rules":[{"field":"rating","op":"gte","value":3},)"
                                R"({"group":{"match":"any","rules":[{"field":"rating","op":"gte","value":3}]}}]})");

    // Each number in an id is one level down: rules-0-0-0-0 is the rule inside three nested
    // groups. There Alt has no effect and the click adds a plain starting rule, so the innermost
    // list holds the same rule twice.
    const std::string deep_rule = R"({"field":"rating","op":"gte","value":3})";
    EditorFrames deep(set_of(R"({"match":"all","rules":[{"group":{"match":"any","rules":[{"group":{"match":"any",)"
                             R"("rules":[{"group":{"match":"any","rules":[)" + deep_rule + R"(]}}]}}]}}]})"));
    ASSERT_TRUE(deep.find("button:ruleAdd-rules-0-0-0-0"));
    deep.click("button:ruleAdd-rules-0-0-0-0", shell::Modifiers{.alt = true});
    EXPECT_NE(deep.rules_text().find("[" + deep_rule + "," + deep_rule + "]"), std::string::npos) << deep.rules_text();
}

TEST(RulesEditorFrames, DraggingATextRatingStoresAWholeNumber) {
    // The value starts as the text "4". Dragging right has to read it as a number and write back 5
    // as a JSON number, not as text; 5 is also the largest rating.
    EditorFrames f(set_of(R"({"match":"all","rules":[{"field":"rating","op":"is","value":"4"}]})"));
    const NamedRect* drag = f.find("drag:rules-0");
    ASSERT_TRUE(drag);
    const float x = drag->x + drag->width / 2, y = drag->y + drag->height / 2;
    f.frame({move(x, y)});
    f.frame({press(x, y)});
    f.frame({move(x + 10, y)});
    f.frame({move(x + 30, y)});
    f.frame({release(x + 30, y)});
    f.frame();
    EXPECT_EQ(f.rules_text(), R"({"match":"all","rules":[{"field":"rating","op":"is","value":5}]})");
}

// The menus open over the dialog's dim layer: their items must take the pointer, in the top
// list and in a sub-menu opened by hovering its group.
TEST(RulesEditorFrames, AFieldIsChosenFromTheMenuAndFromASubMenu) {
    EditorFrames f(set_of(R"({"match":"all","rules":[{"field":"rating","op":"gte","value":3}]})"));
    f.click("ruleField:rules-0");
    f.click("ruleFieldItem:flag:rules-0");
    // flag has no gte, so operator and value are both replaced: is, with the default value pick.
    EXPECT_EQ(f.rules_text(), R"({"match":"all","rules":[{"field":"flag","op":"is","value":"pick"}]})");
    EXPECT_FALSE(f.find("ruleFieldItem:rating:rules-0")) << "the menu closed";

    f.click("ruleField:rules-0");
    // captureDate is listed under the Date group, so its item can be found only once hovering has
    // opened the sub-menu.
    f.hover("ruleFieldGroup:Date:rules-0");
    f.click("ruleFieldItem:captureDate:rules-0");
    EXPECT_EQ(f.rules_text(), R"({"match":"all","rules":[{"field":"captureDate","op":"is","value":"2031"}]})");
    EXPECT_FALSE(f.find("ruleFieldItem:importDate:rules-0")) << "the sub-menu closed";
    EXPECT_FALSE(f.find("ruleFieldItem:rating:rules-0")) << "and the menu with it";
}

TEST(RulesEditorFrames, AProblemNoteReadsInTheCurrentLanguageWithItsOwnColon) {
    EditorFrames f(set_of(R"({"match":"all","rules":[{"field":"rating","op":"gte","value":null}]})"));
    f.app.state().language = i18n::Locale::Japanese;
    f.settle();
    // Drawing in Japanese can leave that language set for the whole process. It is set back before
    // the ASSERT below, because a failed ASSERT leaves the test at once and later tests would read
    // Japanese.
    i18n::set_language(i18n::Locale::English);
    ASSERT_TRUE(f.find("ruleProblem:rules-0"));
    std::string note;
    for (const auto& w : f.app.kit().widgets())
        if (w.label.starts_with("\u26a0 ")) note = w.label;
    // The colon expected here is the full-width one, so the separator has to change with the
    // language and cannot be a fixed ASCII colon.
    EXPECT_EQ(note, "\u26a0 レーティング\uff1a数値が必要です");
}

TEST(RulesEditorFrames, AnUnknownFieldIsShownAndEditedAsText) {
    // mood is not in the field table, yet the rule keeps its field button and gets a text box, in
    // line with default_value giving unknown fields a text value.
    EditorFrames f(set_of(R"({"match":"all","rules":[{"field":"mood","op":"contains","value":"calm"}]})"));
    EXPECT_TRUE(f.find("ruleField:rules-0"));
    EXPECT_TRUE(f.find("field:rules-0"));
}

}  // namespace
}  // namespace zorva::ui
