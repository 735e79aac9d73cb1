#include "zorva/ui/panels/dialogs/merge.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::merge {

std::string_view MergeDialog::title() const {
    switch (kind) {
        case Kind::Panorama: return "Panorama Merge Preview";
        case Kind::HdrPanorama: return "HDR Panorama Merge Preview";
        case Kind::Hdr: break;
    }
    return "HDR Merge Preview";
}

namespace {

std::unexpected<base::ErrorCause> refused(std::string text) {
    return std::unexpected(base::ErrorCause{base::ErrorKind::Invalid, std::move(text)});
}

}  // namespace

std::expected<nlohmann::json, base::ErrorCause> open(ZorvaApp& app, std::string_view command) {
    using Kind = MergeDialog::Kind;
    MergeDialog dialog;
    if (command == "merge.hdr") {
        dialog.kind = Kind::Hdr;
    } else if (command == "merge.panorama") {
        dialog.kind = Kind::Panorama;
    } else if (command == "merge.hdrPanorama") {
        dialog.kind = Kind::HdrPanorama;
    } else {
        return refused(fmt::format("`{}` is not a merge", command));
    }
    if (app.session.selected().size() < 2) return refused("select at least 2 photos to merge");
    app.state.dialog = state::Dialog(state::dialogs::Merge{dialog});
    return nullptr;
}

std::expected<nlohmann::json, base::ErrorCause> start_last(ZorvaApp& app, std::string_view command) {
    if (app.session.selected().size() < 2) return refused("select at least 2 photos to merge");
    const std::string_view what = command == "merge.panorama"     ? "Panorama Merge"
                                  : command == "merge.hdrPanorama" ? "HDR Panorama Merge"
                                                                   : "HDR Merge";
    // The merge jobs are not built yet.
    return std::unexpected(
        base::ErrorCause{base::ErrorKind::Unsupported, fmt::format("{} is not available yet", what)});
}

std::expected<nlohmann::json, base::ErrorCause> start_batch(ZorvaApp&, const nlohmann::json&) {
    return std::unexpected(base::ErrorCause{base::ErrorKind::Unsupported, "Batch HDR Merge is not available yet"});
}

std::expected<nlohmann::json, std::string> start_final(ZorvaApp&, const MergeDialog& dialog) {
    return std::unexpected(fmt::format("{} is not available yet", dialog.title()));
}

}  // namespace zorva::ui::merge
