// Writing mask-effect presets to a ".bneffect" file: the selected presets in library order as
// one pretty-printed JSON document with sorted keys.

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/mask_effect_files.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"
#include "zorva/engine/error.h"

namespace zorva::engine::cmd::mask_effect_files {
namespace {

using Json = nlohmann::json;
using mask_effects::MaskEffect;
constexpr std::string_view EXPORT = "mask.exportEffects";
constexpr std::string_view FORMAT = "zorva.maskEffects";
constexpr int VERSION = 2;

}  // namespace

Outcome export_effects(Session& s, const Json& params) {
    const auto typed = str_param(params, "path");
    if (!typed || base::trim_white(*typed).empty()) return std::unexpected(bad(EXPORT, "missing `path`"));
    std::filesystem::path path{std::string(*typed)};
    if (!path.has_extension()) path += ".bneffect";
    // Never over a photo's original, a sidecar or the library's own files (asked first, so the
    // answer is the same whatever is selected), and written whole or not at all, so a failed
    // write keeps the earlier file.
    const std::string target = path.string();
    if (auto refused = WriteChecks{s}.check_write_target(target)) return std::unexpected(EngineError::Message{std::move(*refused)});

    std::optional<std::vector<std::string>> names;
    if (const auto* list = param(params, "names"); list && list->is_array()) {
        names.emplace();
        for (const auto& v : *list)
            if (v.is_string()) names->push_back(v.get<std::string>());
    }
    std::optional<std::string> group;
    if (const auto g = str_param(params, "group")) group = std::string(base::trim_white(*g));

    Json effects = Json::array();
    for (const MaskEffect& e : s.library.prefs.mask_effects) {
        if (names && std::ranges::none_of(*names, [&](const std::string& n) { return mask_effects::same_text(n, e.name); })) continue;
        if (group && !mask_effects::same_text(*group, e.group)) continue;
        effects.push_back(zorva::json::to_value(e));
    }
    if (effects.empty()) return std::unexpected(bad(EXPORT, "no effect presets to export"));
    const std::size_t count = effects.size();
    const Json document{{"effects", std::move(effects)}, {"format", FORMAT}, {"version", VERSION}};

    std::string text;
    try {
        text = zorva::json::dump_text(document, 2);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(EngineError::Message{e.what()});
    }
    if (auto written = export_::write_with(target, text, true); !written)
        return std::unexpected(as_message(std::move(written.error())));
    return Json{{"count", count}, {"path", target}};
}

}  // namespace zorva::engine::cmd::mask_effect_files
