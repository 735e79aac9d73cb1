// The Templates section over a library on disk with a templates folder of the test's own:
// the current mark, the previous look, the menus of each kind of template, rename and delete
// with their ways out, saving, importing and exporting through stand-in pickers, skipped
// files, and a build without a settings folder.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "panels/settings/slides_fixture.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/slideshow.h"
#include "zorva/json/value_dump.h"
#include "zorva/slideshow/template.h"
#include "zorva/ui/panels/settings/slide_templates.h"
#include "zorva/ui/state/state.h"
#include "zorva/engine/slideshow/templates.h"

namespace zorva::ui::slide_templates_cases {
namespace {

using nlohmann::json;
using testing_support::Sent;
using testing_support::Slides;
using testing_support::SlidesOnDisk;
using ::zorva::slideshow::templates::SlideLook;
namespace fs = std::filesystem;
namespace slide_templates = panels::slide_templates;

// Row ids are `template:` followed by the id the engine takes, so a click on this row must send
// `builtin:cinema-wide`. A template of the user is `template:user:` plus the stem of its file, for
// example `template:user:Evening` for Evening.json.
constexpr const char* CINEMA = "template:builtin:cinema-wide";
// menu_items() walks these in this order, so expected lists must keep it. The result tells which
// items are drawn, not where they stand in the menu.
constexpr const char* MENU_IDS[] = {"button:slideshowTemplateApply", "button:slideshowTemplateUpdate",
                                    "button:slideshowTemplateRename", "button:slideshowTemplateExport",
                                    "button:slideshowTemplateDelete"};

// `templates` is built from `dir` of the base, which is constructed first. The folder has to exist
// before the session is pointed at it, and settle() then lets the section draw with it, so a test
// starts with an empty but usable folder.
struct WithFolder : SlidesOnDisk {
    fs::path templates = dir / "templates";
    WithFolder() {
        fs::create_directories(templates);
        t().session().slideshow_templates_dir = templates;
        t().settle();
    }
    // Gives an empty string when no toast is up, so comparing with "" also covers the case of no
    // toast at all.
    std::string toast() const {
        const auto& shown = tab->app.state().runtime.toast;
        return shown ? shown->text : std::string();
    }
    // Saves the current look under `name` through the engine.
    void save(const std::string& name) {
        // A failed ASSERT in a helper leaves only the helper; the test that called it goes on.
        ASSERT_TRUE(t().session().execute("slideshow.templates.save", json{{"name", name}}));
        t().settle();
        // Empties the record of sent requests, so the next take() in a test holds only what came
        // after the save.
        t().take();
    }
    // Opens the menu of a row over three frames: the last event of the click gets a frame of its
    // own, and one more frame follows without input, after which the callers look for the menu
    // items.
    void right_click(std::string_view row) {
        t().pause();
        const auto* w = t().find(row);
        // Stops before the pointer is dereferenced below when the row isn't drawn.
        ASSERT_TRUE(w) << row;
        const auto events = testing_support::Alone::click_on(*w, shell::Button::secondary);
        t().frame({events[0], events[1]});
        t().frame({events[2]});
        t().frame();
    }
    // False for a label that isn't drawn as well as for one drawn without the mark.
    bool selected(std::string_view label) const {
        const auto* w = tab->label(label);
        return w && w->selected;
    }
    // An empty result stands for a closed menu; the tests use it to see that a click elsewhere has
    // shut it.
    std::vector<std::string> menu_items() const {
        std::vector<std::string> shown;
        for (const char* id : MENU_IDS)
            if (tab->drawn(id)) shown.emplace_back(id);
        return shown;
    }
};

TEST(SlideTemplatesSection, ApplyMarksTheRowUntilOneSettingChangesAndThePreviousLookComesBack) {
    WithFolder w;
    Slides& t = w.t();
    // Kept from before the first apply, to compare with the look that the previous row brings back
    // at the end.
    const SlideLook before = engine::slide_look(t.session());
    EXPECT_FALSE(t.drawn("template:previous")) << "no template applied in this run yet";
    t.pause();
    ASSERT_TRUE(t.click(CINEMA));
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"slideshow.templates.apply", {{"id", "builtin:cinema-wide"}}}}));
    // Only the start is compared, which leaves room for warnings: with_warnings() puts them after
    // the message.
    EXPECT_TRUE(w.toast().starts_with("Applied Cinema Wide")) << w.toast();
    t.frame();
    EXPECT_TRUE(w.selected("Cinema Wide"));
    EXPECT_FALSE(w.selected("Plain Black"));

    // One overlay opacity changed: no template matches any more.
    auto& plate = t.session().library.prefs.slide_overlays.identity_plate;
    ASSERT_TRUE(t.session().execute("slideshow.overlays", json{{"identityPlate", {{"opacity", plate.opacity / 2}}}}));
    t.frame();
    EXPECT_FALSE(w.selected("Cinema Wide"));

    ASSERT_TRUE(t.drawn("template:previous"));
    w.right_click("template:previous");
    // The previous look belongs to no file and no built-in entry, and its menu offers nothing but
    // applying it.
    EXPECT_EQ(w.menu_items(), std::vector<std::string>{"button:slideshowTemplateApply"});
    ASSERT_TRUE(t.click("button:slideshowTemplateApply"));
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"slideshow.templates.apply", {{"id", "previous"}}}}));
    // The look from before Cinema Wide returns, not Cinema Wide with the halved opacity: a single
    // changed setting doesn't replace what the previous row holds.
    EXPECT_EQ(engine::slide_look(t.session()), before);
    t.frame();
    EXPECT_FALSE(w.selected("Previous settings")) << "the previous look is never marked";
}

