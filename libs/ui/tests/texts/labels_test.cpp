// The UI's labels around values, in every language: the per-language date, history and
// failure forms, rule sentences and problems, sources and filters, upper-casing.
#include "zorva/json/value_dump.h"
#include "zorva/ui/texts/labels.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "python_ref.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/catalog/query/catalog_reader.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/catalog/rules/problem.h"
#include "zorva/catalog/rules/rule_set.h"
#include "zorva/develop/presets.h"
#include "zorva/engine/session.h"
#include "zorva/engine/view/chips.h"
#include "zorva/engine/view/source.h"
#include "zorva/ui/panels/bars/chips.h"

namespace zorva::ui::i18n {
namespace {

namespace cm = catalog::model;
using catalog::rules::Match;
using catalog::rules::Rule;
using catalog::rules::RuleSet;

// Sets the thread's language for a scope.
struct InLanguage {
    // The member initializer runs before the constructor body, so `before` holds the language that
    // was active ahead of the switch. Setting the language first would save the new one and the
    // destructor would restore nothing.
    explicit InLanguage(Locale l) : before(language()) { set_language(l); }
    // Runs on each way out of the scope, including the early return of a failed ASSERT, so a
    // failing test doesn't leave its language behind for the next test on the same thread. Guards
    // in nested scopes unwind in reverse order.
    ~InLanguage() { set_language(before); }
    Locale before;
};

// The key's length picks the form: four characters for a year, seven for a month, ten for a day.
// The compact flag drops what a surrounding group would already show: "2026-08" shrinks from
// "August 2026" to "August", and the day loses both month and year. A year has nothing to drop, so
// both calls expect the same text.
TEST(DateGroupLabel, EveryLanguagesForms) {
    struct Row {
        Locale language;
        std::string_view year, month, month_compact, day, day_compact;
    };
    // 2026, 2026-08 and 2026-08-14 (a Friday).
    const Row rows[] = {
        {Locale::English, "2026", "August 2026", "August", "Friday, 14 August 2026", "Friday, 14"},
        {Locale::SimplifiedChinese, "2026年", "2026年8月", "8月", "2026年8月14日 星期五", "14日 星期五"},
        {Locale::TraditionalChinese, "2026年", "2026年8月", "8月", "2026年8月14日 星期五", "14日 星期五"},
        {Locale::Japanese, "2026年", "2026年8月", "8月", "2026年8月14日（金曜日）", "14日（金曜日）"},
        {Locale::Portuguese, "2026", "8/2026", "8", "sexta-feira, 14/8/2026", "sexta-feira, 14"},
        {Locale::Spanish, "2026", "08/2026", "08", "viernes, 14/08/2026", "viernes, 14"},
        {Locale::German, "2026", "08/2026", "08", "Freitag, 14.08.2026", "Freitag, 14."},
        {Locale::Russian, "2026", "08.2026", "8", "пятница, 14.08.2026", "пятница, 14"},
        {Locale::French, "2026", "08/2026", "08", "vendredi 14 8 2026", "vendredi 14"},
        {Locale::Ukrainian, "2026", "08.2026", "8", "п’ятниця, 14.08.2026", "п’ятниця, 14"},
        {Locale::Polish, "2026", "8 2026", "8", "piątek, 14 8 2026", "piątek, 14"},
        {Locale::Czech, "2026", "8. 2026", "8", "pátek, 14. 8. 2026", "pátek, 14."},
        {Locale::Italian, "2026", "08/2026", "08", "venerdì 14/08/2026", "venerdì 14"},
        {Locale::Georgian, "2026", "08.2026", "08", "პარასკევი, 14.08.2026", "პარასკევი, 14"},
    };
    // Makes a newly added language fail here until it gets a row. Only the number of rows is
    // compared, so a new row has to name a language that isn't listed yet.
    ASSERT_EQ(std::size(rows), Locale::COUNT);
    for (const Row& row : rows) {
        // Adds the language code to each failure message of this pass, as the expectations below
        // are the same lines for every row.
        SCOPED_TRACE(row.language.code());
        InLanguage in(row.language);
        EXPECT_EQ(date_group_label("2026", false), row.year);
        EXPECT_EQ(date_group_label("2026", true), row.year);
        EXPECT_EQ(date_group_label("2026-08", false), row.month);
        EXPECT_EQ(date_group_label("2026-08", true), row.month_compact);
        EXPECT_EQ(date_group_label("2026-08-14", false), row.day);
        EXPECT_EQ(date_group_label("2026-08-14", true), row.day_compact);
    }
}

// The date 2026-08-14 can't show how a one-digit day or a year below 1000 is padded, so these keys
// do. Padding is decided per language and per part: for 2026-03-05 Spanish writes the day bare but
// the month with two digits, giving "5/03/2026", while Russian pads both and Portuguese pads
// neither.
TEST(DateGroupLabel, DaysAndYearsThatNeedTheirOwnDigits) {
    struct Case {
        const char* name;
        Locale language;
        std::string_view key;
        bool compact;
        std::string_view expected;
    };
    const Case cases[] = {
        {"czech_year_keeps_four_digits", Locale::Czech, "0987", false, "0987"},
        {"german_year_drops_leading_zero", Locale::German, "0987", false, "987"},
        {"czech_month_of_0987", Locale::Czech, "0987-03", false, "3. 0987"},
        {"russian_day_two_digits", Locale::Russian, "2026-03-05", false, "четверг, 05.03.2026"},
        {"spanish_day_plain_month_two_digits", Locale::Spanish, "2026-03-05", false, "jueves, 5/03/2026"},
        {"portuguese_no_leading_zeros", Locale::Portuguese, "2026-03-05", false, "quinta-feira, 5/3/2026"},
        {"french_compact_month_two_digits", Locale::French, "2026-03", true, "03"},
        // A day before 1970 keeps its weekday.
        {"german_day_in_1969", Locale::German, "1969-12-31", false, "Mittwoch, 31.12.1969"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InLanguage in(c.language);
        EXPECT_EQ(date_group_label(c.key, c.compact), c.expected);
    }
}

// There are two different fallbacks. A key with the length of a month or day but impossible
// contents comes back unchanged: "2026-13" has seven characters, yet 13 is no month. A key of
// another length becomes the translated "unknown date" text: "2026-08-1" has nine characters,
// which fits none of the three forms.
TEST(DateGroupLabel, KeysThatAreNotDatesFallBackToTheTranslatedEnglishLabel) {
    struct Case {
        const char* name;
        std::string_view key;
        std::string_view german;
    };
    const Case cases[] = {
        {"no_month_13", "2026-13", "2026-13"},
        {"month_zero", "2026-00", "2026-00"},
        {"empty", "", "Unbekanntes Datum"},
        {"letters_in_day", "2026-08-1x", "2026-08-1x"},
        {"other_length", "2026-08-1", "Unbekanntes Datum"},
        {"three_characters", "202", "Unbekanntes Datum"},
    };
    // One guard covers the whole loop because every case is German, unlike the tests that switch
    // per row.
    InLanguage in(Locale::German);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(date_group_label(c.key, false), c.german);
    }
}

// Outside English the date part goes through the same day label as a group heading, and the time
// follows digit for digit, with no change to a 12-hour clock. Either a "T" or a space may separate
// the two in the stored text; the output has a space in both cases.
TEST(DisplayTime, TheDayLabelAndTheTimeAsStoredOutsideEnglish) {
    {
        InLanguage in(Locale::German);
        EXPECT_EQ(display_time("2026-08-14T09:30:00"), "Freitag, 14.08.2026 09:30:00");
        EXPECT_EQ(display_time("2026-08-14"), "Freitag, 14.08.2026");
        // Text that is no date is handed to the catalog's own function. Comparing with that
        // function's result, not a literal, keeps this test valid if the catalog's wording
        // changes.
        EXPECT_EQ(display_time("not a date"), catalog::dates::display_time("not a date"));
    }
    {
        InLanguage in(Locale::Japanese);
        EXPECT_EQ(display_time("2026-08-14 18:05:09"), "2026年8月14日（金曜日） 18:05:09");
    }
    // The blocks above have ended, so their guards have already restored the starting language.
    // This one lasts until the end of the test.
    InLanguage in(Locale::English);
    EXPECT_EQ(display_time("2026-08-14T09:30:00"), catalog::dates::display_time("2026-08-14T09:30:00"));
}

// The stored history text is English and is split into a known pattern and a name. The pattern is
// translated and the name is put where the language wants it, which isn't always at the end:
// "Reset Crop" becomes "Crop zurücksetzen" in German but "Сбросить: Crop" in Russian. A plain
// prefix replacement would fail the German and Japanese rows.
TEST(HistoryLabel, EveryLanguagesPrefixes) {
    struct Row {
        Locale language;
        std::string_view preset, reset, quick;
    };
    const Row rows[] = {
        {Locale::English, "Preset: Mine", "Reset Crop", "Quick Develop: Vibe"},
        {Locale::SimplifiedChinese, "预设：Mine", "重置Crop", "快速编辑：Vibe"},
        {Locale::TraditionalChinese, "預設集：Mine", "重設Crop", "快速顯像：Vibe"},
        {Locale::Japanese, "プリセット：Mine", "Cropをリセット", "クイック現像: Vibe"},
        {Locale::Portuguese, "Predefinição: Mine", "Redefinir Crop", "Revelação rápida: Vibe"},
        {Locale::Spanish, "Ajuste preestablecido: Mine", "Restablecer Crop", "Revelado rápido: Vibe"},
        {Locale::German, "Vorgabe: Mine", "Crop zurücksetzen", "Schnellentwicklung: Vibe"},
        {Locale::Russian, "Пресет: Mine", "Сбросить: Crop", "Быстрая коррекция: Vibe"},
        {Locale::French, "Préréglage : Mine", "Réinitialiser Crop", "Développement rapide : Vibe"},
        {Locale::Ukrainian, "Набір налаштувань: Mine", "Скинути: Crop", "Швидка обробка: Vibe"},
        {Locale::Polish, "Ustawienie wstępne: Mine", "Wyzeruj Crop", "Szybka obróbka: Vibe"},
        {Locale::Czech, "Přednastavení: Mine", "Obnovit Crop", "Rychlé vyvolání: Vibe"},
        {Locale::Italian, "Preset: Mine", "Reimposta Crop", "Sviluppo rapido: Vibe"},
        {Locale::Georgian, "პრესეტი: Mine", "ჩამოყრა: Crop", "სწრაფი დამუშავება: Vibe"},
    };
    ASSERT_EQ(std::size(rows), Locale::COUNT);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language.code());
        InLanguage in(row.language);
        EXPECT_EQ(history_label("Preset: Mine", {}), row.preset);
        EXPECT_EQ(history_label("Reset Crop", {}), row.reset);
        EXPECT_EQ(history_label("Quick Develop: Vibe", {}), row.quick);
    }
}

