// The photo commands that relink the active photo, pick the reference photo and geotag from
// a GPS track log, and the merges repeated with their last settings.

#include <array>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/tasks/merge_runs.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;

// The words of one language for the tracklog message. `tagged` holds the forms that depend on the
// count, while `outside` and `has_gps` are tails that bring their own separator and are appended
// directly. Each string has one {} for its number.
struct TrackWords {
    i18n::Counted tagged;
    std::string_view outside, has_gps;
};

// By locale code order.
constexpr std::array<TrackWords, i18n::Locale::COUNT> TRACK_WORDS = {{
    {{"Tagged {} photo from the tracklog",
      "Tagged {} photos from the tracklog", "Tagged {} photos from the tracklog"},
     "; {} outside its time range", "; {} already had a location"},
    {{"已根据轨迹记录为 {} 张照片标记位置",
      "已根据轨迹记录为 {} 张照片标记位置", "已根据轨迹记录为 {} 张照片标记位置"},
     "；{} 张不在其时间范围内", "；{} 张已有位置"},
    {{"已根據軌跡記錄為 {} 張照片標記位置",
      "已根據軌跡記錄為 {} 張照片標記位置", "已根據軌跡記錄為 {} 張照片標記位置"},
     "；{} 張不在其時間範圍內", "；{} 張已有位置"},
    {{"トラックログから {} 枚の写真に位置情報を付けました",
      "トラックログから {} 枚の写真に位置情報を付けました", "トラックログから {} 枚の写真に位置情報を付けました"},
     "、{} 枚は記録の時間範囲外", "、{} 枚は位置情報が設定済み"},
    {{"{} foto marcada a partir do tracklog",
      "{} fotos marcadas a partir do tracklog", "{} fotos marcadas a partir do tracklog"},
     "; {} fora do seu intervalo de tempo", "; {} já tinham localização"},
    {{"{} foto etiquetada desde el registro de ruta",
      "{} fotos etiquetadas desde el registro de ruta", "{} fotos etiquetadas desde el registro de ruta"},
     "; {} fuera de su intervalo de tiempo", "; {} ya tenían ubicación"},
    {{"{} Foto aus dem Tracklog getaggt",
      "{} Fotos aus dem Tracklog getaggt", "{} Fotos aus dem Tracklog getaggt"},
     "; {} außerhalb seines Zeitraums", "; {} hatten bereits einen Ort"},
    {{"Из трека отмечена {} фотография",
      "Из трека отмечены {} фотографии", "Из трека отмечено {} фотографий"},
     "; {} вне его временного диапазона", "; {} уже с местоположением"},
    {{"{} photo géolocalisée depuis le tracklog",
      "{} photos géolocalisées depuis le tracklog", "{} photos géolocalisées depuis le tracklog"},
     "; {} hors de sa plage horaire", "; {} avaient déjà un lieu"},
    {{"З треку позначено {} фотографію",
      "З треку позначено {} фотографії", "З треку позначено {} фотографій"},
     "; {} поза його часовим діапазоном", "; {} вже з місцезнаходженням"},
    {{"Oznaczono {} zdjęcie z dziennika trasy",
      "Oznaczono {} zdjęcia z dziennika trasy", "Oznaczono {} zdjęć z dziennika trasy"},
     "; {} poza jego zakresem czasu", "; {} z lokalizacją już wcześniej"},
    {{"Z tracklogu označena {} fotka",
      "Z tracklogu označeny {} fotky", "Z tracklogu označeno {} fotek"},
     "; {} mimo jeho časový rozsah", "; {} už polohu mělo"},
    {{"{} foto taggata dal tracklog",
      "{} foto taggate dal tracklog", "{} foto taggate dal tracklog"},
     "; {} fuori dal suo intervallo di tempo", "; {} avevano già una posizione"},
    {{"ტრეკლოგიდან მოინიშნა {} ფოტო",
      "ტრეკლოგიდან მოინიშნა {} ფოტო", "ტრეკლოგიდან მოინიშნა {} ფოტო"},
     "; {} მისი დროის დიაპაზონის გარეთ", "; {}-ს უკვე ჰქონდა მდებარეობა"},
}};

// A whole number of at least 0 under `path`, else 0.
std::uint64_t count_at(const json& answer, std::initializer_list<const char*> path) {
    // Follows the keys one level at a time without copying. For {"skipped": {"outside": 2}} the
    // path skipped, outside gives 2; a missing key or a level that is no object ends the walk with
    // 0.
    const json* at = &answer;
    for (const char* key : path) {
        if (!at->is_object() || !at->contains(key)) return 0;
        at = &at->at(key);
    }
    return engine::cmd::whole_number(*at).value_or(0);
}

// Points the active photo at another file. The photo is checked before a path is looked for, so
// nobody is asked for a file that has no photo to go with.
Outcome locate(const TaskScope& scope, const json& params) {
    const auto active = scope.session.active();
    if (!active) return refuse("no photo selected");
    const auto path = path_or_ask(scope, "photo.locate", params, "path",
                                  PickRequest::file(std::string(i18n::tr("Locate Missing File…")),
                                                    std::string(i18n::tr("Photos")), photo_extensions()),
                                  pick::fallback_of(scope.services.pick_photos));
    // Having no path yet is not a failure: the command ends with a null answer and changes
    // nothing.
    if (!path) return answer(nullptr);
    // The active id was read before the path was obtained, and the relink goes to that same photo.
    return run_through(scope, "photo.relink", json{{"id", active->value}, {"path", *path}});
}