TEST(SlideTemplatesSection, EachKindOfTemplateHasItsMenu) {
    WithFolder w;
    w.save("Evening");
    w.right_click(CINEMA);
    // A built-in template can be applied and exported, but not updated, renamed or deleted.
    EXPECT_EQ(w.menu_items(), (std::vector<std::string>{"button:slideshowTemplateApply", "button:slideshowTemplateExport"}));
    // The open menu has to be gone before the next right click, or its items would be mixed up
    // with those of the Evening row.
    w.t().click_at({690, 5});  // elsewhere: the menu closes
    EXPECT_TRUE(w.menu_items().empty());
    w.right_click("template:user:Evening");
    EXPECT_EQ(w.menu_items(), std::vector<std::string>(std::begin(MENU_IDS), std::end(MENU_IDS)));
    // No export picker: the item is there, greyed.
    const auto* exporting = w.t().label("Export…");
    ASSERT_TRUE(exporting);
    EXPECT_FALSE(exporting->enabled);
    // The two missing pickers show differently: the export item stays in the menu but disabled,
    // while the import button isn't drawn at all.
    EXPECT_FALSE(w.t().drawn("button:slideshowTemplateImport")) << "no import picker";
}

// A template saved while a row is held down comes above it (the user's run by name): the
// release over the row that took its place applies nothing.
TEST(SlideTemplatesSection, APressStaysWithItsTemplateWhenOneComesAbove) {
    WithFolder w;
    Slides& t = w.t();
    w.save("Evening");
    t.pause();
    // Taken once, before the list changes: the release must land on the very point of the press,
    // although the rows have moved by then.
    const kit::Pos2 at = t.centre("template:user:Evening");
    t.press(at);
    // Dusk sorts before Evening and pushes it down while the button is held. save() also empties
    // the record, so the empty take() at the end speaks for the release.
    w.save("Dusk");
    t.release(at);
    // Checks the premise of the test. If no other row had come under the pointer, a release that
    // sends nothing would prove little.
    ASSERT_TRUE(t.find("template:user:Dusk") && t.find("template:user:Dusk")->rect.contains(at))
        << "the new template's row came under the pointer";
    EXPECT_TRUE(t.take().empty());
}

