// The guards before deleting: the Delete key in an album takes photos out of it, elsewhere it
// asks first; photos in Recently Deleted and named presets, colour-label sets and imported
// profiles go for good only after the user confirms.

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/base/ascii.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;

// One kind of named entry that "dialog.deletePreset" removes.
struct NamedKind {
    // `kind` is compared exactly, letter case included. `message`, `japanese` and `missing` are
    // format strings with one `{}` each: the first two take the stored name, `missing` the name as
    // it was asked for.
    std::string_view kind, title, message, japanese, command, missing;
};

// A kind needs both a row here and a branch in `find_named`. With a row alone, its names would be
// looked up among the imported profiles, which is where that function ends up for what it does not
// test.
constexpr std::array<NamedKind, 4> NAMED_KINDS{{
    {"export", "Delete Preset", "Delete the export preset “{}”?", "書き出しプリセット「{}」を削除しますか？",
     "export.deletePreset", "no user export preset `{}`"},
    {"metadata", "Delete Preset", "Delete the metadata preset “{}”?", "メタデータプリセット「{}」を削除しますか？",
     "metadata.deletePreset", "no metadata preset `{}`"},
    {"labelSet", "Delete Color Label Set", "Delete the color label set “{}”?",
     "カラーラベルセット「{}」を削除しますか？", "label.deleteSet", "no user label set `{}`"},
    {"profile", "Delete Imported Profile", "Delete the imported profile “{}”?",
     "読み込んだプロファイル「{}」を削除しますか？", "profile.deleteImported", "no imported profile `{}`"},
}};

