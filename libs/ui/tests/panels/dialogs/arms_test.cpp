// The dialog commands that start from the library's own records (albums, the remembered
// export, presets, masks, the selection) or hand over to another part: the dialog each opens
// with its starting state, and the refusals that leave the UI state and the open dialog as
// they were.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/command_cases.h"
#include "fixtures/dialog_checks.h"
#include "zorva/catalog/ops/alternatives.h"
#include "zorva/engine/export/request.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/detail/mask_effects.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::add_album;
using testing_support::CommandCase;
using testing_support::demo_app;
using testing_support::open_about;
using testing_support::opens;
using testing_support::still_about;
namespace kinds = state::dialogs;
namespace zm = catalog::model;
namespace rules = catalog::rules;
using Prepare = std::function<void(ZorvaApp&)>;

// Runs dialog commands on the demo app and checks the reply or error together with the dialog that
// is left in the UI state. A CommandCase holds the command, its parameters, the expected outcome,
// a step that prepares the app and a step that checks it; the parametrised test plays each one on
// an app of its own. The functions between here and the tables build those steps and the expected
// dialogs. Many refusals open the About dialog first, so that a check can show it was left alone.
// The plain tests at the end cover language, queueing and permanent deletion, which take several
// steps.
class DialogArms : public testing::TestWithParam<CommandCase> {};

// Every table below feeds this one body. The app is built here for each case, so the prepare steps
// may change library and state freely without undoing anything.
TEST_P(DialogArms, OpenTheirDialogOrRefuseChangingNothing) {
    auto app = demo_app();
    testing_support::run_case(GetParam(), app);
}

// Joins prepare steps into one and runs them in the order given. The list is captured by copy
// because the returned function is called long after the argument is gone.
Prepare all(std::vector<Prepare> steps) {
    return [steps](ZorvaApp& app) {
        for (const auto& step : steps) step(app);
    };
}

// ---- smart albums ----

rules::RuleSet one_rule(rules::Match mode, rules::Rule rule) {
    rules::RuleSet set;
    set.mode = mode;
    set.rules.push_back(std::move(rule));
    return set;
}

// The rule a new smart album starts with: a rating of 3 or more. Cases that fall back to a new
// album compare against this set.
const rules::RuleSet NEW_RULES = one_rule(rules::Match::All, rules::Rule::field_of("rating", "gte", 3));

// Sets the rule set and leaves the rest of the filter at its defaults. A filter built without this
// function has no rule set at all, which is a case of its own below.
catalog::query::Filter with_rules(rules::RuleSet set) {
    catalog::query::Filter filter;
    filter.rule_set = std::move(set);
    return filter;
}

// Sets up the three kinds of album that the command tells apart: 901 without a filter is a plain
// album, 902 is a smart album with rules, and 903 has a filter but no rules.
void albums(ZorvaApp& app) {
    add_album(app, 901, "Trip", std::nullopt);
    // An album rule of the older form: any operator but "is" meant "isNot".
    add_album(app, 902, "Not the trip",
              with_rules(one_rule(rules::Match::Any, rules::Rule::field_of("album", "notIn", 901))));
    // Editing this one must open with an empty rule set, not with the rating rule that new albums
    // get.
    add_album(app, 903, "Everything", catalog::query::Filter{});
}

// The empty first value is the album id: none means the dialog will create an album, while an id
// means it edits that one.
kinds::SmartAlbum new_smart(std::optional<std::uint64_t> parent, std::string name) {
    return {std::nullopt, parent, std::move(name), NEW_RULES};
}

// ---- the remembered export ----

Prepare exported(json settings) {
    // Stores the settings as if an export had been made before. They are captured by value, so the
    // case table can pass a temporary.
    return [settings](ZorvaApp& app) { app.session().library.prefs.last_export = zorva::json::Boxed(settings); };
}

// The options go through the same from_json as stored settings do. These cases therefore test what
// the dialog adds on top, such as folder, resize, limit and full size, and not how the options are
// parsed.
kinds::Export export_of(const json& settings, std::string folder) {
    kinds::Export dialog;
    dialog.options = engine::export_::ExportOptions::from_json(settings);
    dialog.folder = std::move(folder);
    return dialog;
}

