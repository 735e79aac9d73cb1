/*
 * Helpers that sort dropped paths into presets and photos, word the results of engine jobs for the
 * user, compare person names and open links. They keep no state of their own. The summaries read
 * JSON defensively: a missing or wrongly typed part counts as nothing rather than throwing. Paths
 * are compared as valid UTF-8 text with only ASCII letters lowered, so the extension test and the
 * sidecar match treat case alike.
 */
#include "zorva/ui/app/helpers.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/trim.h"
#include "zorva/base/unicode.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui {

namespace {

namespace fs = std::filesystem;

// Changes A to Z only; the bytes of multi-byte UTF-8 characters lie outside that range and stay
// intact.
std::string ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A path part as text, bytes that are not UTF-8 replaced.
std::string text_of(const fs::path& part) { return base::to_valid_utf8(part.native()); }

// Looks at the file name alone, so a dot in a folder name does not count. "look.v2.CUBE" gives
// "cube"; a name with no dot, or ending in one, gives an empty string.
std::string extension_of(std::string_view path) {
    const std::string name = text_of(fs::path(path).filename());
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    return ascii_lower(name.substr(dot + 1));
}

// Indexed by the numeric value of i18n::language(), so the order must follow that enum. Each text
// needs its one placeholder for the error; an entry left out would leave an empty message at the
// end of the array.
constexpr std::array<std::string_view, 14> SAM_FAILED = {
    "The SAM 3 download failed: {}",         "SAM 3 下载失败：{}",
    "SAM 3 下載失敗：{}",                    "SAM 3のダウンロードに失敗しました：{}",
    "Falha no download do SAM 3: {}",        "Error en la descarga de SAM 3: {}",
    "SAM-3-Download fehlgeschlagen: {}",     "Не удалось загрузить SAM 3: {}",
    "Échec du téléchargement de SAM 3 : {}", "Не вдалося завантажити SAM 3: {}",
    "Nie udało się pobrać SAM 3: {}",        "Stažení SAM 3 selhalo: {}",
    "Download di SAM 3 non riuscito: {}",    "SAM 3-ის ჩამოტვირთვა ვერ მოხერხდა: {}",
};

// Adds a plain "s" unless the count is 1: "1 face", "0 faces", "2 faces". It suits only nouns with
// that plural.
std::string phrase(std::size_t count, std::string_view noun) {
    return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

constexpr std::string_view WEBSITE = "https://kelvara-zorva.org";

}  // namespace

bool is_preset_file(std::string_view path) {
    static constexpr std::array<std::string_view, 8> PRESETS = {"xmp",      "zip",      "lmp",       "cube",
                                                                 "bnpreset", "bneffect", "mplumpack", "lrtemplate"};
    const std::string ext = extension_of(path);
    return std::find(PRESETS.begin(), PRESETS.end(), ext) != PRESETS.end();
}

// Presets come first in the pair, all other paths second, both in input order. An xmp file that
// belongs to another path in the list lands in neither, so a photo's sidecar is not imported as a
// preset.
std::pair<std::vector<std::string>, std::vector<std::string>> split_presets(const std::vector<std::string>& paths) {
    // Collected in a pass of its own, because a sidecar may come before its photo in the list.
    std::set<std::pair<std::string, std::string>> sidecar_keys;
    for (const auto& path : paths) {
        if (is_preset_file(path)) continue;
        const fs::path p(path);
        const std::string folder = ascii_lower(text_of(p.parent_path()));
        // Two keys cover both ways of naming a sidecar: "a/IMG_1.CR2" gives "img_1" and
        // "img_1.cr2", which match the stems of "a/IMG_1.xmp" and "a/IMG_1.CR2.xmp". The folder is
        // part of the key, so "b/IMG_1.xmp" stays a preset.
        sidecar_keys.emplace(folder, ascii_lower(text_of(p.stem())));
        sidecar_keys.emplace(folder, ascii_lower(text_of(p.filename())));
    }
    std::pair<std::vector<std::string>, std::vector<std::string>> out;
    for (const auto& path : paths) {
        if (!is_preset_file(path)) {
            out.second.push_back(path);
            continue;
        }
        const fs::path p(path);
        if (extension_of(path) == "xmp" &&
            sidecar_keys.contains({ascii_lower(text_of(p.parent_path())), ascii_lower(text_of(p.stem()))}))
            continue;
        out.first.push_back(path);
    }
    return out;
}

// Counts photos, faces and photos with a face separately: face lists of 2, 0 and 1 give "Found 3
// faces in 2 photos". With a single photo the photo count is left out.
std::string detect_summary(const nlohmann::json& result) {
    std::size_t photos = 0, faces = 0, with_faces = 0;
    if (result.is_object()) {
        if (auto list = result.find("photos"); list != result.end() && list->is_array()) {
            photos = list->size();
            for (const auto& entry : *list) {
                // An entry without a face list still counts as a photo, with no faces.
                std::size_t n = 0;
                if (entry.is_object())
                    if (auto f = entry.find("faces"); f != entry.end() && f->is_array()) n = f->size();
                faces += n;
                if (n > 0) ++with_faces;
            }
        }
    }
    if (faces == 0) return photos == 1 ? "No faces found" : fmt::format("No faces found in {} photos", photos);
    if (photos == 1) return "Found " + phrase(faces, "face");
    return fmt::format("Found {} in {}", phrase(faces, "face"), phrase(with_faces, "photo"));
}

// Gives the text and whether anything was skipped, or nothing when both lists are empty or absent.
// With 3 converted and 2 skipped for the same reason, the text reads "Converted 3 photos to DNG ·
// 2 not converted: " and that reason once.
std::optional<std::pair<std::string, bool>> convert_summary(const nlohmann::json& result) {
    using i18n::tr;
    std::size_t converted = 0, skipped = 0;
    std::vector<std::string> reasons;
    if (result.is_object()) {
        if (auto list = result.find("converted"); list != result.end() && list->is_array()) converted = list->size();
        if (auto list = result.find("skipped"); list != result.end() && list->is_array()) {
            skipped = list->size();
            for (const auto& entry : *list) {
                // A malformed entry gives no reason but is still in the skipped count, which is
                // the list's size.
                if (!entry.is_array() || entry.size() < 2 || !entry[1].is_string()) continue;
                std::string reason(tr(entry[1].get_ref<const std::string&>()));
                // Compared after translation, so reasons that read the same to the user appear
                // once, in order of first appearance.
                if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) reasons.push_back(std::move(reason));
            }
        }
    }
    if (converted == 0 && skipped == 0) return std::nullopt;
    std::string why;
    for (const auto& reason : reasons) why += (why.empty() ? "" : "; ") + reason;
    // The format is looked up at run time, hence fmt::runtime; a translation must keep a
    // placeholder fmt accepts.
    const std::string done = fmt::format(fmt::runtime(tr(converted == 1 ? "Converted {} photo to DNG" : "Converted {} photos to DNG")),
                                         converted);
    if (skipped == 0) return std::pair{done, false};
    std::string left;
    if (converted > 0)
        left = fmt::format(fmt::runtime(tr("{} not converted")), skipped);
    else if (skipped == 1)
        left = tr("Not converted to DNG");
    else
        left = fmt::format(fmt::runtime(tr("{} photos not converted to DNG")), skipped);
    if (!why.empty()) left += ": " + why;
    return std::pair{converted > 0 ? done + " \u00b7 " + left : left, true};
}