// A history entry carries just the preset's name, not whether it was built in, so the label needs
// the list of presets to find out. The name is translated if a built-in preset has it and no user
// preset does; otherwise it is shown as the user may have typed it.
TEST(HistoryLabel, APresetNameIsTranslatedOnlyWhenOnlyABuiltInPresetHasIt) {
    // Sets just the two members that the decision depends on; the rest of the preset keeps its
    // defaults.
    const auto preset = [](std::string name, bool builtin) {
        develop::presets::Preset p;
        p.name = std::move(name);
        p.builtin = builtin;
        return p;
    };
    InLanguage in(Locale::German);
    // "Monday" has a German translation in the carried catalog, so it shows when the name is
    // translated.
    const std::vector<develop::presets::Preset> builtin_only{preset("Monday", true)};
    // With both kinds present the entry could mean either one, so the user's spelling wins and
    // "Monday" stays.
    const std::vector<develop::presets::Preset> both{preset("Monday", true), preset("Monday", false)};
    const std::vector<develop::presets::Preset> user_only{preset("Monday", false)};
    EXPECT_EQ(history_label("Preset: Monday", builtin_only), "Vorgabe: Montag");
    EXPECT_EQ(history_label("Preset: Monday", both), "Vorgabe: Monday");
    EXPECT_EQ(history_label("Preset: Monday", user_only), "Vorgabe: Monday");
    // An empty list knows no built-in preset, so the prefix is translated but the name isn't.
    EXPECT_EQ(history_label("Preset: Monday", {}), "Vorgabe: Monday");
    // The preset rule doesn't apply to resets: the name after "Reset" is translated even with an
    // empty list, and then placed in the German pattern.
    EXPECT_EQ(history_label("Reset Monday", {}), "Montag zurücksetzen");
    EXPECT_EQ(history_label("Monday", {}), "Montag") << "any other label is translated whole";
}

