// The Versions and History tabs over photos whose versions and steps the test writes into
// the catalog: rows, marks, filters, previews, dates and the commands each action sends.

#include <functional>

#include <fmt/format.h>

#include "panels/right/right_fixture.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/panels/right/develop_tabs.h"
#include "zorva/ui/state/dialog.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::right_versions {
namespace {

using namespace testing_support::right_panel;
using catalog::model::HistoryStep;
using catalog::model::SharedSettings;
using catalog::model::Version;
using state::RightPanel;
using testing_support::Sent;

// Only the exposure departs from the default settings, so `ev` works as the identity of a look:
// two versions made with the same value hold equal settings, and a document set to that exposure
// equals them too.
SharedSettings exposed(double ev) {
    develop::settings::DevelopSettings doc;
    doc.light.exposure = ev;
    return SharedSettings(doc);
}

// The braces follow the field order of Version, where the creation time comes second and the
// automatic flag last, not the order of the parameters. The default time is for tests in which the
// date plays no part.
Version version(std::string name, double ev, bool automatic, std::string created = "2024-01-05T09:05:03") {
    return {std::move(name), std::move(created), exposed(ev), automatic};
}

// Replaces the whole version list of photo 1; a version's place in `versions` becomes the index
// that row names and commands use. The write goes straight to the catalog, so it adds nothing to
// `f.sent`. ASSERT_TRUE needs a void function and leaves only this helper when it fails, so the
// calling test goes on.
void set_versions(Panel& f, std::vector<Version> versions) {
    ASSERT_TRUE(f.app.session().library.catalog.apply(catalog::ops::SetVersions{zm::PhotoId{1}, std::move(versions)}));
}

// Step i gets an exposure of 0.1 * (i + 1), so three labels carry 0.1, 0.2 and 0.3 and no two
// steps hold the same settings. The cursor is written after the steps because it is an index into
// them.
void set_history(Panel& f, std::vector<std::string> labels, std::optional<std::uint64_t> cursor) {
    std::vector<HistoryStep> steps;
    for (std::size_t i = 0; i < labels.size(); ++i) steps.push_back({labels[i], exposed(0.1 * double(i + 1))});
    ASSERT_TRUE(f.app.session().library.catalog.apply(catalog::ops::SetHistory{zm::PhotoId{1}, std::move(steps)}));
    ASSERT_TRUE(f.app.session().library.catalog.apply(catalog::ops::SetHistoryCursor{zm::PhotoId{1}, cursor}));
}

// The registered names starting with `prefix`, in drawing order.
std::vector<std::string> rows(const Panel& f, std::string_view prefix) {
    // The registry is read as the last drawn frame left it, so a test must draw after changing the
    // catalog or the filter before it calls this.
    std::vector<std::string> out;
    for (const auto& w : f.registry)
        if (w.name.starts_with(prefix)) out.push_back(w.name);
    return out;
}

// The tab is chosen before the first frame but nothing is drawn here: the test fills the catalog
// first and then asks for frames.
std::unique_ptr<Panel> tab(RightPanel which) {
    auto f = std::make_unique<Panel>(session_of(1));
    f->app.state().right = which;
    return f;
}

// The month is cut to three letters, the seconds go and " at " becomes a comma, so "9:05:03 AM"
// ends as "9:05 AM". May is already short and stays. A time without AM or PM, such as 14:22, is
// dropped and the date alone is kept, while text that is no such date comes back unchanged.
TEST(ShortDisplayTime, TheCatalogsEnglishFormIsShortened) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"January 5, 2024 at 9:05:03 AM", "Jan 5, 2024, 9:05 AM"},
        {"December 31, 2023 at 11:59:59 PM", "Dec 31, 2023, 11:59 PM"},
        {"May 17, 2024 at 2:22:10 PM", "May 17, 2024, 2:22 PM"},
        {"May 17, 2024", "May 17, 2024"},
        {"May 17, 2024 at 14:22", "May 17, 2024"},
        {"2024-13-45", "2024-13-45"},
    };
    for (const auto& [display, want] : cases) EXPECT_EQ(panels::right::short_display_time(display), want) << display;
}

