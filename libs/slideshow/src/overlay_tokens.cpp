/*
 * Fills the {tokens} of an overlay text with a photo's data and finds those that nothing answers.
 * A slide token is tried first, and an empty optional hands the name on to the file-naming tokens.
 * Expansion and the check for unknown tokens share this path, so they agree on what is known.
 */
#include "zorva/slideshow/overlay_tokens.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/naming/tokens.h"

namespace zorva::slideshow::tokens {

namespace {

using catalog::model::Photo;

// The slides' tokens; none lets the file-naming tokens answer.
std::optional<std::string> slide_token(const Photo& photo, std::string_view name,
                                       std::optional<std::string_view> argument, std::string_view raw) {
    const auto& meta = photo.meta;
    if (name == "file") return photo.file_name;
    // Only the bare {date} gets this fixed form. With an argument it falls through to the
    // file-naming tokens.
    if (name == "date" && !argument) return naming::expand_tokens("{date:%Y-%m-%d}", photo, 1, 1);
    if (name == "caption") return meta.caption;
    if (name == "copyright") return meta.copyright;
    if (name == "shutter") return shutter(meta.shutter);
    if (name == "aperture") return aperture(meta.aperture);
    if (name == "exposure") return exposure(meta);
    if (name == "focal") {
        // An empty string means the token is known but has no value, so it vanishes from the text;
        // std::nullopt would pass it on.
        if (!meta.focal_mm || !std::isfinite(*meta.focal_mm) || !(*meta.focal_mm > 0)) return std::string();
        // Halves to even.
        return fmt::format("{:.0f} mm", std::nearbyint(static_cast<double>(*meta.focal_mm)));
    }
    // Puts the token back as typed, "{n}" for n, so the file-naming counters don't answer it and
    // unknown_tokens() reports it.
    if (name == "n" || name == "seq") return fmt::format("{{{}}}", raw);
    return std::nullopt;
}

std::string expand_with_slide_tokens(std::string_view text, const Photo& photo) {
    return naming::expand_tokens_with(
        text, photo, 1, 1,
        [&](std::string_view name, std::optional<std::string_view> argument, std::string_view raw) {
            return slide_token(photo, name, argument, raw);
        });
}

}  // namespace

std::string expand(std::string_view template_text, const Photo& photo) {
    return expand_with_slide_tokens(template_text, photo);
}

std::string shutter(std::string_view text) {
    const std::string_view t = base::trim_white(text);
    // A time that already ends in a unit stays as it is: "1/250" becomes "1/250 s", but "2s" is
    // unchanged.
    if (t.empty() || t.back() == 's' || t.back() == '"') return std::string(t);
    return fmt::format("{} s", t);
}

std::string aperture(std::optional<float> f_number) {
    if (!f_number || !std::isfinite(*f_number) || !(*f_number > 0)) return {};
    std::string text = fmt::format("f/{:.1f}", static_cast<double>(*f_number));
    // With one decimal, ".0" can only be the ending: 8 gives "f/8.0" and then "f/8", while "f/2.8"
    // stays.
    for (std::size_t at; (at = text.find(".0")) != std::string::npos;) text.erase(at, 2);
    return text;
}

std::string exposure(const catalog::model::Meta& meta) {
    const std::string s = shutter(meta.shutter), a = aperture(meta.aperture);
    if (s.empty()) return a;
    if (a.empty()) return s;
    return s + " at " + a;
}

std::vector<std::string> unknown_tokens(std::string_view template_text) {
    const Photo sample = naming::sample_photo();
    std::vector<std::string> out;
    for (std::size_t at = 0;;) {
        const std::size_t open = template_text.find('{', at);
        if (open == std::string_view::npos) break;
        const std::size_t close = template_text.find('}', open + 1);
        if (close == std::string_view::npos) break;
        const std::string token(template_text.substr(open, close - open + 1));
        // A token that expands to itself is taken as unknown. Each is listed once, in order of
        // first appearance.
        if (expand_with_slide_tokens(token, sample) == token && std::ranges::find(out, token) == out.end())
            out.push_back(token);
        at = close + 1;
    }
    return out;
}

}  // namespace zorva::slideshow::tokens
