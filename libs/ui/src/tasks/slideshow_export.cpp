// "app.slideshowExport": where to save, asked without blocking, then the engine's export on
// its own thread; its end told once as a toast.

#include "zorva/ui/tasks/slideshow_export.h"

#include <array>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/export/run.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/pick/pick.h"

namespace zorva::ui::slideshow_export {

namespace {

using nlohmann::json;

// The forms of the end's toast, per language in Locale's order; the languages after
// Ukrainian use English.
struct Forms {
    // Each is a format pattern with one `{}`. `exported` receives the finished text of one of the
    // first three; `skipped` starts with its own separator because it is appended directly.
    std::string_view jpeg, pages, video, exported, skipped;
};
// `forms_of` indexes this by the locale's numeric value, so a misplaced row shows the wrong
// language without any error. The patterns are parsed at run time, and a malformed one throws when
// the toast is built, not at compile time.
constexpr std::array<Forms, 10> FORMS = {{
    {"{} JPEG files", "{} pages", "{} s of AV1 video", "Slideshow exported: {}", " · {} skipped (could not be rendered)"},
    {"{} 个 JPEG 文件", "{} 页", "{} 秒 AV1 视频", "幻灯片放映已导出：{}", " · 已跳过 {} 张（无法渲染）"},
    {"{} 個 JPEG 檔案", "{} 頁", "{} 秒 AV1 視訊", "幻燈片播放已匯出：{}", " · 已略過 {} 張（無法算繪）"},
    {"JPEG ファイル {} 個", "{} ページ", "AV1 ビデオ {} 秒", "スライドショーを書き出しました：{}",
     " · {} 枚をスキップ（レンダリングできません）"},
    {"{} arquivos JPEG", "{} páginas", "{} s de vídeo AV1", "Apresentação exportada: {}",
     " · {} ignoradas (não foi possível renderizar)"},
    {"{} archivos JPEG", "{} páginas", "{} s de vídeo AV1", "Presentación exportada: {}",
     " · {} omitidas (no se pudieron representar)"},
    {"{} JPEG-Dateien", "{} Seiten", "{} s AV1-Video", "Diashow exportiert: {}", " · {} übersprungen (nicht darstellbar)"},
    {"Файлов JPEG: {}", "Страниц: {}", "{} с видео AV1", "Слайд-шоу экспортировано: {}",
     " · пропущено: {} (не удалось отрисовать)"},
    {"{} fichiers JPEG", "{} pages", "{} s de vidéo AV1", "Diaporama exporté : {}", " · {} ignorées (rendu impossible)"},
    {"Файлів JPEG: {}", "Сторінок: {}", "{} с відео AV1", "Слайд-шоу експортовано: {}",
     " · пропущено: {} (не вдалося відтворити)"},
}};

const Forms& forms_of(i18n::Locale language) {
    const auto at = static_cast<std::size_t>(static_cast<i18n::Locale::Value>(language));
    // A value of 10 or more is past the table and gets the English row.
    return at < FORMS.size() ? FORMS[at] : FORMS[0];
}

// A non-negative whole number of the result, else 0.
std::uint64_t whole(const json& result, std::string_view key) {
    const auto found = result.find(key);
    if (found == result.end()) return 0;
    // The JSON library keeps signed and unsigned integers apart, so both are handled. 12 gives 12
    // in either form; -3, 4.0 and "12" give 0.
    if (found->is_number_unsigned()) return found->get<std::uint64_t>();
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::uint64_t>();
    return 0;
}

// A missing key, a value that isn't a string and params that aren't an object all read as empty
// text.
std::string text_param(const json& params, std::string_view key) {
    const auto found = params.is_object() ? params.find(key) : params.end();
    return params.is_object() && found != params.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A path made only of white space counts as missing, so the user is asked for one.
bool has_path(const json& params) { return !base::trim_white(text_param(params, "path")).empty(); }

// Unknown or missing formats fall through to PDF, and video in any container but "webm" becomes
// MP4.
PickRequest save_request(const json& params) {
    const std::string format = text_param(params, "format");
    const std::string title(i18n::tr("Export Slideshow"));
    if (format == "video") {
        if (text_param(params, "container") == "webm") return PickRequest::save(title, "Slideshow.webm", "WebM", {"webm"});
        return PickRequest::save(title, "Slideshow.mp4", "MP4", {"mp4"});
    }
    if (format == "jpeg") {
        // The name chosen is the folder the export makes and fills.
        PickRequest folder =
            PickRequest::save(std::string(i18n::tr("Export Slideshow: folder for the JPEG files")), "Slideshow", "", {});
        // A folder has no file type to filter by.
        folder.filter_name.reset();
        return folder;
    }
    return PickRequest::save(title, "Slideshow.pdf", "PDF", {"pdf"});
}

}  // namespace

// There are three layers: no result at all means the run ended without an outcome, an error
// supplies its own message, and otherwise the JSON describes the export.
std::string end_message(i18n::Locale language, const std::optional<engine::slideshow_export::RunOutcome>& result) {
    if (!result) return std::string(i18n::tr_in(language, "Export stopped unexpectedly"));
    if (!*result) return result->error().message;
    const json& done = **result;
    const Forms& forms = forms_of(language);
    const std::string format = done.is_object() ? text_param(done, "format") : std::string();
    std::string detail;
    if (format == "jpeg") {
        detail = fmt::format(fmt::runtime(forms.jpeg), whole(done, "slides"));
    } else if (format == "pdf") {
        // Anything that is neither "jpeg" nor "pdf" is described as video, and a missing or
        // non-numeric length counts as 0.
        detail = fmt::format(fmt::runtime(forms.pages), whole(done, "pages"));
    } else {
        const auto seconds = done.is_object() ? done.find("seconds") : done.end();
        const double value = done.is_object() && seconds != done.end() && seconds->is_number() ? seconds->get<double>() : 0;
        // Rounded to whole seconds: 12.6 is shown as 13.
        detail = fmt::format(fmt::runtime(forms.video), static_cast<std::int64_t>(std::round(value)));
    }
    std::string message = fmt::format(fmt::runtime(forms.exported), detail);
    // In English, a "jpeg" result with 12 slides and 2 skipped reads "Slideshow exported: 12 JPEG
    // files · 2 skipped (could not be rendered)". With none skipped, the last part is left out.
    if (const std::uint64_t skipped = done.is_object() ? whole(done, "skipped") : 0; skipped > 0)
        message += fmt::format(fmt::runtime(forms.skipped), skipped);
    return message;
}

std::expected<json, base::ErrorCause> start(const TaskScope& scope, std::string_view id, const json& params) {
    // Checked before the dialog, so nobody picks a place for an export that can't start.
    if (scope.session.slideshow_export && scope.session.slideshow_export->running())
        return std::unexpected(base::ErrorCause{base::ErrorKind::Invalid, "a slideshow export is already running"});
    json request = params;
    if (!has_path(params)) {
        const PickRequest picker = save_request(params);
        const auto kind = picker.kind;
        auto asked = pick::ask(scope, id, params, "path", picker, {});
        // A null answer means the question is now open and no export has started yet.
        if (asked.kind == pick::AskOutcome::Kind::asked) return json(nullptr);
        if (asked.kind != pick::AskOutcome::Kind::answered || asked.paths.empty())
            return std::unexpected(
                base::ErrorCause{base::ErrorKind::Unsupported, "no save dialog on this platform; supply path"});
        // The chosen path goes into the request under the same key a caller would use, so both
        // routes run the same command.
        request = pick::with_answer(params, "path", kind, asked.paths);
    }
    auto started = scope.commands.run_typed("slideshow.export", std::move(request));
    if (!started) return std::unexpected(base::ErrorCause{started.error().kind, std::move(started.error().message)});
    // Cleared only after a successful start; a refused one must not make `poll` announce the
    // previous export a second time.
    scope.tasks.exports.set_slideshow_told(false);
    return std::move(*started);
}

// Cheap to call repeatedly: it returns until an export that hasn't been told yet has stopped
// running.
void poll(const TaskScope& scope) {
    const auto& run = scope.session.slideshow_export;
    if (scope.tasks.exports.slideshow_told() || !run || run->running()) return;
    // Set before the library check, so an export from another library is also logged only once.
    scope.tasks.exports.set_slideshow_told(true);
    if (run->library != scope.session.library_generation()) {
        base::log::warn("zorva_ui", fmt::format("slideshow export: {} was started in another library; its end is not "
                                                "told in this one",
                                                run->path));
        return;
    }
    scope.commands.toast_for(end_message(i18n::language(), run->result()), panels::toast::SHORT_SECONDS);
}

}  // namespace zorva::ui::slideshow_export