// Checks two things: the dialog that opens, and that opening it did not rewrite the remembered
// export. A null value means nothing was remembered, and nothing may have been stored by the
// command either.
std::function<void(ZorvaApp&)> export_opens(kinds::Export expected, json remembered) {
    return [expected, remembered](ZorvaApp& app) {
        opens(expected)(app);
        if (remembered.is_null()) {
            EXPECT_FALSE(app.session().library.prefs.last_export);
        } else {
            ASSERT_TRUE(app.session().library.prefs.last_export);
            EXPECT_EQ(app.session().library.prefs.last_export->get(), remembered) << "the remembered export stays";
        }
    };
}

// The limit is 2^32 + 1, one more than 32 bits can count, so that the narrowing shows: its low 32
// bits are 1. The width of 1600 selects resizing by width, and dontEnlarge is false so that it
// differs from leaving the key out.
const json SIZED{{"dir", "/exports/web"}, {"format", "png"}, {"width", 1600}, {"dontEnlarge", false},
                 {"limitKb", 4294967297}};
// Each value is present but unusable: a long edge of 0 means full size, a number as folder gives
// the default folder, and a negative limit gives no limit.
const json NO_SIZE{{"longEdge", 0}, {"dir", 7}, {"limitKb", -5}};

// Starts from the parsed options and then overrides the fields the dialog derives itself from the
// size and limit keys.
kinds::Export sized() {
    auto dialog = export_of(SIZED, "/exports/web");
    dialog.resize = {engine::export_::ResizeMode::Width, 1600.0f, 0, false};
    dialog.limit_kb = 1;  // the low 32 bits
    return dialog;
}

// For settings that give no usable folder or size. full_size is true when a size key is there with
// 0, as in NO_SIZE, and false when no size key is named at all; the two must not be confused.
kinds::Export unsized(const json& settings, bool full_size) {
    auto dialog = export_of(settings, engine::export_::request::default_export_dir());
    dialog.full_size = full_size;
    return dialog;
}

// ---- print, slideshow export, merges ----

void print_view_in_use(ZorvaApp& app) {
    // Fills the print view with values that differ from a new one, so that the comparison after
    // the command can only succeed if it was reset.
    app.state().runtime.print_view = {std::pair{2.0, 3.5}, "Proofs", 4u, 2};
}

// Besides the dialog, the print view must equal a default one, so a zoom or page left from the
// last print does not carry over.
std::function<void(ZorvaApp&)> print_opens() {
    return [](ZorvaApp& app) {
        opens(kinds::Print{})(app);
        EXPECT_EQ(app.state().runtime.print_view, state::PrintView{}) << "the print view starts afresh";
    };
}

kinds::SlideshowExport slideshow(engine::slideshow_export::Format format) {
    return {engine::slideshow_export::ExportSettings::for_format(format)};
}

// Merging needs at least two photos. The check guards the two index reads; when it fails it leaves
// this helper only, and the case goes on with the old selection.
void select_two(ZorvaApp& app) {
    const auto& visible = app.session().visible();
    ASSERT_GE(visible.size(), 2u);
    app.session().library.view.selection = {visible[0], visible[1]};
}

// One photo is just below the minimum for a merge. It takes the first visible photo, so the list
// must not be empty.
void select_one(ZorvaApp& app) {
    app.session().library.view.selection = {app.session().visible().front()};
}

// The three merge commands open the same kind of dialog and differ only in the command it will
// run.
kinds::Merge merge(std::string command) { return {merge::MergeDialog{std::move(command)}}; }

// ---- masks ----

Prepare mask_selected(std::string tool) {
    return [tool](ZorvaApp& app) {
        // For this dialog it is enough that a mask number is set. The tool is stored as given,
        // which lets a case pass "Brush" to show that the comparison with "brush" minds the case.
        app.session().library.active_mask = 3;
        app.state().tool = tool;
    };
}