TEST(VersionsTab, APhotoWithoutVersionsShowsEmptyCountsAndTheHint) {
    auto f = tab(RightPanel::Versions);
    f->frames(2);
    EXPECT_TRUE(f->listed(kit::Role::Button, "Named (0)"));
    EXPECT_TRUE(f->listed(kit::Role::Button, "Auto (0)"));
    EXPECT_TRUE(f->shows_label("No versions yet. Create one to keep this look."));
    // The command goes out with an empty object, so no name is sent. The history menu's own
    // version.create does pass one.
    f->click("button:versionCreate");
    EXPECT_EQ(f->sent, (std::vector<Sent>{{"version.create", json::object()}}));
}

// The number in a row's name is its place in the whole list, not in the filtered one. With A, auto
// 1, B, auto 2, C at 0 to 4, the named rows are 4, 2, 0 and the automatic ones 3, 1. A row
// numbered within the filter would restore the wrong version.
TEST(VersionsTab, CountsFilterAndWholeListIndexes) {
    auto f = tab(RightPanel::Versions);
    set_versions(*f, {version("A", 0.1, false), version("auto 1", 0.2, true), version("B", 0.3, false),
                      version("auto 2", 0.4, true), version("C", 0.5, false)});
    f->frames(2);
    EXPECT_TRUE(f->listed(kit::Role::Button, "Named (3)"));
    EXPECT_TRUE(f->listed(kit::Role::Button, "Auto (2)"));
    EXPECT_EQ(rows(*f, "version:"), (std::vector<std::string>{"version:4", "version:2", "version:0"}));
    f->press("button:versionsTab-auto");
    f->frames(1);
    EXPECT_EQ(rows(*f, "version:"), (std::vector<std::string>{"version:3", "version:1"}));
    // Leaves only what the row click sends for the comparison below.
    f->sent.clear();
    f->click("version:1");
    EXPECT_EQ(f->sent, (std::vector<Sent>{{"version.restore", {{"index", 1}}}}));
    // The filter outlives the tab being away.
    f->app.state().right = RightPanel::Activity;
    // The other tab has to be drawn for the Versions tab to be really away; switching back without
    // these frames would prove nothing about the filter.
    f->frames(2);
    f->app.state().right = RightPanel::Versions;
    f->frames(2);
    EXPECT_EQ(rows(*f, "version:"), (std::vector<std::string>{"version:3", "version:1"}));
    EXPECT_TRUE(f->listed(kit::Role::Button, "Auto (2)")->selected);
}

// The list holds one named version, so this is a different case from a photo without versions: the
// hint depends on the chosen filter, not on the whole list being empty.
TEST(VersionsTab, AnAutomaticListWithoutVersionsSaysSo) {
    auto f = tab(RightPanel::Versions);
    set_versions(*f, {version("A", 0.1, false)});
    f->frames(2);
    f->press("button:versionsTab-auto");
    f->frames(1);
    EXPECT_TRUE(f->shows_label("No automatic versions."));
    EXPECT_TRUE(rows(*f, "version:").empty());
}

// Which row is current is decided by comparing settings, not by name or position. With the
// document at 0.5, rows 0 and 2 both match and both are inert, and only row 1 at 0.3 can be
// restored.
TEST(VersionsTab, AVersionEqualToTheDocumentIsInertTheOthersRestore) {
    auto f = tab(RightPanel::Versions);
    // Runs on the session directly, so the command does not appear in `f->sent`, which the loop
    // expects to be empty.
    ASSERT_TRUE(f->app.session().execute("develop.set", {{"control", "light.exposure"}, {"value", 0.5}}));
    set_versions(*f, {version("same", 0.5, false), version("other", 0.3, false), version("same again", 0.5, false)});
    f->frames(2);
    for (const char* current : {"version:0", "version:2"}) {
        SCOPED_TRACE(current);
        // Resting on a current row previews nothing and a click sends nothing.
        f->press(current);
        EXPECT_FALSE(f->app.panel_state().loupe.hover_preview_next);
        EXPECT_TRUE(f->sent.empty());
    }
    EXPECT_TRUE(f->listed(kit::Role::Button, "Version 1"));
    f->press("version:1");
    EXPECT_EQ(f->sent, (std::vector<Sent>{{"version.restore", {{"index", 1}}}}));
}