// Both functions return a title and a text. The text is a sentence followed directly by the
// reason, and, if a log path is given, a blank line, the log sentence and the path. The sentences
// carry their own trailing space or full-width colon, so nothing is inserted between them and the
// reason.
TEST(FailureMessages, EveryLanguagesTexts) {
    struct Row {
        Locale language;
        std::string_view stopped, failed, log;
    };
    const Row rows[] = {
        {Locale::English, "Kelvara Zorva stopped unexpectedly: ", "Kelvara Zorva could not open its window: ",
         "The log file has the details: "},
        {Locale::SimplifiedChinese, "Kelvara Zorva 意外停止：", "Kelvara Zorva 无法打开窗口：", "详细信息见日志文件："},
        {Locale::TraditionalChinese, "Kelvara Zorva 意外停止：", "Kelvara Zorva 無法開啟視窗：", "詳細資訊請見記錄檔："},
        {Locale::Japanese, "Kelvara Zorvaが予期せず終了しました: ", "Kelvara Zorvaのウィンドウを開けませんでした: ",
         "詳しくはログファイルをご覧ください: "},
        {Locale::Portuguese, "O Kelvara Zorva parou inesperadamente: ", "O Kelvara Zorva não conseguiu abrir sua janela: ",
         "O arquivo de log tem os detalhes: "},
        {Locale::Spanish, "Kelvara Zorva se detuvo inesperadamente: ", "Kelvara Zorva no pudo abrir su ventana: ",
         "Los detalles están en el archivo de registro: "},
        {Locale::German, "Kelvara Zorva wurde unerwartet beendet: ", "Kelvara Zorva konnte sein Fenster nicht öffnen: ",
         "Einzelheiten stehen in der Protokolldatei: "},
        {Locale::Russian, "Kelvara Zorva неожиданно остановился: ", "Kelvara Zorva не удалось открыть окно: ",
         "Подробности в файле журнала: "},
        {Locale::French, "Kelvara Zorva s\u2019est arrêté de façon inattendue : ",
         "Kelvara Zorva n\u2019a pas pu ouvrir sa fenêtre : ", "Consultez le fichier journal pour plus de détails : "},
        {Locale::Ukrainian, "Kelvara Zorva несподівано зупинився: ", "Kelvara Zorva не вдалося відкрити вікно: ",
         "Подробиці у файлі журналу: "},
        {Locale::Polish, "Kelvara Zorva stopped unexpectedly: ", "Kelvara Zorva nie mógł otworzyć okna: ",
         "Szczegóły znajdują się w pliku dziennika: "},
        {Locale::Czech, "Kelvara Zorva stopped unexpectedly: ", "Kelvara Zorva nedokázal otevřít okno: ",
         "Podrobnosti najdete v souboru protokolu: "},
        {Locale::Italian, "Kelvara Zorva stopped unexpectedly: ",
         "Kelvara Zorva non è riuscito ad aprire la sua finestra: ", "I dettagli sono nel file di log: "},
        {Locale::Georgian, "Kelvara Zorva stopped unexpectedly: ", "Kelvara Zorva-მა ფანჯარა ვერ გახსნა: ",
         "დეტალები ჟურნალის ფაილშია: "},
    };
    ASSERT_EQ(std::size(rows), Locale::COUNT);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language.code());
        InLanguage in(row.language);
        const auto [stop_title, stop] = stopped_message("boom", "/x/zorva.log");
        // The title is looked up through `tr`, so it follows the translation catalog. The check at
        // the end of the test pins one German title literally, which would catch a lookup that
        // merely returns the English key.
        EXPECT_EQ(stop_title, tr("Kelvara Zorva stopped"));
        // The stop message of the languages without their own texts uses the English log sentence.
        const std::string_view stop_log =
            row.stopped.starts_with("Kelvara Zorva stopped") ? "The log file has the details: " : row.log;
        // For English this adds up to "Kelvara Zorva stopped unexpectedly: boom", a blank line,
        // and "The log file has the details: /x/zorva.log".
        EXPECT_EQ(stop, std::string(row.stopped) + "boom\n\n" + std::string(stop_log) + "/x/zorva.log");
        // Without a log path the text ends right after the reason, with no blank line and no log
        // sentence.
        const auto [fail_title, fail] = startup_failed_message("no GL", std::nullopt);
        EXPECT_EQ(fail_title, tr("Kelvara Zorva could not start"));
        EXPECT_EQ(fail, std::string(row.failed) + "no GL");
        // The startup text uses the row's own log sentence for every language. Polish, Czech,
        // Italian and Georgian therefore show a translated log sentence here but the English one
        // in the stop message above.
        EXPECT_EQ(startup_failed_message("e", "l").second, std::string(row.failed) + "e\n\n" + std::string(row.log) + "l");
    }
    InLanguage in(Locale::German);
    EXPECT_EQ(stopped_message("x", std::nullopt).first, "Kelvara Zorva wurde beendet");
}