// Lists the whole checklist in its own order, since the expected dialog is compared as a whole.
// Brush settings are included only when the brush is the current tool.
kinds::NewEffectPreset new_effect(bool brush) {
    kinds::NewEffectPreset preset;
    for (const auto key : panels::mask_effects::CHECKLIST) preset.settings.emplace_back(key);
    preset.include_brush = brush;
    return preset;
}

// ---- named entries ----

template <class Held>
Held held(std::string name) {
    Held record;
    record.value = zorva::json::Boxed(json{{"name", std::move(name)}});
    return record;
}

// Adds one entry of each kind, each with its own name. "Studio" exists only as a metadata preset,
// so asking for an export preset or a label set of that name must fail instead of finding it in
// another list.
void named_entries(ZorvaApp& app) {
    app.session().library.prefs.export_presets.push_back({"My Look", zorva::json::Boxed(json{{"format", "jpeg"}})});
    app.session().library.prefs.metadata_presets.push_back({"Studio", json::object()});
    app.session().library.prefs.label_sets.push_back({"Review", {}});
    // The profile is the only entry with an id apart from its name, which lets the cases show that
    // it is found by the id alone.
    app.session().library.prefs.lut_profiles.push_back({"lut:film", "Film Look", "Imported", "/lib/Profiles/film.cube"});
}

// The parts that do not vary between kinds are fixed here: the warning and the button text. The
// command and its parameters are what will run once the user agrees.
kinds::Confirm delete_asked(std::string title, std::string message, std::string command, json params) {
    return {std::move(title), std::move(message), "This can't be undone.", "Delete", std::move(command),
            zorva::json::Boxed(std::move(params)), std::nullopt};
}

// Begins with the closing backquote, so a case puts the opening one and the kind it sent in front.
// With no kind sent, the message shows an empty pair of backquotes.
const std::string UNKNOWN_KIND = "` (export | metadata | labelSet | profile)";

// clang-format off
INSTANTIATE_TEST_SUITE_P(SmartAlbums, DialogArms, testing::Values(
    CommandCase{"smart_album_without_an_id_is_new", "dialog.smartAlbum", R"({"name": "Best", "parent": 4})", "{}",
                "null", "", "{}", open_about, opens(new_smart(4, "Best"))},
    CommandCase{"smart_album_of_a_plain_album_is_new", "dialog.smartAlbum", R"({"id": 901})", "{}", "null", "", "{}",
                albums, opens(new_smart(std::nullopt, ""))},
    CommandCase{"smart_album_edits_with_upgraded_rules", "dialog.smartAlbum",
                R"({"id": 902, "name": "ignored", "parent": 4})", "{}", "null", "", "{}", albums,
                opens(kinds::SmartAlbum{902, std::nullopt, "Not the trip",
                                        one_rule(rules::Match::Any, rules::Rule::field_of("album", "isNot", 901))})},
    CommandCase{"smart_album_without_a_rule_set_edits_none", "dialog.smartAlbum", R"({"id": 903})", "{}", "null", "",
                "{}", albums, opens(kinds::SmartAlbum{903, std::nullopt, "Everything", rules::RuleSet{}})},
    CommandCase{"smart_album_of_an_unknown_id_is_new", "dialog.smartAlbum", R"({"id": 77777, "name": "X"})", "{}",
                "null", "", "{}", albums, opens(new_smart(std::nullopt, "X"))},
    CommandCase{"smart_album_id_as_text_is_new", "dialog.smartAlbum", R"({"id": "902"})", "{}", "null", "", "{}",
                albums, opens(new_smart(std::nullopt, ""))},
    CommandCase{"smart_album_negative_id_is_new", "dialog.smartAlbum", R"({"id": -902})", "{}", "null", "", "{}",
                albums, opens(new_smart(std::nullopt, ""))},
    CommandCase{"smart_album_fractional_id_is_new", "dialog.smartAlbum", R"({"id": 902.0})", "{}", "null", "", "{}",
                albums, opens(new_smart(std::nullopt, ""))}),
    testing_support::case_name);

