/*
 * Joins the command groups into one table and holds the checks that decide whether a command can
 * run. command_specs() builds the table on first use and then hands out the same storage.
 * check_keys compares a call's parameters with the names its spec accepts. The Enabled functions
 * are referred to by the specs: they only read the session, and answer either nothing, meaning
 * enabled, or the reason the command is unavailable.
 */
#include "zorva/engine/cmd/spec.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/library/library.h"
#include "zorva/engine/cmd/view/browse.h"
#include "zorva/engine/cmd/denoise/models.h"
#include "zorva/engine/cmd/develop/color.h"
#include "zorva/engine/cmd/develop/convert.h"
#include "zorva/engine/cmd/library/cull.h"
#include "zorva/engine/cmd/develop/curves.h"
#include "zorva/engine/cmd/develop/develop.h"
#include "zorva/engine/cmd/export/export.h"
#include "zorva/engine/cmd/library/manage.h"
#include "zorva/engine/cmd/library/organize.h"
#include "zorva/engine/cmd/library/groups.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/engine/cmd/develop/masks.h"
#include "zorva/engine/cmd/faces/face_models.h"
#include "zorva/engine/cmd/faces/face_recognize.h"
#include "zorva/engine/cmd/merge/merge.h"
#include "zorva/engine/cmd/files/missing.h"
#include "zorva/engine/cmd/library/filters.h"
#include "zorva/engine/cmd/library/keywords.h"
#include "zorva/engine/cmd/library/metadata.h"
#include "zorva/engine/cmd/session/prefs.h"
#include "zorva/engine/cmd/print/print.h"
#include "zorva/engine/cmd/slideshow/slideshow.h"
#include "zorva/engine/cmd/library/xmp.h"
#include "zorva/engine/geocode/place_names.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd {
namespace {

std::vector<CommandSpec> build_table() {
    std::vector<CommandSpec> table;
    // Only a size hint: with more commands the vector grows, at the cost of a copy.
    table.reserve(370);
    // The list deduces a single type, so each group's function must have the same signature. The
    // order here is the order of the table.
    for (auto group : {
             edit::specs,           library::specs,       develop::specs,       color::specs,
             curves::specs,         masks::specs,         organize::specs,     keywords::specs,
             manage::specs,         previews::specs,      lut_profiles::specs, mask_effects::specs,
             cull::specs,           convert::specs,       convert::edit_specs, merge::specs,
             query::specs,         xmp::specs,           preset_files::specs, prefs::specs,
             slideshow::specs,      export_::specs,       print::specs,        before::specs,
             browse::specs,         missing::specs,       recheck::specs,      sync::specs,
             metadata::specs,       geocode::specs,       filters::specs,      denoise::specs, 
             face_models::specs,    face_detect::specs,   face_recognize::specs, focus::specs,
             activity::specs,       trash::specs,
         }) {
        auto specs = group();
        table.insert(table.end(), specs.begin(), specs.end());
    }
    return table;
}

std::unexpected<base::ErrorCause> reason(const char* text) { return not_now(text); }

}  // namespace

std::expected<void, base::ErrorCause> check_keys(const Keys& keys, std::string_view command,
                                                 const nlohmann::json& params) {
    // Parameters that are not an object have no names to test and are left to the handler.
    if (keys.takes_any() || !params.is_object()) return {};
    // Stops at the first unknown name. The JSON library keeps object keys sorted by default, so
    // with `zoom` and `foo` both unknown the message names `foo`.
    for (const auto& [key, value] : params.items())
        if (!keys.takes(key))
            return failure(base::ErrorKind::Invalid, fmt::format("unknown parameter `{}` for {}", key, command));
    return {};
}

std::span<const CommandSpec> command_specs() {
    // Initialised once, even with several threads calling, and never changed afterwards, so spans
    // and pointers to its entries stay valid while the program runs. Table relies on this kind of
    // storage.
    static const std::vector<CommandSpec> TABLE = build_table();
    return TABLE;
}

Enabled always(const Session&) { return {}; }

Enabled has_active(const Session& s) {
    if (s.active()) return {};
    return reason("no photo selected");
}

Enabled has_selection(const Session& s) {
    // An active photo is enough, even when the selection is empty.
    if (!s.library.view.selection.empty() || s.library.view.active) return {};
    return reason("no photos selected");
}

Enabled has_clipboard(const Session& s) {
    // The selection is tested first, so with neither photos nor copied settings the reason is the
    // missing selection.
    if (auto selection = has_selection(s); !selection) return selection;
    if (!s.develop_clipboard) return reason("no settings copied");
    return {};
}

Enabled has_library_selection(const Session& s) {
    if (auto selection = has_selection(s); !selection) return selection;
    // One kept photo enables the command: 1 kept and 2 skipped passes, 0 and 3 gives the Local
    // photos reason, 0 and 0 gives "no photos selected".
    const auto targets = library::album_targets(s, s.selected());
    if (!targets.kept.empty()) return {};
    // Photos the catalog no longer holds are in neither place.
    if (targets.skipped == 0) return reason("no photos selected");
    return reason("only Local photos: albums hold library photos (Add to My Photos first)");
}

Enabled can_undo(const Session& s) {
    if (!s.library.stacks.undo.empty()) return {};
    return reason("nothing to undo");
}

Enabled can_redo(const Session& s) {
    if (!s.library.stacks.redo.empty()) return {};
    return reason("nothing to redo");
}

}  // namespace zorva::engine::cmd
