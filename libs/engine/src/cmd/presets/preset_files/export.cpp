// "preset.export": chosen presets written to one ".bnpreset" file, atomically, never over a
// photo, its sidecar or the library's and settings' own files.

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/presets/preset_files.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/presets/files.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/engine/error.h"

namespace zorva::engine::cmd::preset_files {
namespace {

using Json = nlohmann::json;
using develop::presets::Preset;

constexpr std::string_view EXPORT = "preset.export";

}  // namespace

Outcome export_(Session& s, const Json& params) {
    const auto typed = str_param(params, "path");
    if (!typed || base::trim_white(*typed).empty()) return std::unexpected(bad(EXPORT, "missing path"));
    std::filesystem::path path{std::string(*typed)};
    if (!path.has_extension()) path += "." + std::string(presets::PRESET_FILE_EXTENSION);

    // Asked before the presets are chosen, so that a path the program never writes is refused
    // whatever the library holds.
    const std::string target = base::to_valid_utf8(path.native());
    if (auto refused = WriteChecks{s}.check_write_target(target)) return std::unexpected(bad(EXPORT, std::move(*refused)));

    std::optional<std::vector<std::string>> ids;
    if (const auto* list = param(params, "ids"); list && list->is_array()) {
        ids.emplace();
        for (const auto& v : *list)
            if (v.is_string()) ids->push_back(v.get<std::string>());
    }
    const auto group = str_param(params, "group");
    std::vector<Preset> chosen;
    for (const Preset& p : s.library.presets.presets) {
        const bool take = ids     ? std::find(ids->begin(), ids->end(), p.id) != ids->end()
                          : group ? p.group == *group
                                  : !p.builtin;
        if (take) chosen.push_back(p);
    }
    if (chosen.empty()) return std::unexpected(bad(EXPORT, "no presets to export (create one first, or pass ids/group)"));

    if (auto written = export_::write_with(path.native(), presets::to_bnpreset(chosen), true); !written)
        return std::unexpected(as_message(std::move(written.error())));
    return Json{{"count", chosen.size()}, {"path", target}};
}

}  // namespace zorva::engine::cmd::preset_files