std::optional<std::pair<std::string, bool>> sam_download_ended(const SamDownloadStatus& status) {
    using i18n::tr;
    // Tested before the plain error, since a stopped download carries an error too and would
    // otherwise be worded as a failure.
    if (status.error && status.stopped)
        return std::pair{std::string(tr("SAM 3 download stopped: it resumes where it left off next time.")), false};
    if (status.error)
        return std::pair{fmt::format(fmt::runtime(SAM_FAILED[static_cast<std::size_t>(i18n::language())]), *status.error),
                         true};
    if (status.installed)
        return std::pair{std::string(tr("The SAM 3 model is installed: Object and Describe masks are ready.")), true};
    // Neither an error nor an installed model: there is no end to report.
    return std::nullopt;
}

// Ignores case and surrounding spaces, so " Ann " equals "ann"; two blank names are equal as well.
bool same_person_name(std::string_view a, std::string_view b) {
    return base::to_lower(base::trim(a)) == base::to_lower(base::trim(b));
}

namespace links {

// The service is optional and is tested before the call. Its own error is passed on, and success
// answers with the link under "url".
std::expected<nlohmann::json, std::string> open(const ViewScope& scope, std::string_view link) {
    if (!scope.services.open_link) return std::unexpected(std::string("can't open links here"));
    if (auto opened = scope.services.open_link(link); !opened) return std::unexpected(opened.error());
    return nlohmann::json{{"url", link}};
}

// Three commands share one page; any other id gives nothing, so a caller can tell that it is not a
// link.
std::optional<std::string> url_of(std::string_view id) {
    if (id == "app.help" || id == "app.feedback" || id == "app.website") return std::string(WEBSITE);
    return std::nullopt;
}

}  // namespace links

}  // namespace zorva::ui
