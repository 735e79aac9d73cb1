// Rename Person: the plan read from the catalog's face regions, run every frame for the body
// and the buttons, and the body drawn from it. The sentences by language are in locale order:
// en, zh-Hans, zh-Hant, ja, pt-BR, es, de, ru, fr, uk, pl, cs, it, ka; languages whose plural
// is no ending show the number in brackets.

#include "zorva/ui/panels/dialogs/dialog_scope.h"
#include "zorva/ui/panels/dialogs/person_rename.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/dialogs/texts.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::dialogs {

namespace {

// Counted in code points, not bytes, so accented or Chinese names get the same length as plain
// ones. The number also stands in the text of BLOCKERS.
constexpr std::size_t MAX_NAME = 200;

// {s} takes the plural ending. Templates without it get the argument all the same, as fmt ignores
// named arguments that a template does not use.
constexpr LanguageTemplates RENAMES_FACES{
    "Renames {n} face{s} across the library. The files are not changed.",
    "在整个图库中重命名 {n} 张面孔。文件不会被更改。",
    "在整個圖庫中重新命名 {n} 張臉孔。檔案不會被更改。",
    "ライブラリ全体で {n} 件の顔の名前を変更します。ファイルは変更されません。",
    "Renomeia {n} rosto{s} em toda a biblioteca. Os arquivos não são alterados.",
    "Renombra {n} cara{s} en toda la biblioteca. Los archivos no cambian.",
    "Benennt Gesichter in der ganzen Bibliothek um ({n}). Die Dateien bleiben unverändert.",
    "Переименовывает лица во всей библиотеке ({n}). Файлы не меняются.",
    "Renomme {n} visage{s} dans toute la bibliothèque. Les fichiers ne sont pas modifiés.",
    "Перейменовує обличчя в усій бібліотеці ({n}). Файли не змінюються.",
    "Zmienia nazwę twarzy w całej bibliotece ({n}). Pliki nie są zmieniane.",
    "Přejmenuje tváře v celé knihovně ({n}). Soubory se nemění.",
    "Rinomina i volti in tutta la libreria ({n}). I file non vengono modificati.",
    "გადაარქმევს სახეებს მთელ ბიბლიოთეკაში ({n}). ფაილები არ იცვლება.",
};

constexpr LanguageTemplates ALREADY_A_PERSON{
    "“{name}” is already a person. Combining them makes one person; Undo separates them again.",
    "“{name}”已经是一个人物。合并后成为同一个人物；撤销可再次分开。",
    "「{name}」已經是一個人物。合併後成為同一個人物；還原可再次分開。",
    "「{name}」は既に人物として存在します。統合すると 1 人になります。取り消すと再び分かれます。",
    "“{name}” já é uma pessoa. Combiná-las cria uma só pessoa; Desfazer separa de novo.",
    "«{name}» ya es una persona. Combinarlas deja una sola persona; Deshacer las vuelve a separar.",
    "„{name}“ ist bereits eine Person. Zusammenführen macht eine Person daraus; Widerrufen trennt sie wieder.",
    "«{name}» — уже существующий человек. Объединение делает из них одного; Отмена снова разделяет их.",
    "« {name} » est déjà une personne. Les combiner n'en fait qu'une ; Annuler les sépare à nouveau.",
    "«{name}» — вже наявна особа. Об'єднання робить з них одну; Скасування знову розділяє їх.",
    "„{name}” to już istniejąca osoba. Połączenie tworzy jedną osobę; Cofnij znów je rozdziela.",
    "„{name}“ už je osoba. Sloučením vznikne jedna osoba; Zpět je znovu oddělí.",
    "«{name}» è già una persona. Unirle crea una sola persona; Annulla le separa di nuovo.",
    "„{name}“ უკვე არსებული პიროვნებაა. გაერთიანება მათ ერთ პიროვნებად აქცევს; გაუქმება ისევ გამოყოფს.",
};

// What stops a rename, in English; shown translated.
enum Blocker : std::uint8_t { TYPE_A_NAME, TOO_LONG, NO_SUCH_PERSON, SAME_NAME };
// translated
constexpr std::array<std::string_view, 4> BLOCKERS{"Type a name", "A name is at most 200 characters, without control characters",
                                                   "No person by that name", "That is already their name"};

// The enumerator is the index into BLOCKERS, so the two lists must keep the same order.
std::optional<std::string> blocked(Blocker why) { return std::string(BLOCKERS[why]); }

// The ranges below 0x20 and from 0x7F to 0x9F, which include line breaks and tabs.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_face(const meta::Region& region) { return region.kind == meta::RegionKind::face(); }

}  // namespace

