#pragma once
// Small functions of the application object's module: preset files among opened files,
// the face detection and DNG conversion summaries, the end of the segmentation model download, web links.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zorva::engine {
class Session;
}
namespace zorva::ui::state {
struct UiState;
}

namespace zorva::ui {

struct ViewScope;

// By extension, any case: xmp, zip, lmp, cube, bnpreset, bneffect, mplumpack, lrtemplate.
bool is_preset_file(std::string_view path);
// (preset files, other files), both in input order. An XMP named after a photo opened with
// it (its stem or its full name, same folder, any case) is that photo's sidecar: in neither.
std::pair<std::vector<std::string>, std::vector<std::string>> split_presets(const std::vector<std::string>& paths);

// One line about a "faces.detect" result: "Found 5 faces in 2 photos", "No faces found".
std::string detect_summary(const nlohmann::json& result);

// The toast after "photo.convertToDng": what was converted and why the rest was not ("2 photos
// not converted to DNG: not a raw photo"), and whether it stays long (something was skipped);
// none when the run had no photos.
std::optional<std::pair<std::string, bool>> convert_summary(const nlohmann::json& result);

struct SamDownloadStatus {
    std::optional<std::string> error;
    bool stopped = false;
    bool installed = false;
};
// The message for a download that stopped running, and whether it stays long.
std::optional<std::pair<std::string, bool>> sam_download_ended(const SamDownloadStatus& status);

// The crop tool opens on the active photo: the remembered aspect applies to an untouched crop; a
// refused aspect is forgotten and its message left as the status.
void begin_crop(engine::Session& session, state::UiState& state);
// Opens the segmentation model's download dialog remembering `request` (mask kind, target),
// unless another dialog is open.
void offer_sam_download(state::UiState& state, std::optional<std::pair<std::string, std::string>> request);

// Names equal after trimming white space, ignoring case.
bool same_person_name(std::string_view a, std::string_view b);

namespace links {
// Opens `link` through the platform: {"url": link}, or why not.
std::expected<nlohmann::json, std::string> open(const ViewScope& scope, std::string_view link);
// The maker's web site for "app.help", "app.feedback" and "app.website".
std::optional<std::string> url_of(std::string_view id);
}  // namespace links

}  // namespace zorva::ui
