// The keyword dialogs' counted and quoted sentences by language, in locale order: en,
// zh-Hans, zh-Hant, ja, pt-BR, es, de, ru, fr, uk, pl, cs, it, ka. Languages whose plural is
// an ending take {s} as English does; those with several plural forms show the number in
// brackets instead.

#include <string>

#include <fmt/format.h>

#include "zorva/ui/panels/dialogs/texts.h"

namespace zorva::ui::panels::dialogs {

namespace {

// The text is parsed by fmt at run time, so a misspelled field such as {pth} would compile and
// then throw when the sentence is first shown. Fields are matched by name, so a translation may
// move them or leave {s} out, as the Russian and Italian ones do. The | is plain text to fmt,
// while a literal brace would have to be doubled.
constexpr LanguageTemplates RENAME_KEYWORD{
    "Renames “{path}” on {n} photo{s} (keywords below it too). Use | for levels, e.g. Travel|Italy. An existing name merges the two.",
    "在 {n} 张照片上重命名“{path}”（其下的关键词也一样）。用 | 分隔层级，例如 Travel|Italy。使用已有的名称会将两者合并。",
    "在 {n} 張照片上重新命名「{path}」（其下的關鍵字也一樣）。用 | 分隔層級，例如 Travel|Italy。使用已有的名稱會將兩者合併。",
    "{n} 枚の写真の「{path}」の名前を変更します（その下のキーワードも）。階層は | で区切ります（例: Travel|Italy）。既存の名前にすると 2 つが統合されます。",
    "Renomeia “{path}” em {n} foto{s} (e as palavras-chave abaixo dela). Use | para os níveis, p. ex. Travel|Italy. Um nome que já existe junta as duas.",
    "Renombra «{path}» en {n} foto{s} (también las palabras clave que tiene debajo). Usa | para los niveles, p. ej. Travel|Italy. Un nombre que ya existe fusiona las dos.",
    "Benennt „{path}“ auf {n} Foto{s} um (auch die Stichwörter darunter). Ebenen mit | trennen, z. B. Travel|Italy. Ein vorhandener Name führt beide zusammen.",
    "Переименовывает «{path}» на фото ({n}) вместе с ключевыми словами под ним. Уровни разделяются знаком |, например Travel|Italy. Существующее имя объединяет оба.",
    "Renomme « {path} » sur {n} photo{s} (les mots-clés en dessous aussi). Séparez les niveaux par |, p. ex. Travel|Italy. Un nom existant fusionne les deux.",
    "Перейменовує «{path}» на фото ({n}) разом із ключовими словами під ним. Рівні розділяються знаком |, наприклад Travel|Italy. Наявна назва об'єднує обидва.",
    "Zmienia nazwę „{path}” na zdjęciach ({n}), także słów kluczowych pod nim. Poziomy oddziela |, np. Travel|Italy. Istniejąca nazwa łączy oba.",
    "Přejmenuje „{path}“ na fotkách ({n}), i klíčová slova pod ním. Úrovně oddělte znakem |, např. Travel|Italy. Existující název obě sloučí.",
    "Rinomina «{path}» su {n} foto (anche le parole chiave sotto). Usa | per i livelli, ad es. Travel|Italy. Un nome esistente unisce le due.",
    "გადაარქმევს „{path}“-ს ფოტოებზე ({n}), მის ქვემოთ მყოფ სიტყვებთან ერთად. დონეები გამოყავით |-ით, მაგ. Travel|Italy. არსებული სახელი ორივეს გააერთიანებს.",
};

// The count is left to KEYWORD_TAKEN_OFF, so this question needs only {path}. The quotation marks
// belong to the template, so callers pass the path bare.
constexpr LanguageTemplates DELETE_KEYWORD{
    "Delete the keyword “{path}”?",
    "删除关键词“{path}”？",
    "刪除關鍵字「{path}」？",
    "キーワード「{path}」を削除しますか？",
    "Excluir a palavra-chave “{path}”?",
    "¿Eliminar la palabra clave «{path}»?",
    "Das Stichwort „{path}“ löschen?",
    "Удалить ключевое слово «{path}»?",
    "Supprimer le mot-clé « {path} » ?",
    "Видалити ключове слово «{path}»?",
    "Usunąć słowo kluczowe „{path}”?",
    "Smazat klíčové slovo „{path}“?",
    "Eliminare la parola chiave «{path}»?",
    "წავშალოთ საკვანძო სიტყვა „{path}“?",
};

// With 3 photos, the Russian sentence shows "фото (3)", where the noun stays the same for any
// number. Italian has neither {s} nor brackets because "foto" does not change in the plural.
constexpr LanguageTemplates KEYWORD_TAKEN_OFF{
    "It is taken off {n} photo{s}, with the keywords below it. Undo brings it back.",
    "它会从 {n} 张照片上移除，其下的关键词也一样。撤销可以恢复它。",
    "它會從 {n} 張照片上移除，其下的關鍵字也一樣。還原可以恢復它。",
    "{n} 枚の写真から、その下のキーワードとともに外されます。取り消すと元に戻ります。",
    "Ela é retirada de {n} foto{s}, com as palavras-chave abaixo dela. Desfazer a traz de volta.",
    "Se quita de {n} foto{s}, con las palabras clave que tiene debajo. Deshacer la recupera.",
    "Es wird von {n} Foto{s} entfernt, mit den Stichwörtern darunter. Widerrufen holt es zurück.",
    "Оно снимается с фото ({n}) вместе с ключевыми словами под ним. Отмена возвращает его.",
    "Il est retiré de {n} photo{s}, avec les mots-clés en dessous. Annuler le rétablit.",
    "Його буде знято з фото ({n}) разом із ключовими словами під ним. Скасування повертає його.",
    "Zostanie zdjęte ze zdjęć ({n}) razem ze słowami kluczowymi pod nim. Cofnięcie je przywraca.",
    "Odebere se z fotek ({n}) i s klíčovými slovy pod ním. Zpět ho vrátí.",
    "Viene tolta da {n} foto, con le parole chiave sotto. Annulla la ripristina.",
    "მოიხსნება ფოტოებიდან ({n}) მის ქვემოთ მყოფ სიტყვებთან ერთად. დაბრუნება აღადგენს მას.",
};

// Kept apart from MERGE_UNDER because the top level has no name to put in {parent}; an empty one
// would show a pair of quotes around nothing.
constexpr LanguageTemplates MERGE_AT_TOP{
    "There is a “{leaf}” at the top level already. Merge the two?",
    "顶层已有“{leaf}”。要合并两者吗？",
    "頂層已有「{leaf}」。要合併兩者嗎？",
    "最上位にはすでに「{leaf}」があります。2 つを統合しますか？",
    "Já existe “{leaf}” no nível superior. Juntar as duas?",
    "Ya hay «{leaf}» en el nivel superior. ¿Fusionar las dos?",
    "Auf oberster Ebene gibt es schon „{leaf}“. Beide zusammenführen?",
    "На верхнем уровне уже есть «{leaf}». Объединить их?",
    "Il y a déjà « {leaf} » au niveau supérieur. Fusionner les deux ?",
    "На верхньому рівні вже є «{leaf}». Об'єднати їх?",
    "Na najwyższym poziomie jest już „{leaf}”. Połączyć oba?",
    "Na nejvyšší úrovni už je „{leaf}“. Sloučit obě?",
    "C'è già «{leaf}» al livello superiore. Unire le due?",
    "ზედა დონეზე უკვე არის „{leaf}“. გავაერთიანოთ ორივე?",
};

// Both names are put in by field name, so a translation is free to mention the leaf before the
// parent.
constexpr LanguageTemplates MERGE_UNDER{
    "“{parent}” has a “{leaf}” already. Merge the two?",
    "“{parent}”下已有“{leaf}”。要合并两者吗？",
    "「{parent}」下已有「{leaf}」。要合併兩者嗎？",
    "「{parent}」にはすでに「{leaf}」があります。2 つを統合しますか？",
    "“{parent}” já tem “{leaf}”. Juntar as duas?",
    "«{parent}» ya tiene «{leaf}». ¿Fusionar las dos?",
    "„{parent}“ hat schon „{leaf}“. Beide zusammenführen?",
    "В «{parent}» уже есть «{leaf}». Объединить их?",
    "« {parent} » a déjà « {leaf} ». Fusionner les deux ?",
    "У «{parent}» вже є «{leaf}». Об'єднати їх?",
    "„{parent}” ma już „{leaf}”. Połączyć oba?",
    "„{parent}“ už má „{leaf}“. Sloučit obě?",
    "«{parent}» ha già «{leaf}». Unire le due?",
    "„{parent}“-ს უკვე აქვს „{leaf}“. გავაერთიანოთ ორივე?",
};

// Here {list} brings its own quotation marks, one pair around each path, so a translation must not
// add any around the field.
constexpr LanguageTemplates MERGE_LIST{
    "Replace {list} with:",
    "将 {list} 替换为：",
    "將 {list} 取代為：",
    "{list} を次に置き換えます:",
    "Substituir {list} por:",
    "Reemplazar {list} por:",
    "{list} ersetzen durch:",
    "Заменить {list} на:",
    "Remplacer {list} par :",
    "Замінити {list} на:",
    "Zastąp {list} przez:",
    "Nahradit {list} za:",
    "Sostituisci {list} con:",
    "ჩავანაცვლოთ {list}:",
};

}  // namespace

// The path goes in as an argument and is never parsed as a format, so a keyword holding { or } is
// shown as it is. The photo count is used twice, once as the number and once through plural_s for
// the ending. Passing "s" to a language without {s} does no harm, as fmt ignores named arguments
// that the text does not use.
std::string rename_keyword_text(i18n::Locale language, std::string_view path, std::uint64_t photos) {
    return fmt::format(fmt::runtime(in_language(RENAME_KEYWORD, language)), fmt::arg("path", path), fmt::arg("n", photos),
                       fmt::arg("s", plural_s(photos)));
}

// The path is shown exactly as given, so any change of its level separators for display has to be
// made by the caller.
std::string delete_keyword_text(i18n::Locale language, std::string_view shown_path) {
    return fmt::format(fmt::runtime(in_language(DELETE_KEYWORD, language)), fmt::arg("path", shown_path));
}

// Takes the same count as rename_keyword_text and treats it the same way. It names no keyword, so
// the sentence only makes sense next to one that does, such as delete_keyword_text.
std::string keyword_taken_off_text(i18n::Locale language, std::uint64_t photos) {
    return fmt::format(fmt::runtime(in_language(KEYWORD_TAKEN_OFF, language)), fmt::arg("n", photos),
                       fmt::arg("s", plural_s(photos)));
}

// For "Italy" under "Travel" the English text is "“Travel” has a “Italy” already. Merge the two?",
// and without a parent it speaks of the top level instead.
std::string move_merge_text(i18n::Locale language, std::string_view leaf, std::optional<std::string_view> shown_parent) {
    // Only a missing parent means the top level. A parent that is present but empty goes on to the
    // other sentence. This return also has to come first because the next statement dereferences
    // the optional.
    if (!shown_parent) return fmt::format(fmt::runtime(in_language(MERGE_AT_TOP, language)), fmt::arg("leaf", leaf));
    return fmt::format(fmt::runtime(in_language(MERGE_UNDER, language)), fmt::arg("parent", *shown_parent),
                       fmt::arg("leaf", leaf));
}

// Paths "Rome" and "Roma" give the English text "Replace “Rome”, “Roma” with:". The order of the
// span is kept and duplicates are not removed. An empty span leaves nothing in the place of the
// list.
std::string merge_list_text(i18n::Locale language, std::span<const std::string> paths) {
    std::string list;
    // An empty list marks the first path. The test holds for later ones even when a path is empty,
    // because the quotes alone already make the list non-empty.
    for (const std::string& path : paths) list += (list.empty() ? "“" : ", “") + path + "”";
    return fmt::format(fmt::runtime(in_language(MERGE_LIST, language)), fmt::arg("list", list));
}

}  // namespace zorva::ui::panels::dialogs
