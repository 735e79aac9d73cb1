// The Edit panel's frame, header rows and section menu: which rows a selection and view
// bring, the white balance shown, the deferred Reset, the section chrome, the reload of a
// preview-only raw, the reset entries and the profile shown.

#include <fmt/format.h>

#include "panels/edit/edit_fixture.h"
#include "zorva/ui/app/command_error.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/right/right.h"
#include "fixtures/engine_answers.h"
#include "zorva/engine/develop/edits.h"

namespace zorva::ui::edit_frame {
namespace {

using namespace testing_support::edit_panel;

// Goes from a registered name to what the kit recorded for the widget: it takes the centre of the
// named rectangle and returns the first widget there that is not a label, since text drawn on a
// control can cover the same point. An unknown name throws in widget(); a centre with nothing but
// labels gives null.
const kit::WidgetInfo* info_at(const EditPanel& f, std::string_view name) {
    const kit::Rect r = f.widget(name).rect;
    for (const auto& w : f.app.kit().widgets())
        if (w.rect.contains(r.center()) && w.role != kit::Role::Label) return &w;
    return nullptr;
}
// Matches the whole label, not a part of it, so a count inside the text is checked as well.
bool label_shown(const EditPanel& f, std::string_view text) {
    for (const auto& w : f.app.kit().widgets())
        if (w.label == text) return true;
    return false;
}
// A secondary click on the section's header, then the frame that draws its menu.
void open_menu(EditPanel& f, std::string_view section) {
    f.click(fmt::format("section:{}", section), shell::Button::secondary);
    f.frame();
}

TEST(EditFrame, SelectionRowsByCountViewAndSync) {
    struct Case {
        const char* name;
        std::size_t selected;
        state::ViewMode view;
        bool auto_sync;
        bool sync_row, notice;
    };
    // One selected photo brings neither row, even with auto sync on. With three, auto sync decides
    // which of the two stands: the sync buttons when off, the notice when on. The view modes
    // listed do not change that.
    const Case cases[] = {
        {"one_photo", 1, state::ViewMode::Detail, false, false, false},
        {"one_photo_auto_sync", 1, state::ViewMode::Detail, true, false, false},
        {"three_in_detail", 3, state::ViewMode::Detail, false, true, false},
        {"three_in_the_grid", 3, state::ViewMode::PhotoGrid, false, true, false},
        {"three_in_the_square_grid_auto_sync", 3, state::ViewMode::SquareGrid, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditPanel f({Kind::Jpeg, Kind::Jpeg, Kind::Jpeg});
        // The fixture starts with photo 1 selected. Without the clear, the loop would add it a
        // second time and the count would be one too high.
        f.app.session().library.view.selection.clear();
        for (std::uint64_t id = 1; id <= c.selected; ++id) f.app.session().library.view.selection.push_back(zm::PhotoId{id});
        f.app.state().view = c.view;
        f.app.session().auto_sync = c.auto_sync;
        // has() and label_shown() read what the last frame drew, so state set directly on the
        // session or the app needs a frame before the checks.
        f.frame();
        EXPECT_EQ(f.has("button:syncSettings"), c.sync_row);
        EXPECT_EQ(f.has("button:autoSyncOn"), c.sync_row);
        EXPECT_EQ(f.has("button:autoSyncOff"), c.notice);
        EXPECT_EQ(label_shown(f, "Auto Sync: edits apply to 3 photos"), c.notice);
    }
}

TEST(EditFrame, AutoSyncTurnedOnShowsItsNoticeInTheSameFrameAndTurnsOff) {
    EditPanel f({Kind::Jpeg, Kind::Jpeg, Kind::Jpeg});
    f.app.session().library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}};
    f.frame();
    f.click("button:autoSyncOn");
    // The click's frame is the one before the last of `click`; its registry is gone, but the
    // notice must stand in the frame that followed without another command.
    EXPECT_TRUE(f.app.session().auto_sync);
    // The first recorded command is compared whole, id and parameters; the fixture emptied its
    // list after its own first frame.
    EXPECT_EQ(f.sent.front(), (testing_support::Sent{"develop.autoSync", {{"on", true}}}));
    EXPECT_TRUE(f.has("button:autoSyncOff"));
    EXPECT_FALSE(f.has("button:autoSyncOn"));
    // Emptied so that the first entry below is the command of the second click.
    f.sent.clear();
    f.frames(40);  // not a double-click
    f.click("button:autoSyncOff");
    EXPECT_EQ(f.sent.front(), (testing_support::Sent{"develop.autoSync", {{"on", false}}}));
    EXPECT_TRUE(f.has("button:syncSettings"));
}

TEST(EditFrame, AutoSyncNoticeInTheClickFrame) {
    EditPanel f({Kind::Jpeg, Kind::Jpeg, Kind::Jpeg});
    f.app.session().library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}};
    f.frame();
    // The frames are driven by hand because click() draws one more after the press. That extra
    // frame would show the notice even if the panel had read auto sync just once, before the sync
    // row changed it.
    const kit::Pos2 c = f.widget("button:autoSyncOn").rect.center();
    f.frame({shell::PointerMoved{c.x, c.y}});
    f.frame({shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}},
             shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
    EXPECT_TRUE(f.has("button:autoSyncOff")) << "read again after the sync row";
}

