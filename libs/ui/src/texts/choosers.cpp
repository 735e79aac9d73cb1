/*
 * Builds short interface texts in the current language by putting names, counts or amounts into
 * whole translated sentences. The caption functions pick a table of forms, and compose takes the
 * entry for language() and fills its placeholders. Sentences are kept whole because word order,
 * quotation marks and spacing differ between languages, so callers pass the bare name without
 * quotes. The language is read anew on each call, so a text already built does not follow a later
 * change.
 */
#include "zorva/ui/texts/choosers.h"

#include <array>

#include <fmt/format.h>

#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui::i18n {
namespace {

// One form per language, in the order of Locale's values.
using Forms = std::array<std::string_view, Locale::COUNT>;

// An entry too few still compiles: std::array leaves the last string_view empty, and compose then
// returns empty text for that language. Entries must also keep their places, as only the position
// ties a form to its language.
constexpr Forms PROFILE_CAPTION{
    "Profile: {}", "配置文件：{}", "描述檔：{}", "プロファイル：{}", "Perfil: {}", "Perfil: {}", "Profil: {}",
    "Профиль: {}", "Profil : {}", "Профіль: {}", "Profil: {}", "Profil: {}", "Profilo: {}", "პროფილი: {}",
};
constexpr Forms PRESET_CAPTION{
    "Preset: {}",  "预设：{}",       "預設集：{}",    "プリセット：{}", "Predefinição: {}", "Ajuste preestablecido: {}",
    "Vorgabe: {}", "Пресет: {}",     "Paramètre prédéfini : {}", "Пресет: {}", "Ustawienie: {}", "Předvolba: {}",
    "Predefinito: {}", "პრესეტი: {}",
};
constexpr Forms ADD_FAVORITE{
    "Add “{}” to Favorites",       "将“{}”添加到收藏",          "將「{}」加入最愛",          "「{}」をお気に入りに追加",
    "Adicionar “{}” aos favoritos", "Añadir «{}» a favoritos",   "„{}“ zu Favoriten hinzufügen", "Добавить «{}» в избранное",
    "Ajouter « {} » aux favoris",  "Додати «{}» до вибраного", "Dodaj „{}” do ulubionych",   "Přidat „{}“ do oblíbených",
    "Aggiungi “{}” ai preferiti",  "„{}“ რჩეულებში დამატება",
};
constexpr Forms REMOVE_FAVORITE{
    "Remove “{}” from Favorites",  "从收藏中移除“{}”",           "從最愛中移除「{}」",          "「{}」をお気に入りから削除",
    "Remover “{}” dos favoritos",  "Quitar «{}» de favoritos",   "„{}“ aus Favoriten entfernen", "Удалить «{}» из избранного",
    "Retirer « {} » des favoris",  "Вилучити «{}» з вибраного", "Usuń „{}” z ulubionych",       "Odebrat „{}“ z oblíbených",
    "Rimuovi “{}” dai preferiti",  "„{}“ რჩეულებიდან წაშლა",
};
constexpr Forms PRESET_UPDATED{
    "Updated “{}”", "已更新“{}”",   "已更新「{}」",    "「{}」を更新しました", "“{}” atualizada", "«{}» actualizado",
    "„{}“ aktualisiert", "«{}» обновлён", "« {} » mis à jour", "«{}» оновлено", "Zaktualizowano „{}”",
    "Aktualizováno „{}“", "“{}” aggiornato", "„{}“ განახლდა",
};
constexpr Forms PROOF_COPY{
    "Proof Copy ({})",        "校样副本（{}）",      "校樣拷貝（{}）",  "校正用コピー（{}）", "Cópia de prova ({})",
    "Copia de prueba ({})",   "Proof-Kopie ({})",    "Копия для цветопробы ({})", "Copie d’épreuve ({})",
    "Копія для кольоропроби ({})", "Kopia próbna ({})", "Kopie nátisku ({})", "Copia di prova ({})",
    "საცდელი ასლი ({})",
};
constexpr Forms QUICK_HEADING{
    "Quick Develop · {} photos",       "快速修改照片 · {} 张照片",     "快速編修 · {} 張照片",
    "クイック現像 · {} 枚の写真",         "Revelação rápida · {} fotos",   "Revelado rápido · {} fotos",
    "Ad-hoc-Entwicklung · {} Fotos",   "Быстрая обработка · {} фото",   "Développement rapide · {} photos",
    "Швидка обробка · {} фото",        "Szybkie wywoływanie · {} zdjęć", "Rychlé vyvolání · fotografie: {}",
    "Sviluppo rapido · {} foto",       "სწრაფი დამუშავება · {} ფოტო",
};
// The first placeholder takes the step's label, the second its signed amount. They are unnumbered,
// so fmt fills them in that order; a form that needs the amount first has to write {1} and {0}.
constexpr Forms QUICK_HOVER{
    "{} {} on every selected photo",     "{} {}（所有选中的照片）",          "{} {}（所有選取的照片）",
    "{} {}（選択したすべての写真）",       "{} {} em cada foto selecionada",   "{} {} en cada foto seleccionada",
    "{} {} auf jedes ausgewählte Foto",  "{} {} для каждого выбранного фото", "{} {} sur chaque photo sélectionnée",
    "{} {} для кожного вибраного фото",  "{} {} na każdym zaznaczonym zdjęciu", "{} {} u každé vybrané fotografie",
    "{} {} su ogni foto selezionata",    "{} {} ყველა მონიშნულ ფოტოზე",
};

template <class... A>
std::string compose(const Forms& forms, const A&... args) {
    // The form is chosen while running, so fmt can't check it at compile time: one with more
    // placeholders than arguments throws fmt::format_error when used. Only the form is parsed, so
    // braces inside a name are printed as they stand.
    return fmt::format(fmt::runtime(forms[static_cast<std::size_t>(language())]), args...);
}

}  // namespace

std::string profile_caption(std::string_view name) { return compose(PROFILE_CAPTION, name); }
std::string preset_caption(std::string_view name) { return compose(PRESET_CAPTION, name); }
std::string favorite_toggle(std::string_view name, bool favorite) {
    // `favorite` is the present state, while the text names the action that changes it, so true
    // picks the removal.
    return compose(favorite ? REMOVE_FAVORITE : ADD_FAVORITE, name);
}
std::string preset_updated(std::string_view name) { return compose(PRESET_UPDATED, name); }
std::string proof_copy_name(std::string_view target) { return compose(PROOF_COPY, target); }
std::string quick_develop_heading(std::size_t photos) { return compose(QUICK_HEADING, photos); }
std::string quick_step_hover(std::string_view label, double amount) {
    // With the English form, the label "Exposure" and 0.5 give "Exposure +0.5 on every selected
    // photo".
    return compose(QUICK_HOVER, label, signed_amount(amount));
}
// The shortest text that reads back as the same double, with its sign.
std::string signed_amount(double amount) { return fmt::format("{:+}", amount); }

}  // namespace zorva::ui::i18n
