/*
 * Reads the intro and ending title screens from JSON, writes them back, brings their values into
 * range and warns when a screen would show only its colour. A merge runs on a copy of the
 * settings, key by key, and the copy is returned only if every key was accepted, so a refusal
 * leaves the caller's settings as they were. Wrong types and unknown keys are refused, while
 * finite numbers out of range are accepted and clamped afterwards by sanitized(). Timing is read
 * through sanitized() as well, so settings filled in directly obey the same limits.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/slideshow/title.h"

#include "zorva/base/unicode.h"
#include "zorva/json/value_dump.h"
#include "zorva/slideshow/settings.h"
#include "zorva/watermark/draw.h"
#include "../refuse.h"

namespace zorva::slideshow::title {

namespace {

using Json = nlohmann::json;
namespace ss = ::zorva::slideshow::settings;

// Shown when a key is unknown. It isn't tied to the branches of TitleScreen::merge, so a new key
// has to be added in both places.
constexpr std::string_view SCREEN_KEYS = "enabled, color, content, text, overrideColor, textColor, scale, duration";

// Changes A to Z only; the bytes of longer UTF-8 sequences pass through untouched.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}

// Ignores case and surrounding white space, so " IdentityPlate " is accepted. The words compared
// here must be in lower case.
std::optional<TitleContent> content_of(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string word = lower_ascii(base::trim_white(value.get_ref<const std::string&>()));
    if (word == "none") return TitleContent::None;
    if (word == "identityplate") return TitleContent::IdentityPlate;
    if (word == "text") return TitleContent::Text;
    return std::nullopt;
}

// The spelling written to JSON; content_of lowers it again, so each name reads back as the same
// value.
std::string_view content_name(TitleContent c) {
    return c == TitleContent::None ? "none" : c == TitleContent::Text ? "text" : "identityPlate";
}

// The type is tested first because get<double> throws on a value such as a string. The second test
// matters for a Json built in code, which can hold NaN though JSON text can't.
bool finite_number(const Json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

}  // namespace

// Changes only the fields whose keys are present. Fields are written as the keys are met, so after
// a refusal the earlier ones are already changed; call it on a copy, as merged() does.
std::expected<void, base::ErrorCause> TitleScreen::merge(std::string_view name, const Json& value) {
    if (!value.is_object()) return failure(base::ErrorKind::Invalid, fmt::format("`{}` must be an object, not {}", name, zorva::json::dump_text(value)));
    for (const auto& [key, v] : value.items()) {
        if (key == "enabled" || key == "overrideColor") {
            if (!v.is_boolean())
                return failure(base::ErrorKind::Invalid, fmt::format("`{}.{}` must be true or false, not {}", name, key, zorva::json::dump_text(v)));
            (key == "enabled" ? enabled : override_color) = v.get<bool>();
        } else if (key == "color" || key == "textColor") {
            const auto rgb = ss::parse_color(v);
            if (!rgb)
                return failure(base::ErrorKind::Invalid, fmt::format("`{}.{}` must be \"#rrggbb\" or [r, g, b] (0–255), not {}", name,
                                                   key, zorva::json::dump_text(v)));
            (key == "color" ? color : text_color) = *rgb;
        } else if (key == "content") {
            const auto c = content_of(v);
            if (!c)
                return failure(base::ErrorKind::Invalid, fmt::format(
                    "`{}.content` must be \"none\", \"identityPlate\" or \"text\", not {}", name, zorva::json::dump_text(v)));
            content = *c;
        } else if (key == "text") {
            if (!v.is_string()) return failure(base::ErrorKind::Invalid, fmt::format("`{}.text` must be text, not {}", name, zorva::json::dump_text(v)));
            text = v.get<std::string>();
            // Cut here and again in sanitized(), which also covers text that never came through a
            // merge.
            overlay::cut(text);
        } else if (key == "scale") {
            if (!finite_number(v))
                return failure(base::ErrorKind::Invalid, fmt::format("`{}.{}` must be a finite number, not {}", name, key, zorva::json::dump_text(v)));
            scale = v.get<double>();
        } else if (key == "duration") {
            // An explicit null clears the duration, whereas a missing key keeps the one already
            // set.
            if (v.is_null()) {
                duration.reset();
            } else if (finite_number(v)) {
                duration = v.get<double>();
            } else {
                return failure(base::ErrorKind::Invalid, fmt::format("`{}.duration` must be seconds or null (the slide duration), not {}", name, zorva::json::dump_text(v)));
            }
        } else {
            return failure(base::ErrorKind::Invalid, fmt::format("unknown key `{}.{}` ({})", name, key, SCREEN_KEYS));
        }
    }
    return {};
}

// Never fails: each value is brought into range or replaced.
TitleScreen TitleScreen::sanitized() const {
    TitleScreen s = *this;
    overlay::cut(s.text);
    // std::clamp would hand a NaN straight back, so finiteness is tested first. A scale of 2
    // becomes 0.5, and NaN becomes 0.1.
    s.scale = std::isfinite(s.scale) ? std::clamp(s.scale, 0.005, 0.5) : 0.1;
    if (s.duration)
        s.duration = std::isfinite(*s.duration)
                         ? std::optional(std::clamp(*s.duration, MIN_DURATION, MAX_DURATION))
                         : std::nullopt;
    return s;
}

// Writes the same eight keys that merge() reads. A missing duration is written as null, so merging
// the result over other settings clears theirs.
Json TitleScreen::to_json() const {
    Json out = Json::object();
    out["color"] = ss::hex(color);
    out["content"] = content_name(content);
    out["duration"] = duration ? Json(*duration) : Json(nullptr);
    out["enabled"] = enabled;
    out["overrideColor"] = override_color;
    out["scale"] = scale;
    out["text"] = text;
    out["textColor"] = ss::hex(text_color);
    return out;
}

// A screen that isn't named keeps its present values. The result is sanitized as a whole,
// including the screen the parameters left alone.
std::expected<TitleSettings, base::ErrorCause> TitleSettings::merged(const Json& params) const {
    if (!params.is_object()) return failure(base::ErrorKind::Invalid, "parameters must be an object");
    TitleSettings s = *this;
    for (const auto& [key, value] : params.items()) {
        std::expected<void, base::ErrorCause> done;
        if (key == "intro")
            done = s.intro.merge("intro", value);
        else if (key == "ending")
            done = s.ending.merge("ending", value);
        else
            return failure(base::ErrorKind::Invalid, fmt::format("unknown setting `{}` (intro, ending)", key));
        if (!done) return std::unexpected(std::move(done.error()));
    }
    return s.sanitized();
}

// The braces fill the members in order, intro before ending; to_json names its keys and doesn't
// depend on that order.
TitleSettings TitleSettings::sanitized() const { return {intro.sanitized(), ending.sanitized()}; }

Json TitleSettings::to_json() const { return {{"ending", ending.to_json()}, {"intro", intro.to_json()}}; }

const TitleScreen& TitleSettings::screen(Title which) const {
    return which == Title::Intro ? intro : ending;
}

// Disabled screens are passed over, and an intro warning comes before an ending one. When the
// plate names an image, only the image is checked, so an unreadable one is reported even if the
// plate also has text.
std::vector<std::string> TitleSettings::warnings(const overlay::IdentityPlate& plate, watermark::LogoCache& logos) const {
    std::vector<std::string> out;
    for (const auto& [name, s] : {std::pair<std::string_view, const TitleScreen*>{"intro", &intro}, {"ending", &ending}}) {
        if (!s->enabled) continue;
        if (s->content == TitleContent::IdentityPlate) {
            const std::string_view image = base::trim_white(plate.image);
            if (!image.empty() && !watermark::logo_size(logos, std::string(image)))
                out.push_back(fmt::format("{} screen: identity plate image {} can't be read; only the colour shows", name,
                                          image));
            else if (image.empty() && base::trim_white(plate.text).empty())
                out.push_back(fmt::format("{} screen: the identity plate has no text or image; only the colour shows", name));
        } else if (s->content == TitleContent::Text && base::trim_white(s->text).empty()) {
            out.push_back(fmt::format("{} screen: no text; only the colour shows", name));
        }
    }
    return out;
}

// Sanitized first, so a duration given here lies between MIN_DURATION and MAX_DURATION; none means
// the slide duration applies.
ScreenTiming screen_timing(const TitleSettings& titles, Title screen) {
    const TitleScreen s = titles.screen(screen).sanitized();
    return {s.enabled, s.duration};
}

}  // namespace zorva::slideshow::title
