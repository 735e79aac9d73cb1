#pragma once
// An export request: the parameter object of "app.export" resolved into options, photos and a
// destination; its answer built from the batch's result entries; and the request kept as the
// library's last export.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/engine/export/options.h"
#include "zorva/engine/export/place.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::export_::request {

// Apple Photos is a macOS program: an export that asks to hand its files to it is refused
// before anything is written.
inline constexpr std::string_view NO_APPLE_PHOTOS = "Apple Photos is not on this computer; export without `addToPhotos`";

struct ExportRequest {
    ExportOptions options;
    std::vector<catalog::model::PhotoId> ids;  // never empty
    Destination destination;
    nlohmann::json params;  // the parameters with their preset expanded

    // Refuses options that the strict check of "app.export" refuses (an unknown key, a value
    // of the wrong type or out of range), before and after the preset's expansion; the request
    // keys ("id", "ids", "path", "dir", "preset", "background") are read as before. Asking
    // for "addToPhotos" is refused as unsupported (NO_APPLE_PHOTOS).
    // `long_edge`: a size for requests that name none.
    static std::expected<ExportRequest, base::ErrorCause> resolve(Session& session, const nlohmann::json& params,
                                                             std::optional<std::uint32_t> long_edge = std::nullopt);
    // The parameters without "ids", "id" and "path", with "dir" the folder used, become the
    // last export; saved with the library's settings (a failed save keeps it in memory).
    void remember(Session& session) const;
};

// "ids" (the whole numbers among them), else "id", else the selection (the visible ones in
// view order, then the others in selection order), else the active photo.
std::expected<std::vector<catalog::model::PhotoId>, base::ErrorCause> target_ids(Session& session,
                                                                           const nlohmann::json& params);
// The first result's keys, and "files" with every result.
nlohmann::json files_result(const nlohmann::json& results);
// "$HOME/Pictures/Kelvara Zorva Exports"; empty without HOME.
std::string default_export_dir();

}  // namespace zorva::engine::export_::request
