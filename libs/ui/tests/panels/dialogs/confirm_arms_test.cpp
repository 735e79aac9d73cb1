// What confirming each kind sends, byte for byte, through a recording command runner; chains
// that stop at a failure; validations that refuse before anything runs; what the actions
// leave in the application (the album made, the keyword to reveal, the download flag).

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "fixtures/dialog_checks.h"
#include "zorva/engine/cmd/library/keywords.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/import.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
namespace kinds = state::dialogs;
namespace rules = catalog::rules;

// One command as it was sent: its id and its parameters' compact text.
using SentText = std::pair<std::string, std::string>;

// Runs a table of dialogs through `confirm_dialog` and compares the commands sent, the returned
// answer and, where a row asks for it, the state left in the app. `arm_cases` builds the rows; the
// test at the end gives each row a new demo app, lets the row make its dialog from that app, then
// installs a recorder and a fake answerer before confirming. Commands are compared as text, so key
// order and the digits of numbers count as well as the values. A row that expects a refusal lists
// no commands, and one that expects a chain to break lists the commands up to and including the
// failing one.
struct ArmCase {
    // Used only to label failures through `SCOPED_TRACE`; nothing looks a row up by it.
    std::string name;
    // A function rather than a finished dialog, because some dialogs need the app: to put keyword
    // sets or an album into it first, or to read its current library generation. It runs once per
    // case, before recording starts.
    std::function<state::Dialog(ZorvaApp&)> dialog;
    // The expected commands in sending order. A command that fails is listed too, because the
    // attempt is still recorded: when `library.filter` fails in the Lightroom chain, the list ends
    // with it and `library.select` is missing.
    std::vector<SentText> sent;
    // The answer's compact text, or "error: " and the error's text.
    std::string result = "null";
    // Commands that fail, with their message; every other command answers `answer`.
    std::map<std::string, std::string> failing = {};
    // JSON text, parsed for each command that succeeds. It also steers what confirming leaves
    // behind: `{"id":41}` sets `created_album` to 41, while `{"done":true}` carries no id and
    // leaves it empty.
    std::string answer = "{}";
    // Extra checks on the app once the dialog is confirmed. They also run for rows that expect an
    // error, which is how a failed move is shown to set no keyword to reveal.
    std::function<void(ZorvaApp&)> after = nullptr;
};

// Wraps a dialog that needs nothing from the app. The lambda keeps its own copy and returns a copy
// from it, so the argument may be a temporary in the table.
std::function<state::Dialog(ZorvaApp&)> just(state::Dialog d) {
    return [d](ZorvaApp&) { return d; };
}

// One rule on `rating` under `Match::All`. The value is plain JSON so that a row can also pass the
// wrong type: 3 is accepted and sent, while "many" is refused with an error naming rule 1, and no
// command goes out.
rules::RuleSet rated(json value) { return {rules::Match::All, {rules::Rule::field_of("rating", "gte", std::move(value))}}; }

// The text that `rated(3)` becomes inside a command. The smart album rows paste it after
// `"rules":` and add the closing brace themselves, so it has to stay a complete object with its
// keys in sorted order.
const std::string RATED_3 = R"({"ruleSet":{"match":"all","rules":[{"field":"rating","op":"gte","value":3}]}})";

// Gives the name checks something to collide with. Two sets are needed: editing “Birds” under the
// name " trips " must hit the other set, while editing “Trips” and keeping its name must not count
// as a clash.
void with_keyword_sets(ZorvaApp& app) {
    // Assigns the whole list, so after this the app's preferences hold these two sets and no
    // others.
    app.session().library.prefs.keyword_sets = {{"Trips", {"travel"}}, {"Birds", {"heron"}}};
}

// Makes the dialog for the keyword set rows. With `editing` set and `as_new` false the command
// carries `replace` with the old name; with `as_new` true it carries `new` instead, and keeping
// the set's own name is then refused as already taken.
state::Dialog keyword_set(std::optional<std::string> editing, std::string name, bool as_new = false) {
    // The empty keyword in the middle is deliberate input: the expected commands hold
    // `["a","","c"]`, so confirming must pass the list on unfiltered.
    return kinds::KeywordSet{std::move(name), {"a", "", "c"}, std::move(editing), as_new};
}

