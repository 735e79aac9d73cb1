// The Templates section's messages by language, in locale order: en, zh-Hans, zh-Hant, ja,
// pt-BR, es, de, ru, fr, uk, pl, cs, it, ka. Polish, Czech, Italian and Georgian use the
// English wording.

#include <array>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/ui/panels/dialogs/texts.h"
#include "zorva/ui/panels/settings/slide_templates.h"

namespace zorva::ui::panels::slide_templates {

namespace {

using dialogs::LanguageTemplates;

// Turns a message and one argument into a line in the interface language. The tables hold one
// wording per locale; templates_of picks the table, in_language picks the entry, and message puts
// the argument in its placeholder. The position in a table is the only link to a language, so an
// entry that is added or dropped shifts those after it. with_warnings then appends what a
// command's reply complained about.
constexpr LanguageTemplates APPLIED{
    "Applied {}", "已应用 {}", "已套用 {}", "{} を適用しました", "{} aplicado", "{} aplicada", "{} angewendet",
    "Применено: {}", "{} appliqué", "Застосовано: {}", "Applied {}", "Applied {}", "Applied {}", "Applied {}",
};
constexpr LanguageTemplates UPDATED{
    "Updated {}", "已更新 {}", "已更新 {}", "{} を更新しました", "{} atualizado", "{} actualizada", "{} aktualisiert",
    "Обновлено: {}", "{} mis à jour", "Оновлено: {}", "Updated {}", "Updated {}", "Updated {}", "Updated {}",
};
constexpr LanguageTemplates EXPORTED_TO{
    "Exported to {}", "已导出到 {}", "已匯出到 {}", "{} に書き出しました", "Exportado para {}", "Exportada a {}",
    "Exportiert nach {}", "Экспортировано в {}", "Exporté vers {}", "Експортовано до {}", "Exported to {}",
    "Exported to {}", "Exported to {}", "Exported to {}",
};
constexpr LanguageTemplates SAVED{
    "Saved template {}", "已保存模板 {}", "已儲存範本 {}", "テンプレート {} を保存しました", "Modelo {} salvo",
    "Plantilla {} guardada", "Vorlage {} gesichert", "Шаблон сохранён: {}", "Modèle {} enregistré",
    "Шаблон збережено: {}", "Saved template {}", "Saved template {}", "Saved template {}", "Saved template {}",
};
constexpr LanguageTemplates IMPORTED{
    "Imported {}", "已导入 {}", "已匯入 {}", "{} を読み込みました", "{} importado", "{} importada", "{} importiert",
    "Импортировано: {}", "{} importé", "Імпортовано: {}", "Imported {}", "Imported {}", "Imported {}", "Imported {}",
};
// The quotation marks belong to each wording, so the name is passed in bare.
constexpr LanguageTemplates DELETE_QUESTION{
    "Delete “{}”?", "删除“{}”？", "刪除「{}」？", "「{}」を削除しますか？", "Excluir “{}”?", "¿Eliminar «{}»?",
    "„{}“ löschen?", "Удалить «{}»?", "Supprimer « {} » ?", "Видалити «{}»?", "Delete “{}”?", "Delete “{}”?",
    "Delete “{}”?", "Delete “{}”?",
};
constexpr LanguageTemplates SKIPPED{
    "Skipped {}", "已跳过 {}", "已略過 {}", "スキップ: {}", "Ignorado: {}", "Omitido: {}", "Übersprungen: {}",
    "Пропущено: {}", "Ignoré : {}", "Пропущено: {}", "Skipped {}", "Skipped {}", "Skipped {}", "Skipped {}",
};
// The argument is a count already turned into text: 7 skipped files with 4 shown gives "…and 3
// more".
constexpr LanguageTemplates AND_MORE{
    "…and {} more", "……另有 {} 个", "……另有 {} 個", "…ほか {} 件", "…e mais {}", "…y {} más", "…und {} weitere",
    "…и ещё {}", "…et {} de plus", "…і ще {}", "…and {} more", "…and {} more", "…and {} more", "…and {} more",
};

constexpr LanguageTemplates TEMPLATE_PREVIEW{
    "Template preview: {}", "模板预览：{}", "範本預覽：{}", "テンプレートのプレビュー: {}", "Prévia do modelo: {}",
    "Vista previa de la plantilla: {}", "Vorlagenvorschau: {}", "Просмотр шаблона: {}", "Aperçu du modèle : {}",
    "Перегляд шаблону: {}", "Template preview: {}", "Template preview: {}", "Template preview: {}",
    "Template preview: {}",
};

// AndMore leaves the switch and is returned below it, so every path returns a table. A new message
// without its own case would also come out as AND_MORE.
const LanguageTemplates& templates_of(Message m) {
    switch (m) {
        case Message::Applied: return APPLIED;
        case Message::Updated: return UPDATED;
        case Message::ExportedTo: return EXPORTED_TO;
        case Message::Saved: return SAVED;
        case Message::Imported: return IMPORTED;
        case Message::DeleteQuestion: return DELETE_QUESTION;
        case Message::Skipped: return SKIPPED;
        case Message::TemplatePreview: return TEMPLATE_PREVIEW;
        case Message::AndMore: break;
    }
    return AND_MORE;
}

}  // namespace

// The template is chosen at run time, hence fmt::runtime: a malformed placeholder throws here
// instead of failing the build. Braces inside the argument are printed as they are, so a template
// named "{x}" is harmless.
std::string message(i18n::Locale language, Message m, std::string_view argument) {
    return fmt::format(fmt::runtime(dialogs::in_language(templates_of(m), language)), argument);
}

// Text "Saved" with warnings ["a", 3, "b"] gives "Saved · a · b". A reply that is no object, or
// has no warnings array, gives the text back unchanged.
std::string with_warnings(std::string text, const nlohmann::json& reply) {
    std::string joined;
    if (reply.is_object())
        if (const auto it = reply.find("warnings"); it != reply.end() && it->is_array())
            for (const auto& w : *it) {
                // get<std::string> throws on another type, so such entries are passed over.
                if (!w.is_string()) continue;
                if (!joined.empty()) joined += " · ";
                joined += w.get<std::string>();
            }
    if (joined.empty()) return text;
    // With an empty text the warnings stand alone, without a leading separator. Rename and delete
    // rely on this: an empty result means there is nothing to show.
    return text.empty() ? joined : text + " · " + joined;
}

}  // namespace zorva::ui::panels::slide_templates