// A missing key, a value that is not text and an `object` that is not a JSON object all read as
// empty text, so callers can't tell them apart.
std::string text_member(const json& object, std::string_view key) {
    const auto& value = member(object, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

// The stored name of the entry `name` finds, with what the delete command is given.
struct Found {
    // For a profile the two differ: `name` is what the user reads, `params` carries the id.
    std::string name;
    json params;
};

// The first match in stored order wins. Only ASCII letters are compared without case: "web" finds
// "Web", but "é" does not find "É". The delete command is given the stored spelling, not the one
// asked for.
template <class Records, class NameOf>
std::optional<Found> by_name(const Records& records, std::string_view name, NameOf name_of) {
    for (const auto& record : records) {
        std::string stored = name_of(record);
        if (base::ascii_iequals(stored, name)) return Found{stored, json{{"name", stored}}};
    }
    return std::nullopt;
}

// Expects a `kind` already checked against NAMED_KINDS; none is refused here.
std::optional<Found> find_named(const engine::Session& session, std::string_view kind, const std::string& name) {
    const auto own_name = [](const auto& record) { return record.name; };
    if (kind == "export") return by_name(session.library.prefs.export_presets, name, own_name);
    if (kind == "metadata") return by_name(session.library.prefs.metadata_presets, name, own_name);
    if (kind == "labelSet") return by_name(session.library.prefs.label_sets, name, own_name);
    // Profiles go by their id, letter case included.
    for (const auto& profile : session.library.prefs.lut_profiles)
        if (profile.id == name) return Found{profile.name, json{{"id", name}}};
    return std::nullopt;
}

// "Removed {P} from {A}" by language, in locale code order: the count phrase P (with "s"
// after it unless the count is 1 where `plural_s`) and the message around it.
struct RemovedWords {
    std::string_view count;
    bool plural_s;
    std::string_view message;
};

// Indexed by the numeric value of the locale, so the rows must keep the enum's order. A locale
// added without its row would still compile, with empty texts and thus an empty toast.
constexpr std::array<RemovedWords, i18n::Locale::COUNT> REMOVED_WORDS{{
    {"{} photo", true, "Removed {P} from {A}"},
    {"{} 张照片", false, "已从 {A} 移除{P}"},
    {"{} 張照片", false, "已從 {A} 移除{P}"},
    {"{}枚", false, "{P}を{A}から除去しました"},
    {"{} foto", true, "{P} removido de {A}"},
    {"{} foto", true, "{P} quitado de {A}"},
    {"{} Foto", true, "{P} aus {A} entfernt"},
    {"Фото: {}", false, "{P}: удалено из {A}"},
    {"{} photo", true, "{P} retiré de {A}"},
    {"Фото: {}", false, "{P}: вилучено з {A}"},
    {"Zdjęcia: {}", false, "Usunięto {P} z {A}"},
    {"fotografií: {}", false, "Odebráno {P} z {A}"},
    {"{} foto", false, "Rimosso da {A}: {P}"},
    {"ფოტო: {}", false, "{P}: ამოიშალა {A}-დან"},
}};

}  // namespace

// In English, 3 photos and the album "Trips" give the phrase "3 photos", then "Removed 3 photos
// from Trips"; a count of 1 gives "1 photo", and 0 takes the "s" too. The named arguments let each
// language place phrase and album in its own order. The formats are picked at run time, so a wrong
// placeholder in the table shows up only when its row is used.
std::string removed_from_album_text(i18n::Locale language, std::uint64_t count, std::string_view album) {
    const auto& words = REMOVED_WORDS[static_cast<std::size_t>(language)];
    std::string phrase = fmt::format(fmt::runtime(words.count), count);
    if (words.plural_s && count != 1) phrase += 's';
    return fmt::format(fmt::runtime(words.message), fmt::arg("P", phrase), fmt::arg("A", album));
}

// True means the deletion has been dealt with here, even when nothing was removed. False is left
// for a view whose source is not an album, or is one the catalog no longer finds.
bool delete_in_album(const ViewScope& scope) {
    const auto id = scope.session.library.view.source.album_id();
    const auto* album = id ? scope.session.library.catalog.album(*id) : nullptr;
    if (!album) return false;
    // A smart album's photos follow from its rules, so none can be taken out by hand; the user is
    // told so and the selection stays untouched.
    if (album->smart) {
        scope.commands.toast_for(
            std::string(i18n::tr("Smart albums update automatically: change their rules, or use Photo ▸ Delete Photo")),
            panels::toast::SHORT_SECONDS);
        return true;
    }
    // Still answers true: an album with nothing selected must not pass for a view outside albums.
    if (scope.session.selected().empty()) return true;
    // Only the album's id is passed, not the photos. A failure ends here as handled, without the
    // toast below.
    auto removed = scope.commands.run_for_user("album.removePhotos", json{{"id", id->value}});
    if (!removed) return true;
    // Both references point into `removed`, which has to outlive them.
    const auto& count = member(*removed, "removed");
    const auto& name = member(*removed, "album");
    // The toast counts what the command reports, not the size of the selection. A count that is
    // missing or not a whole number shows as 0.
    const std::uint64_t n = engine::cmd::whole_number(count).value_or(0);
    scope.commands.toast_for(
        removed_from_album_text(i18n::language(), n, name.is_string() ? name.get<std::string>() : ""),
        panels::toast::SHORT_SECONDS);
    return true;
}

// False means no question was put, either because the setting is off or because nothing is
// selected; the result doesn't say which. True means the dialog is open and nothing is deleted
// yet.
bool confirm_delete(const ViewScope& scope) {
    if (!scope.state.settings.ask_before_delete) return false;
    const auto count = scope.session.selected().size();
    if (count == 0) return false;
    scope.state.dialog = state::Dialog(state::dialogs::DeletePhotos{count});
    return true;
}

// Deletes nothing itself: it finds the entry, then hands the confirmation the command and
// parameters to go with it. An unknown kind or name is an error and opens no dialog.
std::expected<json, std::string> confirm_delete_preset(const ViewScope& scope, const json& params) {
    const std::string kind = text_member(params, "kind");
    // The presence of "name" decides, not its type: with a number under "name" and a text under
    // "id", the name is empty and the id is not looked at.
    const std::string name =
        params.is_object() && params.contains("name") ? text_member(params, "name") : text_member(params, "id");
    const auto named = std::ranges::find(NAMED_KINDS, kind, &NamedKind::kind);
    if (named == NAMED_KINDS.end())
        return std::unexpected(
            fmt::format("dialog.deletePreset: unknown kind `{}` (export | metadata | labelSet | profile)", kind));
    auto found = find_named(scope.session, kind, name);
    if (!found) return std::unexpected(fmt::format(fmt::runtime(named->missing), name));
    // Languages other than Japanese get the English sentence. Asking for the metadata preset
    // "studio" stored as "Studio" shows the stored spelling in the question.
    const auto message = i18n::language() == i18n::Locale::Japanese ? named->japanese : named->message;
    panels::dialogs::confirm(scope.state, named->title, fmt::format(fmt::runtime(message), found->name),
                             "This can't be undone.", "Delete", std::string(named->command), std::move(found->params));
    // Answered as soon as the question is up, so it doesn't mean that the entry is gone. For a
    // profile this is its name, not the id asked for.
    return json{{"name", found->name}};
}

// Keeps the order of the selection and skips ids the catalog no longer finds.
std::vector<catalog::model::PhotoId> deleted_selection(std::span<const catalog::model::PhotoId> selection,
                                                       const catalog::Catalog& catalog) {
    std::vector<catalog::model::PhotoId> out;
    for (const auto id : selection)
        if (const auto* photo = catalog.find_photo(id); photo && photo->deleted) out.push_back(id);
    return out;
}

void confirm_delete_permanently(const ViewScope& scope) {
    // Photos not in Recently Deleted are dropped before counting: with five selected and two of
    // them deleted, the question speaks of two and the command gets two ids.
    const auto ids = deleted_selection(scope.session.library.view.selection, scope.session.library.catalog);
    if (ids.empty()) return;
    const std::string message =
        ids.size() == 1 ? std::string(i18n::tr("Remove this photo from the library permanently?"))
        : i18n::language() == i18n::Locale::Japanese
            ? fmt::format("これら{}枚の写真をライブラリから完全に削除しますか？", ids.size())
            : fmt::format("Remove these {} photos from the library permanently?", ids.size());
    // The ids are listed when the question opens, so a selection changed afterwards doesn't alter
    // what the command is given.
    nlohmann::json list = nlohmann::json::array();
    for (const auto id : ids) list.push_back(id.value);
    panels::dialogs::confirm(scope.state, "Delete Permanently", message,
                             "Edits, ratings and keywords are lost. The original files stay on disk.",
                             "Delete Permanently", "photo.deletePermanently", nlohmann::json{{"ids", std::move(list)}});
}

}  // namespace zorva::ui::menus