// Fields are filled by position, so a row that needs `after` must also spell out `failing` and
// `answer`. The names pin down, command by command, whether typed spaces survive: `album.create`
// sends " Trip " untouched, while a prompt turns "  Studio " into "Studio". Blank names differ
// too: a smart album falls back to “Smart Album”, a preset to “My Preset” in “User Presets”, but a
// keyword set or an effect preset is refused.
std::vector<ArmCase> arm_cases() {
    // For dialogs whose confirmation has nothing to send. The row expects no commands and keeps
    // the default result, "null", so a stray command or any other answer fails it.
    const auto close_only = [](std::string name, state::Dialog d) { return ArmCase{std::move(name), just(std::move(d)), {}}; };
    // This kind carries its own command and parameters. The row using it expects exactly
    // `export.deletePreset` with `{"name":"Warm"}`, so the title, question and button label must
    // not leak into what is sent.
    kinds::Confirm confirm{"Delete Preset", "Delete “Warm”?", "", "Delete", "export.deletePreset", json{{"name", "Warm"}},
                           std::nullopt};
    // Named here instead of written inside its row because it is used twice: as the dialog to
    // confirm and as the source of the expected parameters. Changing a setting on it changes both
    // sides together.
    kinds::Export exported;
    // Must match the `dir` written into the expected parameters further down; change the two
    // together.
    exported.folder = "/out";
    // Some expected values are worked out from the input. A capture time shift of -1, 2, 0 is one
    // day back and two hours forward: -86400 + 7200 = -79200 seconds. Label names go by position
    // to red, yellow, green, blue and purple; a blank one becomes null, and a shorter list names
    // only the colours it reaches. A keyword edit reveals the old path with its last part replaced
    // by the trimmed name, so "Travel|Italy" edited to " Rome " gives "Travel|Rome", though the
    // command still sends " Rome ".
    return {
        {"lightroom_shows_the_photo", just(kinds::LightroomImport{7, "Imported", {}, "/lib"}),
         {{"library.source", R"({"kind":"all"})"},
          {"library.filter", R"({"labels":[],"only":[],"ruleSet":null})"},
          {"library.select", R"({"ids":[7]})"}},
         "{}"},
        {"lightroom_stops_at_a_failed_filter", just(kinds::LightroomImport{7, "Imported", {}, "/lib"}),
         {{"library.source", R"({"kind":"all"})"}, {"library.filter", R"({"labels":[],"only":[],"ruleSet":null})"}},
         "error: bad filter", {{"library.filter", "bad filter"}}},
        {"lightroom_without_a_photo", just(kinds::LightroomImport{}), {}},
        {"print", just(kinds::Print{}), {{"app.print", "{}"}}, "{}"},
        {"contact_sheet", just(kinds::ContactSheet{}),
         {{"app.contactSheet", R"({"captions":true,"columns":3,"landscape":false,"paper":"a4","rows":4})"}}, "{}"},
        {"slideshow_export",
         just(kinds::SlideshowExport{engine::slideshow_export::ExportSettings::for_format(
             engine::slideshow_export::Format::Video)}),
         {{"app.slideshowExport",
           R"({"container":"mp4","format":"video","fps":30,"fullScreen":true,"quality":75,"size":720,"speed":10})"}},
         "{}"},
        {"create_album_as_typed", just(kinds::NewAlbum{5, " Trip ", false, true}),
         {{"album.create", R"({"addSelected":true,"folder":false,"name":" Trip ","parent":5})"}}, R"({"id":41})",
         {}, R"({"id":41})",
         [](ZorvaApp& app) { EXPECT_EQ(app.state().runtime.library.created_album, catalog::model::AlbumId{41}); }},
        {"create_folder_adds_no_photos", just(kinds::NewAlbum{std::nullopt, "Years", true, true}),
         {{"album.create", R"({"addSelected":false,"folder":true,"name":"Years","parent":null})"}}, R"({"done":true})",
         {}, R"({"done":true})", [](ZorvaApp& app) { EXPECT_FALSE(app.state().runtime.library.created_album); }},
        {"rename_album", just(kinds::RenameAlbum{" Trip", 3}), {{"album.rename", R"({"id":3,"name":" Trip"})"}}, "{}"},
        {"prompt_adds_the_trimmed_text",
         just(kinds::Prompt{"Save", "Name", "  Studio ", "metadata.savePreset", "name", json{{"only", {"creator"}}}}),
         {{"metadata.savePreset", R"({"name":"Studio","only":["creator"]})"}}, "{}"},
        {"prompt_replaces_its_key",
         just(kinds::Prompt{"Save", "Name", "New", "metadata.savePreset", "name", json{{"name", "Old"}}}),
         {{"metadata.savePreset", R"({"name":"New"})"}}, "{}"},
        {"prompt_without_an_object",
         just(kinds::Prompt{"Save", "Name", "New", "metadata.savePreset", "name", json::array({1})}),
         {{"metadata.savePreset", R"({"name":"New"})"}}, "{}"},
        {"capture_time_set", just(kinds::CaptureTime{"set", "2026-01-02T03:04:05"}),
         {{"photo.setCaptureTime", R"({"time":"2026-01-02T03:04:05"})"}}, "{}"},
        {"capture_time_shift", just(kinds::CaptureTime{"shift", "", -1, 2, 0}),
         {{"photo.setCaptureTime", R"({"shift":-79200})"}}, "{}"},
        {"capture_time_zone", just(kinds::CaptureTime{"zone", "", 0, 0, 0, 5.5f}),
         {{"photo.setCaptureTime", R"({"hours":5.5})"}}, "{}"},
        {"import_with_nothing_ticked", just(kinds::Import{}), {}, "error: no photos selected"},
        {"label_names_and_set", just(kinds::LabelNames{{"Red", "  ", "Green", "", " Violet "}, "  Review "}),
         {{"label.setNames", R"({"names":{"blue":null,"green":"Green","purple":"Violet","red":"Red","yellow":null}})"},
          {"label.saveSet", R"({"name":"Review"})"}},
         "{}"},
        {"label_names_fewer_no_set", just(kinds::LabelNames{{"A"}, "  "}),
         {{"label.setNames", R"({"names":{"red":"A"}})"}}, "{}"},
        {"label_names_stop_at_a_failure", just(kinds::LabelNames{{"A"}, "Set"}),
         {{"label.setNames", R"({"names":{"red":"A"}})"}}, "error: no library", {{"label.setNames", "no library"}}},
        {"rename_photos", just(kinds::RenamePhotos{"{name}-{seq}", 3}),
         {{"photo.rename", R"({"start":3,"template":"{name}-{seq}"})"}}, "{}"},
        {"rename_keyword", just(kinds::RenameKeyword{"Places|Harbor", " Harbour"}),
         {{"keyword.rename", R"({"from":"Places|Harbor","to":" Harbour"})"}}, "{}"},
        {"rename_person", just(kinds::RenamePerson{"Ana", " Anna ", true}),
         {{"faces.renamePerson", R"({"from":"Ana","merge":true,"to":"Anna"})"}}, "{}"},
        {"keyword_created_and_revealed",
         just(kinds::KeywordTag{"Harbour", " port, ,quay ", std::nullopt, std::string("Places"), true, true, true, false,
                                true, false, true}),
         {{"keyword.create",
           R"({"addToSelected":true,"exportContaining":false,"exportSynonyms":true,"includeOnExport":true,"name":"Harbour","parent":"Places","person":false,"synonyms":["port","quay"]})"}},
         R"({"keyword":"Places|Harbour"})", {}, R"({"keyword":"Places|Harbour"})",
         [](ZorvaApp& app) { EXPECT_EQ(app.state().runtime.library.reveal_keyword, "Places|Harbour"); }},
        {"keyword_created_outside", just(kinds::KeywordTag{"Top", "", std::nullopt, std::string("Places"), false}),
         {{"keyword.create",
           R"({"addToSelected":false,"exportContaining":true,"exportSynonyms":true,"includeOnExport":true,"name":"Top","parent":null,"person":false,"synonyms":[]})"}},
         "{}", {}, "{}", [](ZorvaApp& app) { EXPECT_FALSE(app.state().runtime.library.reveal_keyword); }},
        {"keyword_created_without_a_default_parent", just(kinds::KeywordTag{"Top", "", std::nullopt, std::nullopt, true}),
         {{"keyword.create",
           R"({"addToSelected":false,"exportContaining":true,"exportSynonyms":true,"includeOnExport":true,"name":"Top","parent":null,"person":false,"synonyms":[]})"}},
         "{}"},
        {"keyword_edited_with_spaces_follows_the_trimmed_name",
         just(kinds::KeywordTag{" Rome ", "", std::string("Travel|Italy")}),
         {{"keyword.edit",
           R"({"exportContaining":true,"exportSynonyms":true,"includeOnExport":true,"keyword":"Travel|Italy","name":" Rome ","person":false,"synonyms":[]})"}},
         "{}", {}, "{}",
         [](ZorvaApp& app) { EXPECT_EQ(app.state().runtime.library.reveal_keyword, "Travel|Rome"); }},
        {"keyword_edited_at_the_top_follows_the_name_alone", just(kinds::KeywordTag{"Places ", "", std::string("Plcaes")}),
         {{"keyword.edit",
           R"({"exportContaining":true,"exportSynonyms":true,"includeOnExport":true,"keyword":"Plcaes","name":"Places ","person":false,"synonyms":[]})"}},
         "{}", {}, "{}",
         [](ZorvaApp& app) { EXPECT_EQ(app.state().runtime.library.reveal_keyword, "Places"); }},
        {"keyword_edited_and_followed", just(kinds::KeywordTag{"Harbour ", "", std::string("Places|Harbor")}),
         {{"keyword.edit",
           R"({"exportContaining":true,"exportSynonyms":true,"includeOnExport":true,"keyword":"Places|Harbor","name":"Harbour ","person":false,"synonyms":[]})"}},
         "{}", {}, "{}",
         [](ZorvaApp& app) { EXPECT_EQ(app.state().runtime.library.reveal_keyword, "Places|Harbour"); }},
        {"keyword_set_needs_a_name", [](ZorvaApp& app) { with_keyword_sets(app); return keyword_set(std::nullopt, "  "); },
         {}, "error: A keyword set needs a name"},
        {"keyword_set_not_the_built_in", [](ZorvaApp& app) { with_keyword_sets(app); return keyword_set(std::nullopt, "recent keywords"); },
         {}, "error: Recent Keywords is built in: choose another name"},
        // A decomposed accent and capitals name the same set as the composed, small letters.
        {"keyword_set_taken_in_another_form",
         [](ZorvaApp& app) {
             // Replaces the usual two sets, since this row needs a stored name with an accent in
             // it.
             app.session().library.prefs.keyword_sets = {{"Café", {"espresso"}}};
             // Here the accent is a separate combining mark after a capital E. The expected error
             // quotes the name as typed and not as stored, just as " trips " is reported as
             // “trips” although the set is called “Trips”.
             return keyword_set(std::nullopt, "CAFE\u0301");
         },
         {}, "error: There is a keyword set “CAFE\u0301” already"},
        {"keyword_set_saved_as_new_under_its_own_name",
         [](ZorvaApp& app) { with_keyword_sets(app); return keyword_set(std::string("Trips"), "Trips", true); },
         {}, "error: There is a keyword set “Trips” already"},
        {"keyword_set_taken", [](ZorvaApp& app) { with_keyword_sets(app); return keyword_set(std::string("Birds"), " trips "); },
         {}, "error: There is a keyword set “trips” already"},
        {"keyword_set_kept_name_replaces",
         [](ZorvaApp& app) { with_keyword_sets(app); return keyword_set(std::string("Trips"), "Trips"); },
         {{"keyword.saveSet", R"({"keywords":["a","","c"],"name":"Trips","replace":"Trips"})"}}, "{}"},
        {"keyword_set_saved_as_new",
         [](ZorvaApp& app) { with_keyword_sets(app); return keyword_set(std::string("Trips"), "Walks", true); },
         {{"keyword.saveSet", R"({"keywords":["a","","c"],"name":"Walks","new":true})"}}, "{}"},
        {"keyword_moved_and_followed", just(kinds::MergeKeyword{"A|B", std::string("C")}),
         {{"keyword.move", R"({"keyword":"A|B","merge":true,"parent":"C"})"}}, "{}", {}, "{}",
         [](ZorvaApp& app) { EXPECT_EQ(app.state().runtime.library.reveal_keyword, "C|B"); }},
        {"keyword_moved_to_the_top", just(kinds::MergeKeyword{"A|B"}),
         {{"keyword.move", R"({"keyword":"A|B","merge":true,"parent":null})"}}, "{}", {}, "{}",
         [](ZorvaApp& app) { EXPECT_EQ(app.state().runtime.library.reveal_keyword, "B"); }},
        {"keyword_move_failed_follows_nothing", just(kinds::MergeKeyword{"A|B"}),
         {{"keyword.move", R"({"keyword":"A|B","merge":true,"parent":null})"}}, "error: no keyword", {{"keyword.move", "no keyword"}},
         "{}", [](ZorvaApp& app) { EXPECT_FALSE(app.state().runtime.library.reveal_keyword); }},
        {"delete_keyword", just(kinds::DeleteKeyword{"A|B", 3}), {{"keyword.delete", R"({"keyword":"A|B"})"}}, "{}"},
        {"merge_keywords", just(kinds::MergeKeywords{{"a", "b"}, "c"}), {{"keyword.merge", R"({"from":["a","b"],"into":"c"})"}}, "{}"},
        {"auto_stack_gap_in_record_digits", just(kinds::AutoStack{0.1f}), {{"stack.auto", R"({"gap":0.1})"}}, "{}"},
        {"smart_album_blank_name", just(kinds::CreateSmartAlbum{std::nullopt, "   "}),
         {{"album.createSmart", R"({"name":"Smart Album","parent":null})"}}, R"({"id":12})", {}, R"({"id":12})",
         [](ZorvaApp& app) { EXPECT_EQ(app.state().runtime.library.created_album, catalog::model::AlbumId{12}); }},
        {"smart_album_name_untrimmed", just(kinds::CreateSmartAlbum{4, " Best "}),
         {{"album.createSmart", R"({"name":" Best ","parent":4})"}}, "{}"},
        {"culling_without_threshold", just(kinds::Culling{0, true}), {{"photo.analyze", R"({"pickBest":true})"}}, "{}"},
        {"culling_with_threshold", just(kinds::Culling{0.1f, false}),
         {{"photo.analyze", R"({"pickBest":false,"rejectBelow":0.1})"}}, "{}"},
        {"denoise_model_without_a_file", just(kinds::DenoiseModel{json{{"kind", "denoise"}}, true}), {},
         "error: There is no model file to install"},
        {"face_model_installed_from_its_file", just(kinds::FaceModel{"/m", json::object(), true}),
         {{"faces.models.install", R"({"acknowledged":true,"path":"/m"})"}}, "{}"},
        {"smart_album_refused_by_its_rules", just(kinds::SmartAlbum{std::nullopt, std::nullopt, "Best", rated("many")}),
         {}, "error: rule 1: `rating` needs a number, not \"many\""},
        {"smart_album_new_trimmed", just(kinds::SmartAlbum{std::nullopt, 2, " Best ", rated(3)}),
         {{"album.createSmart", R"({"name":"Best","parent":2,"rules":)" + RATED_3 + "}"}}, R"({"id":30})", {},
         R"({"id":30})",
         [](ZorvaApp& app) { EXPECT_EQ(app.state().runtime.library.created_album, catalog::model::AlbumId{30}); }},
        {"smart_album_edited",
         [](ZorvaApp& app) {
             // The album is stored as “Best” while the dialog's name is blank. The expected “Smart
             // Album” therefore shows that a blank name takes the default and does not keep the
             // album's current name.
             testing_support::add_album(app, 903, "Best", catalog::query::Filter{});
             // The first value is the album being edited, which turns the command into
             // `album.setRules` with an `id` and `replace`. The row for a new album leaves it
             // empty, passes 2 as the parent instead and gets `album.createSmart`.
             return state::Dialog(kinds::SmartAlbum{903, std::nullopt, "  ", rated(3)});
         },
         {{"album.setRules", R"({"id":903,"name":"Smart Album","replace":true,"rules":)" + RATED_3 + "}"}}, "{}"},
        {"create_preset_defaults", just(kinds::CreatePreset{" ", "", {"light"}}),
         {{"preset.create", R"({"group":"User Presets","groups":["light"],"name":"My Preset"})"}}, "{}"},
        {"create_preset_as_typed", just(kinds::CreatePreset{" Warm", "Mine ", {}}),
         {{"preset.create", R"({"group":"Mine ","groups":[],"name":" Warm"})"}}, "{}"},
        {"copy_settings", just(kinds::CopySettings{{"light", "color"}}), {{"develop.copy", R"({"groups":["light","color"]})"}}, "{}"},
        {"sync_settings", just(kinds::SyncSettings{{"crop"}}), {{"develop.sync", R"({"groups":["crop"]})"}}, "{}"},
        {"paste_settings", just(kinds::PasteSettings{{}}), {{"develop.paste", R"({"groups":[]})"}}, "{}"},
        {"export_in_the_background", just(exported),
         {{"app.export", [&] {
               // The base parameters come from the dialogs' own function, so this row does not
               // check the individual export settings. What it pins down is the command and the
               // two entries set below. The lambda is called on the spot, while `exported` is
               // still in scope for its reference capture.
               json p = panels::dialogs::export_dialog_params(exported);
               // The folder chosen in the dialog is expected under the key `dir`.
               p["dir"] = "/out";
               // Confirming the dialog must ask for a background export.
               p["background"] = true;
               // Uses the same dump function as the recorder; another writer could order or space
               // the text differently and break the comparison.
               return zorva::json::dump_text(p);
           }()}},
         "{}"},
        {"merge_without_its_sources", just(kinds::Merge{}), {}, "error: select at least 2 photos to merge"},
        {"sam_model_download", just(kinds::SamModel{}), {{"segment.model.download", R"({"acknowledged":true})"}}, "{}",
         {}, "{}", [](ZorvaApp& app) { EXPECT_TRUE(app.state().runtime.sam_download_started); }},
        {"sam_model_download_refused", just(kinds::SamModel{}), {{"segment.model.download", R"({"acknowledged":true})"}},
         "error: no mirror", {{"segment.model.download", "no mirror"}}, "{}",
         [](ZorvaApp& app) { EXPECT_FALSE(app.state().runtime.sam_download_started); }},
        {"lightroom_catalog_with_its_file", just(kinds::LightroomCatalog{"/lr", std::string("/lr/x.lrcat")}),
         {{"file.importLightroom", R"({"path":"/lr/x.lrcat"})"}}, "{}"},
        {"lightroom_catalog_folder_only", just(kinds::LightroomCatalog{"/lr", std::nullopt}),
         {{"file.importLightroom", "{}"}}, "{}"},
        {"effect_preset_needs_a_name", just(kinds::NewEffectPreset{" ", "", {"exposure"}}), {}, "error: Name the preset"},
        {"effect_preset_needs_a_setting", just(kinds::NewEffectPreset{"Warm", "", {}}), {},
         "error: Choose at least one setting to include"},
        {"delete_effect_presets", just(kinds::DeleteEffectPresets{{"Warm", "Cool"}}),
         {{"mask.deleteEffect", R"({"names":["Warm","Cool"]})"}}, "{}"},
        {"delete_photos", just(kinds::DeletePhotos{3}), {{"photo.delete", "{}"}}, "{}"},
        {"empty_trash", just(kinds::EmptyTrash{3, 10, true}), {{"library.emptyRecentlyDeleted", R"({"deleteFiles":true})"}}, "{}"},
        {"confirm_runs_its_own", just(confirm), {{"export.deletePreset", R"({"name":"Warm"})"}}, "{}"},
        {"move_photos_after_another_library_opened",
         [](ZorvaApp& app) {
             // One more than the current generation stands for photos dropped while a different
             // library was open. Confirming must refuse before sending `photo.moveToFolder`, and
             // must also leave `ask_before_move` on even though the last argument, true, would
             // turn it off after a successful move.
             return state::Dialog(kinds::MovePhotos{{1, 2}, "/photos/b", "b", app.session().library_generation() + 1, true});
         },
         {}, "error: Another library was opened since the photos were dropped: nothing was moved", {}, "{}",
         [](ZorvaApp& app) { EXPECT_TRUE(app.state().settings.ask_before_move) << "nothing changes"; }},
        {"move_photos_dont_ask_again",
         [](ZorvaApp& app) {
             // The generation is read inside the lambda because the app does not exist yet when
             // the table is built. As it matches, the move is sent, and the final true then
             // switches `ask_before_move` off.
             return state::Dialog(kinds::MovePhotos{{1, 2}, "/photos/b", "b", app.session().library_generation(), true});
         },
         {{"photo.moveToFolder", R"({"folder":"/photos/b","ids":[1,2]})"}}, R"({"moved":2})", {}, R"({"moved":2})",
         [](ZorvaApp& app) { EXPECT_FALSE(app.state().settings.ask_before_move); }},
        {"remove_disk", just(kinds::RemoveFolder{"/Volumes/Card", "Card", 1, true}),
         {{"library.removeFolder", R"({"disk":true,"path":"/Volumes/Card"})"}}, "{}"},
        {"sync_folder_without_its_scan", just(kinds::SyncFolder{"/p", "p", state::SyncCounts{}}), {},
         "error: /p changed since it was scanned: scan again"},
        close_only("whats_new", kinds::WhatsNew{}),
        close_only("system_info", kinds::SystemInfo{}),
        close_only("all_metadata", kinds::AllMetadata{}),
        close_only("settings", kinds::Settings{}),
        close_only("manage_effect_presets", kinds::ManageEffectPresets{}),
        close_only("about", kinds::About{}),
        close_only("keymap", kinds::KeyboardShortcuts{}),
    };
}

