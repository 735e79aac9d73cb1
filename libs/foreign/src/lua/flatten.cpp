// Lightroom settings tables written as the Camera Raw properties they stand for.

#include <array>

#include "zorva/base/unicode.h"
#include "zorva/foreign/crs_masks.h"
#include "zorva/foreign/lua_flatten.h"

namespace zorva::foreign {
namespace {

// Turns parsed Lua settings into flat property texts under "crs:" names. Control runs from
// lrtemplate_props, which parses the text, picks a title and finds the settings table inside
// "value", to lua_settings_props, which walks that table's keyed entries and has flat_texts write
// each value. Correction lists are also kept in structured form beside their text. A missing
// settings table is an Unsupported error from either entry point, with the same message.
constexpr std::string_view NO_SETTINGS = "no develop settings in this template";

constexpr std::array<std::string_view, 4> CORRECTION_LISTS = {
    "crs:PaintBasedCorrections", "crs:GradientBasedCorrections", "crs:CircularGradientBasedCorrections",
    "crs:MaskGroupBasedCorrections"};

// The texts one entry's value is written as; none skips the entry.
std::optional<std::vector<std::string>> flat_texts(const Lua& value) {
    switch (value.kind()) {
        case Lua::Kind::Nil: return std::nullopt;
        case Lua::Kind::Bool: return std::vector<std::string>{*value.as_bool() ? "True" : "False"};
        case Lua::Kind::Number: return std::vector<std::string>{lua_number_text(*value.as_number())};
        case Lua::Kind::Str: return std::vector<std::string>{delocalize(*value.as_str())};
        case Lua::Kind::Table: break;
    }
    const Lua::Table& t = *value.as_table();
    // One keyed entry, or in the loop below one item that is not a number, turns the whole table
    // into this placeholder text.
    if (!t.entries.empty()) return std::vector<std::string>{"(table)"};
    if (t.items.empty()) return std::nullopt;
    // {0, 0, 128, 140} becomes the two texts "0, 0" and "128, 140".
    std::vector<std::string> points;
    for (const Lua& item : t.items)
        if (!item.as_number()) return std::vector<std::string>{"(table)"};
    // Point lists of tone curves: x, y pairs; an odd last number has no partner.
    for (std::size_t i = 0; i + 1 < t.items.size(); i += 2)
        points.push_back(lua_number_text(*t.items[i].as_number()) + ", " +
                         lua_number_text(*t.items[i + 1].as_number()));
    return points;
}

}  // namespace

// Strips the localization key: "$$$/Presets/Name=Soft" gives "Soft". Only the first "=" splits, so
// later ones stay in the title, and without any "=" the text behind the marker is returned.
std::string delocalize(std::string_view text) {
    constexpr std::string_view KEY = "$$$/";
    if (!text.starts_with(KEY)) return std::string(text);
    const auto rest = text.substr(KEY.size());
    const auto eq = rest.find('=');
    return std::string(eq == std::string_view::npos ? rest : rest.substr(eq + 1));
}

std::expected<Flattened, base::ErrorCause> lua_settings_props(const Lua& settings) {
    const auto* table = settings.as_table();
    if (!table) return std::unexpected(base::ErrorCause{base::ErrorKind::Unsupported, std::string(NO_SETTINGS)});
    Flattened out;
    for (const auto& [key, value] : table->entries) {
        const std::string name = "crs:" + key;
        // A Look table is spread into one property per field, such as "crs:Look/crs:Name". Fields
        // that are neither text nor number are dropped. A Look that is no table falls through to
        // the general handling below.
        if (key == "Look" && value.as_table()) {
            for (const auto& [field, field_value] : value.as_table()->entries) {
                std::string text;
                if (const auto* s = field_value.as_str()) {
                    text = delocalize(*s);
                } else if (const auto* n = field_value.as_number()) {
                    text = lua_number_text(*n);
                } else {
                    continue;
                }
                out.props.insert_or_assign("crs:Look/crs:" + field, std::vector<std::string>{std::move(text)});
            }
            continue;
        }
        // A match does not end the entry: it lands in values here and still gets its text in props
        // below.
        for (const auto list : CORRECTION_LISTS)
            if (name == list) out.values.insert_or_assign(name, foreign::crs_masks::from_lua(value));
        // When a key occurs twice the later entry replaces the earlier one, unlike Lua::get, which
        // returns the first.
        if (auto texts = flat_texts(value)) out.props.insert_or_assign(name, std::move(*texts));
    }
    return out;
}

std::expected<TemplateProps, base::ErrorCause> lrtemplate_props(std::string_view text) {
    auto top = parse_lua(text);
    if (!top) return std::unexpected(std::move(top.error()));
    TemplateProps out;
    const Lua* title = top->get("title");
    // The fallback applies only when "title" is absent; a title that is blank or not a string does
    // not bring in internalName.
    if (!title) title = top->get("internalName");
    if (title && title->as_str()) {
        auto plain = delocalize(*title->as_str());
        // Trimming only tests for blankness; the title keeps its surrounding white space.
        if (!base::trim_white(plain).empty()) out.title = std::move(plain);
    }
    const Lua* value = top->get("value");
    const Lua* settings = value && value->as_table() ? value->get("settings") : nullptr;
    if (!settings) return std::unexpected(base::ErrorCause{base::ErrorKind::Unsupported, std::string(NO_SETTINGS)});
    auto flat = lua_settings_props(*settings);
    if (!flat) return std::unexpected(std::move(flat.error()));
    out.settings = std::move(*flat);
    return out;
}

}  // namespace zorva::foreign