// A hovered row writes its label and settings into `hover_preview_next` while it is drawn, and has
// to do so again in each frame for the preview to last.
TEST(VersionsTab, HoveringARowFillsTheHoverPreviewForOneFrame) {
    auto f = tab(RightPanel::Versions);
    set_versions(*f, {version("Warm", 0.7, false)});
    f->frames(2);
    const kit::Pos2 c = f->widget("version:0").rect.center();
    f->frame({shell::PointerMoved{c.x, c.y}});
    // Stops the test here on an empty optional, since the next lines dereference it.
    ASSERT_TRUE(f->app.panel_state().loupe.hover_preview_next);
    EXPECT_EQ(f->app.panel_state().loupe.hover_preview_next->label, "Version: Warm");
    EXPECT_DOUBLE_EQ(f->app.panel_state().loupe.hover_preview_next->settings->light.exposure, 0.7);
    f->app.panel_state().loupe.hover_preview_next.reset();  // the application empties it every frame
    // 400 points further down the pointer is off the only row. Without the reset above, the value
    // from the earlier frame would still be there and hide whether this frame wrote one.
    f->frame({shell::PointerMoved{c.x, c.y + 400}});
    EXPECT_FALSE(f->app.panel_state().loupe.hover_preview_next);
}

// The interface language is shared by the whole process, so a test that changed it and returned
// early from an ASSERT would spoil those after it. The destructor puts it back on every way out of
// the scope.
struct InLanguage {
    // `before` is initialised ahead of the constructor body, so it holds the language from before
    // the change.
    explicit InLanguage(i18n::Locale l) : before(i18n::language()) { i18n::set_language(l); }
    ~InLanguage() { i18n::set_language(before); }
    i18n::Locale before;
};

TEST(VersionsTab, TheDateIsShortInEnglishAndLocalisedElsewhere) {
    auto f = tab(RightPanel::Versions);
    set_versions(*f, {version("A", 0.1, false, "2024-01-05T09:05:03")});
    f->frames(2);
    EXPECT_TRUE(f->shows_label("A"));
    EXPECT_TRUE(f->shows_label("Jan 5, 2024, 9:05 AM"));
    // The version is not written again: one more frame redraws the same stored time in the new
    // language. The guard is declared after `f`, so the language is restored before the panel is
    // destroyed.
    InLanguage german(i18n::Locale::German);
    f->frames(1);
    // Compared with what display_time returns, so the test does not fix the German wording, only
    // that the row shows it unshortened.
    EXPECT_TRUE(f->shows_label(i18n::display_time("2024-01-05T09:05:03")));
    EXPECT_FALSE(f->shows_label("Jan 5, 2024, 9:05 AM"));
}

// The first click restores at once instead of waiting to see whether a second follows. The second
// opens the prompt and sends nothing, which is why exactly one version.restore is expected.
TEST(VersionsTab, ADoubleClickRestoresThenOpensTheRenamePrompt) {
    auto f = tab(RightPanel::Versions);
    set_versions(*f, {version("Old name", 0.9, false)});
    f->frames(2);
    const kit::Pos2 c = f->widget("version:0").rect.center();
    f->frame({shell::PointerMoved{c.x, c.y}});
    // Each click is a press and a release at the same point within one frame, and the two clicks
    // fall in consecutive frames, so they count as a double click.
    f->frame({shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}},
              shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
    f->frame({shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}},
              shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
    f->frames(1);
    EXPECT_EQ(f->sent, (std::vector<Sent>{{"version.restore", {{"index", 0}}}}));
    ASSERT_TRUE(f->app.state().dialog);
    // get_if gives null when the dialog holds another kind, so the check below tells a wrong
    // dialog from a wrong text.
    const auto* prompt = std::get_if<state::dialogs::Prompt>(&f->app.state().dialog->value);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->title, "Rename Version");
    EXPECT_EQ(prompt->label, "Version name");
    EXPECT_EQ(prompt->text, "Old name");
    EXPECT_EQ(prompt->command, "version.rename");
    EXPECT_EQ(prompt->param, "name");
}