// The parameters are ordered path, code, field for readable calls, while the aggregate takes the
// field before the code. Keep the two orders in mind when adding a member.
catalog::rules::Problem problem(std::vector<std::size_t> path, std::uint8_t code, std::optional<std::string> field) {
    return {std::move(path), "", std::move(field), code};
}

// The path holds zero-based positions from the outermost group inwards and is shown one-based with
// dots: {1, 0} becomes "#2.1". An empty path drops the number altogether. A known field is shown
// by its translated label, an unknown one by its key, and without a field the separator disappears
// too.
TEST(ProblemLine, PositionsFieldLabelAndTheLanguagesSeparator) {
    struct Case {
        const char* name;
        Locale language;
        catalog::rules::Problem problem;
        std::string_view expected;
    };
    // The saturation case guards the step from zero-based to one-based: adding one to SIZE_MAX
    // would wrap to 0 and print "#0", so the largest value is printed as it is. The expected
    // digits are 2^64 - 1 and so assume a 64-bit size_t.
    const Case cases[] = {
        {"japanese_fullwidth_colon", Locale::Japanese, problem({1, 0}, 3, "rating"), "#2.1 レーティング：数値が必要です"},
        {"chinese_fullwidth_colon", Locale::SimplifiedChinese, problem({0}, 3, "rating"), "#1 评分：需要一个数字"},
        {"german_colon_and_space", Locale::German, problem({1, 0}, 3, "rating"), "#2.1 Bewertung: braucht eine Zahl"},
        {"english", Locale::English, problem({1, 0}, 3, "rating"), "#2.1 Rating: needs a number"},
        {"no_path", Locale::English, problem({}, 3, "rating"), "Rating: needs a number"},
        {"no_field", Locale::English, problem({2}, 21, std::nullopt), "#3 This group is empty: add a rule or remove it."},
        {"unknown_field_named_by_its_key", Locale::English, problem({0}, 0, "mood"), "#1 mood: isn't a field rules know"},
        {"position_saturates", Locale::English, problem({SIZE_MAX}, 3, std::nullopt),
         "#18446744073709551615 needs a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InLanguage in(c.language);
        EXPECT_EQ(problem_line(c.problem), c.expected);
    }
    // The language is passed in here, so the call needs no guard and doesn't depend on the
    // thread's language.
    EXPECT_EQ(problem_text_in(Locale::Japanese, problem({}, 3, std::nullopt)), "数値が必要です");
}

// The value is JSON, so braces at the call site choose its shape: {{"n", 3}, {"unit", "weeks"}}
// becomes an object because each element is a pair starting with a string, while {100, 400}
// becomes an array.
Rule field_rule(std::string field, std::string op, nlohmann::json value) {
    return Rule{Rule::Field{std::move(field), std::move(op), std::move(value)}};
}

RuleSet rule_set(Match mode, std::vector<Rule> rules) { return RuleSet{mode, std::move(rules)}; }

// Any joins its rules with "or" and All with "and". None joins with "or" as well and wraps the
// result in "none of (...)". A nested group gets parentheses even around a single rule.
TEST(RulesLabel, SentencesOfRuleSets) {
    catalog::Catalog catalog;
    cm::Album trips;
    trips.id = cm::AlbumId{4};
    trips.name = "Trips";
    // The album must be in the catalog before any sentence is built: a rule stores just the id 4,
    // and the name "Trips" is looked up when the rule is described.
    ASSERT_TRUE(catalog.apply(catalog::ops::AddAlbum{trips}));
    const Rule rating = field_rule("rating", "gte", 3);
    const Rule pick = field_rule("flag", "is", "pick");
    struct Case {
        const char* name;
        RuleSet rules;
        std::string_view expected;
    };
    // Incomplete rules still give a sentence. A time span without a unit falls back to days, and
    // one without a number prints JSON null. An unknown field shows just its key, while an unknown
    // operator is printed raw between label and value. A choice outside the known ones appears as
    // it is. For yes-or-no fields both "yes" and false are understood, and anything else is
    // printed as JSON, which is why "maybe" keeps its quotes. An operator without a value must not
    // leave a trailing space.
    const Case cases[] = {
        {"any", rule_set(Match::Any, {rating, pick}), "Rating is ≥ 3 or Pick Flag is Picked"},
        {"all", rule_set(Match::All, {rating, pick}), "Rating is ≥ 3 and Pick Flag is Picked"},
        {"none", rule_set(Match::None, {rating, pick}), "none of (Rating is ≥ 3 or Pick Flag is Picked)"},
        {"group", rule_set(Match::All, {rating, Rule{Rule::Group{rule_set(Match::Any, {pick})}}}),
         "Rating is ≥ 3 and (Pick Flag is Picked)"},
        {"in_last_with_unit", rule_set(Match::All, {field_rule("captureDate", "inLast", {{"n", 3}, {"unit", "weeks"}})}),
         "Capture Date is in the last 3 weeks"},
        {"in_last_without_unit", rule_set(Match::All, {field_rule("importDate", "notInLast", {{"n", 2}})}),
         "Import Date isn't in the last 2 days"},
        {"in_last_without_n", rule_set(Match::All, {field_rule("editDate", "inLast", nlohmann::json::object())}),
         "Edit Date is in the last null days"},
        {"unknown_field", rule_set(Match::All, {field_rule("mood", "is", "happy")}), "mood"},
        {"unknown_operator", rule_set(Match::All, {field_rule("rating", "near", 2)}), "Rating near 2"},
        {"choice_not_a_string", rule_set(Match::All, {field_rule("label", "is", 7)}), "Color Label is 7"},
        {"choice_not_a_choice", rule_set(Match::All, {field_rule("label", "is", "teal")}), "Color Label is teal"},
        {"yes", rule_set(Match::All, {field_rule("hasGps", "is", "yes")}), "Has GPS is Yes"},
        {"no", rule_set(Match::All, {field_rule("edited", "is", false)}), "Has Edits is No"},
        {"neither", rule_set(Match::All, {field_rule("edited", "is", "maybe")}), "Has Edits is \"maybe\""},
        {"text_value", rule_set(Match::All, {field_rule("camera", "contains", "X-T5")}), "Camera contains X-T5"},
        {"null_value_trimmed", rule_set(Match::All, {field_rule("title", "isEmpty", nullptr)}), "Title is empty"},
        {"number_list", rule_set(Match::All, {field_rule("iso", "between", {100, 400})}), "ISO Speed is between [100,400]"},
        {"album", rule_set(Match::All, {field_rule("album", "is", 4)}), "Album is \u201cTrips\u201d"},
        {"empty", rule_set(Match::Any, {}), ""},
    };
    InLanguage in(Locale::English);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rules_label::describe(c.rules, catalog), c.expected);
    }
}

