// The dialogs' counted and named messages by language, in locale order: en, zh-Hans,
// zh-Hant, ja, pt-BR, es, de, ru, fr, uk, pl, cs, it, ka. A language without wording of its
// own repeats the English template.

#include "zorva/ui/panels/dialogs/texts.h"

#include <array>

#include <fmt/format.h>

namespace zorva::ui::panels::dialogs {

namespace {

// Builds the finished sentences that dialogs show for deleting, moving and removing photos,
// presets and folders. Each message has a table of fourteen templates; its function picks one with
// in_language and fills the named placeholders through fmt. The templates are chosen at run time,
// hence fmt::runtime: a placeholder without an argument of the same name isn't caught by the
// compiler but throws when the text is built. Entries are positional, so a swapped pair would show
// readers another language's wording.
constexpr LanguageTemplates DELETE_PRESET{
    "Delete the effect preset “{name}”?",
    "删除效果预设“{name}”？",
    "刪除效果預設「{name}」？",
    "効果プリセット「{name}」を削除しますか？",
    "Excluir a predefinição de efeito “{name}”?",
    "¿Eliminar el ajuste preestablecido de efecto «{name}»?",
    "Effektvorgabe „{name}“ löschen?",
    "Удалить набор эффекта «{name}»?",
    "Supprimer le préréglage d'effet « {name} » ?",
    "Видалити набір ефекту «{name}»?",
    "Delete the effect preset “{name}”?",
    "Delete the effect preset “{name}”?",
    "Delete the effect preset “{name}”?",
    "Delete the effect preset “{name}”?",
};

// Used for every number of names but one. Russian and Ukrainian put the number in parentheses
// after the noun, because their noun endings change with the number and a single template could
// not fit them all.
constexpr LanguageTemplates DELETE_PRESETS{
    "Delete these {n} effect presets?",
    "删除这 {n} 个效果预设？",
    "刪除這 {n} 個效果預設？",
    "これら {n} 個の効果プリセットを削除しますか？",
    "Excluir estas {n} predefinições de efeito?",
    "¿Eliminar estos {n} ajustes preestablecidos de efecto?",
    "Diese {n} Effektvorgaben löschen?",
    "Удалить эти наборы эффектов ({n})?",
    "Supprimer ces {n} préréglages d'effet ?",
    "Видалити ці набори ефектів ({n})?",
    "Delete these {n} effect presets?",
    "Delete these {n} effect presets?",
    "Delete these {n} effect presets?",
    "Delete these {n} effect presets?",
};

// {what} takes a whole phrase, either "this photo" or a filled THESE_PHOTOS entry, so the two must
// read well together in each language.
constexpr LanguageTemplates DELETE_PHOTOS{
    "Move {what} to Recently Deleted?",
    "将{what}移到“最近删除”？",
    "將{what}移到「最近刪除」？",
    "{what}を「最近削除した項目」に移動しますか？",
    "Mover {what} para Apagadas recentemente?",
    "¿Mover {what} a Eliminadas recientemente?",
    "{what} in „Zuletzt gelöscht“ verschieben?",
    "Переместить {what} в «Недавно удалённые»?",
    "Déplacer {what} vers Supprimées récemment ?",
    "Перемістити {what} до «Нещодавно видалені»?",
    "Przenieść {what} do Ostatnio usuniętych?",
    "Přesunout {what} do Nedávno smazaných?",
    "Spostare {what} in Eliminate di recente?",
    "გადავიტანოთ {what} ბოლოს წაშლილებში?",
};

// The counted phrase of DELETE_PHOTOS; Portuguese and Spanish share theirs.
constexpr LanguageTemplates THESE_PHOTOS{
    "these {n} photos",
    "这 {n} 张照片",
    "這 {n} 張照片",
    "これら {n} 枚の写真",
    "estas {n} fotos",
    "estas {n} fotos",
    "diese {n} Fotos",
    "эти фотографии ({n})",
    "ces {n} photos",
    "ці фотографії ({n})",
    "te zdjęcia ({n})",
    "tyto fotografie ({n})",
    "queste {n} foto",
    "ეს {n} ფოტო",
};

// Only the Japanese entry has its own wording; a translation for another language replaces the
// English line at that language's position.
constexpr LanguageTemplates EMPTY_TRASH{
    "Remove {n} photos in Recently Deleted from the library?",
    "Remove {n} photos in Recently Deleted from the library?",
    "Remove {n} photos in Recently Deleted from the library?",
    "「最近削除した項目」の {n} 枚の写真をライブラリから取り除きますか？",
    "Remove {n} photos in Recently Deleted from the library?",
    "Remove {n} photos in Recently Deleted from the library?",
    "Remove {n} photos in Recently Deleted from the library?",
    "Remove {n} photos in Recently Deleted from the library?",
    "Remove {n} photos in Recently Deleted from the library?",
    "Remove {n} photos in Recently Deleted from the library?",
    "Remove {n} photos in Recently Deleted from the library?",
    "Remove {n} photos in Recently Deleted from the library?",
    "Remove {n} photos in Recently Deleted from the library?",
    "Remove {n} photos in Recently Deleted from the library?",
};

// {size} receives text that size_text has already formatted, unit included, so a template must not
// add a unit of its own.
constexpr LanguageTemplates EMPTY_TRASH_CHECK{
    "Also delete their original files from disk ({size})",
    "Also delete their original files from disk ({size})",
    "Also delete their original files from disk ({size})",
    "元のファイルもディスクから削除する（{size}）",
    "Also delete their original files from disk ({size})",
    "Also delete their original files from disk ({size})",
    "Also delete their original files from disk ({size})",
    "Also delete their original files from disk ({size})",
    "Also delete their original files from disk ({size})",
    "Also delete their original files from disk ({size})",
    "Also delete their original files from disk ({size})",
    "Also delete their original files from disk ({size})",
    "Also delete their original files from disk ({size})",
    "Also delete their original files from disk ({size})",
};

// {s} is the ending from plural_s and stands directly after the noun. Templates that need no
// ending leave it out, which fmt allows: an argument that no placeholder uses is ignored.
constexpr LanguageTemplates MOVE_PHOTOS{
    "Move {n} photo{s} to “{name}”?",
    "将 {n} 张照片移到“{name}”？",
    "將 {n} 張照片移到「{name}」？",
    "{n} 枚の写真を「{name}」に移動しますか？",
    "Mover {n} foto{s} para “{name}”?",
    "¿Mover {n} foto{s} a «{name}»?",
    "{n} Foto{s} nach „{name}“ verschieben?",
    "Переместить фотографии ({n}) в «{name}»?",
    "Déplacer {n} photo{s} vers « {name} » ?",
    "Перемістити фотографії ({n}) до «{name}»?",
    "Przenieść zdjęcia ({n}) do „{name}”?",
    "Přesunout fotografie ({n}) do „{name}“?",
    "Move {n} photo{s} to “{name}”?",
    "Move {n} photo{s} to “{name}”?",
};

// Italian has no {s} although it counts photos, since "foto" is the same in singular and plural.
constexpr LanguageTemplates REMOVE_FOLDER{
    "Remove “{name}” and its {n} photo{s} from the library?",
    "从图库中移除“{name}”及其中的 {n} 张照片？",
    "從圖庫中移除「{name}」及其中的 {n} 張照片？",
    "「{name}」とその {n} 枚の写真をライブラリから取り除きますか？",
    "Remover “{name}” e suas {n} foto{s} da biblioteca?",
    "¿Quitar «{name}» y sus {n} foto{s} de la biblioteca?",
    "„{name}“ und {n} Foto{s} darin aus der Bibliothek entfernen?",
    "Убрать «{name}» и фотографии в ней ({n}) из библиотеки?",
    "Retirer « {name} » et ses {n} photo{s} de la bibliothèque ?",
    "Прибрати «{name}» і фотографії в ній ({n}) з бібліотеки?",
    "Usunąć „{name}” i zdjęcia w nim ({n}) z biblioteki?",
    "Odebrat „{name}“ a fotografie v ní ({n}) z knihovny?",
    "Rimuovere “{name}” e le sue {n} foto dalla libreria?",
    "წავშალოთ „{name}“ და მისი {n} ფოტო ბიბლიოთეკიდან?",
};

// A statement rather than a question, with no closing full stop in any language.
constexpr LanguageTemplates KEYWORD_SET_TAKEN{
    "There is a keyword set “{name}” already",
    "已有名为“{name}”的关键词集",
    "已有名為「{name}」的關鍵字集",
    "キーワードセット「{name}」はすでにあります",
    "Já existe um conjunto de palavras-chave “{name}”",
    "Ya hay un conjunto de palabras clave «{name}»",
    "Es gibt bereits einen Stichwortsatz „{name}“",
    "Набор ключевых слов «{name}» уже есть",
    "Il existe déjà un ensemble de mots-clés « {name} »",
    "Набір ключових слів «{name}» уже є",
    "Zestaw słów kluczowych „{name}” już istnieje",
    "Sada klíčových slov „{name}“ už existuje",
    "Esiste già un set di parole chiave “{name}”",
    "საკვანძო სიტყვების ნაკრები „{name}“ უკვე არსებობს",
};

}  // namespace

// Asks about one preset by name and about several by number: {"Soft"} gives “Soft” in the
// question, while three names give "these 3 effect presets" in English.
std::string delete_presets_text(i18n::Locale language, std::span<const std::string> names) {
    // names[0] is read only after the size is known to be 1, so an empty span never gets here; it
    // falls through to the counted text with 0.
    if (names.size() == 1) return fmt::format(fmt::runtime(in_language(DELETE_PRESET, language)), fmt::arg("name", names[0]));
    return fmt::format(fmt::runtime(in_language(DELETE_PRESETS, language)), fmt::arg("n", names.size()));
}

// Works in two steps: first the phrase for the photos, then the question around it. In English a
// count of 3 gives "these 3 photos" and then "Move these 3 photos to Recently Deleted?".
std::string delete_photos_text(i18n::Locale language, std::uint64_t count) {
    // The singular comes from the general translations, looked up by its English text, and not
    // from a table here; a count of 0 takes the counted phrase.
    const std::string what = count == 1 ? std::string(i18n::tr_in(language, "this photo"))
                                        : fmt::format(fmt::runtime(in_language(THESE_PHOTOS, language)), fmt::arg("n", count));
    // The phrase goes in as an argument, so fmt does not read it as a template again.
    return fmt::format(fmt::runtime(in_language(DELETE_PHOTOS, language)), fmt::arg("what", what));
}

std::string empty_trash_text(i18n::Locale language, std::uint64_t count) {
    return fmt::format(fmt::runtime(in_language(EMPTY_TRASH, language)), fmt::arg("n", count));
}

// The byte count is turned into short text first: 1,610,612,736 bytes reach the English template
// as "1.5 GB".
std::string empty_trash_check_text(i18n::Locale language, std::uint64_t bytes) {
    return fmt::format(fmt::runtime(in_language(EMPTY_TRASH_CHECK, language)), fmt::arg("size", size_text(bytes)));
}

// Steps are of 1024 with one decimal: 1536 bytes give "1.5 KB" and 5,242,880 give "5.0 MB". The
// unit letters and the decimal point are the same in every language.
std::string size_text(std::uint64_t bytes) {
    // Below one KB the number is exact, so it is printed whole, without a decimal; 0 gives "0 B".
    if (bytes < 1024) return fmt::format("{} B", bytes);
    static constexpr std::array<std::string_view, 4> UNITS{"KB", "MB", "GB", "TB"};
    // The first division has already happened here, which is why unit 0 means KB and not bytes.
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // The second condition stops at the last unit, so the index stays inside UNITS and larger
    // values simply grow: 2048 TB prints as "2048.0 TB".
    while (value >= 1024 && unit + 1 < UNITS.size()) {
        value /= 1024;
        ++unit;
    }
    return fmt::format("{:.1f} {}", value, UNITS[unit]);
}

std::string move_photos_text(i18n::Locale language, std::uint64_t count, std::string_view name) {
    // The same arguments are passed for every language; each template takes the ones it names.
    return fmt::format(fmt::runtime(in_language(MOVE_PHOTOS, language)), fmt::arg("n", count), fmt::arg("s", plural_s(count)),
                       fmt::arg("name", name));
}

// The name is user text, but it is only an argument, so braces in a folder's name appear as typed
// instead of being read as placeholders.
std::string remove_folder_text(i18n::Locale language, std::string_view name, std::uint64_t count) {
    return fmt::format(fmt::runtime(in_language(REMOVE_FOLDER, language)), fmt::arg("name", name), fmt::arg("n", count),
                       fmt::arg("s", plural_s(count)));
}

std::string keyword_set_taken_text(i18n::Locale language, std::string_view name) {
    return fmt::format(fmt::runtime(in_language(KEYWORD_SET_TAKEN, language)), fmt::arg("name", name));
}

}  // namespace zorva::ui::panels::dialogs