// Opens the context menu of the row registered as `row` and clicks its entry `entry`.
void menu_entry(Panel& f, const std::string& row, const std::string& entry) {
    // The row's rectangle comes from the last drawn frame, so the caller must have drawn the list
    // before.
    const kit::Pos2 c = f.widget(row).rect.center();
    f.frame({shell::PointerMoved{c.x, c.y}});
    f.frame({shell::PointerButton{c.x, c.y, shell::Button::secondary, true, {}},
             shell::PointerButton{c.x, c.y, shell::Button::secondary, false, {}}});
    // The menu needs a frame of its own to be drawn, so that its entry can be found and clicked.
    f.frames(1);
    f.click(entry);
}

// The commands name the version by index, except beforeAfter.setBefore, which passes its source
// and its name. Rename sends nothing yet: it only opens a dialog, so it is the one case where a
// dialog must be present.
TEST(VersionsTab, TheMenuSendsEachVersionCommand) {
    const std::vector<std::pair<std::string, std::vector<Sent>>> cases{
        {"restore", {{"version.restore", {{"index", 1}}}}},
        {"update", {{"version.update", {{"index", 1}}}}},
        {"before", {{"beforeAfter.setBefore", {{"source", "version"}, {"name", "Second"}}}}},
        {"delete", {{"version.delete", {{"index", 1}}}}},
        {"rename", {}},
    };
    for (const auto& [entry, want] : cases) {
        SCOPED_TRACE(entry);
        // A new panel for each entry keeps the sent commands and an open dialog of one case out of
        // the next.
        auto f = tab(RightPanel::Versions);
        set_versions(*f, {version("First", 0.1, false), version("Second", 0.2, false)});
        f->frames(2);
        menu_entry(*f, "version:1", fmt::format("versionMenu:{}:1", entry));
        EXPECT_EQ(f->sent, want);
        EXPECT_EQ(f->app.state().dialog.has_value(), entry == "rename");
    }
}

TEST(HistoryTab, APhotoWithoutHistoryShowsTheHintAlone) {
    auto f = tab(RightPanel::Activity);
    f->frames(2);
    EXPECT_TRUE(f->shows_label("No edits yet."));
    EXPECT_TRUE(rows(*f, "history:").empty());
}

// The cursor stands on step 2, "Contrast", and clicking that row still sends history.restore. This
// differs from the Versions tab, where a row equal to the document is inert.
TEST(HistoryTab, RowsRunNewestFirstAndEveryClickJumps) {
    auto f = tab(RightPanel::Activity);
    set_history(*f, {"Import", "Exposure", "Contrast", "Vibrance", "Crop"}, 2);
    f->frames(2);
    EXPECT_EQ(rows(*f, "history:"),
              (std::vector<std::string>{"history:4", "history:3", "history:2", "history:1", "history:0"}));
    f->click("history:2");
    EXPECT_EQ(f->sent, (std::vector<Sent>{{"history.restore", {{"index", 2}}}})) << "the current row too";
    f->sent.clear();
    f->click("history:0");
    EXPECT_EQ(f->sent, (std::vector<Sent>{{"history.restore", {{"index", 0}}}}));
}

// Step labels are stored in English and translated when drawn. The prefix is translated for both
// rows, but the name only if the library has a built-in preset of that name: "Monday" becomes
// "Montag", while "Mine" is not in the list and stays.
TEST(HistoryTab, ABuiltInPresetsNameIsTranslatedAUsersIsNot) {
    auto f = tab(RightPanel::Activity);
    develop::presets::Preset monday;
    monday.name = "Monday";
    monday.builtin = true;
    f->app.session().library.presets.presets = {monday};
    set_history(*f, {"Preset: Monday", "Preset: Mine"}, std::nullopt);
    InLanguage german(i18n::Locale::German);
    f->frames(2);
    EXPECT_TRUE(f->shows_label("Vorgabe: Montag"));
    EXPECT_TRUE(f->shows_label("Vorgabe: Mine"));
}