TEST(SlideTemplatesSection, RenameSendsOnlyANewTrimmedName) {
    struct Case {
        const char* typed;  // replaces the whole name; none: Escape
        std::optional<json> sent;
    };
    // The typed name is trimmed and then compared with the present one. "  Evening  " becomes
    // "Evening", which is no change, so nothing is sent; "  Dusk " becomes "Dusk" and is sent
    // without its blanks.
    const std::vector<Case> cases{
        {"Evening", std::nullopt},
        {"  Evening  ", std::nullopt},
        {"  Dusk ", json{{"id", "user:Evening"}, {"name", "Dusk"}}},
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "Escape");
        // A library of its own for each case, so the rename to Dusk in one case can't reach the
        // next.
        WithFolder w;
        Slides& t = w.t();
        w.save("Evening");
        w.right_click("template:user:Evening");
        ASSERT_TRUE(t.click("button:slideshowTemplateRename"));
        t.frame();
        ASSERT_TRUE(t.drawn("field:slideshowTemplateRename"));
        // While a rename is open the text field stands in place of the row, so the row's id is not
        // drawn.
        EXPECT_FALSE(t.drawn("template:user:Evening"));
        EXPECT_EQ(t.field_text("field:slideshowTemplateRename"), "Evening");
        if (c.typed) {
            // The whole name is selected: typing replaces it.
            t.frame({shell::Text{c.typed}});
            t.key(GLFW_KEY_ENTER);
        } else {
            // Something is typed first, so Escape has an edit to throw away; a rename to "Other"
            // would show up in the record if Escape were treated like Enter.
            t.frame({shell::Text{"Other"}});
            t.key(GLFW_KEY_ESCAPE, {}, [&] {
                EXPECT_TRUE(widgets::escape_taken(t.app.kit())) << "the settings window stays open";
            });
        }
        t.frame();
        const auto sent = t.take();
        if (c.sent) {
            EXPECT_EQ(sent, (std::vector<Sent>{{"slideshow.templates.rename", *c.sent}}));
            t.frame();
            // The id follows the name: after the rename the template is `user:Dusk`, and the old
            // id no longer fits it.
            EXPECT_TRUE(t.drawn("template:user:Dusk"));
        } else {
            // The streamed message is evaluated only when the expectation fails, so front() is
            // never called on an empty list.
            EXPECT_TRUE(sent.empty()) << zorva::json::dump_text(sent.front().params);
            EXPECT_TRUE(t.drawn("template:user:Evening"));
        }
        EXPECT_FALSE(t.drawn("field:slideshowTemplateRename"));
        // Whichever way the rename ended, no open edit may stay behind in the kit's state.
        EXPECT_FALSE(slide_templates::pending(t.app.kit()));
    }
}

TEST(SlideTemplatesSection, DeleteAsksFirstAndCancelKeepsTheTemplate) {
    WithFolder w;
    Slides& t = w.t();
    w.save("Evening");
    // The engine stores a saved template as its name plus .json in the templates folder, which
    // lets the test follow the deletion on disk.
    const fs::path file = w.templates / "Evening.json";
    ASSERT_TRUE(fs::exists(file));
    // Cancel goes first because it must leave the template in place for the second round, which
    // confirms and removes it.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        w.right_click("template:user:Evening");
        ASSERT_TRUE(t.click("button:slideshowTemplateDelete"));
        EXPECT_TRUE(t.take().empty()) << "asked first";
        ASSERT_TRUE(t.label("Delete “Evening”?"));
        // As with renaming, the question takes the place of the row until it is answered.
        EXPECT_FALSE(t.drawn("template:user:Evening"));
        ASSERT_TRUE(t.click(confirm ? "button:slideshowTemplateDeleteConfirm" : "button:slideshowTemplateDeleteCancel"));
        t.frame();
        EXPECT_FALSE(t.label("Delete “Evening”?"));
        if (!confirm) {
            EXPECT_TRUE(t.take().empty());
            EXPECT_TRUE(t.drawn("template:user:Evening"));
            EXPECT_TRUE(fs::exists(file));
        }
    }
    // The confirming round leaves its request in the record, so this list holds that round alone:
    // a single delete, sent after the answer and not when the menu item was clicked.
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"slideshow.templates.delete", {{"id", "user:Evening"}}}}));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(t.drawn("template:user:Evening"));
    // Evening was the only template of the user, so its removal brings back the hint for an empty
    // list.
    EXPECT_TRUE(t.label(std::string(i18n::tr("None yet: save the current settings as a template below."))));
}

TEST(SlideTemplatesSection, SavingTakesTheTrimmedNameAndABlankNameOnlyByClick) {
    WithFolder w;
    Slides& t = w.t();
    // Enter on a blank name does nothing.
    t.type_into("field:slideshowTemplateName", "   ");
    t.key(GLFW_KEY_ENTER);
    t.frame();
    EXPECT_TRUE(t.take().empty());
    EXPECT_EQ(w.toast(), "");
    // A click sends it, and the engine's refusal is shown.
    ASSERT_TRUE(t.click("button:slideshowTemplateSave"));
    const auto blank = t.take();
    ASSERT_EQ(blank.size(), 1u);
    // Three blanks are trimmed to an empty name. The button sends even that and leaves the refusal
    // to the engine, whereas Enter stops before sending.
    EXPECT_EQ(blank[0], (Sent{"slideshow.templates.save", {{"name", ""}}}));
    // The same request goes straight to the engine to get its full message. The toast must equal
    // that message without the lead naming the command, so the lead is put back for the
    // comparison.
    const auto refusal = t.session().execute("slideshow.templates.save", json{{"name", ""}});
    ASSERT_FALSE(refusal);
    EXPECT_EQ("invalid parameters for `slideshow.templates.save`: " + w.toast(), refusal.error().message())
        << "without the request's lead";
    EXPECT_EQ(t.field_text("field:slideshowTemplateName"), "   ") << "kept after a failure";

    t.type_into("field:slideshowTemplateName", "Dusk ");
    t.key(GLFW_KEY_ENTER);
    t.frame();
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"slideshow.templates.save", {{"name", "Dusk"}}}}));
    EXPECT_EQ(w.toast(), "Saved template Dusk");
    // The field is emptied only after a successful save; after the refusal above it kept its three
    // blanks.
    EXPECT_EQ(t.field_text("field:slideshowTemplateName"), "");
    t.frame();
    EXPECT_TRUE(t.drawn("template:user:Dusk"));
    EXPECT_TRUE(w.selected("Dusk")) << "saved from the current look";
}

