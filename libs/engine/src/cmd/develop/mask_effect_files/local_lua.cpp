// Lightroom Classic local-adjustment templates: a Lua table of type
// "LocalizedAdjustmentPreset" whose "value" table holds the settings by Lightroom's names.

#include <cmath>
#include <nlohmann/json.hpp>

#include "local_read.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/mask_effect_files.h"
#include "zorva/foreign/crs_masks.h"
#include "zorva/foreign/lua_settings.h"

namespace zorva::engine::cmd::mask_effect_files {
namespace {

using foreign::Lua;

// Reads a Lua template into a LocalPreset. The text is parsed without its byte order marks, its
// type is checked, and template_preset splits the "value" table into settings the mask code knows
// and leftovers, which lua_json converts to JSON; build then joins the two. The public readers
// differ in how they answer for other text: one reports an error, one gives an empty optional, and
// one only says yes or no.
constexpr std::string_view LOCAL_TEMPLATE = "LocalizedAdjustmentPreset";
// Tables at depths 0 to 15 are converted; one at depth 16 becomes null, which bounds the recursion
// on deeply nested input.
constexpr int LUA_JSON_DEPTH = 16;

bool is_local_template(const Lua& root) {
    const Lua* type = root.get("type");
    return root.as_table() && type && type->as_str() && *type->as_str() == LOCAL_TEMPLATE;
}

// "exposure2012" stands for Camera Raw's "LocalExposure2012".
std::string crs_name(std::string_view key) {
    // Index 5 is the first character after "Local". Only a lower-case ASCII letter is raised
    // there, so a key that already starts with a capital is left as it is.
    std::string out = "Local" + std::string(key);
    if (!key.empty() && key[0] >= 'a' && key[0] <= 'z') out[5] = static_cast<char>(key[0] - 'a' + 'A');
    return out;
}

// Leftovers at their neutral value are dropped, so they neither fill the preset nor show up as
// unmapped: null, false, numbers within the change threshold, empty strings and empty tables.
bool worth_keeping(const nlohmann::json& v) {
    if (v.is_null() || (v.is_boolean() && !v.get<bool>())) return false;
    if (v.is_number()) return std::abs(v.get<double>()) > mask_effects::CHANGED_ABOVE;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    if (v.is_array() || v.is_object()) return !v.empty();
    return true;
}

// The title, else (only without one) the internal name; "$$$/key=Title" gives its Title.
std::string template_name(const Lua& root, std::string_view fallback) {
    // A title that is present but not a string, or is blank, leads straight to the fallback; the
    // internal name is not tried then.
    const Lua* entry = root.get("title");
    if (!entry) entry = root.get("internalName");
    if (!entry || !entry->as_str()) return std::string(fallback);
    std::string_view text = base::trim_white(*entry->as_str());
    if (text.empty()) return std::string(fallback);
    if (text.starts_with("$$$/")) {
        // "$$$/Presets/Soft=Soft Skin" gives "Soft Skin". Without an equals sign the whole text
        // stays as the name.
        if (const auto eq = text.find('=', 4); eq != std::string_view::npos) {
            text = base::trim_white(text.substr(eq + 1));
            if (text.empty()) return std::string(fallback);
        }
    }
    return std::string(text);
}

std::expected<LocalPreset, base::ErrorCause> template_preset(const Lua& root, std::string_view fallback) {
    // Needed for parse_lr_local_template, which comes here without checking the type itself.
    if (!is_local_template(root)) return failure(base::ErrorKind::Unsupported, "not a local adjustment preset");
    const Lua* value = root.get("value");
    if (!value || !value->as_table()) return failure(base::ErrorKind::Malformed, "no adjustments in this local preset");
    const auto& entries = value->as_table()->entries;
    const nlohmann::json mapped = foreign::crs_masks::local_values(std::span(entries));
    Fields kept;
    for (const auto& [key, v] : entries) {
        // Known fields are already covered by the mapped values, so keeping them here would store
        // them twice and label them as unmapped.
        if (foreign::crs_masks::is_local_field(crs_name(key))) continue;
        nlohmann::json converted = lua_json(v, 0);
        if (worth_keeping(converted)) kept[key] = std::move(converted);
    }
    return build(template_name(root, fallback), mapped, kept);
}

}  // namespace

nlohmann::json lua_json(const Lua& value, int depth) {
    switch (value.kind()) {
    case Lua::Kind::Nil: return nullptr;
    case Lua::Kind::Bool: return *value.as_bool();
    case Lua::Kind::Number: {
        const double n = *value.as_number();
        // JSON has no form for infinity or NaN, so they become null.
        return std::isfinite(n) ? nlohmann::json(n) : nlohmann::json(nullptr);
    }
    case Lua::Kind::Str: return *value.as_str();
    case Lua::Kind::Table: break;
    }
    if (depth >= LUA_JSON_DEPTH) return nullptr;
    const Lua::Table& table = *value.as_table();
    // Named entries decide the shape: a table that has some becomes an object of those alone, and
    // one without becomes an array, empty for an empty table.
    if (!table.entries.empty()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, v] : table.entries) out[key] = lua_json(v, depth + 1);
        return out;
    }
    nlohmann::json out = nlohmann::json::array();
    for (const Lua& item : table.items) out.push_back(lua_json(item, depth + 1));
    return out;
}

bool is_lr_local_template(std::string_view text) {
    const auto root = foreign::parse_lua(without_boms(text));
    return root && is_local_template(*root);
}

std::expected<LocalPreset, base::ErrorCause> parse_lr_local_template(std::string_view text, std::string_view fallback) {
    const auto root = foreign::parse_lua(without_boms(text));
    if (!root) return std::unexpected(root.error());
    return template_preset(*root, fallback);
}

std::optional<std::expected<LocalPreset, base::ErrorCause>> read_if_lr_local_template(std::string_view text,
                                                                                 std::string_view fallback) {
    const auto root = foreign::parse_lua(without_boms(text));
    // Text that is not Lua, or is another kind of template, gives an empty optional, so the import
    // treats the file as not recognised. An error is returned only once the type has matched, for
    // instance when the "value" table is absent.
    if (!root || !is_local_template(*root)) return std::nullopt;
    return template_preset(*root, fallback);
}

}  // namespace zorva::engine::cmd::mask_effect_files