// Describing a set calls itself for each nested group, so the depth limit bounds both the
// recursion and the length of the sentence.
TEST(RulesLabel, SixteenLevelsDownIsANestedGroup) {
    catalog::Catalog catalog;
    RuleSet inner = rule_set(Match::All, {field_rule("rating", "gte", 3)});
    // Each pass puts the previous set into a group of a new one. After sixteen passes the original
    // rating rule sits at depth 16, where the placeholder replaces it, inside sixteen pairs of
    // parentheses.
    for (int i = 0; i < 16; ++i) inner = rule_set(Match::All, {Rule{Rule::Group{inner}}});
    std::string expected = "Rating is ≥ 3";
    std::string nested = "Nested group";
    // The top set is at depth 0; sixteen groups below it the description stops.
    for (int i = 0; i < 16; ++i) nested = "(" + nested + ")";
    InLanguage english(Locale::English);
    EXPECT_EQ(rules_label::describe(inner, catalog), nested);
    // The third argument is the depth to start from. At 16 the limit is already reached, so the
    // top set itself becomes the placeholder, without parentheses.
    EXPECT_EQ(rules_label::describe(inner, catalog, 16), "Nested group");
    {
        InLanguage german(Locale::German);
        // Starting beyond the limit gives the same result as starting on it, so the limit has to
        // be a "this deep or deeper" test and not an equality.
        EXPECT_EQ(rules_label::describe(inner, catalog, 20), "Verschachtelte Gruppe");
        // The sentence is translated piece by piece. "none of" and "Yes" change, while the label
        // and "is" stay English in this expectation.
        EXPECT_EQ(rules_label::describe(rule_set(Match::None, {field_rule("edited", "is", true)}), catalog),
                  "keine von (Has Edits is Ja)");
    }
}

