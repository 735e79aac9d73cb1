// Look references: made from Camera Raw's crs:Look fields, matched by normalised name.

#include <algorithm>
#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/develop/lut_profiles.h"
#include "zorva/foreign/crs.h"
#include "zorva/engine/presets/profile_refs.h"

namespace zorva::engine::profile_refs {
namespace {

using Json = nlohmann::json;

struct BuiltinLook {
    std::string_view name;  // normalised
    std::string_view id;
};
// The names must be written as norm returns them, in lower case with single spaces, because
// resolve compares them with ==.
constexpr std::array<BuiltinLook, 6> BUILTIN_COUNTERPARTS = {{
    {"adobe color", "bn.color"},
    {"adobe neutral", "bn.neutral"},
    {"adobe vivid", "bn.vivid"},
    {"adobe landscape", "bn.landscape"},
    {"adobe portrait", "bn.portrait"},
    {"adobe monochrome", "bn.mono"},
}};

// Builds the flattened property path, so "Name" looks up "crs:Look/crs:Name", and takes the first
// value there. A missing property, an empty value list and blank text all give nullopt.
std::optional<std::string> look_field(const meta::xmp::PropertyMap& props, std::string_view field) {
    const auto it = props.find("crs:Look/crs:" + std::string(field));
    if (it == props.end() || it->second.empty()) return std::nullopt;
    const auto text = base::trim_white(it->second.front());
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

// "b&w 05", "modern 1": the numbered creative profiles of the other program.
bool numbered_profile(std::string_view name) {
    // The space at the end of each family keeps "modernist 1" from matching. One or two digits
    // must follow: "modern 01" passes, "modern 100" and "modern x" do not.
    for (const std::string_view family : {"b&w ", "modern ", "vintage ", "artistic "}) {
        if (!name.starts_with(family)) continue;
        const auto number = name.substr(family.size());
        return !number.empty() && number.size() <= 2 &&
               std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

}  // namespace

// Builds the stored reference from the properties. Only the name is required, as resolve matches
// by it; group and uuid are added when present.
std::optional<Json> look_ref(const meta::xmp::PropertyMap& props) {
    auto name = look_field(props, "Name");
    if (!name) return std::nullopt;
    double amount = 100;
    if (const auto text = look_field(props, "Amount")) {
        // The source holds a fraction and the reference a percentage: "0.5" becomes 50, "3" is
        // held at 200 and a negative value at 0. Text that is no finite number keeps the default
        // of 100; NaN has to be kept out here because clamp would let it through.
        if (const auto value = foreign::crs::decimal(*text); value && std::isfinite(*value))
            amount = std::clamp(*value * 100, 0.0, 200.0);
    }
    Json look = {{"name", std::move(*name)}, {"amount", amount}};
    if (auto group = look_field(props, "Group")) look["group"] = std::move(*group);
    // Lower case gives the same UUID one spelling, however the source wrote it.
    if (auto uuid = look_field(props, "UUID")) look["uuid"] = base::ascii_lower(*uuid);
    return look;
}

// Gives the form in which names and groups are compared: words parted by one space, no white space
// at the ends, lower case. "  Adobe   Color " becomes "adobe color". Blank text becomes an empty
// string.
std::string norm(std::string_view text) {
    std::string joined;
    std::string piece;
    for (const char32_t c : base::code_points(text)) {
        if (base::is_white_space(c)) {
            if (!piece.empty()) {
                // The space goes in front of a later word and not after each one, so none is left
                // at the end.
                if (!joined.empty()) joined += ' ';
                joined += piece;
                piece.clear();
            }
            continue;
        }
        base::append_utf8(piece, c);
    }
    // The last word has no white space after it to flush it, so it is added here.
    if (!piece.empty()) {
        if (!joined.empty()) joined += ' ';
        joined += piece;
    }
    return base::to_lower(joined);
}

// Tries the sources in a fixed order: LUT profiles, built-in counterparts, then names known to
// belong to the other program. A LUT named "Adobe Color" therefore wins over the built-in look. A
// reference that is no object or has no name ends as Missing.
LookMatch resolve(const Json& look, std::span<const cmd::lut_profiles::LutProfile> luts) {
    const auto member_text = [&](const char* key) -> std::optional<std::string> {
        if (!look.is_object()) return std::nullopt;
        const auto it = look.find(key);
        if (it == look.end() || !it->is_string()) return std::nullopt;
        return norm(it->get_ref<const std::string&>());
    };
    const std::string name = member_text("name").value_or("");
    const auto group = member_text("group");
    // Without this test, a reference with no name would match a LUT whose name is blank.
    if (!name.empty()) {
        const cmd::lut_profiles::LutProfile* first = nullptr;
        for (const auto& lut : luts) {
            if (norm(lut.name) != name) continue;
            if (!first) first = &lut;
            // Several LUTs may share a name. One that also has the right group is taken at once;
            // otherwise the first by name is used, even if its group differs.
            if (group && norm(lut.group) == *group) return {LookMatch::Kind::Lut, lut.id};
        }
        if (first) return {LookMatch::Kind::Lut, first->id};
    }
    for (const auto& builtin : BUILTIN_COUNTERPARTS)
        if (name == builtin.name) return {LookMatch::Kind::Builtin, std::string(builtin.id)};
    if (name.starts_with("adobe ") || name.starts_with("camera ") || numbered_profile(name))
        return {LookMatch::Kind::ForeignOnly, {}};
    return {LookMatch::Kind::Missing, {}};
}

// Resolves the look inside settings["profile"] and writes the result beside it, in place. Nullopt
// means there is no look reference and nothing was touched. Otherwise changed tells whether id or
// amount now differ, which is what refresh picks presets by.
std::optional<Applied> apply(Json& settings, std::span<const cmd::lut_profiles::LutProfile> luts) {
    if (!settings.is_object()) return std::nullopt;
    const auto profile_at = settings.find("profile");
    if (profile_at == settings.end() || !profile_at->is_object()) return std::nullopt;
    Json& profile = *profile_at;
    const auto look_at = profile.find("look");
    if (look_at == profile.end()) return std::nullopt;
    // Copied so that the edits to profile below cannot affect it.
    const Json look = *look_at;
    const LookMatch match = resolve(look, luts);

    const auto member = [&](const char* key) -> std::optional<Json> {
        const auto it = profile.find(key);
        return it == profile.end() ? std::nullopt : std::optional<Json>(*it);
    };
    const auto id_before = member("id");
    const auto amount_before = member("amount");
    if (match.kind == LookMatch::Kind::Lut || match.kind == LookMatch::Kind::Builtin) {
        profile["id"] = match.id;
        const auto amount = look.is_object() ? look.find("amount") : look.end();
        profile["amount"] = look.is_object() && amount != look.end() ? *amount : Json(100);
    } else {
        // Only the resolved fields go. The look itself stays, so a later call can still match it
        // once a suitable LUT is there.
        profile.erase("id");
        profile.erase("amount");
    }
    // A key that appears or disappears counts as a change too, since the optionals then differ. A
    // second call with the same LUTs reports false.
    const bool changed = member("id") != id_before || member("amount") != amount_before;
    return Applied{match, changed};
}

}  // namespace zorva::engine::profile_refs