// The first case has nothing remembered and uses plain defaults. A whole limit such as 800 is
// taken over, whereas 12.5 is not a whole number and counts as no limit. In each case the
// remembered JSON must stay as stored, even where the dialog reads a value differently: SIZED
// keeps 4294967297 although the dialog shows 1.
INSTANTIATE_TEST_SUITE_P(Export, DialogArms, testing::Values(
    CommandCase{"export_before_any_export", "dialog.export", "{}", "{}", "null", "", "{}", {},
                export_opens(unsized(nullptr, false), nullptr)},
    CommandCase{"export_from_a_sized_export", "dialog.export", "{}", "{}", "null", "", "{}", exported(SIZED),
                export_opens(sized(), SIZED)},
    CommandCase{"export_of_full_size", "dialog.export", "{}", "{}", "null", "", "{}", exported(NO_SIZE),
                export_opens(unsized(NO_SIZE, true), NO_SIZE)},
    CommandCase{"export_naming_no_size_key", "dialog.export", "{}", "{}", "null", "", "{}",
                exported(json{{"quality", 70}, {"limitKb", 800}}),
                export_opens([] { auto d = unsized(json{{"quality", 70}, {"limitKb", 800}}, false); d.limit_kb = 800; return d; }(),
                             json{{"quality", 70}, {"limitKb", 800}})},
    CommandCase{"export_limit_as_a_fraction_is_none", "dialog.export", "{}", "{}", "null", "", "{}",
                exported(json{{"limitKb", 12.5}}), export_opens(unsized(json::object(), false), json{{"limitKb", 12.5}})}),
    testing_support::case_name);

// Slideshow formats are matched letter for letter, and whatever is not recognised becomes PDF:
// "Video" and a missing format both end there without an error. A merge replies with the number of
// photos selected, here 2. With one photo it is refused, and the About dialog opened beforehand
// must still be there.
INSTANTIATE_TEST_SUITE_P(PrintSlideshowMerge, DialogArms, testing::Values(
    CommandCase{"print_starts_its_view_afresh", "dialog.print", "{}", "{}", "null", "", "{}",
                all({open_about, print_view_in_use}), print_opens()},
    CommandCase{"slideshow_export_as_video", "dialog.slideshowExport", R"({"format": "video"})", "{}", "null", "", "{}",
                {}, opens(slideshow(engine::slideshow_export::Format::Video))},
    CommandCase{"slideshow_export_as_jpeg", "dialog.slideshowExport", R"({"format": "jpeg"})", "{}", "null", "", "{}",
                {}, opens(slideshow(engine::slideshow_export::Format::Jpeg))},
    CommandCase{"slideshow_export_capital_video_is_pdf", "dialog.slideshowExport", R"({"format": "Video"})", "{}",
                "null", "", "{}", {}, opens(slideshow(engine::slideshow_export::Format::Pdf))},
    CommandCase{"slideshow_export_without_a_format_is_pdf", "dialog.slideshowExport", "{}", "{}", "null", "", "{}", {},
                opens(slideshow(engine::slideshow_export::Format::Pdf))},
    CommandCase{"merge_hdr", "dialog.mergeHdr", "{}", "{}", R"({"photos": 2})", "", "{}", select_two,
                opens(merge("merge.hdr"))},
    CommandCase{"merge_panorama", "dialog.mergePanorama", "{}", "{}", R"({"photos": 2})", "", "{}", select_two,
                opens(merge("merge.panorama"))},
    CommandCase{"merge_hdr_panorama", "dialog.mergeHdrPanorama", "{}", "{}", R"({"photos": 2})", "", "{}", select_two,
                opens(merge("merge.hdrPanorama"))},
    CommandCase{"merge_of_one_photo", "dialog.mergeHdr", "{}", "{}", "", "select at least 2 photos to merge", "{}",
                all({open_about, select_one}), still_about()}),
    testing_support::case_name);

