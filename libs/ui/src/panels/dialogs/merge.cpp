// The merge dialog's options record, its stored entries, its title and label, and opening it.

#include "zorva/ui/panels/dialogs/dialog_scope.h"
#include "zorva/ui/panels/dialogs/merge.h"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/json_codecs.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/tasks/merge_runs.h"

namespace zorva::ui::merge {

namespace {

using nlohmann::json;

// Lets open return a plain sentence as an Invalid error, whatever the expected type.
std::unexpected<base::ErrorCause> refused(std::string text) {
    return std::unexpected(base::ErrorCause{base::ErrorKind::Invalid, std::move(text)});
}

bool is_merge(std::string_view command) { return command == HDR || command == PANORAMA || command == HDR_PANORAMA; }

// A number of the details with no decimals, 0 when it is not one.
std::string whole(const json& value) {
    // A non-finite number also becomes 0, so the label never shows "nan" or "inf"; 179.6 is shown
    // as 180.
    const double v = value.is_number() ? value.get<double>() : 0.0;
    return fmt::format("{:.0f}", std::isfinite(v) ? v : 0.0);
}

}  // namespace

// Any command other than the two panorama ones, even an empty one, gets the HDR title.
std::string_view MergeDialog::title() const {
    if (command == HDR_PANORAMA) return "HDR Panorama Merge Preview";
    if (command == PANORAMA) return "Panorama Merge Preview";
    return "HDR Merge Preview";
}

// JSON has no NaN or infinity, so a warp that is not finite makes the whole record null, not just
// that field.
json to_json(const MergeDialog& options) {
    if (!std::isfinite(options.boundary_warp)) return nullptr;
    return zorva::json::to_value(options);
}

// A record that cannot be read gives the defaults for all options; no part of it is kept.
MergeDialog from_json(const json& value) {
    auto read = zorva::json::from_value<MergeDialog>(value);
    return read ? std::move(*read) : MergeDialog{};
}

// Options are stored per command, so a panorama does not change what HDR remembers. The command is
// set after the read, so the stored entry cannot turn the dialog into another kind.
MergeDialog last_options(const engine::Session& session, std::string_view command) {
    const auto& stored = session.library.prefs.last_merge;
    const auto it = stored.find(std::string(command));
    MergeDialog options = it == stored.end() ? MergeDialog{} : from_json(it->second.get());
    options.command = std::string(command);
    return options;
}

// Both refusals come before any change, so a refused call leaves the present dialog and sources
// alone. On success the answer is the photo count, such as {"photos": 3}.
std::expected<json, base::ErrorCause> open(const panels::dialogs::DialogScope& scope, std::string_view command) {
    if (!is_merge(command)) return refused(fmt::format("`{}` is not a merge", command));
    auto selected = scope.session.selected();
    if (selected.size() < 2) return refused("select at least 2 photos to merge");
    MergeState& runs = state(scope);
    // Counted before the move on the next line, which gives the list away.
    const std::size_t n = selected.size();
    runs.sources = std::move(selected);
    runs.forget_preview();
    // A reopened dialog tries again the options whose preview failed.
    runs.failed_preview.reset();
    scope.state.dialog = state::Dialog(state::dialogs::Merge{last_options(scope.session, command)});
    return json{{"photos", n}};
}

// Missing or mistyped members show as 0 or as nothing, never as an error. For HDR, "ev" of [-2, 0,
// 2] gives "3 photos · exposures -2.0 / +0.0 / +2.0 EV".
std::string preview_label(std::string_view command, const json& details) {
    const auto member = [&](std::string_view key) -> const json* {
        if (!details.is_object()) return nullptr;
        const auto it = details.find(key);
        return it == details.end() ? nullptr : &*it;
    };
    if (command == HDR) {
        std::string list;
        std::size_t n = 0;
        if (const json* ev = member("ev"); ev && ev->is_array()) {
            for (const json& value : *ev) {
                const double v = value.is_number() ? value.get<double>() : 0.0;
                // The counter also decides the separator: only the first value goes without " / ".
                list += fmt::format("{}{:+.1f}", n++ == 0 ? "" : " / ", v);
            }
        }
        return fmt::format("{} photos · exposures {} EV", n, list);
    }
    const json* used = member("used");
    const json* projection = member("projection");
    const json* fov = member("fov");
    const auto angle = [&](std::size_t i) {
        return fov && fov->is_array() && fov->size() > i ? whole((*fov)[i]) : std::string("0");
    };
    // Five used photos, "cylindrical" and a "fov" of [182.4, 61.7] give "5 photos · cylindrical ·
    // 182° × 62°".
    return fmt::format("{} photos · {} · {}° × {}°", used && used->is_array() ? used->size() : 0,
                       projection && projection->is_string() ? projection->get<std::string>() : std::string(),
                       angle(0), angle(1));
}

}  // namespace zorva::ui::merge
