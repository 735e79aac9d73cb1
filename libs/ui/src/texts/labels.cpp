/*
 * Turns catalog and engine values into the text shown in the current language: dates, filters,
 * sources, history steps, rule sets, problems and fatal errors. Lower layers hand over English
 * labels or raw ids, which are translated here through tr or through tables indexed by the
 * language where word order matters. Names the user gave are kept out of translation wherever the
 * code can tell them apart. What can't be recognised falls back to its English label or raw value
 * instead of failing. Rule sets are described recursively, with describe and phrase calling each
 * other.
 */
#include "zorva/ui/texts/labels.h"

#include <fmt/format.h>

#include <array>
#include <limits>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/catalog/folders/paths.h"
#include "zorva/catalog/query/catalog_reader.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/catalog/rules/describe.h"
#include "zorva/catalog/rules/fields.h"
#include "zorva/catalog/rules/problem.h"
#include "zorva/catalog/rules/rule_set.h"
#include "zorva/develop/presets.h"
#include "zorva/engine/presets/presets.h"
#include "zorva/engine/session.h"
#include "zorva/engine/view/chips.h"
#include "zorva/engine/view/source.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/panels/bars/chips.h"

namespace zorva::ui::i18n {
namespace {

// Per-language forms, indexed by the language's number. The date formats take
// {0} the year, {1} the month, {2} the day and {3} the translated weekday.
struct DateFormats {
    // The compact forms are for places that already show the larger unit: month_compact leaves out
    // the year, day_compact the month and year.
    std::string_view year, month, month_compact, day, day_compact;
};
// A form may use only the arguments its call passes: the year form gets {0}, the month forms {0}
// and {1}, the day forms all four. Leaving one out is fine, but naming one that isn't passed
// throws when formatting. {1:02} pads, so March is 03, while {1} gives 3.
constexpr std::array<DateFormats, Locale::COUNT> DATE_FORMATS{{
    {"{0}", "{1}/{0}", "{1}", "{3}, {2}/{1}/{0}", "{3}, {2}"},  // English: not used (English labels)
    {"{0}年", "{0}年{1}月", "{1}月", "{0}年{1}月{2}日 {3}", "{2}日 {3}"},
    {"{0}年", "{0}年{1}月", "{1}月", "{0}年{1}月{2}日 {3}", "{2}日 {3}"},
    {"{0}年", "{0}年{1}月", "{1}月", "{0}年{1}月{2}日（{3}）", "{2}日（{3}）"},
    {"{0}", "{1}/{0}", "{1}", "{3}, {2}/{1}/{0}", "{3}, {2}"},
    {"{0}", "{1:02}/{0}", "{1:02}", "{3}, {2}/{1:02}/{0}", "{3}, {2}"},
    {"{0}", "{1:02}/{0}", "{1:02}", "{3}, {2}.{1:02}.{0}", "{3}, {2}."},
    {"{0}", "{1:02}.{0}", "{1}", "{3}, {2:02}.{1:02}.{0}", "{3}, {2}"},
    {"{0}", "{1:02}/{0}", "{1:02}", "{3} {2} {1} {0}", "{3} {2}"},
    {"{0}", "{1:02}.{0}", "{1}", "{3}, {2:02}.{1:02}.{0}", "{3}, {2}"},
    {"{0}", "{1} {0}", "{1}", "{3}, {2} {1} {0}", "{3}, {2}"},
    {"{0:04}", "{1}. {0:04}", "{1}", "{3}, {2}. {1}. {0:04}", "{3}, {2}."},
    {"{0}", "{1:02}/{0}", "{1:02}", "{3} {2}/{1:02}/{0}", "{3} {2}"},
    {"{0}", "{1:02}.{0}", "{1:02}", "{3}, {2:02}.{1:02}.{0}", "{3}, {2}"},
}};

struct HistoryForms {
    // Each form takes one name, and its place varies: "Reset {}" but "{} zurücksetzen".
    std::string_view preset, reset, quick;
};
constexpr std::array<HistoryForms, Locale::COUNT> HISTORY_FORMS{{
    {"Preset: {}", "Reset {}", "Quick Develop: {}"},
    {"预设：{}", "重置{}", "快速编辑：{}"},
    {"預設集：{}", "重設{}", "快速顯像：{}"},
    {"プリセット：{}", "{}をリセット", "クイック現像: {}"},
    {"Predefinição: {}", "Redefinir {}", "Revelação rápida: {}"},
    {"Ajuste preestablecido: {}", "Restablecer {}", "Revelado rápido: {}"},
    {"Vorgabe: {}", "{} zurücksetzen", "Schnellentwicklung: {}"},
    {"Пресет: {}", "Сбросить: {}", "Быстрая коррекция: {}"},
    {"Préréglage : {}", "Réinitialiser {}", "Développement rapide : {}"},
    {"Набір налаштувань: {}", "Скинути: {}", "Швидка обробка: {}"},
    {"Ustawienie wstępne: {}", "Wyzeruj {}", "Szybka obróbka: {}"},
    {"Přednastavení: {}", "Obnovit {}", "Rychlé vyvolání: {}"},
    {"Preset: {}", "Reimposta {}", "Sviluppo rapido: {}"},
    {"პრესეტი: {}", "ჩამოყრა: {}", "სწრაფი დამუშავება: {}"},
}};

// The text before the error and the sentence before the log file's path.
struct FailureTexts {
    // Both texts carry their own closing colon and any space after it, because failure() appends
    // the error and the path directly.
    std::string_view before_error, before_log;
};
constexpr std::string_view LOG_EN = "The log file has the details: ";
constexpr std::array<FailureTexts, Locale::COUNT> STOPPED{{
    {"Kelvara Zorva stopped unexpectedly: ", LOG_EN},
    {"Kelvara Zorva 意外停止：", "详细信息见日志文件："},
    {"Kelvara Zorva 意外停止：", "詳細資訊請見記錄檔："},
    {"Kelvara Zorvaが予期せず終了しました: ", "詳しくはログファイルをご覧ください: "},
    {"O Kelvara Zorva parou inesperadamente: ", "O arquivo de log tem os detalhes: "},
    {"Kelvara Zorva se detuvo inesperadamente: ", "Los detalles están en el archivo de registro: "},
    {"Kelvara Zorva wurde unerwartet beendet: ", "Einzelheiten stehen in der Protokolldatei: "},
    {"Kelvara Zorva неожиданно остановился: ", "Подробности в файле журнала: "},
    {"Kelvara Zorva s\u2019est arrêté de façon inattendue : ", "Consultez le fichier journal pour plus de détails : "},
    {"Kelvara Zorva несподівано зупинився: ", "Подробиці у файлі журналу: "},
    {"Kelvara Zorva stopped unexpectedly: ", LOG_EN},
    {"Kelvara Zorva stopped unexpectedly: ", LOG_EN},
    {"Kelvara Zorva stopped unexpectedly: ", LOG_EN},
    {"Kelvara Zorva stopped unexpectedly: ", LOG_EN},
}};
constexpr std::array<FailureTexts, Locale::COUNT> START_FAILED{{
    {"Kelvara Zorva could not open its window: ", LOG_EN},
    {"Kelvara Zorva 无法打开窗口：", "详细信息见日志文件："},
    {"Kelvara Zorva 無法開啟視窗：", "詳細資訊請見記錄檔："},
    {"Kelvara Zorvaのウィンドウを開けませんでした: ", "詳しくはログファイルをご覧ください: "},
    {"O Kelvara Zorva não conseguiu abrir sua janela: ", "O arquivo de log tem os detalhes: "},
    {"Kelvara Zorva no pudo abrir su ventana: ", "Los detalles están en el archivo de registro: "},
    {"Kelvara Zorva konnte sein Fenster nicht öffnen: ", "Einzelheiten stehen in der Protokolldatei: "},
    {"Kelvara Zorva не удалось открыть окно: ", "Подробности в файле журнала: "},
    {"Kelvara Zorva n\u2019a pas pu ouvrir sa fenêtre : ", "Consultez le fichier journal pour plus de détails : "},
    {"Kelvara Zorva не вдалося відкрити вікно: ", "Подробиці у файлі журналу: "},
    {"Kelvara Zorva nie mógł otworzyć okna: ", "Szczegóły znajdują się w pliku dziennika: "},
    {"Kelvara Zorva nedokázal otevřít okno: ", "Podrobnosti najdete v souboru protokolu: "},
    {"Kelvara Zorva non è riuscito ad aprire la sua finestra: ", "I dettagli sono nel file di log: "},
    {"Kelvara Zorva-მა ფანჯარა ვერ გახსნა: ", "დეტალები ჟურნალის ფაილშია: "},
}};

// The English compact form: a month's name alone, a day without its month and year.
std::string english_compact(std::string_view key, std::string label) {
    // "March 2024" becomes "March"; a label without a space is kept whole, as find then gives
    // npos.
    if (key.size() == 7) return label.substr(0, label.find(' '));
    if (key.size() == 10) {
        std::size_t words = 1 + static_cast<std::size_t>(std::ranges::count(label, ' '));
        // Fewer than three words means there is no month and year to cut. The check also ensures
        // that both searches below find a space.
        if (words < 3) return label;
        std::size_t cut = label.size();
        // Steps back over the last two spaces, dropping the last two words: "Saturday, 9 March
        // 2024" becomes "Saturday, 9".
        for (int i = 0; i < 2; ++i) cut = label.rfind(' ', cut - 1);
        return label.substr(0, cut);
    }
    return label;
}

std::string json_text(const nlohmann::json& value) { return zorva::json::dump_text(value); }

// Returns the title and the body. Without a log path the body ends after the error, so no sentence
// points to a file that isn't there to name.
std::pair<std::string, std::string> failure(std::string_view title, const FailureTexts& texts, std::string_view error,
                                            std::optional<std::string_view> log_path) {
    std::string message{texts.before_error};
    message += error;
    if (log_path) {
        message += "\n\n";
        message += texts.before_log;
        message += *log_path;
    }
    return {std::string(title), std::move(message)};
}

// The three Unicode ranges that hold Georgian letters. upper_first leaves these alone, since the
// Georgian capitals are meant for words set wholly in capitals, not for a first letter.
bool in_georgian_block(char32_t c) {
    return (c >= 0x10A0 && c <= 0x10FF) || (c >= 0x1C90 && c <= 0x1CBF) || (c >= 0x2D00 && c <= 0x2D2F);
}

}  // namespace

// The key's length decides the kind of group: 4 for a year ("2024"), 7 for a month ("2024-03"), 10
// for a day ("2024-03-09"). Any other length, or a part that can't be read, gives the translated
// English label.
std::string date_group_label(std::string_view key, bool compact) {
    const std::string label = catalog::dates::group_label(key);
    // The qualifier is needed: the new variable already hides the function of the same name within
    // its own initializer.
    const Locale language = i18n::language();
    if (language == Locale::English) return compact ? english_compact(key, label) : label;

    // The English label translated; for a group without a date that is "Unknown Date".
    const auto fallback = [&] { return std::string(label == "Unknown Date" ? tr("Unknown Date") : tr(label)); };
    if (key.size() < 4) return fallback();
    const std::optional<unsigned> year = engine::view::date_part(key.substr(0, 4));
    if (!year) return fallback();
    const DateFormats& forms = DATE_FORMATS[language];
    if (key.size() == 4) return fmt::format(fmt::runtime(forms.year), *year);
    if (key.size() < 7) return fallback();
    const std::optional<unsigned> month = engine::view::date_part(key.substr(5, 2));
    // "2024-13" has a readable year but stops here and shows the fallback, so a wrong month never
    // reaches a form.
    if (!month || *month < 1 || *month > 12) return fallback();
    if (key.size() == 7) return fmt::format(fmt::runtime(compact ? forms.month_compact : forms.month), *year, *month);
    if (key.size() != 10) return fallback();
    const std::optional<std::string_view> weekday = catalog::dates::weekday(key);
    const std::optional<unsigned> day = engine::view::date_part(key.substr(8, 2));
    if (!weekday || !day) return fallback();
    // For "2024-03-09" the form "{0}年{1}月{2}日 {3}" gives "2024年3月9日" and the weekday; its compact
    // form gives "9日" and the weekday.
    return fmt::format(fmt::runtime(compact ? forms.day_compact : forms.day), *year, *month, *day, tr(*weekday));
}

std::string display_time(std::string_view text) {
    // normalize_iso serves only as a test here; the text itself is cut up below, so its first ten
    // characters have to be the date.
    if (language() == Locale::English || !catalog::dates::normalize_iso(text))
        return catalog::dates::display_time(text);
    std::string out = date_group_label(text.substr(0, 10), false);
    // Position 10 holds the separator between date and time, and is replaced by a space:
    // "2024-03-09T14:05" keeps "14:05". With 10 or 11 characters there is no time to add, and the
    // date stands alone.
    if (text.size() >= 12) {
        out += ' ';
        out += text.substr(11);
    }
    return out;
}

std::string filter_label(const catalog::query::Filter& filter, const catalog::Catalog& catalog) {
    // English has a ready description of the whole filter. Other languages join the translated
    // chips with a middle dot, so a filter without chips gives empty text.
    if (language() == Locale::English) return filter.describe_in(catalog::query::CatalogReader(catalog));
    std::string out;
    for (const engine::view::FilterChip& chip : engine::view::filter_chips(filter, catalog)) {
        if (!out.empty()) out += " \u00b7 ";
        out += panels::chips::display_label(chip, filter, catalog);
    }
    return out;
}

std::string source_label(const engine::view::LibrarySource& source, const catalog::Catalog& catalog) {
    std::string label = source.label(catalog);
    // An album found in the catalog has a name the user chose, which must not be translated even
    // if it equals a known phrase. An album id the catalog doesn't find falls through to tr like
    // the other sources.
    if (const auto album = source.album_id(); album && catalog.album(*album)) return label;
    return std::string(tr(label));
}

std::string source_title(const engine::Session& session) {
    using Kind = engine::view::LibrarySource::Kind;
    // Both conditions matter: a folder still set while another kind of source is shown is ignored,
    // and a folder source with none chosen gets its general label.
    if (session.library.view.source.kind == Kind::LibraryFolder && session.library.view.library_folder)
        return catalog::folders::folder_label(*session.library.view.library_folder);
    return source_label(session.library.view.source, session.library.catalog);
}

std::string color_label(const catalog::Catalog& catalog, catalog::model::ColorLabel label) {
    // A custom name is the user's own and is returned as written; only the standard name goes
    // through tr.
    if (std::optional<std::string> custom = catalog.custom_label_name(label)) return std::move(*custom);
    return std::string(tr(catalog.label_name(label)));
}

// A value without a known label comes back as the caller's own view, so the result must not
// outlive `value`.
std::string_view choice_text(std::string_view field, std::string_view value) {
    if (const auto label = catalog::rules::choice_label(field, value)) return tr(*label);
    return value;
}

std::string_view bool_text(bool value) {
    const Locale current = language();
    return value ? tr_ctx_in(current, "Yes") : tr_ctx_in(current, "No");
}

std::string_view profile_label(std::string_view id, std::string_view name) {
    // The id decides, not the name: a profile the engine doesn't list keeps its name even when a
    // built-in one is called the same.
    return engine::presets::profile(id) ? tr(name) : name;
}

std::string upper_first(std::string_view text) {
    if (text.empty()) return {};
    const auto lead = static_cast<unsigned char>(text[0]);
    // The lead byte gives the length of the first UTF-8 character: 0xC3 in "élan" means two bytes,
    // so "é" is raised and "lan" kept. A stray continuation byte also counts as two, and the check
    // below then returns the text unchanged.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    const std::string_view head = text.substr(0, std::min(length, text.size()));
    // Has to come before code_points: the head is valid and not empty, so front() has a character
    // to read.
    if (!base::is_valid_utf8(head)) return std::string(text);
    if (in_georgian_block(base::code_points(head).front())) return std::string(text);
    // The rest is cut by the length of the original head, as the capital may take a different
    // number of bytes.
    return base::to_upper(head) + std::string(text.substr(head.size()));
}

// Recorded steps carry English labels, so the fixed lead is matched in English and the remainder
// put into the language's form. "Reset Crop" becomes the translation of "Crop" followed by
// "zurücksetzen" in the German form. A label without one of the three leads is translated whole.
std::string history_label(std::string_view label, std::span<const develop::presets::Preset> presets) {
    const HistoryForms& forms = HISTORY_FORMS[language()];
    constexpr std::string_view PRESET = "Preset: ", RESET = "Reset ", QUICK = "Quick Develop: ";
    if (label.starts_with(PRESET)) {
        const std::string_view name = label.substr(PRESET.size());
        // The step records only a name, so all presets are looked through. If a user's preset
        // shares the name of a built-in one, the step could mean either, and the name stays as
        // written; so does one that matches no preset.
        bool builtin = false, user = false;
        for (const develop::presets::Preset& p : presets) {
            if (p.name != name) continue;
            (p.builtin ? builtin : user) = true;
        }
        return fmt::format(fmt::runtime(forms.preset), builtin && !user ? tr(name) : name);
    }
    if (label.starts_with(RESET)) return fmt::format(fmt::runtime(forms.reset), tr(label.substr(RESET.size())));
    if (label.starts_with(QUICK)) return fmt::format(fmt::runtime(forms.quick), tr(label.substr(QUICK.size())));
    return std::string(tr(label));
}

std::string problem_text_in(Locale language, const catalog::rules::Problem& problem) {
    const std::string_view text = tr_in(language, catalog::rules::problem_short_text(problem.code));
    if (!problem.field) return std::string(text);
    // A field without a label is shown by its raw id, which tr_in is then asked to translate as
    // well.
    const std::string_view field = catalog::rules::field_label(*problem.field).value_or(*problem.field);
    const std::string_view script = language.script();
    // The full-width colon brings its own spacing, so no space follows it.
    const std::string_view separator = script == "Jpan" || script == "Hans" || script == "Hant" ? "\uff1a" : ": ";
    return fmt::format("{}{}{}", tr_in(language, field), separator, text);
}

std::string problem_line(const catalog::rules::Problem& problem) {
    std::string text = problem_text_in(language(), problem);
    if (problem.path.empty()) return text;
    std::string out = "#";
    for (std::size_t i = 0; i < problem.path.size(); ++i) {
        if (i > 0) out += '.';
        const std::size_t p = problem.path[i];
        // Path positions count from zero but are shown from one: {1, 0} reads "#2.1". The largest
        // size_t is printed as it is, because adding one would wrap it to 0.
        out += std::to_string(p == std::numeric_limits<std::size_t>::max() ? p : p + 1);
    }
    return out + " " + text;
}

namespace rules_label {
namespace {

// The field's kind is tried before the operator, so album, choice and boolean fields never reach
// the "inLast" branch. A value of the wrong type is shown as JSON for choices and booleans,
// keeping a damaged rule readable.
std::string value_text(const catalog::rules::Rule::Field& rule, catalog::rules::Kind kind,
                       const catalog::query::CatalogReader& reader) {
    using catalog::rules::Kind;
    const nlohmann::json& value = rule.value;
    if (kind.tag() == Kind::Album) return catalog::rules::album_name(value, &reader);
    if (kind.tag() == Kind::Choice)
        return value.is_string() ? std::string(choice_text(rule.field, value.get_ref<const std::string&>()))
                                 : json_text(value);
    if (kind.tag() == Kind::Bool) {
        const catalog::rules::BoolValue b = catalog::rules::bool_value(value);
        if (b == catalog::rules::BoolValue::NotABoolean) return json_text(value);
        return std::string(bool_text(b == catalog::rules::BoolValue::Yes));
    }
    if (rule.op == "inLast" || rule.op == "notInLast") {
        const bool object = value.is_object();
        const nlohmann::json n = object && value.contains("n") ? value.at("n") : nlohmann::json();
        // A unit that is missing or not a string counts as "days". {"n": 30, "unit": "weeks"}
        // gives "30" and the translation of "weeks".
        const bool unit_text = object && value.contains("unit") && value.at("unit").is_string();
        const std::string_view unit =
            tr(unit_text ? std::string_view(value.at("unit").get_ref<const std::string&>()) : "days");
        return json_text(n) + " " + std::string(unit);
    }
    // Empty text leaves a space after the operator, which phrase trims away.
    if (value.is_null()) return {};
    if (value.is_string()) return value.get<std::string>();
    return json_text(value);
}

std::string phrase(const catalog::rules::Rule& rule, const catalog::Catalog& catalog,
                   const catalog::query::CatalogReader& reader, std::size_t depth) {
    // The parentheses keep a nested group's "and" and "or" apart from those around it. The depth
    // grows here, which is what makes describe's limit take effect.
    if (const auto* group = std::get_if<catalog::rules::Rule::Group>(&rule.body))
        return "(" + describe(group->group, catalog, depth + 1) + ")";
    const auto& field = std::get<catalog::rules::Rule::Field>(rule.body);
    const catalog::rules::FieldInfo* info = catalog::rules::field_info(field.field);
    // An unknown field has no kind to read its operator or value by, so its id stands for the
    // whole rule.
    if (!info) return field.field;
    const std::string_view op = info->kind.op_label(field.op).value_or(field.op);
    const std::string text = fmt::format("{} {} {}", tr(info->label), tr(op), value_text(field, info->kind, reader));
    return std::string(base::trim_white(text));
}

}  // namespace

std::string describe(const catalog::rules::RuleSet& rules, const catalog::Catalog& catalog, std::size_t depth) {
    // Bounds the recursion. Starting from depth 0, sixteen levels are spelled out and a group
    // below them reads "(Nested group)", the parentheses coming from phrase.
    if (depth >= 16) return std::string(tr("Nested group"));
    using catalog::rules::Match;
    const catalog::query::CatalogReader reader(catalog);
    // Match::None also joins with "or", since it reads as "none of (a or b)"; with "and" it would
    // deny only the rules holding together.
    const std::string joint = " " + std::string(rules.mode == Match::All ? tr("and") : tr("or")) + " ";
    std::string joined;
    for (std::size_t i = 0; i < rules.rules.size(); ++i) {
        if (i > 0) joined += joint;
        joined += phrase(rules.rules[i], catalog, reader, depth);
    }
    if (rules.mode == Match::None) return std::string(tr("none of")) + " (" + joined + ")";
    return joined;
}

}  // namespace rules_label

std::pair<std::string, std::string> stopped_message(std::string_view error, std::optional<std::string_view> log_path) {
    // Only the title goes through tr; the body comes from the table for the same language.
    return failure(tr("Kelvara Zorva stopped"), STOPPED[language()], error, log_path);
}

std::pair<std::string, std::string> startup_failed_message(std::string_view error,
                                                           std::optional<std::string_view> log_path) {
    return failure(tr("Kelvara Zorva could not start"), START_FAILED[language()], error, log_path);
}

}  // namespace zorva::ui::i18n
