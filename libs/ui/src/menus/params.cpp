/*
 * Reads command parameters out of JSON and wraps command results. The named readers go through
 * `member`, which turns a missing key into null, so they need to test only the type of what they
 * get. Some report a wrong value as a text that names the command, while others return an empty
 * optional and leave the decision to the caller.
 */
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;

// Languages by their command ids, in locale order.
constexpr std::array<std::pair<std::string_view, i18n::Locale::Value>, i18n::Locale::COUNT> LANGUAGE_IDS = {{
    {"app.language.english", i18n::Locale::English},
    {"app.language.simplifiedChinese", i18n::Locale::SimplifiedChinese},
    {"app.language.traditionalChinese", i18n::Locale::TraditionalChinese},
    {"app.language.japanese", i18n::Locale::Japanese},
    {"app.language.portuguese", i18n::Locale::Portuguese},
    {"app.language.spanish", i18n::Locale::Spanish},
    {"app.language.german", i18n::Locale::German},
    {"app.language.russian", i18n::Locale::Russian},
    {"app.language.french", i18n::Locale::French},
    {"app.language.ukrainian", i18n::Locale::Ukrainian},
    {"app.language.polish", i18n::Locale::Polish},
    {"app.language.czech", i18n::Locale::Czech},
    {"app.language.italian", i18n::Locale::Italian},
    {"app.language.georgian", i18n::Locale::Georgian},
}};

// Returns 0 to 15, or -1 for a character that is no hex digit; callers must test for that before
// doing arithmetic.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The result refers into `params`, or to one shared null when the key is missing or `params` is no
// object. Don't keep it longer than `params` lives.
const json& member(const json& params, std::string_view key) {
    static const json NONE;
    if (!params.is_object()) return NONE;
    auto found = params.find(key);
    return found == params.end() ? NONE : *found;
}

// Anything but a boolean flips `current`, so the string "true" toggles just as null does.
bool flag_or_toggle(const json& value, bool current) { return value.is_boolean() ? value.get<bool>() : !current; }

Outcome answer(json value) { return std::expected<json, std::string>(std::move(value)); }

Outcome refuse(CommandError error) { return std::expected<json, CommandError>(std::unexpect, std::move(error)); }

json number(float value) { return zorva::json::to_value(value); }

std::optional<i18n::Locale> language_from_command(std::string_view id) {
    for (const auto& [command, locale] : LANGUAGE_IDS)
        if (command == id) return i18n::Locale(locale);
    return std::nullopt;
}

// Has three outcomes: a missing or null `on` succeeds with an empty optional, a boolean succeeds
// with its value, and any other type is an error. Callers must check the expected first and the
// optional second.
std::expected<std::optional<bool>, std::string> bool_param(std::string_view id, const json& params) {
    const json& on = member(params, "on");
    if (on.is_null()) return std::optional<bool>();
    if (on.is_boolean()) return std::optional<bool>(on.get<bool>());
    return std::unexpected(fmt::format("{}: `on` must be true or false, not {}", id, zorva::json::dump_text(on)));
}

// A missing key and a value that is no whole number both give nullopt, so the caller can't tell
// them apart.
std::optional<std::uint64_t> unsigned_param(const json& params, std::string_view key) {
    return engine::cmd::whole_number(member(params, key));
}

std::optional<std::uint64_t> parent_param(const json& params) { return unsigned_param(params, "parent"); }

std::optional<std::string> text_param(const json& params, std::string_view key) {
    const json& value = member(params, key);
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

// Both errors list the accepted ids, whether the section is missing or unknown.
std::expected<sidebar::SidebarSection, std::string> sidebar_section_param(std::string_view id, const json& params) {
    const std::string IDS = sidebar::ids();
    const json& section = member(params, "section");
    if (!section.is_string()) return std::unexpected(fmt::format("{}: `section` is needed ({})", id, IDS));
    const auto& text = section.get_ref<const std::string&>();
    if (auto found = sidebar::from_id(text)) return *found;
    return std::unexpected(fmt::format("{}: unknown section `{}` ({})", id, text, IDS));
}

// Accepts an array of numbers or a string of six hex digits with an optional leading #. Other
// input gives nullopt rather than a default colour.
std::optional<std::array<std::uint8_t, 3>> parse_rgb(const json& value) {
    if (value.is_array()) {
        // Entries after the third are ignored.
        if (value.size() < 3) return std::nullopt;
        std::array<std::uint8_t, 3> out{};
        for (std::size_t i = 0; i < 3; ++i) {
            if (!value[i].is_number()) return std::nullopt;
            // Out of range numbers are clamped rather than refused: 300 becomes 255, -4 becomes 0
            // and 127.5 becomes 128.
            const double v = value[i].get<double>();
            // Clamping lets NaN through, and converting NaN to an integer is undefined, so it has
            // to be caught here.
            if (std::isnan(v)) return std::nullopt;
            // std::round takes halves away from zero.
            out[i] = static_cast<std::uint8_t>(std::round(std::clamp(v, 0.0, 255.0)));
        }
        return out;
    }
    if (!value.is_string()) return std::nullopt;
    std::string_view text = value.get_ref<const std::string&>();
    if (text.starts_with('#')) text.remove_prefix(1);
    // The three-digit short form is refused here, and the check keeps the indexes below in range.
    if (text.size() != 6) return std::nullopt;
    std::array<std::uint8_t, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Two digits make one channel: "#ff8000" gives 255, then 8 * 16 + 0 = 128, then 0.
        const int high = hex_digit(text[2 * i]), low = hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return out;
}

}  // namespace zorva::ui::menus
