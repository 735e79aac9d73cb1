// The counted lines by language, in locale order: en, zh-Hans, zh-Hant, ja, pt-BR, es, de,
// ru, fr, uk, pl, cs, it, ka. Languages whose plural is an ending take {s} as English does;
// those with several plural forms show the number after a label instead.

#include "zorva/ui/panels/dialogs/counted.h"

#include <array>

#include <fmt/format.h>

namespace zorva::ui::panels::dialogs {

namespace {

using Lines = std::array<std::string_view, i18n::Locale::COUNT>;

// Entries are matched to languages by position alone. Too many fail to compile, but too few
// compile and leave the last languages with empty text. In English, 1 gives "1 photo" and 0 or 3
// give "0 photos" and "3 photos"; Italian "foto" doesn't change, so it has no {s}.
constexpr Lines PHOTO_COUNT{
    "{n} photo{s}",  "{n} 张照片",    "{n} 張照片",     "{n} 枚の写真", "{n} foto{s}",  "{n} foto{s}",  "{n} Foto{s}",
    "Фото: {n}",     "{n} photo{s}", "Фото: {n}",      "Zdjęcia: {n}", "Fotky: {n}",   "{n} foto",     "ფოტო: {n}",
};

// No line needs a plural ending, so {s} is absent; the formatter ignores the unused argument.
constexpr Lines MORE_ROWS{
    "… and {n} more", "…… 还有 {n} 张", "…… 還有 {n} 張", "… ほか {n} 枚", "… e mais {n}", "… y {n} más", "… und {n} weitere",
    "… и ещё {n}",    "… et {n} de plus", "… і ще {n}",   "… i {n} więcej", "… a dalších {n}", "… e altre {n}", "… და კიდევ {n}",
};

// Worded for several photos in the languages that mark plurals, so it suits counts from two up.
constexpr Lines SAME_SHIFT{
    "All {n} selected photos move by the same amount.",
    "所选的 {n} 张照片都移动相同的量。",
    "所選的 {n} 張照片都移動相同的量。",
    "選択した {n} 枚の写真はすべて同じだけ移動します。",
    "Todas as {n} fotos selecionadas mudam na mesma medida.",
    "Las {n} fotos seleccionadas se mueven en la misma cantidad.",
    "Alle {n} ausgewählten Fotos werden um denselben Betrag verschoben.",
    "Все выбранные фото ({n}) сдвигаются на одну и ту же величину.",
    "Les {n} photos sélectionnées sont toutes décalées de la même durée.",
    "Усі вибрані фото ({n}) зсуваються на однакову величину.",
    "Wszystkie zaznaczone zdjęcia ({n}) przesuwają się o tyle samo.",
    "Všechny vybrané fotky ({n}) se posunou o stejnou hodnotu.",
    "Tutte le {n} foto selezionate si spostano della stessa quantità.",
    "ყველა მონიშნული ფოტო ({n}) ერთნაირად გადაინაცვლებს.",
};

// Named placeholders let each language put the numbers and the scope in its own order. German,
// French and Italian have no word for "of" before {scope}, because their scope phrases already
// carry it.
constexpr Lines AUTO_STACK{
    "Creates {stacks} stacks from {photos} of {scope}",
    "将从{scope}中的 {photos} 张创建 {stacks} 个堆叠",
    "將從{scope}中的 {photos} 張建立 {stacks} 個堆疊",
    "{scope}のうち {photos} 枚から {stacks} 個のスタックを作成します",
    "Cria {stacks} pilhas com {photos} de {scope}",
    "Crea {stacks} pilas con {photos} de {scope}",
    "Erstellt {stacks} Stapel aus {photos} {scope}",
    "Будет создано стопок: {stacks} из {photos} ({scope})",
    "Crée {stacks} piles à partir de {photos} {scope}",
    "Буде створено стосів: {stacks} з {photos} ({scope})",
    "Utworzy stosy: {stacks} z {photos} ({scope})",
    "Vytvoří stohy: {stacks} z {photos} ({scope})",
    "Crea {stacks} pile da {photos} {scope}",
    "შეიქმნება დასტები: {stacks}, {photos} ფოტოდან ({scope})",
};

// These phrases are fragments fitted to `AUTO_STACK`: German has the genitive "der ausgewählten
// Fotos", French "des photos sélectionnées". Changing the grammar of one table means checking the
// same language in the other.
constexpr Lines STACK_SELECTED{
    "the selected photos", "所选照片", "所選照片", "選択した写真", "as fotos selecionadas", "las fotos seleccionadas",
    "der ausgewählten Fotos", "выбранные фото", "des photos sélectionnées", "вибрані фото", "zaznaczone zdjęcia",
    "vybrané fotky", "delle foto selezionate", "მონიშნული ფოტოები",
};

// The counterpart for when the stacks are made from the view. It must fit the same gap in
// `AUTO_STACK`, so both tables use the same grammatical form in each language.
constexpr Lines STACK_VIEW{
    "the photos in view", "视图中的照片", "檢視中的照片", "表示中の写真", "as fotos à vista", "las fotos en vista",
    "der Fotos in der Ansicht", "фото в просмотре", "des photos affichées", "фото в перегляді", "zdjęcia w widoku",
    "fotky v zobrazení", "delle foto in vista", "ხედში არსებული ფოტოები",
};

// {scope} receives a finished phrase from `CULL_SELECTED` or `CULL_VIEW`. As with the stacks,
// German, French and Italian rely on that phrase to bring its own article, while several other
// languages put it in parentheses so that it needs no case ending.
constexpr Lines CULL_INTRO{
    "Scores {scope} for focus and exposure and finds similar shots taken within seconds of each other (bursts).",
    "为{scope}评估对焦和曝光，并找出相隔数秒内拍摄的相似照片（连拍）。",
    "為{scope}評估對焦和曝光，並找出相隔數秒內拍攝的相似照片（連拍）。",
    "{scope}のピントと露出を評価し、数秒以内に撮られた似た写真（連写）を見つけます。",
    "Avalia o foco e a exposição de {scope} e encontra fotos semelhantes tiradas com segundos de diferença (sequências).",
    "Puntúa el enfoque y la exposición de {scope} y encuentra tomas similares hechas con segundos de diferencia (ráfagas).",
    "Bewertet Schärfe und Belichtung {scope} und findet ähnliche Aufnahmen, die binnen Sekunden entstanden (Serien).",
    "Оценивает резкость и экспозицию ({scope}) и находит похожие снимки, сделанные с разницей в секунды (серии).",
    "Note la netteté et l'exposition {scope} et trouve les prises semblables faites à quelques secondes d'intervalle (rafales).",
    "Оцінює різкість і експозицію ({scope}) та знаходить схожі знімки, зроблені з різницею в секунди (серії).",
    "Ocenia ostrość i ekspozycję ({scope}) i znajduje podobne ujęcia zrobione w odstępie sekund (serie).",
    "Hodnotí ostrost a expozici ({scope}) a najde podobné snímky pořízené během několika sekund (série).",
    "Valuta messa a fuoco ed esposizione {scope} e trova scatti simili ripresi a pochi secondi l'uno dall'altro (raffiche).",
    "აფასებს ფოკუსს და ექსპოზიციას ({scope}) და პოულობს წამების შუალედით გადაღებულ მსგავს კადრებს (სერიებს).",
};

// Unlike the stack phrases these contain {n}, so they have to be filled in before they go into
// `CULL_INTRO`.
constexpr Lines CULL_SELECTED{
    "the {n} selected photos", "所选的 {n} 张照片", "所選的 {n} 張照片", "選択した {n} 枚の写真",
    "das {n} fotos selecionadas", "las {n} fotos seleccionadas", "der {n} ausgewählten Fotos",
    "выбранные фото: {n}", "des {n} photos sélectionnées", "вибрані фото: {n}", "zaznaczone zdjęcia: {n}",
    "vybrané fotky: {n}", "delle {n} foto selezionate", "მონიშნული ფოტოები: {n}",
};

constexpr Lines CULL_VIEW{
    "the {n} photos in view", "视图中的 {n} 张照片", "檢視中的 {n} 張照片", "表示中の {n} 枚の写真",
    "das {n} fotos à vista", "las {n} fotos en vista", "der {n} Fotos in der Ansicht",
    "фото в просмотре: {n}", "des {n} photos affichées", "фото в перегляді: {n}", "zdjęcia w widoku: {n}",
    "fotky v zobrazení: {n}", "delle {n} foto in vista", "ხედში არსებული ფოტოები: {n}",
};

// The label form, as in "Вставить в фото: {n}", keeps the noun the same for every number, so those
// languages need no plural rules.
constexpr Lines PASTE_COUNT{
    "Paste into {n} photo{s} — only settings that were copied are pasted",
    "粘贴到 {n} 张照片 — 只粘贴已拷贝的设置",
    "貼上到 {n} 張照片 — 只貼上已拷貝的設定",
    "{n} 枚の写真にペースト — コピーした設定だけがペーストされます",
    "Colar em {n} foto{s} — só as configurações copiadas são coladas",
    "Pegar en {n} foto{s} — solo se pegan los ajustes copiados",
    "In {n} Foto{s} einsetzen — nur kopierte Einstellungen werden eingesetzt",
    "Вставить в фото: {n} — вставляются только скопированные настройки",
    "Coller dans {n} photo{s} — seuls les réglages copiés sont collés",
    "Вставити у фото: {n} — вставляються лише скопійовані налаштування",
    "Wklej do zdjęć: {n} — wklejane są tylko skopiowane ustawienia",
    "Vložit do fotek: {n} — vloží se jen zkopírovaná nastavení",
    "Incolla in {n} foto — si incollano solo le impostazioni copiate",
    "ჩასმა ფოტოებში: {n} — ჩაისმება მხოლოდ დაკოპირებული პარამეტრები",
};

// {s} may appear more than once in a line: in Portuguese 3 gives "3 outras fotos selecionadas" and
// 1 gives "1 outra foto selecionada". The wording speaks of other photos, so the count must leave
// out the active one.
constexpr Lines SYNC_COUNT{
    "Apply the active photo's settings to {n} other selected photo{s}",
    "将当前照片的设置应用到另外 {n} 张所选照片",
    "將目前照片的設定套用到另外 {n} 張所選照片",
    "アクティブな写真の設定を、選択したほかの {n} 枚に適用します",
    "Aplicar as configurações da foto ativa a {n} outra{s} foto{s} selecionada{s}",
    "Aplicar los ajustes de la foto activa a {n} otra{s} foto{s} seleccionada{s}",
    "Einstellungen des aktiven Fotos auf weitere ausgewählte Fotos anwenden: {n}",
    "Применить настройки активного фото к другим выбранным фото: {n}",
    "Appliquer les réglages de la photo active à {n} autre{s} photo{s} sélectionnée{s}",
    "Застосувати налаштування активного фото до інших вибраних фото: {n}",
    "Zastosuj ustawienia aktywnego zdjęcia do innych zaznaczonych zdjęć: {n}",
    "Použít nastavení aktivní fotky na další vybrané fotky: {n}",
    "Applica le impostazioni della foto attiva ad altre {n} foto selezionate",
    "აქტიური ფოტოს პარამეტრების გადატანა სხვა მონიშნულ ფოტოებზე: {n}",
};

// Relies on the locale values running from 0 in the order of the tables. Nothing checks the index,
// so a reordered or added locale must be matched in every table here.
std::string_view in(const Lines& lines, i18n::Locale language) { return lines[static_cast<std::size_t>(language)]; }

// The template is picked while running, so `fmt::runtime` is needed and the compiler can't check
// it: a misspelled placeholder throws only when that language is shown. The ending is "s" for
// everything but 1, zero included.
std::string counted(const Lines& lines, i18n::Locale language, std::uint64_t n) {
    return fmt::format(fmt::runtime(in(lines, language)), fmt::arg("n", n), fmt::arg("s", n == 1 ? "" : "s"));
}

}  // namespace

std::string photo_count_text(i18n::Locale language, std::uint64_t n) { return counted(PHOTO_COUNT, language, n); }

std::string more_rows_text(i18n::Locale language, std::uint64_t k) { return counted(MORE_ROWS, language, k); }

std::string same_shift_text(i18n::Locale language, std::uint64_t n) { return counted(SAME_SHIFT, language, n); }

// The numbers arrive as finished text and are inserted unchanged, without a plural ending. "3" and
// "12" with a selection give "Creates 3 stacks from 12 of the selected photos".
std::string auto_stack_text(i18n::Locale language, std::string_view stacks, std::string_view photos, bool selection) {
    return fmt::format(fmt::runtime(in(AUTO_STACK, language)), fmt::arg("stacks", stacks), fmt::arg("photos", photos),
                       fmt::arg("scope", in(selection ? STACK_SELECTED : STACK_VIEW, language)));
}

// Works in two passes: 8 selected photos first become "the 8 selected photos", and that phrase
// then fills {scope} to give "Scores the 8 selected photos for focus and exposure…".
std::string cull_intro_text(i18n::Locale language, std::uint64_t n, bool selection) {
    const std::string scope = counted(selection ? CULL_SELECTED : CULL_VIEW, language, n);
    return fmt::format(fmt::runtime(in(CULL_INTRO, language)), fmt::arg("scope", scope));
}

std::string paste_count_text(i18n::Locale language, std::uint64_t n) { return counted(PASTE_COUNT, language, n); }

// `n` counts the photos that receive the settings, not the whole selection.
std::string sync_count_text(i18n::Locale language, std::uint64_t n) { return counted(SYNC_COUNT, language, n); }

}  // namespace zorva::ui::panels::dialogs
