// The overlay records' command form, their merge of partial updates and the sanitiser.
#include "zorva/slideshow/overlay/settings.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/json/read.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/whole_number.h"
#include "zorva/json/write.h"
#include "zorva/slideshow/overlay_tokens.h"
#include "zorva/slideshow/settings.h"
#include "zorva/watermark/draw.h"
#include "zorva/watermark/json_codecs.h"
#include "../refuse.h"

namespace zorva::slideshow::overlay {

namespace {

using Json = nlohmann::json;
using ::zorva::slideshow::settings::clamp_or;
using ::zorva::slideshow::settings::hex;
using ::zorva::slideshow::settings::parse_color;
using ::zorva::slideshow::settings::wrap_angle;

// These key lists only fill the refusal messages; the branches of the merge functions decide what
// is accepted. A key added to a merge has to be added here by hand too. The placement keys are
// listed although Placement::merge() handles them.
constexpr std::string_view PLATE_KEYS = "enabled, text, image, size, color, opacity, anchor, offsetX, offsetY, relativeTo, behind";
constexpr std::string_view STAR_KEYS = "enabled, color, size, anchor, offsetX, offsetY, relativeTo";
constexpr std::string_view TEXT_KEYS =
    "text, size, color, opacity, anchor, offsetX, offsetY, relativeTo, shadow, shadowOpacity, shadowOffset, "
    "shadowRadius, shadowAngle";
constexpr std::string_view SETTING_KEYS = "identityPlate, ratingStars, texts, addText, removeText, showWatermark, watermark";

// Not finite as null, as the command form writes it.
Json number_json(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// Both overloads give a bare std::unexpected, which converts to any std::expected with this error
// type, so functions with different results can share them. The second passes on a cause that is
// already worded, without changing it.
std::unexpected<base::ErrorCause> refuse(std::string message) { return failure(base::ErrorKind::Invalid, std::move(message)); }
std::unexpected<base::ErrorCause> refuse(base::ErrorCause cause) { return std::unexpected(std::move(cause)); }

// The type test has to come first, because get<double>() throws on a value that isn't a number.
// The range isn't checked here: an opacity of 7 passes and is left to sanitized().
std::expected<double, base::ErrorCause> number_rule(std::string_view item, std::string_view key, const Json& v) {
    if (v.is_number() && std::isfinite(v.get<double>())) return v.get<double>();
    return refuse(fmt::format("`{}.{}` must be a finite number, not {}", item, key, zorva::json::dump_text(v)));
}

std::expected<bool, base::ErrorCause> bool_rule(std::string_view item, std::string_view key, const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    return refuse(fmt::format("`{}.{}` must be true or false, not {}", item, key, zorva::json::dump_text(v)));
}

std::expected<Rgb, base::ErrorCause> color_rule(std::string_view item, std::string_view key, const Json& v) {
    if (auto c = parse_color(v)) return *c;
    return refuse(fmt::format("`{}.{}` must be \"#rrggbb\" or [r, g, b] (0\u2013255), not {}", item, key, zorva::json::dump_text(v)));
}

std::expected<void, base::ErrorCause> object_rule(std::string_view item, const Json& v) {
    if (v.is_object()) return {};
    return refuse(fmt::format("`{}` must be an object, not {}", item, zorva::json::dump_text(v)));
}

// Only the offsets need bounds, since the anchor and the reference frame are enum values that
// merge() sets from fixed names. The plate, the stars and the text overlays share these limits.
Placement sanitized_placement(Placement p) {
    p.offset_x = clamp_or(p.offset_x, -1, 1, 0);
    p.offset_y = clamp_or(p.offset_y, -1, 1, 0);
    return p;
}

// Changes the plate in place, key by key, so a refusal can leave the earlier keys already applied.
// That does no harm in merged(), which works on a copy and drops it on an error. Keys that aren't
// given keep their values.
std::expected<void, base::ErrorCause> merge_plate(IdentityPlate& plate, const Json& value) {
    constexpr std::string_view item = "identityPlate";
    if (auto ok = object_rule(item, value); !ok) return ok;
    for (const auto& [key, v] : value.items()) {
        // The placement sees every key first. An error ends the merge, Applied means the key is
        // done, and NotMine lets it fall through to the plate's own keys below.
        auto placed = plate.placement.merge(item, key, v);
        if (!placed) return refuse(std::move(placed.error()));
        if (*placed == Placement::Merge::Applied) continue;
        if (key == "text") {
            auto text = string(item, key, v);
            if (!text) return refuse(std::move(text.error()));
            plate.text = std::move(*text);
        } else if (key == "image") {
            auto text = string(item, key, v);
            if (!text) return refuse(std::move(text.error()));
            // White space round the name is dropped, so " logo.png " is stored as "logo.png" and a
            // blank string becomes empty, which stands for no image. The length cut in string()
            // has already run, so leading spaces count towards it.
            plate.image = std::string(base::trim_white(*text));
        } else if (key == "size" || key == "opacity") {
            auto n = number_rule(item, key, v);
            if (!n) return refuse(std::move(n.error()));
            (key == "size" ? plate.size : plate.opacity) = *n;
        } else if (key == "color") {
            auto c = color_rule(item, key, v);
            if (!c) return refuse(std::move(c.error()));
            plate.color = *c;
        } else if (key == "enabled" || key == "behind") {
            // The value is checked before the target field is picked, so a refused value leaves
            // both flags as they were.
            auto b = bool_rule(item, key, v);
            if (!b) return refuse(std::move(b.error()));
            (key == "enabled" ? plate.enabled : plate.behind) = *b;
        } else {
            // An unknown key is an error and isn't skipped, so a misspelt name comes back to the
            // caller along with the accepted ones.
            return refuse(fmt::format("unknown key `{}.{}` ({})", item, key, PLATE_KEYS));
        }
    }
    return {};
}

// Works as merge_plate() does, in place and with the placement asked first, but for a smaller set
// of keys: "text", "image", "opacity" and "behind" are refused here as unknown.
std::expected<void, base::ErrorCause> merge_stars(RatingStars& stars, const Json& value) {
    constexpr std::string_view item = "ratingStars";
    if (auto ok = object_rule(item, value); !ok) return ok;
    for (const auto& [key, v] : value.items()) {
        auto placed = stars.placement.merge(item, key, v);
        if (!placed) return refuse(std::move(placed.error()));
        if (*placed == Placement::Merge::Applied) continue;
        if (key == "size") {
            auto n = number_rule(item, key, v);
            if (!n) return refuse(std::move(n.error()));
            stars.size = *n;
        } else if (key == "color") {
            auto c = color_rule(item, key, v);
            if (!c) return refuse(std::move(c.error()));
            stars.color = *c;
        } else if (key == "enabled") {
            auto b = bool_rule(item, key, v);
            if (!b) return refuse(std::move(b.error()));
            stars.enabled = *b;
        } else {
            return refuse(fmt::format("unknown key `{}.{}` ({})", item, key, STAR_KEYS));
        }
    }
    return {};
}

// The watermark after the export's own check: a string is its text, an object is merged key
// by key into the current one ("inset" setting both insets not given on their own).
std::expected<watermark::Watermark, base::ErrorCause> merge_watermark(const watermark::Watermark& current, const Json& value) {
    if (auto checked = watermark::check_watermark(value); !checked) return refuse(std::move(checked.error()));
    if (value.is_string()) {
        // Starting from a copy keeps the size, position, image and the rest of the current
        // watermark when only a text is given.
        watermark::Watermark w = current;
        w.text = value.get<std::string>();
        return w;
    }
    // The merge is done on the JSON form: the current watermark is written out, the given keys
    // replace theirs, and the whole is read back. The codec thus checks the types, and keys that
    // aren't given keep their current values.
    Json merged = json::to_value(current);
    for (const auto& [key, v] : value.items()) {
        if (key == "inset") {
            // The more specific key wins whatever the order: {"inset": 0.1, "insetX": 0.2} gives
            // insetX 0.2 and insetY 0.1. "inset" itself is never put into the merged object.
            if (!value.contains("insetX")) merged["insetX"] = v;
            if (!value.contains("insetY")) merged["insetY"] = v;
        } else {
            merged[key] = v;
        }
    }
    auto read = json::from_value<watermark::Watermark>(merged);
    if (!read) return refuse(fmt::format("`watermark`: {}", read.error().message()));
    // The output space is taken from the current watermark again after the reading, so a value
    // given in the parameters has no effect on it.
    read->output_space = current.output_space;
    return *read;
}

// Brings the watermark into range in place. It has its own clamp because these fields are handled
// as floats.
void cut_watermark(watermark::Watermark& w) {
    const auto clampf = [](float v, float low, float high, float otherwise) {
        // The finite test is needed because std::clamp returns NaN unchanged. Infinity takes the
        // fallback as well, not the nearer bound: an infinite size becomes 0.035, not 0.5.
        return std::isfinite(v) ? std::clamp(v, low, high) : otherwise;
    };
    w.size = clampf(w.size, 0.005f, 0.5f, 0.035f);
    w.opacity = clampf(w.opacity, 0.0f, 1.0f, 0.7f);
    w.inset_x = clampf(w.inset_x, 0.0f, 0.4f, 0.025f);
    w.inset_y = clampf(w.inset_y, 0.0f, 0.4f, 0.025f);
    // Only quarter turns are kept. Other angles aren't rounded or wrapped: 45 and 360 both become
    // 0.
    if (w.rotation != 0 && w.rotation != 90 && w.rotation != 180 && w.rotation != 270) w.rotation = 0;
    w.image_width = clampf(w.image_width, 0.01f, 1.0f, 0.2f);
    cut(w.text);
}

}  // namespace

// Shortens the text in place to at most MAX_CHARACTERS code points, not bytes. A shorter text runs
// the loop to its end, and the resize then changes nothing. A symbol built from several code
// points counts as several and may be divided.
void cut(std::string& text) {
    std::size_t characters = 0, at = 0;
    // Lead bytes start characters; a cut before the 1001st keeps whole UTF-8 sequences.
    for (; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // Continuation bytes have 10 as their top two bits, so "é" (C3 A9) counts once, at C3. The
        // && keeps the counter still on continuation bytes. The post-increment compares the old
        // count, so the loop stops on the lead byte of the first character too many, and the
        // resize drops that byte and what follows.
        if ((byte & 0xC0) != 0x80 && characters++ == MAX_CHARACTERS) break;
    }
    text.resize(at);
}

// A value of the wrong type is refused, but a text that is too long is shortened without an error.
std::expected<std::string, base::ErrorCause> string(std::string_view item, std::string_view key, const Json& value) {
    if (!value.is_string()) return refuse(fmt::format("`{}.{}` must be text, not {}", item, key, zorva::json::dump_text(value)));
    std::string text = value.get<std::string>();
    cut(text);
    return text;
}

// The index matters only for text overlays, where it keeps their ids apart: index 2 gives "text2".
// The other items occur once and have fixed ids.
std::string Kind::id() const {
    switch (item) {
        case Item::RatingStars: return "ratingStars";
        case Item::Text: return fmt::format("text{}", index);
        case Item::Watermark: return "watermark";
        // The plate leaves the switch for the final return, which also gives a result for a value
        // outside the enum.
        case Item::IdentityPlate: break;
    }
    return "identityPlate";
}

// Adds its keys to an object the caller has already filled, so they stand beside the item's own
// keys and not in a nested object. Placement::merge() reads the same flat names back.
void Placement::json(Json& out) const {
    out["anchor"] = json::to_value(anchor);
    out["offsetX"] = number_json(offset_x);
    out["offsetY"] = number_json(offset_y);
    out["relativeTo"] = relative_to == RelativeTo::Photo ? "photo" : "slide";
}

// Has three outcomes: an error for a bad value, Applied when the key was taken, and NotMine when
// it belongs to someone else. A caller has to test for the error before it looks at the other two.
// The item name is used only in messages.
std::expected<Placement::Merge, base::ErrorCause> Placement::merge(std::string_view item, std::string_view key,
                                                               const Json& value) {
    if (key == "anchor") {
        std::optional<Anchor> a;
        // A value that isn't a string and a string that names no anchor both leave the optional
        // empty, so they end in the same refusal. The codec's own error is replaced by one that
        // lists the names.
        if (value.is_string())
            if (auto named = json::from_value<Anchor>(value)) a = *named;
        if (!a)
            return refuse(fmt::format("`{}.anchor` must be one of "
                                      "topLeft|top|topRight|left|center|right|bottomLeft|bottom|bottomRight, not {}",
                                      item, zorva::json::dump_text(value)));
        anchor = *a;
        return Merge::Applied;
    }
    if (key == "offsetX" || key == "offsetY") {
        auto n = number_rule(item, key, value);
        if (!n) return refuse(std::move(n.error()));
        (key == "offsetX" ? offset_x : offset_y) = *n;
        return Merge::Applied;
    }
    if (key == "relativeTo") {
        // Comparing JSON with a string literal is simply false for numbers, null and other types,
        // so no type test is needed before it.
        if (value == "slide" || value == "photo") {
            relative_to = value == "photo" ? RelativeTo::Photo : RelativeTo::Slide;
            return Merge::Applied;
        }
        return refuse(fmt::format("`{}.relativeTo` must be \"slide\" or \"photo\", not {}", item, zorva::json::dump_text(value)));
    }
    return Merge::NotMine;
}

// The shadow's fields are written flat, under the names that merge() accepts. Values go out as
// they are, without being brought into range.
Json TextOverlay::to_json() const {
    Json out{{"text", text},
             {"size", number_json(size)},
             {"color", hex(color)},
             {"opacity", number_json(opacity)},
             {"shadow", shadow.on},
             {"shadowOpacity", number_json(shadow.opacity)},
             {"shadowOffset", number_json(shadow.offset)},
             {"shadowRadius", number_json(shadow.radius)},
             {"shadowAngle", number_json(shadow.angle)}};
    placement.json(out);
    return out;
}

// A partial update in place: keys that aren't given keep their values, and an error can leave
// earlier keys applied. merged() calls it on a separate overlay that it discards on failure.
std::expected<void, base::ErrorCause> TextOverlay::merge(std::string_view item, const Json& value) {
    if (auto ok = object_rule(item, value); !ok) return ok;
    for (const auto& [key, v] : value.items()) {
        auto placed = placement.merge(item, key, v);
        if (!placed) return refuse(std::move(placed.error()));
        if (*placed == Placement::Merge::Applied) continue;
        // Maps the numeric keys to the field they set, so that one check serves them all. The
        // pointer refers into this overlay, and a null pointer sends the key on to the branches
        // for other types.
        double* number = key == "size"            ? &size
                         : key == "opacity"       ? &opacity
                         : key == "shadowOpacity" ? &shadow.opacity
                         : key == "shadowOffset"  ? &shadow.offset
                         : key == "shadowRadius"  ? &shadow.radius
                         : key == "shadowAngle"   ? &shadow.angle
                                                  : nullptr;
        if (number) {
            auto n = number_rule(item, key, v);
            if (!n) return refuse(std::move(n.error()));
            *number = *n;
        } else if (key == "text") {
            auto t = string(item, key, v);
            if (!t) return refuse(std::move(t.error()));
            text = std::move(*t);
        } else if (key == "color") {
            auto c = color_rule(item, key, v);
            if (!c) return refuse(std::move(c.error()));
            color = *c;
        } else if (key == "shadow") {
            auto b = bool_rule(item, key, v);
            if (!b) return refuse(std::move(b.error()));
            shadow.on = *b;
        } else {
            return refuse(fmt::format("unknown key `{}.{}` ({})", item, key, TEXT_KEYS));
        }
    }
    return {};
}

// Returns a cleaned copy and leaves this overlay alone. Colour and shadow switch need no limits,
// as each of their values is valid.
TextOverlay TextOverlay::sanitized() const {
    TextOverlay t = *this;
    cut(t.text);
    t.size = clamp_or(t.size, 0.005, 0.3, 0.03);
    t.opacity = clamp_or(t.opacity, 0, 1, 0.9);
    t.placement = sanitized_placement(t.placement);
    t.shadow.opacity = clamp_or(t.shadow.opacity, 0, 1, 0.6);
    t.shadow.offset = clamp_or(t.shadow.offset, 0, 0.05, 0.004);
    t.shadow.radius = clamp_or(t.shadow.radius, 0, 0.05, 0.004);
    // An angle is wrapped and not clamped, since directions repeat after a full turn. The finite
    // test comes first, so NaN and infinity get -45 and never reach wrap_angle().
    t.shadow.angle = std::isfinite(t.shadow.angle) ? wrap_angle(t.shadow.angle) : -45.0;
    return t;
}

// Writes the settings as they stand, without sanitising. "addText" and "removeText" don't appear,
// because they are actions on the list and not stored values.
Json OverlaySettings::to_json() const {
    const IdentityPlate& p = identity_plate;
    Json plate{{"enabled", p.enabled}, {"text", p.text},
               {"image", p.image},     {"size", number_json(p.size)},
               {"color", hex(p.color)}, {"opacity", number_json(p.opacity)},
               {"behind", p.behind}};
    p.placement.json(plate);
    const RatingStars& r = rating_stars;
    Json stars{{"enabled", r.enabled}, {"color", hex(r.color)}, {"size", number_json(r.size)}};
    r.placement.json(stars);
    Json list = Json::array();
    for (const TextOverlay& t : texts) list.push_back(t.to_json());
    return Json{{"identityPlate", std::move(plate)},
                {"ratingStars", std::move(stars)},
                {"texts", std::move(list)},
                {"showWatermark", show_watermark},
                {"watermark", json::to_value(watermark)}};
}

// All or nothing: changes go into a copy, so a refusal at any key leaves these settings untouched
// and returns no half-merged result.
std::expected<OverlaySettings, base::ErrorCause> OverlaySettings::merged(const Json& params) const {
    if (!params.is_object()) return refuse("parameters must be an object");
    OverlaySettings s = *this;
    // The object's keys come in ascending byte order: addText, identityPlate, ratingStars,
    // removeText, showWatermark, texts, watermark.
    for (const auto& [key, value] : params.items()) {
        if (key == "identityPlate") {
            if (auto ok = merge_plate(s.identity_plate, value); !ok) return refuse(std::move(ok.error()));
        } else if (key == "ratingStars") {
            if (auto ok = merge_stars(s.rating_stars, value); !ok) return refuse(std::move(ok.error()));
        } else if (key == "texts") {
            if (!value.is_array())
                return refuse(fmt::format("`texts` must be a list of text overlays, not {}", zorva::json::dump_text(value)));
            // A list that is too long is refused here, before any entry is merged, whereas
            // sanitized() shortens one without an error.
            if (value.size() > MAX_TEXTS)
                return refuse(fmt::format("at most {} text overlays, not {}", MAX_TEXTS, value.size()));
            std::vector<TextOverlay> list;
            for (std::size_t i = 0; i < value.size(); ++i) {
                // Entry i updates the overlay now at i, and further entries start from the
                // defaults. The given list also sets the length: with A and B present, [{}] keeps
                // A unchanged and removes B.
                TextOverlay t = i < s.texts.size() ? s.texts[i] : TextOverlay{};
                if (auto ok = t.merge(fmt::format("texts[{}]", i), value[i]); !ok) return refuse(std::move(ok.error()));
                list.push_back(std::move(t));
            }
            // The new list is put in place only after the loop, because the loop still reads the
            // old overlays from s.texts.
            s.texts = std::move(list);
        } else if (key == "addText") {
            // This runs before "removeText", so with a full list the addition is refused even when
            // the same call would remove an overlay.
            if (s.texts.size() >= MAX_TEXTS) return refuse(fmt::format("at most {} text overlays", MAX_TEXTS));
            TextOverlay t;
            if (auto ok = t.merge("addText", value); !ok) return refuse(std::move(ok.error()));
            s.texts.push_back(std::move(t));
        } else if (key == "removeText") {
            const auto index = json::whole_number(value);
            if (!index)
                return refuse(fmt::format("`removeText` must be the index of a text overlay, not {}", zorva::json::dump_text(value)));
            // Indices start at 0, so with two overlays 1 is the last one accepted, and with an
            // empty list each index is refused. The test has to precede erase(), which needs a
            // valid position.
            if (*index >= s.texts.size()) return refuse(fmt::format("no text overlay {}", *index));
            s.texts.erase(s.texts.begin() + static_cast<std::ptrdiff_t>(*index));
        } else if (key == "showWatermark") {
            if (!value.is_boolean())
                return refuse(fmt::format("`showWatermark` must be true or false, not {}", zorva::json::dump_text(value)));
            s.show_watermark = value.get<bool>();
        } else if (key == "watermark") {
            auto w = merge_watermark(s.watermark, value);
            if (!w) return refuse(std::move(w.error()));
            s.watermark = std::move(*w);
        } else {
            return refuse(fmt::format("unknown setting `{}` ({})", key, SETTING_KEYS));
        }
    }
    // The limits are applied once, after all keys, so they also cover values that were already out
    // of range before the merge.
    return s.sanitized();
}

// Returns a copy with texts shortened and numbers in range. It needs no error path, because every
// bad value has a replacement.
OverlaySettings OverlaySettings::sanitized() const {
    OverlaySettings s = *this;
    IdentityPlate& p = s.identity_plate;
    cut(p.text);
    cut(p.image);
    p.size = clamp_or(p.size, 0.005, 0.5, 0.05);
    p.opacity = clamp_or(p.opacity, 0, 1, 0.8);
    p.placement = sanitized_placement(p.placement);
    s.rating_stars.size = clamp_or(s.rating_stars.size, 0.005, 0.15, 0.03);
    s.rating_stars.placement = sanitized_placement(s.rating_stars.placement);
    // Surplus overlays are dropped from the end, before the loop, so only those that stay are
    // cleaned.
    if (s.texts.size() > MAX_TEXTS) s.texts.resize(MAX_TEXTS);
    for (TextOverlay& t : s.texts) t = t.sanitized();
    cut_watermark(s.watermark);
    return s;
}

// Tells whether the settings could draw something, without looking at a photo. Enabled stars count
// by themselves, whatever the rating. Texts made only of white space count as empty, and a NaN
// opacity fails the > 0 test and so counts as invisible.
bool OverlaySettings::any() const {
    const auto blank = [](std::string_view t) { return base::trim_white(t).empty(); };
    const IdentityPlate& p = identity_plate;
    if (p.enabled && p.opacity > 0 && (!blank(p.text) || !blank(p.image))) return true;
    if (rating_stars.enabled) return true;
    for (const TextOverlay& t : texts)
        if (t.opacity > 0 && !blank(t.text)) return true;
    return show_watermark && (!blank(watermark.text) || !blank(watermark.image));
}

// Sanitising first gives equal keys to settings that differ only in out-of-range values with the
// same replacement. The whole command form goes in, so the text of a disabled plate is part of the
// key too.
std::uint64_t OverlaySettings::pixel_key() const {
    return ::zorva::slideshow::settings::text_key(json::value_text(sanitized().to_json()));
}

// Reports problems that don't stop the settings from being used, so nothing is refused or changed
// here.
std::vector<std::string> OverlaySettings::warnings(watermark::LogoCache& logos) const {
    std::vector<std::string> out;
    const std::string_view image = base::trim_white(identity_plate.image);
    // The order of the tests matters: the logo is looked up only for an enabled plate with a
    // non-blank image name.
    if (identity_plate.enabled && !image.empty() && !watermark::logo_size(logos, std::string(image)))
        out.push_back(fmt::format("identity plate image {} can't be read; nothing is drawn", image));
    // Messages count overlays from 1, while "removeText" counts from 0: "text overlay 1" is
    // removed with index 0.
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (const std::string& token : ::zorva::slideshow::tokens::unknown_tokens(texts[i].text))
            out.push_back(fmt::format("text overlay {}: {} isn't a token and shows as typed", i + 1, token));
    return out;
}

}  // namespace zorva::slideshow::overlay
