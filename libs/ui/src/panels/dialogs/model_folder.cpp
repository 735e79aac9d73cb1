// The segmentation model's folder shown in the file manager.

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/dialogs/dialogs.h"

namespace zorva::ui::panels::dialogs {

std::expected<nlohmann::json, std::string> show_model_folder(const ViewScope& scope) {
    const auto& folder = scope.session.segmenter.model_dir;
    if (!folder) return std::unexpected(std::string("no folder is set for the SAM 3 model"));
    const std::string path = folder->string();
    if (!base::is_valid_utf8(path)) return std::unexpected(std::string("the model folder path is not valid UTF-8"));
    // Asked before the folder is made: a refusal leaves nothing behind.
    if (!scope.services.open_with) return std::unexpected(std::string("opening model folders is not available here"));
    // The model is put there by hand: the folder is there to put it in.
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    if (ec) return std::unexpected(fmt::format("{}: {}", path, ec.message()));
    // No editor named: the folder opens in the desktop's own file manager.
    if (auto opened = scope.services.open_with(path, ""); !opened) return std::unexpected(opened.error());
    return nlohmann::json{{"path", path}};
}

}  // namespace zorva::ui::panels::dialogs