// Saving an effect needs a selected mask, and the brush as tool does not make up for a missing
// one. Managing the saved effects works on the list as a whole, so it opens without a mask.
INSTANTIATE_TEST_SUITE_P(MaskEffects, DialogArms, testing::Values(
    CommandCase{"save_mask_effect_without_a_mask", "dialog.saveMaskEffect", "{}", R"({"tool": "brush"})", "", "select a mask first",
                "{}", open_about, still_about()},
    CommandCase{"save_mask_effect_with_the_brush", "dialog.saveMaskEffect", "{}", "{}", "null", "", "{}",
                mask_selected("brush"), opens(new_effect(true))},
    CommandCase{"save_mask_effect_with_another_tool", "dialog.saveMaskEffect", "{}", "{}", "null", "", "{}",
                mask_selected("Brush"), opens(new_effect(false))},
    CommandCase{"manage_mask_effects_needs_no_mask", "dialog.manageMaskEffects", "{}", "{}", "null", "", "{}",
                open_about, opens(kinds::ManageEffectPresets{})}),
    testing_support::case_name);

// Preset and label set names are found in any case, and the stored spelling is what the reply, the
// question and the parameters carry: "my LOOK" asks about "My Look". Kinds and profile ids must
// match exactly. An id stands in for a name only when the name is absent: a name of 3 counts as
// empty text, and the id beside it is not tried. A profile's name is looked up as if it were an
// id, so "Film Look" finds nothing.
INSTANTIATE_TEST_SUITE_P(DeleteNamed, DialogArms, testing::Values(
    CommandCase{"delete_without_a_kind", "dialog.deletePreset", R"({"name": "My Look"})", "{}", "",
                "dialog.deletePreset: unknown kind `" + UNKNOWN_KIND, "{}", all({open_about, named_entries}), still_about()},
    CommandCase{"delete_kind_in_other_case", "dialog.deletePreset", R"({"kind": "Export", "name": "My Look"})", "{}", "",
                "dialog.deletePreset: unknown kind `Export" + UNKNOWN_KIND, "{}", all({open_about, named_entries}),
                still_about()},
    CommandCase{"delete_export_preset_in_any_case", "dialog.deletePreset", R"({"kind": "export", "name": "my LOOK"})",
                "{}", R"({"name": "My Look"})", "", "{}", named_entries,
                opens(delete_asked("Delete Preset", "Delete the export preset “My Look”?", "export.deletePreset",
                                   {{"name", "My Look"}}))},
    CommandCase{"delete_missing_export_preset", "dialog.deletePreset", R"({"kind": "export", "name": "Studio"})", "{}",
                "", "no user export preset `Studio`", "{}", all({open_about, named_entries}), still_about()},
    CommandCase{"delete_metadata_preset_by_id", "dialog.deletePreset", R"({"kind": "metadata", "id": "STUDIO"})", "{}",
                R"({"name": "Studio"})", "", "{}", named_entries,
                opens(delete_asked("Delete Preset", "Delete the metadata preset “Studio”?", "metadata.deletePreset",
                                   {{"name", "Studio"}}))},
    CommandCase{"delete_name_not_text_is_empty", "dialog.deletePreset", R"({"kind": "metadata", "name": 3, "id": "Studio"})",
                "{}", "", "no metadata preset ``", "{}", all({open_about, named_entries}), still_about()},
    CommandCase{"delete_label_set", "dialog.deletePreset", R"({"kind": "labelSet", "name": "review"})", "{}",
                R"({"name": "Review"})", "", "{}", named_entries,
                opens(delete_asked("Delete Color Label Set", "Delete the color label set “Review”?", "label.deleteSet",
                                   {{"name", "Review"}}))},
    CommandCase{"delete_missing_label_set", "dialog.deletePreset", R"({"kind": "labelSet", "name": "Studio"})", "{}", "",
                "no user label set `Studio`", "{}", named_entries},
    CommandCase{"delete_imported_profile_by_its_id", "dialog.deletePreset", R"({"kind": "profile", "id": "lut:film"})",
                "{}", R"({"name": "Film Look"})", "", "{}", named_entries,
                opens(delete_asked("Delete Imported Profile", "Delete the imported profile “Film Look”?",
                                   "profile.deleteImported", {{"id", "lut:film"}}))},
    CommandCase{"delete_profile_id_in_other_case", "dialog.deletePreset", R"({"kind": "profile", "id": "LUT:film"})",
                "{}", "", "no imported profile `LUT:film`", "{}", all({open_about, named_entries}), still_about()},
    CommandCase{"delete_profile_by_its_name", "dialog.deletePreset", R"({"kind": "profile", "name": "Film Look"})",
                "{}", "", "no imported profile `Film Look`", "{}", named_entries}),
    testing_support::case_name);