// The "version" entry sends two commands in order: it restores the step, then creates a version
// named after the step's label. The second depends on the first succeeding, since otherwise the
// version would be made from settings that are not the step's.
TEST(HistoryTab, TheMenuSendsItsCommands) {
    struct Case {
        std::string entry;
        std::optional<std::string> refuse;  // a command the test answers with an error
        std::vector<Sent> want;
    };
    const std::vector<Case> cases{
        {"before", std::nullopt, {{"beforeAfter.setBefore", {{"source", "history"}, {"index", 1}}}}},
        {"version", std::nullopt, {{"history.restore", {{"index", 1}}}, {"version.create", {{"name", "Exposure"}}}}},
        // The history changed under the open menu: no version of the current settings.
        {"version", "history.restore", {{"history.restore", {{"index", 1}}}}},
        {"clear", std::nullopt, {{"history.clear", json::object()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry + (c.refuse ? " refused" : ""));
        auto f = tab(RightPanel::Activity);
        set_history(*f, {"Import", "Exposure", "Contrast"}, std::nullopt);
        // The chosen command is answered with an error and the others with nullopt. A refused
        // command is still recorded in `f->sent`, so the refused case expects the restore and
        // nothing after it. The reference to `c` holds because the panel ends with the loop pass.
        testing_support::answer_commands(f->app, [&c](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
            if (c.refuse && id == *c.refuse) return std::unexpected(CommandError(std::string("no such step")));
            return std::nullopt;
        });
        f->frames(2);
        menu_entry(*f, "history:1", fmt::format("historyMenu:{}:1", c.entry));
        EXPECT_EQ(f->sent, c.want);
    }
}

// The lists run newest first: a version or step added while a row's menu is open comes above
// it, and the menu still acts on the row it was opened on.
TEST(VersionsHistoryMenus, AnOpenMenuKeepsItsRowWhenANewerOneComesAbove) {
    struct Case {
        RightPanel tab;
        // Called twice on the same panel: first with false, then with true while the menu is open.
        std::function<void(Panel&, bool)> fill;  // the list, with one more entry when asked
        std::string row, entry;
        Sent want;
    };
    const std::vector<Case> cases{
        {RightPanel::Versions,
         [](Panel& f, bool more) {
             // The extra entry goes to the end of the list, so indexes 0 and 1 keep their meaning,
             // but it is drawn on top and pushes the other rows down.
             std::vector<Version> v{version("First", 0.1, false), version("Second", 0.2, false)};
             if (more) v.push_back(version("Third", 0.3, false));
             set_versions(f, std::move(v));
         },
         "version:0", "versionMenu:delete:0", {"version.delete", {{"index", 0}}}},
        {RightPanel::Activity,
         [](Panel& f, bool more) {
             std::vector<std::string> labels{"Import", "Exposure"};
             if (more) labels.push_back("Contrast");
             set_history(f, std::move(labels), std::nullopt);
         },
         "history:0", "historyMenu:before:0", {"beforeAfter.setBefore", {{"source", "history"}, {"index", 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto f = tab(c.tab);
        c.fill(*f, false);
        f->frames(2);
        const kit::Pos2 at = f->widget(c.row).rect.center();
        f->frame({shell::PointerMoved{at.x, at.y}});
        f->frame({shell::PointerButton{at.x, at.y, shell::Button::secondary, true, {}},
                  shell::PointerButton{at.x, at.y, shell::Button::secondary, false, {}}});
        f->frames(1);
        // The menu must be open before the list grows, or the check after the second fill would
        // fail for another reason.
        ASSERT_TRUE(f->has(c.entry));
        c.fill(*f, true);
        f->frames(2);
        // Reports the failure and continues instead of asserting, so the other tab is still tested
        // and no click is made on a missing entry.
        if (!f->has(c.entry)) {
            ADD_FAILURE() << "the menu went to another row";
            continue;
        }
        f->sent.clear();
        f->click(c.entry);
        // The index is still 0. A menu tied to the place on screen would now act on a different
        // row.
        EXPECT_EQ(f->sent, (std::vector<Sent>{c.want}));
    }
}

}  // namespace
}  // namespace zorva::ui::right_versions
