// The watermark's reader with the "inset" shorthand, and its strict checker.
#include "zorva/watermark/watermark.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/json/read.h"
#include "zorva/watermark/json_codecs.h"
#include "zorva/json/whole_number.h"
#include "zorva/json/unknown_key.h"

namespace zorva::watermark {
namespace {

// Both limits are inclusive. The texts are the limits as messages print them, so a changed number
// needs its text changed too.
struct NumberRule {
    std::string_view key;
    double low;
    double high;
    std::string_view low_text;
    std::string_view high_text;
    std::string_view help;
};

// These ranges match the clamps in draw.cpp, with "inset" sharing the range of the two insets;
// keep both places in step, or an accepted value would be drawn as another.
constexpr NumberRule NUMBER_RULES[] = {
    {"size", 0.005, 0.5, "0.005", "0.5", "fraction of the short edge"},
    {"opacity", 0, 1, "0", "1", "0 = invisible, 1 = solid"},
    {"inset", 0, 0.4, "0", "0.4", "fraction of the short edge"},
    {"insetX", 0, 0.4, "0", "0.4", "fraction of the short edge"},
    {"insetY", 0, 0.4, "0", "0.4", "fraction of the short edge"},
    {"imageWidth", 0.01, 1, "0.01", "1", "fraction of the photo's width"},
};

// The message for the key's value, or none when it passes.
std::optional<std::string> watermark_key_problem(std::string_view key, const nlohmann::json& v) {
    if (key == "text" || key == "image") {
        if (v.is_string()) return std::nullopt;
        return fmt::format("`watermark.{}` must be a string", key);
    }
    if (key == "vertical" || key == "shadow") {
        if (v.is_boolean()) return std::nullopt;
        return fmt::format("`watermark.{}` must be true or false", key);
    }
    for (const auto& rule : NUMBER_RULES) {
        if (rule.key != key) continue;
        // A value that isn't a number gives none and gets the same message as one out of range, so
        // "size": 0.6 and "size": "big" read alike.
        const auto n = json::number(v);
        if (n && *n >= rule.low && *n <= rule.high) return std::nullopt;
        return fmt::format("`watermark.{}` must be a number {}..{} ({})", key, rule.low_text, rule.high_text,
                           rule.help);
    }
    if (key == "anchor") {
        if (json::from_value<Anchor>(v)) return std::nullopt;
        return std::string(
            "`watermark.anchor` must be one of topLeft|top|topRight|left|center|right|bottomLeft|bottom|bottomRight");
    }
    if (key == "rotation") {
        // Stricter than the drawing, which takes 45 as no turn; here it is refused.
        const auto n = json::whole_number(v);
        if (n && (*n == 0 || *n == 90 || *n == 180 || *n == 270)) return std::nullopt;
        return std::string("`watermark.rotation` must be 0, 90, 180 or 270 (degrees clockwise)");
    }
    if (key == "color") {
        // The array and its length are tested before the entries, so [255, 255] fails whatever it
        // holds.
        const bool ok = v.is_array() && v.size() == 3 && std::ranges::all_of(v, [](const nlohmann::json& e) {
                            const auto n = json::whole_number(e);
                            return n && *n <= 255;
                        });
        if (ok) return std::nullopt;
        return std::string("`watermark.color` must be [r, g, b] with 0..255 each (sRGB)");
    }
    // Reached only by keys that none of the branches above handles.
    return json::unknown_key("watermark key", key, WATERMARK_KEYS);
}

}  // namespace

// {"inset": 0.1, "insetX": 0.2} gives insetX 0.2 and insetY 0.1. The work is done on a copy, so
// the caller's value stays as it was.
json::Result<Watermark> watermark_from_json(const nlohmann::json& value) {
    // The object test must come first, and without the shorthand no copy is made.
    if (!value.is_object() || !value.contains("inset")) return json::from_value<Watermark>(value);
    nlohmann::json copy = value;
    nlohmann::json inset = std::move(copy["inset"]);
    // The record has no such field, so the shorthand must be gone before the record reader sees
    // the object.
    copy.erase("inset");
    // Copied here and moved on the next line, since both insets may need the value. A bad one is
    // then reported by the record reader under the longer key.
    if (!copy.contains("insetX")) copy["insetX"] = inset;
    if (!copy.contains("insetY")) copy["insetY"] = std::move(inset);
    return json::from_value<Watermark>(copy);
}

// A plain string is the text form and passes whatever it says.
std::expected<void, std::string> check_watermark(const nlohmann::json& value) {
    if (value.is_string()) return {};
    if (!value.is_object())
        return std::unexpected(std::string("`watermark` must be text or an object {text, vertical, size, opacity, "
                                           "anchor, insetX, insetY, inset, rotation, color, shadow, image, "
                                           "imageWidth}"));
    // Key by key first, because these messages name the allowed range or choices.
    for (const auto& [key, v] : value.items())
        if (auto problem = watermark_key_problem(key, v)) return std::unexpected(std::move(*problem));
    // The full read comes last and catches whatever the record reader refuses though each key
    // passed.
    if (auto read = watermark_from_json(value); !read)
        return std::unexpected("`watermark`: " + read.error().message());
    return {};
}

}  // namespace zorva::watermark
