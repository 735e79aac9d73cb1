// Presets, profiles, keyword lists, point curves and effect presets moved in and out through
// the typed runner, the engine's commands answered by stand-ins: what each is sent, the toast
// made from the answer, and the pickers asked when no path is given.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/engine_answers.h"
#include "fixtures/command_cases.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/pick/pick.h"

namespace zorva::ui {
namespace {

using nlohmann::json;
using testing_support::CommandCase;

constexpr std::string_view ENGINE_IDS[] = {"profile.import",      "preset.import",       "preset.export",
                                           "keyword.import",      "keyword.export",      "curve.importPresets",
                                           "curve.exportPresets", "mask.exportEffects"};

// The stand-ins' answers by command (a text starting with "!" refuses with the rest), and what
// they were sent.
struct Engine {
    // std::less<> lets find() take the string_view of an id without building a std::string first.
    std::map<std::string, std::string, std::less<>> answers;
    // One entry for each call, in order, with the parameters as parsed JSON.
    std::vector<std::pair<std::string, json>> sent;
};
Engine engine_script;

// Gives each command a handler that knows its own id. The answers are looked up at the time of the
// call, so they may be set after this has run.
void install(ZorvaApp& app) {
    for (const auto id : ENGINE_IDS)
        testing_support::answer_engine(app, id, [id](engine::Session&, const json& params) -> engine::cmd::Outcome {
            // Recorded before the answer is chosen, so a command that refuses counts as sent as
            // well.
            engine_script.sent.emplace_back(id, params);
            const auto found = engine_script.answers.find(id);
            // A command the test didn't expect fails with "unscripted" instead of passing with an
            // empty answer.
            if (found == engine_script.answers.end()) return std::unexpected(engine::EngineError::Failed{"unscripted"});
            // Drops the mark and keeps the rest: "!k.txt: not UTF-8" refuses with "k.txt: not
            // UTF-8".
            if (found->second.starts_with("!")) return std::unexpected(engine::EngineError::Failed{found->second.substr(1)});
            return zorva::json::parse_text(found->second);
        });
}

// The engine answers these, and afterwards was sent exactly `sent` (id, parameters) in order.
struct Exchange {
    // In the same form as Engine::answers, including the leading "!" for a refusal.
    std::map<std::string, std::string, std::less<>> answers;
    // The parameters are JSON text here and are parsed for the comparison, so their key order is
    // free.
    std::vector<std::pair<std::string, std::string>> sent;
};

// The set-up half of an exchange. It captures a copy, because the Exchange in a table row is a
// temporary that is gone before the test runs.
std::function<void(ZorvaApp&)> answers(const Exchange& e) {
    return [e](ZorvaApp&) { engine_script.answers = e.answers; };
}
// The checking half. The lists must be equal as a whole, so an extra call, a lacking one or
// another order fails, and an empty Exchange requires that the engine wasn't asked at all.
std::function<void(ZorvaApp&)> sent(const Exchange& e) {
    return [e](ZorvaApp&) {
        std::vector<std::pair<std::string, json>> expected;
        for (const auto& [id, params] : e.sent) expected.emplace_back(id, zorva::json::parse_text(params));
        EXPECT_EQ(engine_script.sent, expected);
    };
}

// Turns one row into a CommandCase and puts the same Exchange to use on both sides of the run. A
// toast of std::nullopt stands for a command that shows none. Rows with 6.0 seconds are ones whose
// toast names a failure or a skipped member, but not every error has them: the keyword commands
// keep 1.4 for theirs.
CommandCase exchange(std::string name, std::string id, std::string params, const Exchange& e, std::string answer,
                     std::string error, std::string changed, std::optional<std::string> toast,
                     double seconds = 1.4) {
    // Filled by position, so the order must match the fields of CommandCase. The "{}" after the
    // parameters is the place where other tests put their settings; none of these rows needs one.
    return {std::move(name), std::move(id), std::move(params), "{}", std::move(answer), std::move(error),
            std::move(changed), answers(e), sent(e), std::move(toast), seconds};
}

// Has no state of its own; what a test needs is reset in its body.
class ExchangeCommands : public testing::TestWithParam<CommandCase> {};

// In the import rows the toast is put together from parts: mask effects, then presets or profiles,
// then failures and skipped members. Names that weren't carried over are merged, sorted and cut to
// three: Grain, Clarity, Texture, Dehaze and a second Clarity show as "Clarity, Dehaze, Grain…".
// Skipped members count once even if both imports list them: one entry and three entries, with
// b.cube in both, give 3.
TEST_P(ExchangeCommands, RunTheirEngineCommandAndReport) {
    engine_script = Engine{};
    auto app = testing_support::demo_app();
    // Comes before the run, because the row's set-up only fills in answers and installs no
    // handlers.
    install(app);
    testing_support::run_case(GetParam(), app);
}

// The presets' half of an import that goes to both engine commands. The path decides where it
// goes: .cube in any case to the profiles, .xmp, .bnpreset and .bneffect to the presets, a zip or
// a folder to both with the profiles first. Entries that aren't text, such as the 7 in one row,
// are dropped. A failed profile import is folded into the answer as "error", whereas a failed
// preset import becomes the command's own error.
constexpr const char* NOTHING_IMPORTED = R"({"imported": [], "failed": [], "skipped": 0})";

// clang-format off
INSTANTIATE_TEST_SUITE_P(ImportPresets, ExchangeCommands, testing::Values(
    exchange("one_cube_is_only_a_profile", "file.importPresets", R"({"paths": ["/in/Look.CUBE"]})",
             {{{"profile.import", R"({"imported": [], "failed": []})"}},
              {{"profile.import", R"({"paths": ["/in/Look.CUBE"]})"}}},
             R"({"imported": [], "failed": [], "skipped": 0, "profiles": {"imported": [], "failed": []}})", "", "{}",
             "No new presets"),
    exchange("profiles_imported_say_so_alone", "file.importPresets", R"({"paths": ["/in/a.cube", "/in/b.cube"]})",
             {{{"profile.import", R"({"imported": [{"id": "a"}, {"id": "b"}], "failed": []})"}},
              {{"profile.import", R"({"paths": ["/in/a.cube", "/in/b.cube"]})"}}},
             "?", "", "{}", "Imported 2 profiles (Profile browser \u25B8 their groups)"),
    exchange("zip_goes_to_both_and_its_failed_profile_import_is_the_error", "file.importPresets",
             R"({"paths": ["/in/Pack.Zip"]})",
             {{{"profile.import", "!Pack.Zip: not a zip archive"}, {"preset.import", NOTHING_IMPORTED}},
              {{"profile.import", R"({"paths": ["/in/Pack.Zip"]})"}, {"preset.import", R"({"paths": ["/in/Pack.Zip"]})"}}},
             R"({"imported": [], "failed": [], "skipped": 0, "profiles": {"error": "Pack.Zip: not a zip archive"}})", "",
             "{}", "Import failed: Pack.Zip: not a zip archive", 6.0),
    exchange("folder_goes_to_both", "file.importPresets", R"({"paths": ["/"]})",
             {{{"profile.import", R"({"imported": [], "failed": []})"}, {"preset.import", NOTHING_IMPORTED}},
              {{"profile.import", R"({"paths": ["/"]})"}, {"preset.import", R"({"paths": ["/"]})"}}},
             "?", "", "{}", "No new presets"),
    exchange("presets_only_turn_the_panel_on", "file.importPresets", R"({"paths": ["/in/a.xmp", "/in/b.bnpreset", 7]})",
             {{{"preset.import", R"({"imported": [{"name": "A"}, {"name": "B"}], "failed": []})"}},
              {{"preset.import", R"({"paths": ["/in/a.xmp", "/in/b.bnpreset"]})"}}},
             R"({"imported": [{"name": "A"}, {"name": "B"}], "failed": []})", "", R"({"presets": true})",
             "Imported 2 presets"),
    exchange("imported_and_unreadable", "file.importPresets", R"({"paths": ["/in/a.xmp"]})",
             {{{"preset.import", R"({"imported": [{"name": "A"}], "failed": ["x", "y"]})"}},
              {{"preset.import", R"({"paths": ["/in/a.xmp"]})"}}},
             "?", "", R"({"presets": true})", "Imported 1 preset, 2 files not readable"),
    exchange("only_unreadable_leaves_the_panel", "file.importPresets", R"({"paths": ["/in/a.xmp"]})",
             {{{"preset.import", R"({"imported": [], "failed": ["x"]})"}}, {{"preset.import", R"({"paths": ["/in/a.xmp"]})"}}},
             "?", "", "{}", "Imported 0 presets, 1 file not readable"),
    exchange("four_unmapped_names_show_three_sorted", "file.importPresets", R"({"paths": ["/in/a.xmp"]})",
             {{{"preset.import", R"({"imported": [{"unmapped": ["Grain", "Clarity"]}, {"unmapped": ["Texture", "Dehaze", "Clarity", 4]}]})"}},
              {{"preset.import", R"({"paths": ["/in/a.xmp"]})"}}},
             "?", "", R"({"presets": true})",
             "Imported 2 presets \u2014 not carried over: Clarity, Dehaze, Grain\u2026"),
    exchange("three_unmapped_names_without_an_ellipsis", "file.importPresets", R"({"paths": ["/in/a.xmp"]})",
             {{{"preset.import", R"({"imported": [{"unmapped": ["b", "c", "a", "b"]}]})"}},
              {{"preset.import", R"({"paths": ["/in/a.xmp"]})"}}},
             "?", "", R"({"presets": true})", "Imported 1 preset \u2014 not carried over: a, b, c"),
    exchange("three_errors_show_two_and_their_count", "file.importPresets",
             R"({"paths": ["/in/a.cube", "/in/b.cube", "/in/c.cube", "/in/d.cube"]})",
             {{{"profile.import", R"({"imported": [{"id": "d"}], "failed": [["a.cube", "no LUT size"], ["b.cube", "too large"], ["c.cube", 3]]})"}},
              {{"profile.import", R"({"paths": ["/in/a.cube", "/in/b.cube", "/in/c.cube", "/in/d.cube"]})"}}},
             "?", "", "{}",
             "Imported 1 profile (Profile browser \u25B8 their groups) \u00B7 3 failed: a.cube: no LUT size; b.cube: too large\u2026",
             6.0),
    exchange("effect_presets_come_first", "file.importPresets", R"({"paths": ["/in/fx.bneffect"]})",
             {{{"preset.import", R"({"imported": [{"name": "A"}], "failed": [], "effects": [{"group": "Skin"}, {"group": "Sky", "unmapped": ["glow"]}]})"}},
              {{"preset.import", R"({"paths": ["/in/fx.bneffect"]})"}}},
             "?", "", R"({"presets": true})",
             "Imported 2 mask effects (Masking \u25B8 Effect) in 2 groups \u2014 kept but not applied: glow \u00B7 Imported 1 preset"),
    exchange("a_failing_preset_import_is_the_answer_after_the_profiles", "file.importPresets",
             R"({"paths": ["/in/a.cube", "/in/b.xmp"]})",
             {{{"profile.import", R"({"imported": [{"id": "a"}], "failed": []})"}, {"preset.import", "!b.xmp: not a preset"}},
              {{"profile.import", R"({"paths": ["/in/a.cube"]})"}, {"preset.import", R"({"paths": ["/in/b.xmp"]})"}}},
             "", "b.xmp: not a preset", "{}", std::nullopt),
    // A zip goes to both imports, which list the same member once.
    exchange("members_skipped_in_archives_are_said_with_their_reasons", "file.importPresets",
             R"({"paths": ["/in/Pack.zip"]})",
             {{{"profile.import", R"({"imported": [], "failed": [], "skippedMembers": [["/in/Pack.zip/b.cube", "overlaps another member or is out of order"]]})"},
               {"preset.import", R"({"imported": [{"name": "A"}], "failed": [], "skippedMembers": [["/in/Pack.zip/b.cube", "overlaps another member or is out of order"], ["/in/Pack.zip/c.xmp", "sizes disagree with its local header"], 7]})"}},
              {{"profile.import", R"({"paths": ["/in/Pack.zip"]})"}, {"preset.import", R"({"paths": ["/in/Pack.zip"]})"}}},
             "?", "", R"({"presets": true})",
             "Imported 1 preset \u00B7 3 skipped in archives: /in/Pack.zip/b.cube: overlaps another member or is out of "
             "order; /in/Pack.zip/c.xmp: sizes disagree with its local header\u2026",
             6.0),
    exchange("an_empty_list_runs_nothing", "file.importPresets", R"({"paths": []})", {}, "null", "", "{}", std::nullopt),
    exchange("no_picker", "file.importPresets", "{}", {}, "", "no file dialog on this platform", "{}", std::nullopt)),
    testing_support::case_name);

INSTANTIATE_TEST_SUITE_P(OtherExchanges, ExchangeCommands, testing::Values(
    exchange("export_presets_of_a_group", "file.exportPresets", R"({"path": "/out/p.bnpreset", "group": "Film", "ids": ["x", 2]})",
             {{{"preset.export", R"({"count": 3})"}}, {{"preset.export", R"({"path": "/out/p.bnpreset", "group": "Film", "ids": ["x", 2]})"}}},
             R"({"count": 3})", "", "{}", "Exported 3 presets"),
    exchange("export_presets_group_only_as_text", "file.exportPresets", R"({"path": "/out/p.bnpreset", "group": 4})",
             {{{"preset.export", R"({"count": 1})"}}, {{"preset.export", R"({"path": "/out/p.bnpreset"})"}}},
             "?", "", "{}", "Exported 1 preset"),
    exchange("export_presets_count_not_a_whole_number", "file.exportPresets", R"({"path": "/out/p.bnpreset"})",
             {{{"preset.export", R"({"count": -2})"}}, {{"preset.export", R"({"path": "/out/p.bnpreset"})"}}},
             "?", "", "{}", "Exported 0 presets"),
    exchange("export_presets_failing_shows_nothing", "file.exportPresets", R"({"path": "/out/p.bnpreset"})",
             {{{"preset.export", "!no user presets to export"}}, {{"preset.export", R"({"path": "/out/p.bnpreset"})"}}},
             "", "no user presets to export", "{}", std::nullopt),
    exchange("import_keywords", "file.importKeywords", R"({"path": "/in/k.txt"})",
             {{{"keyword.import", R"({"added": 5, "updated": 2})"}}, {{"keyword.import", R"({"path": "/in/k.txt"})"}}},
             R"({"added": 5, "updated": 2})", "", "{}", "Added 5 keywords; 2 gained synonyms"),
    exchange("import_one_keyword_none_updated", "file.importKeywords", R"({"path": "/in/k.txt"})",
             {{{"keyword.import", R"({"added": 1, "updated": 0})"}}, {{"keyword.import", R"({"path": "/in/k.txt"})"}}},
             "?", "", "{}", "Added 1 keyword"),
    exchange("import_keywords_failing_shows_why", "file.importKeywords", R"({"path": "/in/k.txt"})",
             {{{"keyword.import", "!k.txt: not UTF-8"}}, {{"keyword.import", R"({"path": "/in/k.txt"})"}}},
             "", "k.txt: not UTF-8", "{}", "k.txt: not UTF-8"),
    exchange("export_keywords_seven_refused_show_five", "file.exportKeywords", R"({"path": "/out/k.txt"})",
             {{{"keyword.export", R"({"keywords": 12, "captureOneRefuses": ["a;b", "c,d", "<e>", "f>", "g<", "h;", "i,"]})"}},
              {{"keyword.export", R"({"path": "/out/k.txt"})"}}},
             "?", "", "{}",
             "Exported 12 keywords \u2014 Capture One won't import a list with ; , < or > in a keyword: "
             "\"a;b\" \u00B7 \"c,d\" \u00B7 \"<e>\" \u00B7 \"f>\" \u00B7 \"g<\""),
    exchange("export_keywords_unwritable_escaped", "file.exportKeywords", R"({"path": "/out/k.txt"})",
             {{{"keyword.export", R"({"keywords": 1, "unwritable": ["tab\there", "say \"hi\"", "back\\slash", "\u0007bell", "zero\u200bwidth"]})"}},
              {{"keyword.export", R"({"path": "/out/k.txt"})"}}},
             "?", "", "{}",
             "Exported 1 keyword \u2014 left out, as a keyword list can't hold them: "
             "\"tab\\there\" \u00B7 \"say \\\"hi\\\"\" \u00B7 \"back\\\\slash\" \u00B7 \"\\u{7}bell\" \u00B7 \"zero\\u{200b}width\""),
    exchange("export_keywords_failing_shows_why", "file.exportKeywords", R"({"path": "/out/k.txt"})",
             {{{"keyword.export", "!/out: read-only file system"}}, {{"keyword.export", R"({"path": "/out/k.txt"})"}}},
             "", "/out: read-only file system", "{}", "/out: read-only file system"),
    exchange("import_curves_empty_list_asks_nothing", "file.importCurvePresets", R"({"paths": []})", {}, "null", "",
             "{}", std::nullopt),
    exchange("import_curves_none_imported_still_says_so", "file.importCurvePresets", R"({"paths": ["/in/c.bncurve"]})",
             {{{"curve.importPresets", R"({"imported": [], "failed": []})"}}, {{"curve.importPresets", R"({"paths": ["/in/c.bncurve"]})"}}},
             "?", "", "{}", "Imported 0 point curve presets"),
    exchange("import_curves_with_unreadable", "file.importCurvePresets", R"({"paths": ["/in/c.bncurve", "/in/d.json"]})",
             {{{"curve.importPresets", R"({"imported": ["S", "T"], "failed": [["d.json", "bad"]]})"}},
              {{"curve.importPresets", R"({"paths": ["/in/c.bncurve", "/in/d.json"]})"}}},
             "?", "", "{}", "Imported 2 point curve presets, 1 file not readable"),
    exchange("import_curves_failing_shows_nothing", "file.importCurvePresets", R"({"paths": ["/in/c.bncurve"]})",
             {{{"curve.importPresets", "!no presets in c.bncurve"}}, {{"curve.importPresets", R"({"paths": ["/in/c.bncurve"]})"}}},
             "", "no presets in c.bncurve", "{}", std::nullopt),
    exchange("export_curves_with_names", "file.exportCurvePresets", R"({"path": "/out/c.bncurve", "names": ["S"]})",
             {{{"curve.exportPresets", R"({"count": 1})"}}, {{"curve.exportPresets", R"({"path": "/out/c.bncurve", "names": ["S"]})"}}},
             "?", "", "{}", "Exported 1 point curve preset"),
    exchange("export_curves_failing_shows_nothing", "file.exportCurvePresets", R"({"path": "/out/c.bncurve"})",
             {{{"curve.exportPresets", "!no point curve presets"}}, {{"curve.exportPresets", R"({"path": "/out/c.bncurve"})"}}},
             "", "no point curve presets", "{}", std::nullopt),
    exchange("export_effects_passes_names_and_any_group", "file.exportMaskEffects",
             R"({"path": "/out/e.bneffect", "names": "all", "group": 5})",
             {{{"mask.exportEffects", R"({"count": 2})"}},
              {{"mask.exportEffects", R"({"path": "/out/e.bneffect", "names": "all", "group": 5})"}}},
             "?", "", "{}", "Exported 2 effect presets"),
    exchange("export_effects_failing_is_an_error_toast", "file.exportMaskEffects", R"({"path": "/out/e.bneffect"})",
             {{{"mask.exportEffects", "!no effect presets"}}, {{"mask.exportEffects", R"({"path": "/out/e.bneffect"})"}}},
             "", "no effect presets", "{}", "no effect presets", 6.0),
    exchange("export_effects_without_a_picker", "file.exportMaskEffects", "{}", {}, "",
             "no file dialog on this platform", "{}", std::nullopt)),
    testing_support::case_name);
// clang-format on

// ---- the toasts in each language ----

struct Worded {
    // One toast to check: the language is set only for the run itself, not for building the app.
    i18n::Locale language;
    std::string id, params;
    std::map<std::string, std::string, std::less<>> answers;
    // Compared by the caller. toast_in doesn't read it, so it may stay empty where only the text
    // is wanted.
    std::string toast;
};

// Runs one command in a new app and returns the text of its toast. Starting afresh each time means
// that a toast can't be left over from an earlier row.
std::string toast_in(const Worded& row) {
    engine_script = Engine{};
    auto app = testing_support::demo_app();
    install(app);
    // Set after the reset above, which would have cleared it.
    engine_script.answers = row.answers;
    i18n::set_language(row.language);
    auto done = app.run_typed(row.id, zorva::json::parse_text(row.params));
    // Goes back to English before anything is checked, so that a failed expectation doesn't carry
    // the language over into the next test.
    i18n::set_language(i18n::Locale::English);
    // The error is read only if the check fails, and so only when there is one.
    EXPECT_TRUE(done) << done.error().message;
    // A lacking toast becomes a readable text that matches no expected one, instead of an empty
    // optional being dereferenced.
    return app.state().runtime.toast ? app.state().runtime.toast->text : std::string("(no toast)");
}

// The counts are picked by plural form. Russian takes one form for 3, another for 5, and for 21
// the singular, verb included. Ukrainian 11 ends in 1 as well but takes the form for many. Polish
// 22 and Czech 4 take the form for a few, while the single unreadable file in the Czech row is
// singular.
TEST(ExchangeToasts, EachLanguageHasItsOwnWordsAndPluralForms) {
    using L = i18n::Locale;
    // Text that comes from the engine, such as "no LUT size" or the names of settings, stays
    // untranslated inside the translated sentence. In the Russian row with mask effects the third
    // one has no group, so three effects are said to be in 2 groups. The Georgian answer has no
    // "updated", and the part about synonyms is left out.
    const Worded rows[] = {
        {L::German, "file.importPresets", R"({"paths": ["/in/a.xmp"]})",
         {{"preset.import", R"({"imported": [{"name": "A"}], "failed": ["x", "y"]})"}},
         "1 Vorgabe importiert, 2 Dateien nicht lesbar"},
        {L::Russian, "file.exportPresets", R"({"path": "/out/p.bnpreset"})", {{"preset.export", R"({"count": 3})"}},
         "Экспортировано 3 пресета"},
        {L::Russian, "file.exportPresets", R"({"path": "/out/p.bnpreset"})", {{"preset.export", R"({"count": 5})"}},
         "Экспортировано 5 пресетов"},
        {L::Russian, "file.exportPresets", R"({"path": "/out/p.bnpreset"})", {{"preset.export", R"({"count": 21})"}},
         "Экспортирован 21 пресет"},
        {L::Ukrainian, "file.importKeywords", R"({"path": "/in/k.txt"})",
         {{"keyword.import", R"({"added": 11, "updated": 2})"}}, "Додано 11 ключових слів; з новими синонімами: 2"},
        {L::Polish, "file.exportKeywords", R"({"path": "/out/k.txt"})", {{"keyword.export", R"({"keywords": 22})"}},
         "Wyeksportowano 22 słowa kluczowe"},
        {L::Czech, "file.importCurvePresets", R"({"paths": ["/in/c.bncurve"]})",
         {{"curve.importPresets", R"({"imported": ["a", "b", "c", "d"], "failed": ["e"]})"}},
         "Importovány 4 předvolby bodové křivky, 1 soubor nelze přečíst"},
        {L::Japanese, "file.importPresets", R"({"paths": ["/in/Pack.zip"]})",
         {{"profile.import", "!Pack.zip: not a zip archive"}, {"preset.import", NOTHING_IMPORTED}},
         "読み込みに失敗しました: Pack.zip: not a zip archive"},
        {L::French, "file.importPresets", R"({"paths": ["/in/a.xmp"]})",
         {{"preset.import", R"({"imported": [{"unmapped": ["Grain", "Clarity"]}, {"unmapped": ["Texture", "Dehaze"]}]})"}},
         "2 préréglages importés \u2014 non repris : Clarity, Dehaze, Grain\u2026"},
        {L::SimplifiedChinese, "file.importPresets", R"({"paths": ["/in/a.cube", "/in/b.cube", "/in/c.cube", "/in/d.cube"]})",
         {{"profile.import", R"({"imported": [{"id": "d"}], "failed": [["a.cube", "no LUT size"], ["b.cube", "too large"], ["c.cube", "?"]]})"}},
         "已导入 1 个配置文件（配置文件浏览器 \u25B8 其分组） \u00B7 3 个失败：a.cube: no LUT size; b.cube: too large\u2026"},
        {L::Italian, "file.importPresets", R"({"paths": ["/in/Look.cube"]})",
         {{"profile.import", R"({"imported": [], "failed": []})"}}, "Nessun nuovo predefinito"},
        {L::Spanish, "file.exportMaskEffects", R"({"path": "/out/e.bneffect"})",
         {{"mask.exportEffects", R"({"count": 1})"}}, "1 ajuste de efecto exportado"},
        {L::Portuguese, "file.exportCurvePresets", R"({"path": "/out/c.bncurve"})",
         {{"curve.exportPresets", R"({"count": 2})"}}, "2 predefinições de curva de pontos exportadas"},
        {L::Georgian, "file.importKeywords", R"({"path": "/in/k.txt"})", {{"keyword.import", R"({"added": 3})"}},
         "დაემატა 3 საკვანძო სიტყვა"},
        {L::Russian, "file.importPresets", R"({"paths": ["/in/fx.bneffect"]})",
         {{"preset.import", R"({"imported": [], "failed": [], "effects": [{"group": "Skin"}, {"group": "Sky"}, {"unmapped": ["glow"]}]})"}},
         "Импортировано 3 эффекта маски (Маски \u25B8 Эффект) в 2 группах \u2014 сохранены, но не применяются: glow"},
        {L::TraditionalChinese, "file.exportKeywords", R"({"path": "/out/k.txt"})",
         {{"keyword.export", R"({"keywords": 2, "captureOneRefuses": ["a;b"]})"}},
         "已匯出 2 個關鍵字 \u2014 Capture One 不會匯入關鍵字中含有 ; , < 或 > 的清單：\"a;b\""},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the language and the
    // command say which row it was.
    for (const auto& row : rows) EXPECT_EQ(toast_in(row), row.toast) << row.language.code() << " " << row.id;
}

// Every template of every language is filled: each count and name of the answer shows, in
// words other than English's.
TEST(ExchangeToasts, EveryLanguageFillsEveryTemplate) {
    struct Scenario {
        std::string id, params;
        std::map<std::string, std::string, std::less<>> answers;
        // Pieces that must occur somewhere in the toast, whatever the word order of the language.
        // With an empty list only the comparison with English is left.
        std::vector<std::string> shown;
    };
    // The counts within a scenario differ, so each stands for one place in the sentence: the first
    // has 2 profiles, 3 failures, 1 preset and 5 unreadable files. The lists in "failed" and
    // "imported" may hold bare numbers, since here only their length matters. Four effects of
    // which two name a group must show 4 and 2.
    const Scenario scenarios[] = {
        {"file.importPresets", R"({"paths": ["/in/a.cube", "/in/b.xmp"]})",
         {{"profile.import", R"({"imported": [1, 2], "failed": [["c.cube", "odd"], ["d.cube", "bad"], ["e.cube", "x"]]})"},
          {"preset.import", R"({"imported": [{"unmapped": ["k1", "k2", "k3", "k4"]}], "failed": [1, 2, 3, 4, 5]})"}},
         {"2", "3", "1", "5", "k1, k2, k3\u2026", "c.cube: odd; d.cube: bad\u2026"}},
        {"file.importPresets", R"({"paths": ["/in/p.zip"]})",
         {{"profile.import", "!p.zip: cut short"}, {"preset.import", NOTHING_IMPORTED}}, {"p.zip: cut short"}},
        {"file.importPresets", R"({"paths": ["/in/a.cube"]})", {{"profile.import", R"({"imported": []})"}}, {}},
        {"file.importPresets", R"({"paths": ["/in/p.zip"]})",
         {{"profile.import", R"({"imported": [], "skippedMembers": [["p.zip/a.cube", "too much"]]})"},
          {"preset.import", NOTHING_IMPORTED}},
         {"1", "p.zip/a.cube: too much"}},
        {"file.importPresets", R"({"paths": ["/in/fx.bneffect"]})",
         {{"preset.import", R"({"effects": [{"group": "G1"}, {"group": "G2", "unmapped": ["glow", "haze"]}, {}, {}]})"}},
         {"4", "2", "glow, haze"}},
        {"file.importKeywords", R"({"path": "/in/k.txt"})", {{"keyword.import", R"({"added": 7, "updated": 3})"}},
         {"7", "3"}},
        {"file.exportKeywords", R"({"path": "/out/k.txt"})",
         {{"keyword.export", R"({"keywords": 12, "captureOneRefuses": ["a;b"], "unwritable": ["x\ty"]})"}},
         {"12", "\"a;b\"", "\"x\\ty\""}},
        {"file.importCurvePresets", R"({"paths": ["/in/c.bncurve"]})",
         {{"curve.importPresets", R"({"imported": [1, 2, 3, 4, 5, 6], "failed": [1, 2, 3, 4, 5, 6, 7, 8, 9]})"}},
         {"6", "9"}},
        {"file.exportPresets", R"({"path": "/out/p.bnpreset"})", {{"preset.export", R"({"count": 8})"}}, {"8"}},
        {"file.exportCurvePresets", R"({"path": "/out/c.bncurve"})", {{"curve.exportPresets", R"({"count": 14})"}},
         {"14"}},
        {"file.exportMaskEffects", R"({"path": "/out/e.bneffect"})", {{"mask.exportEffects", R"({"count": 13})"}},
         {"13"}},
    };
    for (const auto& scenario : scenarios) {
        // The English text is made once for each scenario and serves as the yardstick for all
        // languages below.
        const std::string english = toast_in({i18n::Locale::English, scenario.id, scenario.params, scenario.answers, ""});
        // The list includes English itself, for which only the pieces are checked.
        for (const auto language : i18n::Locale::ALL) {
            // The last field, the expected toast, isn't read by toast_in and is left empty.
            const std::string said = toast_in({language, scenario.id, scenario.params, scenario.answers, ""});
            for (const auto& part : scenario.shown)
                EXPECT_NE(said.find(part), std::string::npos) << language.code() << " " << scenario.id << ": " << said;
            // The filled-in pieces are the same in each language, so an identical sentence means
            // that the template itself is still the English one.
            if (language != i18n::Locale::English)
                EXPECT_NE(said, english) << language.code() << " " << scenario.id;
        }
    }
}

// ---- the pickers ----

struct Picks {
    // Each request a command made, in order; the sender for its answer has the same index in the
    // next list.
    std::vector<PickRequest> requests;
    // Held back here so that a request stays open until the test answers it.
    std::vector<PathSender> answers;
    // Has the first call without a path and, once a path was picked, the second call with it.
    std::vector<std::pair<std::string, json>> ran;  // what the typed runner was given
};

// An app whose file dialogs are answered by the test. A command asks and returns at once; the
// answer is delivered later through answer(), which also makes the app take it up.
struct Picking {
    // Shared with the closures inside the app, which keep their own reference. A pointer to this
    // object would go stale if it were moved.
    std::shared_ptr<Picks> picks = std::make_shared<Picks>();
    ZorvaApp app = testing_support::demo_app();

    // Resets the engine's script, so a test has to set its answers after creating a Picking and
    // not before.
    Picking() {
        engine_script = Engine{};
        install(app);
        // Only notes the request and returns the receiving end. No path is known at this point,
        // which is what lets the first run of a command end without one.
        app.services().pick = [p = picks](PickRequest request) -> std::expected<PathReceiver, std::string> {
            p->requests.push_back(std::move(request));
            // The two ends of one answer: the sender stays with the test, the receiver goes to the
            // app.
            auto [sender, receiver] = path_channel();
            p->answers.push_back(std::move(sender));
            // The name comes from a structured binding, which a return statement doesn't move from
            // by itself.
            return std::move(receiver);
        };
        testing_support::record_commands(app, [p = picks](std::string_view id, const json& params) { p->ran.emplace_back(id, params); });
        // The titles and suggested file names are compared as English texts.
        i18n::set_language(i18n::Locale::English);
    }
    // Delivers the paths for the one open request and lets the app act on them. An empty list is
    // what a cancelled dialog sends.
    void answer(PathList paths) {
        // A failing ASSERT leaves only this function, before front() is called on a list that may
        // be empty.
        ASSERT_EQ(picks->answers.size(), 1u);
        ASSERT_TRUE(picks->answers.front().send(std::move(paths)));
        // Sending alone changes nothing in the app; the poll picks the answer up and runs the
        // command again.
        pick::poll(app, app.kit());
    }
};

// Follows a command through both of its runs: the first asks for a path and leaves the engine
// alone, the second has the path and does the export.
TEST(ExchangePickers, ExportingKeywordsAsksAndTheAnswerRunsItWithThePath) {
    Picking p;
    engine_script.answers["keyword.export"] = R"({"keywords": 4})";
    auto asked = p.app.run_typed("file.exportKeywords", json::object());
    ASSERT_TRUE(asked) << asked.error().message;
    // Null stands for "asked, no result yet": waiting for the dialog counts as success and not as
    // an error.
    EXPECT_EQ(*asked, json(nullptr));
    ASSERT_EQ(p.picks->requests.size(), 1u);
    // Refers into the vector, so it's valid only until another request is added. All uses come
    // before the answer is sent.
    const auto& request = p.picks->requests.front();
    EXPECT_EQ(request.kind, PickRequest::Kind::save);
    EXPECT_EQ(request.title, "Export Keywords");
    EXPECT_EQ(request.file_name, "Keywords.txt");
    EXPECT_EQ(request.filter_name, "Keyword List");
    EXPECT_EQ(request.extensions, std::vector<std::string>{"txt"});
    // Checked before the answer, to show that the export waits for the path.
    EXPECT_TRUE(engine_script.sent.empty());

    p.answer({"/out/Keywords.txt"});
    // One run without a path and one with it, so the new run goes through the typed runner as
    // well.
    ASSERT_EQ(p.picks->ran.size(), 2u);
    // nlohmann/json reads a list of pairs that start with a text as an object, so this is {"path":
    // ...} and not an array.
    EXPECT_EQ(p.picks->ran[1], (std::pair<std::string, json>{"file.exportKeywords", {{"path", "/out/Keywords.txt"}}}));
    ASSERT_EQ(engine_script.sent.size(), 1u);
    EXPECT_EQ(engine_script.sent[0].second, (json{{"path", "/out/Keywords.txt"}}));
    ASSERT_TRUE(p.app.state().runtime.toast);
    EXPECT_EQ(p.app.state().runtime.toast->text, "Exported 4 keywords");
}

// Cancelling is neither an error nor a run with an empty list: the recorder still has just the
// first call.
TEST(ExchangePickers, ACancelledAnswerRunsNothing) {
    Picking p;
    ASSERT_TRUE(p.app.run_typed("file.importCurvePresets", json::object()));
    ASSERT_EQ(p.picks->requests.size(), 1u);
    // Importing asks for several existing files, where the exports ask for a single place to save.
    EXPECT_EQ(p.picks->requests[0].kind, PickRequest::Kind::files);
    EXPECT_EQ(p.picks->requests[0].extensions, (std::vector<std::string>{"bncurve", "json"}));
    p.answer({});
    EXPECT_EQ(p.picks->ran.size(), 1u);
    EXPECT_TRUE(engine_script.sent.empty());
    // The request is done with even though no command followed; left in the list, it would be
    // looked at again by each poll.
    EXPECT_TRUE(p.app.app_tasks().picks.empty());
}

// With a path given, a failing file.exportPresets returns its error and shows no toast. After a
// dialog the first run has already returned successfully, so no caller is left to receive the
// error and the toast has to carry it.
TEST(ExchangePickers, AnErrorAfterThePickShowsAsAToast) {
    Picking p;
    engine_script.answers["preset.export"] = "!/out: permission denied";
    // Succeeds although the engine is going to refuse, since it isn't asked until a path is there.
    ASSERT_TRUE(p.app.run_typed("file.exportPresets", json{{"group", "Film"}}));
    ASSERT_EQ(p.picks->requests.size(), 1u);
    // The suggested name is made from the group in the parameters, "Film" plus the extension.
    EXPECT_EQ(p.picks->requests[0].file_name, "Film.bnpreset");
    EXPECT_EQ(p.picks->requests[0].title, "Export Presets");
    p.answer({"/out/Film.bnpreset"});
    ASSERT_EQ(engine_script.sent.size(), 1u);
    // The parameters of the first run survive the dialog: `group` is sent along with the path that
    // was picked.
    EXPECT_EQ(engine_script.sent[0].second, (json{{"path", "/out/Film.bnpreset"}, {"group", "Film"}}));
    ASSERT_TRUE(p.app.state().runtime.toast);
    EXPECT_EQ(p.app.state().runtime.toast->text, "/out: permission denied");
}

// Covers the choosers that return their answer directly. The app is built without Picking, so the
// test installs no `pick` service and the commands turn to the older kind of call.
TEST(ExchangePickers, TheImmediateChooserStandsInWithoutABackgroundOne) {
    auto app = testing_support::demo_app();
    engine_script = Engine{};
    install(app);
    engine_script.answers["preset.import"] = R"({"imported": [{"name": "A"}], "failed": []})";
    // Filled through a reference by the chooser below, which is called only while this test runs.
    std::vector<std::string> names;
    // Returns a path at once, so a single run goes from the choice to the engine.
    app.services().pick_preset_files = [] { return PathList{"/in/a.xmp"}; };
    app.services().save_curve_presets = [&names](std::string_view name) -> std::optional<std::string> {
        names.emplace_back(name);
        return std::nullopt;  // cancelled
    };
    ASSERT_TRUE(app.run_typed("file.importPresets", json::object()));
    // Already sent without a poll or a second run, unlike in the tests above.
    ASSERT_EQ(engine_script.sent.size(), 1u);
    EXPECT_EQ(engine_script.sent[0], (std::pair<std::string, json>{"preset.import", {{"paths", {"/in/a.xmp"}}}}));
    auto cancelled = app.run_typed("file.exportCurvePresets", json::object());
    // Here cancelling is an error, with the same message as having no dialog at all, while a
    // cancelled background dialog ends quietly.
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().message, "no file dialog on this platform");
    // Proves that the chooser really was asked, with the suggested name, and that the error
    // doesn't come from skipping it.
    EXPECT_EQ(names, std::vector<std::string>{"Point Curves.bncurve"});
    // Still the one import from before: the cancelled export never got as far as the engine.
    EXPECT_EQ(engine_script.sent.size(), 1u);
}

}  // namespace
}  // namespace zorva::ui