// Python supplies the expected values, so the case mapping isn't checked against a second
// hand-written table. Words and results travel as JSON arrays and are matched by index, so the
// script has to keep the order and return an entry for the empty word too.
TEST(UpperFirst, AgreesWithPythonOnFirstLetters) {
    // The first letters of words in several scripts; Python's str.upper gives the full mapping.
    const std::vector<std::string> words{"", "s", "straße", "ßtraße", "émile", "ǆungla", "ﬁsh", "ŉapa", "ΐ", "ωμέγα",
                                         "ǰ", "ё", "ꞵeta", "1st", "ıi", "ꭰ", "ა", "ᲐᲑ", "ⴀ", "ǳ", "ȿ"};
    nlohmann::json texts = nlohmann::json::array();
    for (const std::string& w : words) texts.push_back(w);
    const std::string path = ::testing::TempDir() + "/upper_first_words.json";
    // The stream is a temporary that is destroyed at the end of this statement. That flushes and
    // closes the file before Python opens it; a named stream would still be holding unwritten data
    // at that point.
    std::ofstream(path) << zorva::json::dump_text(texts);
    std::string ran;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/data/upper_first.py", "'" + path + "'", ran));
    std::filesystem::remove(path);
    const nlohmann::json expected = zorva::json::parse_text(ran);
    // An ASSERT, because the loop below indexes the results by the position of the word.
    ASSERT_EQ(expected.size(), words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE(words[i]);
        EXPECT_EQ(upper_first(words[i]), expected[i].get<std::string>());
    }
    // These results are fixed without Python's help. One letter may turn into two, and just the
    // first letter changes: "ß" becomes "SS" while the second "ß" stays. Georgian letters do have
    // capitals in Unicode, yet the word is left as it is.
    EXPECT_EQ(upper_first("ßtraße"), "SStraße");
    EXPECT_EQ(upper_first("ქართული"), "ქართული");
    EXPECT_EQ(upper_first("\xff\xfe"), "\xff\xfe") << "broken bytes stay";
}