// Uses the given id or else the active photo; with neither, the reference is cleared. An id that
// is no whole number counts as not given. The id is stored without being looked up in the catalog.
Outcome set_reference(const ViewScope& scope, const json& params) {
    const auto given = unsigned_param(params, "id");
    const auto reference = given ? std::optional(catalog::model::PhotoId{*given}) : scope.session.active();
    scope.state.runtime.library.reference = reference;
    return answer(json{{"reference", reference ? json(reference->value) : json(nullptr)}});
}

// Needs a path and a clock offset, and gathers them over several calls. A call that lacks one asks
// for it and returns a null answer; the call that has both does the tagging and shows the result.
Outcome tag_from_tracklog(const TaskScope& scope, const json& params) {
    const auto path = path_or_ask(scope, "photo.tagFromTracklog", params, "path",
                                  PickRequest::file(std::string(i18n::tr("Auto-Tag from Tracklog")),
                                                    std::string(i18n::tr("GPS Track Log")), {"gpx"}),
                                  pick::fallback_of(scope.services.pick_tracklog));
    if (!path) return answer(nullptr);
    // Works on a copy because `params` is const, and starts from an empty object when it holds
    // none, so that the path can be stored under a key.
    json tagging = params.is_object() ? params : json::object();
    // The chosen path travels with the prompt's parameters, so the repeated command already has
    // it.
    tagging["path"] = *path;
    // Tests the type and not the content: an empty string counts as a given offset and goes on to
    // the tagging.
    if (!member(params, "offset").is_string()) {
        // The camera's clock is asked for first; OK runs this command again with it.
        panels::dialogs::prompt(scope.state, std::string(i18n::tr("Auto-Tag from Tracklog")),
                                std::string(i18n::tr("Camera time zone, e.g. -07:00 (empty: UTC)")), "",
                                "photo.tagFromTracklog", std::move(tagging), "offset");
        return answer(nullptr);
    }
    auto tagged = scope.commands.run_typed("photo.autoTagTracklog", std::move(tagging));
    // The error is moved on unchanged and no toast is shown.
    if (!tagged) return refuse(std::move(tagged.error()));
    // The counts must be read before the answer is moved out at the end. Missing counts read as 0,
    // so their part of the message drops out.
    scope.commands.toast_for(
        tracklog_text(i18n::language(), count_at(*tagged, {"tagged"}), count_at(*tagged, {"skipped", "outside"}),
                      count_at(*tagged, {"skipped", "hasGps"})),
        panels::toast::SHORT_SECONDS);
    return answer(std::move(*tagged));
}

}  // namespace

// Builds the message from up to three parts and leaves out the tails whose count is 0. In English,
// 3 tagged, 2 outside and 0 with a location give "Tagged 3 photos from the tracklog; 2 outside its
// time range".
std::string tracklog_text(i18n::Locale language, std::uint64_t tagged, std::uint64_t outside, std::uint64_t has_gps) {
    // The locale's enum value is the row index, so the rows of TRACK_WORDS must stay in the order
    // of the enum.
    const auto& words = TRACK_WORDS[static_cast<std::size_t>(static_cast<i18n::Locale::Value>(language))];
    std::string text = i18n::counted(language, words.tagged, tagged);
    // The template is picked at run time, so the compiler can't check its placeholder; a malformed
    // string in the table would throw here.
    if (outside != 0) text += fmt::format(fmt::runtime(words.outside), outside);
    if (has_gps != 0) text += fmt::format(fmt::runtime(words.has_gps), has_gps);
    return text;
}

// These arms drop the command id they are called with, since the functions behind them name their
// commands themselves.
Outcome arm::photo_locate(const TaskScope& scope, std::string_view, const json& params) {
    return locate(scope, params);
}
Outcome arm::photo_set_reference(const ViewScope& scope, std::string_view, const json& params) {
    return set_reference(scope, params);
}
Outcome arm::photo_tag_from_tracklog(const TaskScope& scope, std::string_view, const json& params) {
    return tag_from_tracklog(scope, params);
}
// This arm and the two after it ignore their parameters; only the name passed on tells the merges
// apart.
Outcome arm::merge_hdr_last(const TaskScope& scope, std::string_view, const json&) {
    return merge::start_last(scope, "merge.hdr");
}
Outcome arm::merge_panorama_last(const TaskScope& scope, std::string_view, const json&) {
    return merge::start_last(scope, "merge.panorama");
}
Outcome arm::merge_hdr_panorama_last(const TaskScope& scope, std::string_view, const json&) {
    return merge::start_last(scope, "merge.hdrPanorama");
}
// Unlike the three merges above, the batch passes its parameters on.
Outcome arm::merge_hdr_batch(const TaskScope& scope, std::string_view, const json& params) {
    return merge::start_batch(scope, params);
}
// Narrows the selection to the active photo by handing library.select a list with one id. Without
// an active photo it refuses, so an empty list is not sent.
Outcome arm::library_select_only_active(const ViewScope& scope, std::string_view, const json&) {
    const auto active = scope.session.active();
    if (!active) return refuse(CommandError(std::string("no active photo")));
    return run_through(scope, "library.select", json{{"ids", json::array({active->value})}});
}

}  // namespace zorva::ui::menus