// Counts what a rename would touch without changing the catalog. Names are compared trimmed and in
// lower case, so "anna " and "Anna" are the same person. A message in the result means that the
// rename cannot go ahead.
PersonPlan person_rename_plan(const catalog::Catalog& catalog, std::string_view from, std::string_view to) {
    const std::string_view name = base::trim_white(to);
    // The new name is judged before the photos are walked, so an empty or unfit one costs no scan
    // and reports a count of 0.
    if (name.empty()) return {0, blocked(TYPE_A_NAME), false};
    const std::u32string points = base::code_points(name);
    if (points.size() > MAX_NAME || std::ranges::any_of(points, is_control))
        return {0, blocked(TOO_LONG), false};
    const std::string old_key = base::to_lower(base::trim_white(from));
    const std::string new_key = base::to_lower(name);
    std::uint64_t found = 0, count = 0;
    bool other = false;
    for (const auto& [id, photo] : catalog.photos()) {
        // Empty entries, deleted photos and local ones are left out, so their faces neither add to
        // the count nor make a name look taken.
        if (!photo || photo->deleted || photo->local) continue;
        for (const auto& region : photo->meta.regions) {
            if (!is_face(region) || !region.name) continue;
            const std::string_view face = base::trim_white(*region.name);
            if (face.empty()) continue;
            const std::string key = base::to_lower(face);
            if (key == old_key) {
                ++found;
                // The stored name is compared exactly here, unlike the keys. Renaming "anna" to
                // "Anna" with one region of each spelling finds 2 faces and counts 1. A stored
                // name with stray spaces counts as well.
                if (*region.name != name) ++count;
            } else if (key == new_key) {
                other = true;
            }
        }
    }
    // A change in capitals alone is not a merge: both keys are then equal, and the old person's
    // faces are not taken for someone else's.
    PersonPlan plan{count, std::nullopt, other && old_key != new_key};
    // Tested before the count, which is 0 in this case too; the other order would report an
    // unknown person as already having the name.
    if (found == 0)
        plan.message = blocked(NO_SUCH_PERSON);
    else if (count == 0)
        plan.message = blocked(SAME_NAME);
    return plan;
}

// Keeps the last plan, since the form asks for it in each frame and a new one walks the whole
// catalog. There is one slot: another pair of names or another catalog stamp replaces it.
PersonPlan person_plan(const DialogScope& scope, std::string_view from, std::string_view to) {
    struct Kept {
        catalog::ViewStamp stamp;
        std::string from, to;
        PersonPlan plan;
    };
    const kit::Id id = kit::Id::of("person-rename-plan");
    const auto& catalog = scope.session.library.catalog;
    // All three must match. The names are compared as typed, so even an added space leads to a new
    // plan.
    if (const Kept* kept = scope.kit.get_temp<Kept>(id); kept && kept->stamp == catalog.stamp() && kept->from == from && kept->to == to)
        return kept->plan;
    PersonPlan plan = person_rename_plan(catalog, from, to);
    scope.kit.insert_temp(id, Kept{catalog.stamp(), std::string(from), std::string(to), plan});
    return plan;
}

// The language is a parameter and not read from the current setting, so the caller decides which
// one is used.
std::string renames_faces_text(i18n::Locale language, std::uint64_t faces) {
    return fmt::format(fmt::runtime(in_language(RENAMES_FACES, language)), fmt::arg("n", faces),
                       fmt::arg("s", plural_s(faces)));
}

std::string already_a_person_text(i18n::Locale language, std::string_view name) {
    return fmt::format(fmt::runtime(in_language(ALREADY_A_PERSON, language)), fmt::arg("name", name));
}

// Returns true when Return was pressed and the rename may proceed. The name and the tick are
// edited in place in the dialog's state.
bool rename_person_body(const DialogScope& scope, kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::RenamePerson& d) {
    // Drawn before the plan is made, so that the message below belongs to the text as it stands
    // after this frame's typing.
    const bool submitted = dialog_field(ui, "field:personName", d.name, i18n::tr("Name"));
    const PersonPlan plan = person_plan(scope, d.person, d.name);
    // A tick given to another name's merge does not carry over to this one.
    if (!plan.merge) d.combine = false;
    if (plan.message)
        ui.label(i18n::tr(*plan.message), tokens.warning);
    else
        ui.label(renames_faces_text(i18n::language(), plan.count), tokens.text_dim);
    if (plan.merge) {
        // The name is trimmed as it is in the plan, so the sentence shows the name that was
        // compared.
        ui.label(already_a_person_text(i18n::language(), base::trim_white(d.name)), tokens.warning);
        if (const auto ticked = widgets::check_box(ui, "check:personMerge", i18n::tr("Combine with the existing person"), d.combine))
            d.combine = *ticked;
    }
    // Return is ignored while a message blocks the rename, and for a merge until the box is
    // ticked. The tick is read after the box was drawn, so a click in this frame counts.
    return submitted && !plan.message && (!plan.merge || d.combine);
}

}  // namespace zorva::ui::panels::dialogs