// The steps depend on their order: app, dialog, recorder, answers, confirm. The expectations do
// not abort, so one run reports every row that differs.
TEST(DialogConfirm, EachKindSendsItsCommandsByteForByte) {
    for (const auto& c : arm_cases()) {
        // Puts the row's name on failures inside this pass of the loop, including those raised in
        // `after`.
        SCOPED_TRACE(c.name);
        // A new app for each row keeps `created_album`, `reveal_keyword`, the settings and the
        // stored keyword sets of one case out of the next, so rows can be reordered or removed
        // freely.
        auto app = testing_support::demo_app();
        // Built before the recorder is installed, so whatever a row does to prepare the app stays
        // out of `sent`.
        const state::Dialog dialog = c.dialog(app);
        std::vector<SentText> sent;
        // The id arrives as a view and is copied into an owned string, because the list is read
        // after the command has finished. Dumping the parameters at once likewise fixes them as
        // they were when sent.
        testing_support::record_commands(app, [&](std::string_view id, const json& params) { sent.emplace_back(id, zorva::json::dump_text(params)); });
        // The return type is written out because the two returns below have different types and
        // could not be deduced. Both produce a value, so the optional is never empty and no
        // command is left without an answer from the table.
        testing_support::answer_commands(app, [&](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
            // Failure goes by command id, so each call with that id fails while the others in the
            // chain still succeed. The view is turned into a string because the map's default
            // comparison looks up by its own key type.
            if (const auto it = c.failing.find(std::string(id)); it != c.failing.end())
                return std::unexpected(CommandError::ui(it->second));
            // Every succeeding command in a chain gets this same answer, so a row cannot tell from
            // the result alone which of them it came from; the list of sent commands covers that.
            return zorva::json::parse_text(c.answer);
        });
        // Kept whole because it holds either the answer or an error, and the checks below need to
        // tell which.
        const auto result = panels::dialogs::confirm_dialog(app, dialog);
        // Vector equality covers count, order, ids and parameter text at once, so an extra command
        // after a failure is caught as surely as a missing one.
        EXPECT_EQ(sent, c.sent);
        // Folds both outcomes into one string: an answer becomes its compact text, a failure gets
        // the "error: " prefix, as in "error: no keyword". A confirmation that answers with
        // nothing dumps as "null".
        EXPECT_EQ(result ? zorva::json::dump_text(*result) : "error: " + result.error(), c.result);
        // Rows without a follow-up leave this empty, and calling an empty `std::function` would
        // throw.
        if (c.after) c.after(app);
    }
}

}  // namespace
}  // namespace zorva::ui