// A source gives its own English label, and the UI translates that label, except for an album,
// which shows the name its user chose.
TEST(Sources, LabelsAndTitles) {
    catalog::Catalog catalog;
    cm::Album album;
    album.id = cm::AlbumId{9};
    album.name = "Monday";  // an album's own name is never translated
    ASSERT_TRUE(catalog.apply(catalog::ops::AddAlbum{album}));
    using engine::view::LibrarySource;
    using Kind = LibrarySource::Kind;
    struct Case {
        LibrarySource source;
        std::string_view english;
    };
    // Album 9 is in the catalog and shows its name. Album 10 isn't, so it falls back to the
    // general word "Album".
    const Case cases[] = {
        {LibrarySource::of(Kind::All), "All Photos"},
        {LibrarySource::of(Kind::RecentlyAdded), "Recently Added"},
        {LibrarySource::of_album(cm::AlbumId{9}), "Monday"},
        {LibrarySource::of_album(cm::AlbumId{10}), "Album"},
        {LibrarySource::of(Kind::RecentlyDeleted), "Recently Deleted"},
        {LibrarySource::of(Kind::Picks), "Picks"},
        {LibrarySource::of(Kind::Folder), "Folder"},
        {LibrarySource::of(Kind::Missing), "Missing Photos"},
        {LibrarySource::of(Kind::LibraryFolder), "Folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(c.source.label(catalog), c.english);
        InLanguage in(Locale::German);
        // The English label doubles as the translation key. Album 9 needs the exception because
        // its name is also a translatable word: sent through `tr`, it would come out as "Montag".
        EXPECT_EQ(source_label(c.source, catalog), c.source.album_id() == cm::AlbumId{9} ? "Monday" : tr(c.english));
    }

    engine::Session session;
    session.library.view.source = LibrarySource::of(Kind::LibraryFolder);
    session.library.view.library_folder = "/Photos/2024/Rome";
    // The title keeps the last two parts of the folder's path, so "/Photos/2024/Rome" becomes
    // "2024/Rome". Without a folder it falls back to the source's label, as the next check shows.
    // No guard is active here, so these texts rely on the thread starting in English.
    EXPECT_EQ(source_title(session), "2024/Rome");
    session.library.view.library_folder.reset();
    EXPECT_EQ(source_title(session), "Folder");
    session.library.view.source = LibrarySource::of(Kind::Picks);
    EXPECT_EQ(source_title(session), "Picks");
}

// "Monday" serves as a probe: it has a German translation, so wherever it comes back unchanged the
// name was not sent through the translation.
TEST(ColorAndChoiceLabels, CustomNamesStayAndBuiltInsTranslate) {
    catalog::Catalog catalog;
    ASSERT_TRUE(catalog.apply(catalog::ops::SetLabelName{cm::ColorLabel::Red, "Monday"}));
    InLanguage in(Locale::German);
    EXPECT_EQ(color_label(catalog, cm::ColorLabel::Red), "Monday");
    EXPECT_EQ(color_label(catalog, cm::ColorLabel::Blue), tr("Blue"));
    EXPECT_EQ(choice_text("flag", "pick"), tr("Picked"));
    // A value that isn't among the field's choices is returned as it is, so an unexpected stored
    // value stays visible.
    EXPECT_EQ(choice_text("flag", "maybe"), "maybe");
    EXPECT_EQ(choice_text("rating", "Monday"), "Monday") << "no choices: the value as it is";
    EXPECT_EQ(bool_text(true), tr_ctx_in(Locale::German, "Yes"));
    EXPECT_EQ(bool_text(false), "Nein");
    EXPECT_EQ(profile_label("bn.color", "Monday"), "Montag") << "a built-in look's name is translated";
    // The id in the first argument decides, not the name: the same "Monday" is translated for the
    // look above and kept for this one.
    EXPECT_EQ(profile_label("camera.standard", "Monday"), "Monday");
}

// English uses the filter's own description. Other languages build the text from the filter's
// chips, joined by a middle dot, so a change to the chips' order or wording also shows up here.
TEST(FilterLabel, EnglishDescribesAndOtherLanguagesJoinChips) {
    catalog::Catalog catalog;
    catalog::query::Filter filter;
    {
        InLanguage in(Locale::German);
        EXPECT_EQ(filter_label(filter, catalog), "") << "no chips, empty text";
    }
    filter.rating = 3;
    filter.date = "2026-08-14";
    filter.camera = "X-T5";
    {
        InLanguage in(Locale::English);
        EXPECT_EQ(filter_label(filter, catalog), filter.describe_in(catalog::query::CatalogReader(catalog)));
    }
    InLanguage in(Locale::German);
    // The order comes from the chips and not from the order of assignment: the date was set before
    // the camera but follows it here.
    EXPECT_EQ(filter_label(filter, catalog),
              "Bewertung ≥ 3★ \u00b7 Camera: X-T5 \u00b7 Date: Freitag, 14.08.2026");
}

// A chip pairs a caption with a JSON object of the filter members to reset when it is removed.
// Optional members are reset with null, lists with an empty array, the search text with an empty
// string, and the rating with 0 together with its default comparison.
TEST(FilterChips, CaptionsAndClearObjects) {
    catalog::Catalog catalog;
    ASSERT_TRUE(catalog.apply(catalog::ops::SetLabelName{cm::ColorLabel::Blue, "Sky"}));
    using catalog::query::Filter;
    struct Case {
        const char* name;
        std::function<void(Filter&)> set;
        std::string_view caption;
        nlohmann::json clear;
    };
    // A single label and the label list share one chip, and a colour present in both is named
    // once: Red plus {Red, Blue} gives "Red or Sky", with Blue under its custom name. Removing the
    // chip must therefore reset both members. A blank folder or an empty rule set makes no chip,
    // but an empty lens does, since being set is what counts there. In the same way `edited` set
    // to false is a filter of its own and differs from not being set.
    const Case cases[] = {
        {"search_trimmed", [](Filter& f) { f.text = "  sea "; }, "Search: \u201csea\u201d", {{"text", ""}}},
        {"rating_at_most", [](Filter& f) { f.rating = 2, f.rating_op = catalog::query::RatingOp::AtMost; },
         "Rating \u2264 2\u2605", {{"rating", 0}, {"ratingOp", "atLeast"}}},
        {"flag", [](Filter& f) { f.flag = cm::Flag::Reject; }, "Flag: reject", {{"flag", nullptr}}},
        {"label_not_repeated", [](Filter& f) { f.label = cm::ColorLabel::Red, f.labels = {cm::ColorLabel::Red, cm::ColorLabel::Blue}; },
         "Label: Red or Sky", {{"label", nullptr}, {"labels", nlohmann::json::array()}}},
        {"label_alone", [](Filter& f) { f.label = cm::ColorLabel::Green; }, "Label: Green",
         {{"label", nullptr}, {"labels", nlohmann::json::array()}}},
        {"kind", [](Filter& f) { f.kind = cm::MediaKind::Video; }, "Type: Videos", {{"kind", nullptr}}},
        {"merged_other", [](Filter& f) { f.merged = "pano"; }, "Type: Merged", {{"merged", nullptr}}},
        {"unedited", [](Filter& f) { f.edited = false; }, "Unedited", {{"edited", nullptr}}},
        {"empty_lens", [](Filter& f) { f.lens = ""; }, "Lens: ", {{"lens", nullptr}}},
        {"date", [](Filter& f) { f.date = "2024-03-05"; }, "Date: March 5, 2024", {{"date", nullptr}}},
        {"blank_folder_no_chip", [](Filter& f) { f.library_folder = "  "; }, "", nullptr},
        {"folder", [](Filter& f) { f.library_folder = "/p/2024/Rome"; }, "Folder: 2024/Rome", {{"libraryFolder", nullptr}}},
        {"both_dates", [](Filter& f) { f.date_from = "2024-01-01", f.date_to = "2024-02-01"; },
         "Captured 2024-01-01 \u2013 2024-02-01", {{"dateFrom", nullptr}, {"dateTo", nullptr}}},
        {"date_from", [](Filter& f) { f.date_from = "2024-01-01"; }, "Captured from 2024-01-01", {{"dateFrom", nullptr}}},
        {"rules_empty_no_chip", [](Filter& f) { f.rule_set = RuleSet{}; }, "", nullptr},
        {"only", [](Filter& f) { f.only = {cm::PhotoId{1}, cm::PhotoId{2}, cm::PhotoId{3}}; }, "Only 3 photos",
         {{"only", nlohmann::json::array()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new filter for each case keeps members set by earlier cases out, which the check for
        // exactly one chip depends on.
        Filter filter;
        c.set(filter);
        const auto chips = engine::view::filter_chips(filter, catalog);
        // An empty caption in the table means that no chip is expected; the `clear` value of such
        // a row is not looked at.
        if (c.caption.empty()) {
            EXPECT_TRUE(chips.empty());
            continue;
        }
        // An ASSERT, because the next lines read the first chip.
        ASSERT_EQ(chips.size(), 1u);
        EXPECT_EQ(chips[0].caption, c.caption);
        EXPECT_EQ(*chips[0].clear, c.clear);
    }
    EXPECT_TRUE(engine::view::filter_chips(Filter{}, catalog).empty());
}

// The parts are read as numbers, so "2024-3" and "2024-03" give the same words. Month 13, a month
// that isn't a number and a key with four parts come back unchanged.
TEST(DateLabel, DateKeysInWords) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"2024", "2024"},         {"2024-03", "March 2024"},   {"2024-3", "March 2024"},
        {"2024-03-05", "March 5, 2024"}, {"2024-13", "2024-13"}, {"2024-xx", "2024-xx"},
        {"2024-03-05-1", "2024-03-05-1"}, {"2024-03-00", "March , 2024"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(engine::view::date_label(text), expected) << text;
}

// The chips are built once and their labels are then made in two languages. The label function
// also takes the filter and the catalog, because a finished English caption such as "Date: August
// 14, 2026" no longer holds the key that the German date is made from.
TEST(ChipLabels, RebuiltInTheUsersLanguage) {
    catalog::Catalog catalog;
    catalog::query::Filter filter;
    filter.flag = cm::Flag::Pick;
    filter.date = "2026-08-14";
    filter.date_from = "2026-08-14";
    filter.only = {cm::PhotoId{1}, cm::PhotoId{2}};
    filter.rating = 4;
    filter.rule_set = rule_set(Match::Any, {field_rule("rating", "gte", 3), field_rule("edited", "is", true)});
    const auto chips = engine::view::filter_chips(filter, catalog);
    std::vector<std::string> german, english;
    {
        InLanguage in(Locale::German);
        for (const auto& chip : chips) german.push_back(panels::chips::display_label(chip, filter, catalog));
    }
    // Runs after the German guard has ended, so it uses the thread's starting language, which the
    // expected texts take to be English.
    for (const auto& chip : chips) english.push_back(panels::chips::display_label(chip, filter, catalog));
    EXPECT_EQ(english, (std::vector<std::string>{"Rating \u2265 4\u2605", "Flag: pick", "Date: August 14, 2026",
                                                 "Captured from 2026-08-14",
                                                 "Rules: " + filter.rule_set->describe_with(catalog::query::CatalogReader(catalog)),
                                                 "Only 2 photos"}));
    // Both dates turn into the full German day label, although the English "Captured from" chip
    // shows the bare key. Words without a German text, such as "Flag" and "Captured from", stay
    // English around the translated parts.
    EXPECT_EQ(german, (std::vector<std::string>{"Bewertung \u2265 4\u2605", "Flag: pick", "Date: Freitag, 14.08.2026",
                                                "Captured from Freitag, 14.08.2026",
                                                "Rules: Bewertung is \u2265 3 oder Has Edits is Ja", "Only 2 Fotos"}));
}

}  // namespace
}  // namespace zorva::ui::i18n
