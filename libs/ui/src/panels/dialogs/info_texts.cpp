// The texts of the read-only dialogs: About's version and credit lines by language (locale
// order: en, zh-Hans, zh-Hant, ja, pt-BR, es, de, ru, fr, uk, pl, cs, it, ka), the release
// notes' lines, System Info's clipboard text and All Metadata's filtered groups.

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/ui/panels/dialogs/info.h"
#include "zorva/ui/panels/dialogs/texts.h"

namespace zorva::ui::panels::dialogs {

namespace {

using nlohmann::json;

// Builds the strings and groups that the information dialogs show, without drawing and without
// keeping state between calls. Version and credit lines are picked by language, and the credits
// are then filled in by fmt. For release notes, note_line first sorts a raw line and strips its
// marker, then shown_note translates the result and decorates it; joining continuation lines is
// left to the caller. metadata_groups reads loosely shaped JSON, treating missing or wrongly typed
// parts as empty, and returns the filtered fields in their original order.
constexpr LanguageTemplates ABOUT_VERSION{
    "Version 0.9.1 — a photo library and raw developer",
    "版本 0.9.1 — 照片图库与 RAW 显影工具",
    "版本 0.9.1 — 照片圖庫與 RAW 顯影工具",
    "バージョン 0.9.1 — 写真ライブラリと RAW 現像ソフト",
    "Versão 0.9.1 — biblioteca de fotos e revelador de arquivos RAW",
    "Versión 0.9.1 — biblioteca de fotos y revelador RAW",
    "Version 0.9.1 — Fotobibliothek und Raw-Entwickler",
    "Версия 0.9.1 — библиотека фотографий и RAW-конвертер",
    "Version 0.9.1 — photothèque et développeur de fichiers RAW",
    "Версія 0.9.1 — бібліотека фотографій і RAW-конвертер",
    "Wersja 0.9.1 — biblioteka zdjęć i wywoływarka plików RAW",
    "Verze 0.9.1 — knihovna fotografií a vyvolávač RAW",
    "Versione 0.9.1 — libreria di foto e sviluppo RAW",
    "ვერსია 0.9.1 — ფოტობიბლიოთეკა და RAW-ის დამმუშავებელი",
};

// The placeholders are named so that each translation can put them where its grammar wants them.
// The names must match the arguments in about_credits_text: an unknown name or a stray brace makes
// fmt throw at run time, not at compile time.
constexpr LanguageTemplates ABOUT_CREDITS{
    "Derived from Brennil. The program's licence: {licence}. Its fonts ({fonts}) are under the SIL Open Font License 1.1, IPAexMincho under the IPA Font License 1.0.",
    "源自 Brennil。本程序的许可证：{licence}。所带字体（{fonts}）采用 SIL Open Font License 1.1，IPAexMincho 采用 IPA Font License 1.0。",
    "源自 Brennil。本程式的授權條款：{licence}。所附字型（{fonts}）採用 SIL Open Font License 1.1，IPAexMincho 採用 IPA Font License 1.0。",
    "Brennil から派生しています。プログラムのライセンス: {licence}。同梱フォント（{fonts}）は SIL Open Font License 1.1、IPAexMincho は IPA Font License 1.0 です。",
    "Derivado do Brennil. Licença do programa: {licence}. As fontes ({fonts}) estão sob a SIL Open Font License 1.1, a IPAexMincho sob a IPA Font License 1.0.",
    "Derivado de Brennil. Licencia del programa: {licence}. Sus fuentes ({fonts}) están bajo la SIL Open Font License 1.1, IPAexMincho bajo la IPA Font License 1.0.",
    "Abgeleitet von Brennil. Lizenz des Programms: {licence}. Seine Schriften ({fonts}) stehen unter der SIL Open Font License 1.1, IPAexMincho unter der IPA Font License 1.0.",
    "Основано на Brennil. Лицензия программы: {licence}. Шрифты ({fonts}) — под SIL Open Font License 1.1, IPAexMincho — под IPA Font License 1.0.",
    "Dérivé de Brennil. Licence du programme : {licence}. Ses polices ({fonts}) sont sous SIL Open Font License 1.1, IPAexMincho sous IPA Font License 1.0.",
    "Походить від Brennil. Ліцензія програми: {licence}. Шрифти ({fonts}) — під SIL Open Font License 1.1, IPAexMincho — під IPA Font License 1.0.",
    "Wywodzi się z Brennil. Licencja programu: {licence}. Czcionki ({fonts}) są na licencji SIL Open Font License 1.1, IPAexMincho na IPA Font License 1.0.",
    "Vychází z Brennil. Licence programu: {licence}. Písma ({fonts}) jsou pod SIL Open Font License 1.1, IPAexMincho pod IPA Font License 1.0.",
    "Deriva da Brennil. Licenza del programma: {licence}. I caratteri ({fonts}) sono sotto la SIL Open Font License 1.1, IPAexMincho sotto la IPA Font License 1.0.",
    "მომდინარეობს Brennil-იდან. პროგრამის ლიცენზია: {licence}. შრიფტები ({fonts}) — SIL Open Font License 1.1, IPAexMincho — IPA Font License 1.0.",
};

// Takes its own copy and removes the backticks but not the words between them: "`a` and b" becomes
// "a and b".
std::string without_backticks(std::string text) {
    std::erase(text, '`');
    return text;
}

// Cuts only the end, because indentation at the start matters to note_line. '\r' is included since
// the notes are split at '\n' alone, which leaves it on lines ending in "\r\n". The result is a
// view into the caller's text.
std::string_view trailing_trimmed(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

// Gives an empty string when the entry is not an object, the key is missing or the value is not a
// string, so one odd entry doesn't throw and lose the rest. A number counts as empty too; it is
// not converted.
std::string text_of(const json& entry, std::string_view key) {
    if (!entry.is_object()) return {};
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The version templates hold no placeholders, so they are returned without formatting.
std::string about_version_text(i18n::Locale language) { return std::string(in_language(ABOUT_VERSION, language)); }

std::string about_credits_text(i18n::Locale language, std::string_view fonts) {
    // The template is chosen at run time, so fmt::runtime is needed in place of a format string
    // checked at compile time.
    return fmt::format(fmt::runtime(in_language(ABOUT_CREDITS, language)), fmt::arg("licence", LICENCE_ADDRESS),
                       fmt::arg("fonts", fonts));
}

// Sorts one line by its Markdown marker and returns the text after it as the translation key.
// Lines that are not shown give nullopt.
std::optional<NoteLine> note_line(std::string_view line) {
    line = trailing_trimmed(line);
    // Blank lines and the top-level title are not shown.
    if (line.empty() || line.starts_with("# ")) return std::nullopt;
    // Each marker includes its space, so "### Import" can't pass for "## ": its third character is
    // '#'. The substr length must match the marker, here 4, leaving "Import".
    if (line.starts_with("### ")) return NoteLine{NoteKind::Change, std::string(line.substr(4))};
    if (line.starts_with("## ")) return NoteLine{NoteKind::Date, std::string(line.substr(3))};
    // Only a dash in the first column starts a bullet. An indented "  - more" fails this test and
    // becomes a continuation with the text "- more".
    if (line.starts_with("- ")) return NoteLine{NoteKind::Bullet, std::string(line.substr(2))};
    const std::string_view rest = base::trim_white(line);
    // The line can still turn out empty here if trim_white removes a kind of white space that
    // trailing_trimmed leaves.
    if (rest.empty()) return std::nullopt;
    return NoteLine{NoteKind::Continuation, std::string(rest)};
}

std::string shown_note(const NoteLine& line) {
    // Translated before anything is added or removed, so the lookup uses the text as note_line
    // left it, backticks included and without the bullet mark.
    const std::string translated(i18n::tr(line.key));
    switch (line.kind) {
        case NoteKind::Bullet: return "•  " + without_backticks(translated);
        case NoteKind::Continuation: return without_backticks(translated);
        case NoteKind::Date:
        case NoteKind::Change: break;
    }
    // Dates and change headings come here and keep any backticks they have.
    return translated;
}

// One "label: value" line for each row, the last one also ending in a newline; no rows give an
// empty string. Labels are not translated here.
std::string system_info_text(std::span<const std::pair<std::string, std::string>> rows) {
    std::string out;
    for (const auto& [label, value] : rows) out += label + ": " + value + "\n";
    return out;
}

// Collects the fields that match the filter, those from "exif" first under their own group names,
// then those from "xmp" in a single group.
std::vector<MetadataGroup> metadata_groups(const json& metadata, std::string_view filter) {
    // Trimmed and lowered once, ahead of the loops: " ISO " becomes "iso" and matches a field
    // named "ISOSpeed". A filter of white space alone keeps everything.
    const std::string wanted = base::to_lower(base::trim_white(filter));
    // Name and value are both searched, the group's name is not.
    const auto kept = [&](const std::string& name, const std::string& value) {
        return wanted.empty() || base::to_lower(name).find(wanted) != std::string::npos ||
               base::to_lower(value).find(wanted) != std::string::npos;
    };
    // Returns a pointer into the caller's JSON, or null when the key is missing or holds something
    // other than an array, in which case that section is skipped.
    const auto list = [&](std::string_view key) -> const json* {
        if (!metadata.is_object()) return nullptr;
        const auto it = metadata.find(key);
        return it != metadata.end() && it->is_array() ? &*it : nullptr;
    };
    std::vector<MetadataGroup> groups;
    if (const json* exif = list("exif")) {
        for (const json& entry : *exif) {
            // A malformed entry becomes an empty name and value, which pass an empty filter and
            // fail any other.
            std::string name = text_of(entry, "name"), value = text_of(entry, "value");
            if (!kept(name, value)) continue;
            std::string group = text_of(entry, "group");
            // Only neighbouring entries are grouped: A, A, B, A gives the three groups A, B, A.
            // Filtering comes first, so if B's entry is dropped, the A entries fall into one
            // group.
            if (groups.empty() || groups.back().name != group) groups.push_back({std::move(group), {}});
            groups.back().fields.push_back({std::move(name), std::move(value)});
        }
    }
    if (const json* xmp = list("xmp")) {
        // Built apart and added only when it has fields, so no bare heading appears and an empty
        // result means that nothing matched.
        MetadataGroup group{"XMP", {}};
        for (const json& entry : *xmp) {
            std::string name = text_of(entry, "name"), value = text_of(entry, "value");
            if (kept(name, value)) group.fields.push_back({std::move(name), std::move(value)});
        }
        if (!group.fields.empty()) groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace zorva::ui::panels::dialogs