TEST(SlideTemplatesSection, ImportSendsEveryChosenFileInOneFrameAndLeavesTheLastOutcome) {
    WithFolder w;
    Slides& t = w.t();
    const fs::path outside = w.dir / "outside";
    fs::create_directories(outside);
    // Both good files hold the current look and differ only in the name inside. The temporary
    // stream closes at the end of the statement, so each file is complete before it is imported.
    const auto write = [&](const std::string& file, const std::string& name) {
        std::ofstream(outside / file) << ::zorva::slideshow::templates::text_of(
            ::zorva::slideshow::templates::doc(name, "", engine::slide_look(t.session())));
    };
    write("a.json", "North");
    write("b.json", "South");
    std::ofstream(outside / "c.json") << "{ not json";
    // The unreadable file comes last on purpose: its refusal then has to replace the outcomes of
    // the two successful imports in the toast.
    const std::vector<std::string> chosen{(outside / "a.json").string(), (outside / "b.json").string(),
                                          (outside / "c.json").string()};
    int asked = 0;
    t.app.services().pick_slideshow_templates = [&] {
        ++asked;
        return chosen;
    };
    // The import button exists only when a picker is set, so the section is drawn again before the
    // button is looked up.
    t.settle();
    t.pause();
    const auto events = testing_support::Alone::click_on(*t.find("button:slideshowTemplateImport"));
    t.frame({events[0], events[1]});
    // No further frame is run before the record is read, so all three requests must come from the
    // frame of the release, with the picker asked once.
    t.frame({events[2]});
    EXPECT_EQ(asked, 1);
    const auto sent = t.take();
    ASSERT_EQ(sent.size(), 3u) << "in the frame of the click";
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(sent[i], (Sent{"slideshow.templates.import", {{"path", chosen[i]}}}));
    const auto third = t.session().execute("slideshow.templates.import", json{{"path", chosen[2]}});
    ASSERT_FALSE(third);
    EXPECT_EQ("invalid parameters for `slideshow.templates.import`: " + w.toast(), third.error().message());
    t.frame();
    // A refused file doesn't undo or hold up the others. The ids come from the names inside the
    // files, so a.json arrives as `user:North`.
    EXPECT_TRUE(t.drawn("template:user:North"));
    EXPECT_TRUE(t.drawn("template:user:South"));
}

TEST(SlideTemplatesSection, AnExportedTemplateImportedAgainHasTheSameLook) {
    WithFolder w;
    Slides& t = w.t();
    // Changed before the save, so the look that makes the round trip carries values set by this
    // test.
    ASSERT_TRUE(t.session().execute("slideshow.playback", json{{"slideDuration", 9}, {"fadeColor", "#102030"}}));
    w.save("Harbour");
    // A copy of the look, since the template itself is deleted before the comparison.
    const SlideLook saved = (*engine::SlideTemplates{t.session()}.get("user:Harbour"))->look;
    const fs::path exported = w.dir / "exported.json";
    std::vector<std::string> suggested;
    // Records each suggested file name and answers with the same path every time, so the second
    // export replaces the file written by the first.
    t.app.services().save_slideshow_template = [&](std::string_view name) -> std::optional<std::string> {
        suggested.emplace_back(name);
        return exported.string();
    };
    t.app.services().pick_slideshow_templates = [&] { return std::vector<std::string>{exported.string()}; };
    // A file whose name gives no file name of its own.
    std::ofstream(w.templates / "odd.json") << ::zorva::slideshow::templates::text_of(
        ::zorva::slideshow::templates::doc("???", "", engine::slide_look(t.session())));
    t.settle();
    w.right_click("template:user:odd");
    ASSERT_TRUE(t.click("button:slideshowTemplateExport"));
    EXPECT_EQ(suggested, std::vector<std::string>{"Slideshow Template.json"});

    w.right_click("template:user:Harbour");
    ASSERT_TRUE(t.click("button:slideshowTemplateExport"));
    EXPECT_EQ(suggested.back(), "Harbour.json");
    EXPECT_EQ(w.toast(), "Exported to " + exported.string());
    ASSERT_TRUE(t.session().execute("slideshow.templates.delete", json{{"id", "user:Harbour"}}));
    t.frame();
    // Harbour has to be gone here, or the comparison at the end could read the stored template and
    // not the imported one.
    ASSERT_FALSE(t.drawn("template:user:Harbour"));
    t.pause();
    ASSERT_TRUE(t.click("button:slideshowTemplateImport"));
    EXPECT_TRUE(w.toast().starts_with("Imported Harbour")) << w.toast();
    const auto back = engine::SlideTemplates{t.session()}.get("user:Harbour");
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)->look, saved);
}

