// The export, contact sheet and slideshow forms' counted lines and the saved-preset toast by
// language, in locale order: en, zh-Hans, zh-Hant, ja, pt-BR, es, de, ru, fr, uk, pl, cs, it,
// ka. A language without wording of its own repeats the English template.

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/export_form.h"
#include "zorva/ui/panels/dialogs/output_forms.h"
#include "zorva/ui/panels/dialogs/texts.h"

namespace zorva::ui::panels::dialogs {

namespace {

// Never singular.
constexpr LanguageTemplates SHEET_SUMMARY{
    "{n} selected photos · {pages} pages",
    "已选 {n} 张照片 · {pages} 页",
    "已選 {n} 張照片 · {pages} 頁",
    "選択した写真 {n} 枚 · {pages} ページ",
    "{n} fotos selecionadas · {pages} páginas",
    "{n} fotos seleccionadas · {pages} páginas",
    "{n} ausgewählte Fotos · {pages} Seiten",
    "Выбрано фото: {n} · страниц: {pages}",
    "{n} photos sélectionnées · {pages} pages",
    "Вибрано фото: {n} · сторінок: {pages}",
    "{n} selected photos · {pages} pages",
    "{n} selected photos · {pages} pages",
    "{n} selected photos · {pages} pages",
    "{n} selected photos · {pages} pages",
};

// The placeholder names must match the arguments in slideshow_summary. The templates are parsed at
// run time, so a misspelt name compiles and then throws when that language is in use. {length}
// receives finished text such as "2:00".
constexpr LanguageTemplates SHOW_SUMMARY{
    "{n} photos in view · {slides} slides · {length}",
    "视图中 {n} 张照片 · {slides} 张幻灯片 · {length}",
    "檢視中 {n} 張照片 · {slides} 張投影片 · {length}",
    "表示中の写真 {n} 枚 · スライド {slides} 枚 · {length}",
    "{n} fotos na visualização · {slides} slides · {length}",
    "{n} fotos en la vista · {slides} diapositivas · {length}",
    "{n} Fotos in der Ansicht · {slides} Folien · {length}",
    "Фото в просмотре: {n} · слайдов: {slides} · {length}",
    "{n} photos affichées · {slides} diapositives · {length}",
    "Фото в перегляді: {n} · слайдів: {slides} · {length}",
    "{n} photos in view · {slides} slides · {length}",
    "{n} photos in view · {slides} slides · {length}",
    "{n} photos in view · {slides} slides · {length}",
    "{n} photos in view · {slides} slides · {length}",
};

// The quotation marks belong to each language's template, so the name is passed in without any.
constexpr LanguageTemplates PRESET_SAVED{
    "Saved export preset “{name}”",
    "已存储导出预设“{name}”",
    "已儲存輸出預設「{name}」",
    "書き出しプリセット「{name}」を保存しました",
    "Predefinição de exportação “{name}” salva",
    "Ajuste de exportación «{name}» guardado",
    "Exportvorgabe „{name}“ gesichert",
    "Набор экспорта «{name}» сохранён",
    "Préréglage d’export « {name} » enregistré",
    "Набір експорту «{name}» збережено",
    "Zapisano ustawienie eksportu „{name}”",
    "Předvolba exportu „{name}“ uložena",
    "Preset di esportazione “{name}” salvato",
    "ექსპორტის პრესეტი „{name}“ შენახულია",
};

// The language is read on each call, so texts built after a change of language follow it with
// nothing to refresh.
std::string_view output_template(const LanguageTemplates& templates) { return in_language(templates, i18n::language()); }

}  // namespace

// Works out the pages from the grid, counting a 0 in either direction as 1, which also keeps the
// division below from dividing by zero.
std::string contact_sheet_summary(std::size_t photos, std::size_t columns, std::size_t rows) {
    const std::size_t per_page = std::max<std::size_t>(columns, 1) * std::max<std::size_t>(rows, 1);
    // Rounds up so that a partly filled page counts: 25 photos on a 3 by 4 grid give (25 + 11) /
    // 12 = 3 pages. No photos give 0 pages.
    const std::size_t pages = (photos + per_page - 1) / per_page;
    return fmt::format(fmt::runtime(output_template(SHEET_SUMMARY)), fmt::arg("n", photos), fmt::arg("pages", pages));
}

// The slides can outnumber the photos, because the caller counts the title screens in; the seconds
// must cover the same slides.
std::string slideshow_summary(std::size_t photos, std::size_t slides, double seconds) {
    return fmt::format(fmt::runtime(output_template(SHOW_SUMMARY)), fmt::arg("n", photos), fmt::arg("slides", slides),
                       fmt::arg("length", show_length(seconds)));
}

// The name goes in as an argument and not as part of the template, so braces in a preset's name
// are shown as typed.
std::string saved_preset_toast(std::string_view name) {
    return fmt::format(fmt::runtime(output_template(PRESET_SAVED)), fmt::arg("name", name));
}

}  // namespace zorva::ui::panels::dialogs