// The slider follows the profile in both directions: absent on a new photo, there with bn.vivid,
// and gone again with bn.color. Each command runs on the session directly, so a frame must follow
// before the registry shows its effect.
TEST(EditFrame, ProfileAmountOnlyOffTheDefaultProfile) {
    EditPanel f;
    EXPECT_FALSE(f.has("slider:profile.amount"));
    ASSERT_TRUE(f.app.session().execute("develop.profile", {{"id", "bn.vivid"}}));
    f.frame();
    EXPECT_TRUE(f.has("slider:profile.amount"));
    ASSERT_TRUE(f.app.session().execute("develop.profile", {{"id", "bn.color"}}));
    f.frame();
    EXPECT_FALSE(f.has("slider:profile.amount"));
}

TEST(EditFrame, WhiteBalanceShownWithTheStoredDocumentUnchanged) {
    struct Case {
        const char* name;
        Kind kind;
        std::optional<std::pair<double, double>> shown;  // none: as stored
    };
    // The relative raw shows 6500 and 0 whatever is stored. The absolute one shows the 5100 and 7
    // that photo_of gives each raw as its as-shot white. The other two have no replacement and
    // show the stored pair.
    const Case cases[] = {
        {"relative_as_shot", Kind::RawRelativeWb, std::pair{6500.0, 0.0}},
        // No source is cached: the effective values are the catalog's as-shot white.
        {"absolute", Kind::RawAbsoluteWb, std::pair{5100.0, 7.0}},
        {"preview_only", Kind::PreviewOnly, std::nullopt},
        {"jpeg", Kind::Jpeg, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditPanel f({c.kind});
        // Guards the fixture: the photo made with the RAF format must be the one that reads
        // relative, or the cases below would test the wrong branch.
        ASSERT_EQ(f.app.session().library.catalog.find_photo(f.photo)->relative_wb(), c.kind == Kind::RawRelativeWb);
        // A custom pair is set before the mode returns to as shot, so the document has been edited
        // and differs from the default one when the shown values are read.
        ASSERT_TRUE(f.app.session().execute("develop.set", {{"values", {{"wb.temp", 4000}, {"wb.tint", 12}}}}));
        ASSERT_TRUE(f.app.session().execute("develop.wb", {{"mode", "asShot"}}));
        // A copy, not a reference, taken before the frame; the comparison after drawing would
        // otherwise hold the document against itself.
        const auto stored = f.stored();
        const auto shown = panels::edit::shown_settings(f.app, f.photo);
        const auto want = c.shown.value_or(std::pair{stored.wb.temp, stored.wb.tint});
        EXPECT_DOUBLE_EQ(shown->wb.temp, want.first);
        EXPECT_DOUBLE_EQ(shown->wb.tint, want.second);
        f.frame();
        EXPECT_EQ(f.stored(), stored) << "drawing changes nothing stored";
        // Compares addresses, not contents. A replaced white balance needs a document of its own,
        // so the pointers differ; without one the panel must hand out the very object the session
        // holds.
        EXPECT_EQ(c.shown.has_value(), shown.get() != engine::DevelopReads{f.app.session()}.develop_of(f.photo)->handle().get())
            << "shared unless the white balance is replaced";
    }
}

TEST(EditFrame, ResetRunsOnceAfterThePanel) {
    EditPanel f;
    // Exposure 1 shows as +1.00 and the reset brings it back to 0, so the slider's text tells
    // whether it was drawn before or after the reset.
    ASSERT_TRUE(f.app.session().execute("develop.set", {{"control", "light.exposure"}, {"value", 1}}));
    f.frame();
    f.sent.clear();
    const kit::Pos2 c = f.widget("button:reset").rect.center();
    f.frame({shell::PointerMoved{c.x, c.y}});
    // Press and release share one frame, and the checks follow at once. click() would draw a
    // further frame, in which the slider already shows the reset value.
    f.frame({shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}},
             shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
    ASSERT_EQ(f.sent_ids(), std::vector<std::string>{"develop.reset"});
    EXPECT_EQ(f.sent[0].params, json::object());
    // The panel drew its sections before the reset: the slider still showed the old value.
    EXPECT_EQ(info_at(f, "slider:light.exposure")->value, std::optional<std::string>("+1.00"));
    // A second frame without input: a reset left pending from the press would be sent again here
    // and make the count 2.
    f.frame();
    EXPECT_EQ(f.sent.size(), 1u) << "once per press";
    EXPECT_EQ(f.undo_labels().back(), "Reset");
    EXPECT_EQ(f.stored().light.exposure, 0);
}

TEST(EditFrame, ResetTipNamesTheShortcutAsLinuxShowsIt) {
    EditPanel f;
    EXPECT_EQ(panels::edit::reset_tip(f.app, false), "Reset all edits (Ctrl+Shift+R)");
    // reset_tip reads the keymap at each call, so the change shows without drawing a frame.
    f.app.state().settings.keymap["develop.reset"] = "";
    EXPECT_EQ(panels::edit::reset_tip(f.app, false), "Reset all edits");
}

TEST(EditFrame, HeaderClicksOpenCloseAndSolo) {
    struct Case {
        const char* name;
        std::vector<std::string> open;
        bool single_panel;
        const char* clicked;
        bool alt;
        std::vector<std::string> after;
    };
    // The expected lists are compared in order: opening detail puts it after light. The last two
    // cases both leave a single section, one because of the solo setting and one because of the
    // Alt key.
    const Case cases[] = {
        {"opens_a_closed_one", {"light"}, false, "detail", false, {"light", "detail"}},
        {"closes_an_open_one", {"light", "detail"}, false, "light", false, {"detail"}},
        {"solo_mode_closes_the_others", {"light", "detail"}, true, "optics", false, {"optics"}},
        {"alt_click_keeps_an_open_one_alone", {"light", "detail", "optics"}, false, "detail", true, {"detail"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditPanel f;
        f.app.state().open_sections = c.open;
        f.app.state().single_panel = c.single_panel;
        // Changing the open sections moves the headers below them. This frame registers their new
        // places, which click() reads to aim the pointer.
        f.frame();
        f.click(fmt::format("section:{}", c.clicked), shell::Button::primary, {.alt = c.alt});
        // The solo parameter reflects the Alt key alone. In the solo mode case it is false, and
        // the app's own setting closes the other sections.
        EXPECT_EQ(f.sent.front(), (testing_support::Sent{fmt::format("section.{}", c.clicked), {{"solo", c.alt}}}));
        EXPECT_EQ(f.app.state().open_sections, c.after);
    }
}

TEST(EditFrame, DisabledSectionShowsItsEyeAndStaysUsable) {
    EditPanel f;
    ASSERT_TRUE(f.app.session().execute("develop.sectionEnabled", {{"section", "light"}, {"enabled", false}}));
    f.frame();
    ASSERT_TRUE(f.has("sectionEye:light")) << "shown while disabled";
    EXPECT_FALSE(f.has("sectionEye:detail")) << "an enabled one shows it on hover only";
    // A slider of the disabled section still edits.
    const kit::Rect r = f.widget("slider:light.exposure").rect;
    // The slider takes keys while the pointer is over it, so the pointer is moved there one frame
    // before the key arrives.
    f.frame({shell::PointerMoved{r.center().x, r.center().y}});
    f.sent.clear();
    // Down and up in one frame make a complete edit: the interaction opens, one value is set and
    // the interaction closes.
    f.frame({kit::testing::key(265 /* Up */, true), kit::testing::key(265, false)});
    EXPECT_EQ(f.sent_ids(), (std::vector<std::string>{"develop.beginInteraction", "develop.set", "develop.endInteraction"}));
    f.sent.clear();
    f.click("sectionEye:light");
    EXPECT_EQ(f.sent.front(), (testing_support::Sent{"develop.sectionEnabled", {{"section", "light"}, {"enabled", true}}}));
    EXPECT_EQ(f.app.state().open_sections, std::vector<std::string>{"light"}) << "the header click is not taken too";
    EXPECT_TRUE(f.stored().section_enabled("light"));
}

TEST(EditFrame, SoloModeFromTheSectionMenu) {
    EditPanel f;
    f.app.state().open_sections = {"light", "detail"};
    f.frame();
    open_menu(f, "light");
    // Drops whatever opening the menu recorded, so the first entry is the one the menu item sends.
    f.sent.clear();
    f.click("sectionMenu:solo");
    EXPECT_EQ(f.sent.front(), (testing_support::Sent{"view.soloSections", {{"on", true}}}));
    EXPECT_TRUE(f.app.state().single_panel);
    // Of light and detail, the one kept is detail, the last in the list, although the menu was
    // opened on light.
    EXPECT_EQ(f.app.state().open_sections, std::vector<std::string>{"detail"});
    EXPECT_FALSE(f.has("sectionMenu:solo")) << "the menu closed";
}

TEST(EditFrame, ReloadOfAPreviewOnlyPhotoSaysHowItWent) {
    struct Case {
        const char* name;
        std::optional<std::string> failure;
        bool decoded;
        const char* toast;
    };
    const Case cases[] = {
        {"now_decoded", std::nullopt, true, "This raw is now developed from its raw data"},
        {"still_preview_only", std::nullopt, false, "This raw variant still can't be decoded"},
        {"failed", "the file is gone", false, "the file is gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditPanel f({Kind::PreviewOnly});
        ASSERT_TRUE(f.has("button:reloadPreviewOnly:edit"));
        // Answers the reload in the engine's place, as the photo's path points at no real file.
        // Other ids get no answer from here. The captured case and panel both live until the end
        // of the loop's round, longer than the click that calls this.
        testing_support::answer_commands(f.app, [&](std::string_view id, const json&)
            -> std::optional<std::expected<json, CommandError>> {
            if (id != "photo.reload") return std::nullopt;
            if (c.failure) return std::unexpected(CommandError::ui(*c.failure));
            // Gives the photo new content before the answer returns, so that it no longer counts
            // as preview-only when the panel looks at it again.
            if (c.decoded)
                (void)f.app.session().library.catalog.apply(catalog::ops::SetContent{f.photo, 600, 400, 0, {}, {}, {}});
            // The same answer for the decoded and the still undecodable case. The toast must
            // therefore come from the photo's state after the reload, not from the count in the
            // answer.
            return json{{"reloaded", 1}};
        });
        f.click("button:reloadPreviewOnly:edit");
        ASSERT_EQ(f.sent.front(), (testing_support::Sent{"photo.reload", {{"ids", {1}}}}));
        ASSERT_TRUE(f.app.state().runtime.toast);
        EXPECT_EQ(f.app.state().runtime.toast->text, c.toast);
        // The row goes away just when the photo was decoded; after a failure or an unchanged photo
        // the button stays for another try.
        EXPECT_EQ(f.has("button:reloadPreviewOnly:edit"), !c.decoded);
    }
}

TEST(EditFrame, SectionResetEntries) {
    struct Case {
        const char* section;
        std::vector<std::string> entries;
        std::vector<std::string> sent;  // the main entry's commands: id and section
        std::optional<std::string> undo;
    };
    // A section with several parts lists its main entry first, then one per part, and the main
    // entry resets them all inside one interaction. A section with a single part sends its one
    // command with no interaction around it.
    const Case cases[] = {
        {"color",
         {"sectionMenu:reset:color", "sectionMenu:reset:mixer", "sectionMenu:reset:bwMix", "sectionMenu:reset:pointColor",
          "sectionMenu:reset:grading"},
         {"develop.beginInteraction Reset Color", "develop.resetSection color", "develop.resetSection mixer",
          "develop.resetSection bwMix", "develop.resetSection pointColor", "develop.resetSection grading",
          "develop.endInteraction"},
         "Reset Color"},
        {"light",
         {"sectionMenu:reset:light", "sectionMenu:reset:curve"},
         {"develop.beginInteraction Reset Light", "develop.resetSection light", "develop.resetSection curve",
          "develop.endInteraction"},
         "Reset Light"},
        {"detail", {"sectionMenu:reset:detail"}, {"develop.resetSection detail"}, "Reset Detail"},
        {"optics", {"sectionMenu:reset:optics"}, {"develop.resetSection optics"}, "Reset Optics"},
        {"calibration", {"sectionMenu:reset:calibration"}, {"develop.resetSection calibration"}, "Reset Calibration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        EditPanel f;
        // Something to reset in every develop section the entry covers.
        ASSERT_TRUE(f.app.session().execute("develop.set", {{"values", {{"light.exposure", 1}, {"detail.sharpenAmount", 10},
                                                                       {"optics.distortion", 5}, {"calibration.redHue", 5},
                                                                       {"color.vibrance", 5}, {"curve.lights", 5}}}}));
        // Counted after the edits above, so the difference is what the menu entry alone adds.
        const std::size_t before = f.undo_labels().size();
        open_menu(f, c.section);
        EXPECT_EQ(f.names("sectionMenu:reset:"), c.entries);
        f.sent.clear();
        f.click(fmt::format("sectionMenu:reset:{}", c.section));
        std::vector<std::string> got;
        // Flattens each command to one line for comparing: a label or a section is added when
        // present, as in "develop.beginInteraction Reset Light", while develop.endInteraction has
        // neither and stays bare.
        for (const auto& s : f.sent) {
            std::string line = s.id;
            if (s.params.contains("label")) line += " " + s.params["label"].get<std::string>();
            if (s.params.contains("section")) line += " " + s.params["section"].get<std::string>();
            got.push_back(line);
        }
        EXPECT_EQ(got, c.sent);
        // For color, five section resets still make a single undo step, because the interaction
        // around them groups them.
        ASSERT_EQ(f.undo_labels().size(), before + 1) << "one step";
        EXPECT_EQ(f.undo_labels().back(), c.undo);
        EXPECT_FALSE(f.has("sectionMenu:solo")) << "the menu closed";
    }
}

TEST(EditFrame, FrenchMenuLabelWithTheEnglishUndoLabel) {
    EditPanel f;
    i18n::set_language(i18n::Locale::French);
    ASSERT_TRUE(f.app.session().execute("develop.set", {{"control", "light.exposure"}, {"value", 1}}));
    f.frame();
    open_menu(f, "light");
    const kit::WidgetInfo* entry = info_at(f, "sectionMenu:reset:light");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->label, fmt::format("Reset {}", i18n::tr("Light")));
    // Without this the label check would also pass if the title had no French text, as both sides
    // would then read the same English word.
    EXPECT_NE(std::string_view(i18n::tr("Light")), "Light") << "the title is translated";
    f.click("sectionMenu:reset:light");
    EXPECT_EQ(f.undo_labels().back(), "Reset Light");
}

TEST(EditFrame, WithoutAnActivePhotoTheResetsFailAndNoEndIsSent) {
    EditPanel f;
    // The fixture still draws the panel for its own photo 1, so the section and its menu are there
    // to click, while the session has no photo for the commands to act on.
    f.app.session().library.view.active.reset();
    f.app.session().library.view.selection.clear();
    f.frame();
    open_menu(f, "effects");
    f.sent.clear();
    f.click("sectionMenu:reset:effects");
    // A refused reset does not stop the ones after it: all three are sent, and the closing command
    // is left out.
    EXPECT_EQ(f.sent_ids(), (std::vector<std::string>{"develop.beginInteraction", "develop.resetSection",
                                                      "develop.resetSection", "develop.resetSection"}));
    // The engine's refusal of a photo command without an active photo.
    EXPECT_TRUE(f.app.state().runtime.status.ends_with("no photo selected")) << f.app.state().runtime.status;
    ASSERT_TRUE(f.app.state().runtime.toast) << "the refusal is shown";
    // The toast and the status line carry the same text, so the refusal reads alike in both
    // places.
    EXPECT_EQ(f.app.state().runtime.toast->text, f.app.state().runtime.status);
    EXPECT_FALSE(f.has("sectionMenu:solo")) << "the menu closed";
}

TEST(EditFrame, ProfileDropDownShowsTheProfilesName) {
    struct Case {
        const char* name;
        const char* id;
        bool french;
        const char* shown;
    };
    const Case cases[] = {
        {"look", "bn.vivid", false, "Vivid"},
        {"unknown_id", "zz.gone", false, "Color"},
        {"unknown_id_untranslated", "zz.gone", true, "Color"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditPanel f;
        if (c.french) i18n::set_language(i18n::Locale::French);
        // The merge stores the profile id without requiring a known profile, which is how an
        // unknown one gets into the document. The drop-down then falls back to the name Color.
        ASSERT_TRUE(f.app.session().execute("develop.merge", {{"settings", {{"profile", {{"id", c.id}}}}}}));
        f.frame();
        EXPECT_EQ(info_at(f, "dropdown:profile")->value, std::optional<std::string>(c.shown));
        // The language is shared by the whole process, not held by the panel, so it is put back
        // before the next case builds its own.
        i18n::set_language(i18n::Locale::English);
    }
}

TEST(EditFrame, QuickActions) {
    struct Case {
        const char* name;
        json settings;
        const char* button;
        bool bw_selected;
        testing_support::Sent sent;
    };
    // Black and white is read from the profile id: bn.mono counts, and so does bn.bw.red-filter,
    // but bn.bw without a further dot does not. The treatment button sends no parameters in either
    // state, while the HDR button sends the opposite of the current value.
    const Case cases[] = {
        {"red_filter_reads_bw", {{"profile", {{"id", "bn.bw.red-filter"}}}}, "button:bw", true, {"develop.treatment", json::object()}},
        {"mono_reads_bw", {{"profile", {{"id", "bn.mono"}}}}, "button:bw", true, {"develop.treatment", json::object()}},
        {"bn_bw_without_dot_does_not", {{"profile", {{"id", "bn.bw"}}}}, "button:bw", false, {"develop.treatment", json::object()}},
        {"hdr_on_turns_off", {{"hdr", {{"enabled", true}}}}, "button:hdr", false, {"develop.hdr", {{"enabled", false}}}},
        {"hdr_off_turns_on", json::object(), "button:hdr", false, {"develop.hdr", {{"enabled", true}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditPanel f;
        if (!c.settings.empty()) ASSERT_TRUE(f.app.session().execute("develop.merge", {{"settings", c.settings}}));
        f.frame();
        // Checked in the HDR cases too, where the black-and-white button must stay unselected.
        EXPECT_EQ(info_at(f, "button:bw")->selected, c.bw_selected);
        f.sent.clear();
        f.click(c.button);
        EXPECT_EQ(f.sent.front(), c.sent);
    }
    EditPanel f;
    f.click("button:auto");
    EXPECT_EQ(f.sent.front(), (testing_support::Sent{"develop.auto", json::object()}));
    // The photo has no file to work out the settings from: the failure is told, not a success.
    ASSERT_TRUE(f.app.state().runtime.toast) << "the failure shows";
    EXPECT_NE(f.app.state().runtime.toast->text, "Auto settings applied");
}

}  // namespace
}  // namespace zorva::ui::edit_frame

namespace zorva::ui::edit_frame {
namespace {

TEST(ToolsPanel, EditTabWithAnActivePhotoElseItsEmptyStates) {
    EditPanel f;
    // Draws the whole tools panel through the fixture's frame runner in place of the Edit panel
    // alone. The registry is the same one, so has() works as before.
    const auto draw = [&](std::vector<shell::Event> events = {}) {
        // The GUI context gets the events first, because the next call moves them away.
        testing_support::feed_gui_pointer_and_text(events);
        f.alone_.frame(f.app, [&](kit::Ui& ui) { panels::right::show(f.app, ui); }, std::move(events));
    };
    draw();
    EXPECT_TRUE(f.has("section:light"));
    f.app.session().library.view.active.reset();
    draw();
    EXPECT_FALSE(f.has("section:light")) << "no photo: no panel";
    f.app.session().library.view.active = zm::PhotoId{1};
    // An active photo is not enough: the chosen tab decides which body is drawn, so the photo is
    // set again before switching tabs to tell the two causes apart.
    f.app.state().right = state::RightPanel::Profiles;
    draw();
    EXPECT_FALSE(f.has("section:light"));
    EXPECT_TRUE(f.has("icon:profilesBack")) << "the profile browser in the Edit panel's place";
    // Another tab draws its own body in the Edit panel's place.
    f.app.state().right = state::RightPanel::Remove;
    draw();
    EXPECT_FALSE(f.has("section:light"));
    EXPECT_TRUE(f.has("button:findDust"));
}

}  // namespace
}  // namespace zorva::ui::edit_frame