TEST(SlideTemplatesSection, UnreadableFilesShowFourLinesAndTheCountOfTheOthers) {
    WithFolder w;
    Slides& t = w.t();
    // A lone opening bracket is never complete JSON, so each of the six files fails to parse.
    for (int i = 0; i < 6; ++i) std::ofstream(w.templates / ("broken" + std::to_string(i) + ".json")) << "[";
    t.session().slideshow_templates_dir = w.templates;  // read again: the folder changed
    t.settle();
    int skipped = 0;
    for (const auto& widget : t.app.kit().widgets())
        if (widget.label.starts_with("Skipped ")) ++skipped;
    // Six files are skipped: four get a line each and the last line counts the remaining 6 - 4 =
    // 2.
    EXPECT_EQ(skipped, 4);
    EXPECT_TRUE(t.label("…and 2 more"));
}

TEST(SlideTemplatesSection, WithoutASettingsFolderTheHintSaysSoAndSavingShowsTheEngineError) {
    Slides t;
    // An unset folder is a different state from an empty one: the section shows another hint, and
    // the engine refuses to save.
    t.session().slideshow_templates_dir.reset();
    t.settle();
    EXPECT_TRUE(t.label(std::string(i18n::tr(
        "Your own templates need a settings folder, which this build doesn't have; the built-in ones work."))));
    t.type_into("field:slideshowTemplateName", "Mine");
    t.key(GLFW_KEY_ENTER);
    t.frame();
    // The section still sends the request without a folder; the refusal comes from the engine and
    // reaches the user as a toast.
    EXPECT_EQ(t.take(), (std::vector<Sent>{{"slideshow.templates.save", {{"name", "Mine"}}}}));
    const auto refusal = t.session().execute("slideshow.templates.save", json{{"name", "Mine"}});
    ASSERT_FALSE(refusal);
    ASSERT_TRUE(t.app.state().runtime.toast);
    EXPECT_EQ("invalid parameters for `slideshow.templates.save`: " + t.app.state().runtime.toast->text,
              refusal.error().message());
    EXPECT_EQ(t.field_text("field:slideshowTemplateName"), "Mine");
}

TEST(SlideTemplatesSection, MessagesTakeTheirLanguageAndWarningsFollow) {
    using M = slide_templates::Message;
    EXPECT_EQ(slide_templates::message(i18n::Locale::English, M::Applied, "Dusk"), "Applied Dusk");
    // The text expected for Polish here has the same wording as the English one, while German has
    // its own below.
    EXPECT_EQ(slide_templates::message(i18n::Locale::Polish, M::Skipped, "a.json"), "Skipped a.json");
    EXPECT_EQ(slide_templates::message(i18n::Locale::German, M::AndMore, "2"), "…und 2 weitere");
    EXPECT_EQ(slide_templates::message(i18n::Locale::English, M::DeleteQuestion, "Dusk"), "Delete “Dusk”?");
    // Warnings are joined to the message with " · ". With an empty message the first warning
    // stands without a separator in front, and an empty list leaves the message as it was.
    EXPECT_EQ(slide_templates::with_warnings("Applied Dusk", json{{"warnings", {"no plate", "no photo"}}}),
              "Applied Dusk · no plate · no photo");
    EXPECT_EQ(slide_templates::with_warnings("", json{{"warnings", {"no plate"}}}), "no plate");
    EXPECT_EQ(slide_templates::with_warnings("Saved", json{{"warnings", json::array()}}), "Saved");
}

}  // namespace
}  // namespace zorva::ui::slide_templates_cases