// clang-format on

TEST(DeleteNamed, TheMessageIsJapaneseOnlyInJapanese) {
    struct Case {
        i18n::Locale language;
        std::string message;
    };
    // Italian stands for a language without its own text for this question and gets the English
    // one. The preset's name stays as stored in all three.
    for (const auto& c : {Case{i18n::Locale::Japanese, "書き出しプリセット「My Look」を削除しますか？"},
                          Case{i18n::Locale::Italian, "Delete the export preset “My Look”?"},
                          Case{i18n::Locale::English, "Delete the export preset “My Look”?"}}) {
        auto app = demo_app();
        named_entries(app);
        // The language is shared by the whole process, so it is set just before the command that
        // builds the message.
        i18n::set_language(c.language);
        auto asked = app.run_typed("dialog.deletePreset", json{{"kind", "export"}, {"name", "MY LOOK"}});
        // Set back before the first ASSERT, which would leave the test on failure and pass the
        // other language on to later tests.
        i18n::set_language(i18n::Locale::English);
        ASSERT_TRUE(asked) << asked.error().message;
        ASSERT_TRUE(app.state().dialog);
        const auto* confirm = app.state().dialog->as<kinds::Confirm>();
        // as gives null when another kind of dialog is open, so this has to hold before the
        // message is read.
        ASSERT_TRUE(confirm);
        EXPECT_EQ(confirm->message, c.message) << c.language.code();
    }
}

// A dialog that is already open is not replaced. The command still succeeds, About stays in front,
// and the question is held in queued_dialog.
TEST(DeleteNamed, AskedWhileADialogIsOpenTheQuestionWaitsItsTurn) {
    auto app = demo_app();
    named_entries(app);
    open_about(app);
    ASSERT_TRUE(app.run_typed("dialog.deletePreset", json{{"kind", "labelSet"}, {"name", "Review"}}));
    ASSERT_TRUE(app.state().queued_dialog);
    EXPECT_TRUE(app.state().queued_dialog->as<kinds::Confirm>());
    EXPECT_TRUE(app.state().dialog->as<kinds::About>());
}

// The command narrows the selection to photos marked as deleted and asks about those alone. With
// none of them left it succeeds without opening a dialog.
TEST(DeletePermanently, AsksOnlyForPhotosInRecentlyDeleted) {
    auto app = demo_app();
    const auto& visible = app.session().visible();
    ASSERT_GE(visible.size(), 3u);
    // The ids are copied out before the catalog changes, so the later checks do not depend on what
    // the visible list holds once two photos are marked deleted.
    const auto first = visible[0], second = visible[1], kept = visible[2];
    app.session().library.view.selection = {kept};
    ASSERT_TRUE(app.run_typed("dialog.deletePermanently", json::object()));
    EXPECT_FALSE(app.state().dialog) << "none of the selected photos is deleted";

    ASSERT_TRUE(app.session().library.catalog.apply(catalog::ops::SetDeleted{first, true}));
    ASSERT_TRUE(app.session().library.catalog.apply(catalog::ops::SetDeleted{second, true}));
    // Mixes a photo that is kept in between the two deleted ones and puts the second first. The
    // question must count 2, not 3, and the ids must follow the selection's order: second, then
    // first.
    app.session().library.view.selection = {second, kept, first};
    auto asked = app.run_typed("dialog.deletePermanently", json::object());
    ASSERT_TRUE(asked) << asked.error().message;
    EXPECT_EQ(*asked, json(nullptr));
    ASSERT_TRUE(app.state().dialog);
    const auto* confirm = app.state().dialog->as<kinds::Confirm>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->message, "Remove these 2 photos from the library permanently?");
    EXPECT_EQ(confirm->command, "photo.deletePermanently");
    // The ids are fixed in the dialog when it opens, so agreeing acts on the photos the question
    // counted.
    EXPECT_EQ(confirm->params.get(), (json{{"ids", {second.value, first.value}}}));
}

}  // namespace
}  // namespace zorva::ui
