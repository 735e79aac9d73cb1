/*
 * Converts small UI choices to and from text: tool overlays, theme names and the zoom setting.
 * Typed text goes through ToolOverlay::parse, which forgives case and surrounding white space,
 * while the zoom codec matches its names exactly. Both codecs' read functions build a local value
 * and assign the output only on success, so a failed read leaves the caller's value as it was.
 */
#include "zorva/ui/state/enums.h"

#include <algorithm>

#include "zorva/base/unicode.h"
#include "zorva/json/codec.h"
#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui::state {
namespace {

// Folds only A to Z and compares other bytes exactly, so UTF-8 sequences are not altered. The size
// check must come first, since std::equal takes its length from a and would otherwise run past a
// shorter b.
bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

// Gives the translated name for display; theme_text below gives the one that favorites are matched
// against.
std::string_view theme_name(theme::ThemeKind kind) {
    switch (kind) {
        case theme::ThemeKind::Midnight: return i18n::tr("Midnight");
        case theme::ThemeKind::Silver: return i18n::tr("Silver");
        case theme::ThemeKind::Paper: return i18n::tr("Paper");
        case theme::ThemeKind::Charcoal: break;
    }
    return i18n::tr("Charcoal");
}

}  // namespace

std::optional<ToolOverlay> ToolOverlay::parse(std::string_view text) {
    const auto trimmed = base::trim_white(text);
    for (const auto& n : json_enum(std::type_identity<Value>{}))
        if (equal_ascii_nocase(trimmed, n.name)) return ToolOverlay(n.value);
    return std::nullopt;
}

std::string_view theme_text(theme::ThemeKind kind) {
    switch (kind) {
        case theme::ThemeKind::Midnight: return text_of(DarkTheme::Midnight);
        case theme::ThemeKind::Silver: return text_of(LightTheme::Silver);
        case theme::ThemeKind::Paper: return text_of(LightTheme::Paper);
        case theme::ThemeKind::Charcoal: break;
    }
    return text_of(DarkTheme::Charcoal);
}

std::string favorite_toggle_label(theme::ThemeKind kind, const std::vector<std::string>& favorites) {
    // favorites must hold the strings theme_text returns, spelled exactly; a translated name would
    // not match.
    const bool favorite = std::find(favorites.begin(), favorites.end(), theme_text(kind)) != favorites.end();
    std::string label(favorite ? i18n::tr("Remove from favorites") : i18n::tr("Add to favorites"));
    label += ": ";
    label += theme_name(kind);
    return label;
}

}  // namespace zorva::ui::state

namespace zorva::json {

using ui::state::ToolOverlay;
using ui::state::Zoom;

void Codec<ToolOverlay>::write(Writer& w, ToolOverlay v) { Codec<ToolOverlay::Value>::write(w, v); }

Result<void> Codec<ToolOverlay>::read(Source& s, ToolOverlay& out) {
    ToolOverlay::Value v{};
    if (auto r = Codec<ToolOverlay::Value>::read(s, v); !r) return r;
    out = v;
    return {};
}

namespace {

// In the order of Zoom::Kind's numeric values, because write and zoom_kind cast between index and
// kind.
constexpr std::array<std::string_view, 3> ZOOM_NAMES{"fit", "fill", "percent"};

std::optional<Zoom::Kind> zoom_kind(std::string_view text) {
    for (std::size_t i = 0; i < ZOOM_NAMES.size(); ++i)
        if (ZOOM_NAMES[i] == text) return static_cast<Zoom::Kind>(i);
    return std::nullopt;
}

}  // namespace

// Fit and fill become bare strings; a percentage needs its number, so 62.5 becomes
// {"percent":62.5}.
void Codec<Zoom>::write(Writer& w, const Zoom& v) {
    if (v.kind != Zoom::Kind::Percent) {
        w.string(ZOOM_NAMES[static_cast<std::size_t>(v.kind)]);
        return;
    }
    w.begin_object();
    w.key("percent");
    w.f32(v.percent);  // null when not finite
    w.end_object();
}

Result<void> Codec<Zoom>::read(Source& s, Zoom& out) {
    auto kind = s.kind();
    if (!kind) return fail(kind.error());
    if (*kind == Kind::String) {
        auto text = s.get_string();
        if (!text) return fail(text.error());
        const auto k = zoom_kind(*text);
        if (!k) return fail(unknown_variant(*text, ZOOM_NAMES));
        // The bare string "percent" is a known name but carries no number, so it is refused here.
        if (*k == Zoom::Kind::Percent) return fail(invalid_type("unit variant", "newtype variant"));
        out = Zoom{*k, 0};
        return {};
    }
    if (*kind == Kind::Object) {
        std::size_t keys = 0;
        Zoom got;
        auto r = s.for_each_field([&](std::string_view key, Source& value) -> Result<void> {
            // Counted before the name is looked up, so a second key fails as such even if its name
            // is unknown or repeats the first.
            if (++keys > 1) return fail(s.enum_map_not_single_key());
            const auto k = zoom_kind(key);
            if (!k) return fail(unknown_variant(key, ZOOM_NAMES));
            got.kind = *k;
            if (*k == Zoom::Kind::Percent) return Codec<float>::read(value, got.percent);
            auto vk = value.kind();
            if (!vk) return fail(vk.error());
            // Fit and fill may also come as an object, but only with null: {"fit":null} is read
            // like "fit", while {"fit":1} fails.
            if (*vk != Kind::Null) return fail(invalid_type(value.found(), "unit variant"));
            return value.get_null();
        });
        if (!r) return r;
        // An empty object never enters the callback, so it has to be caught here; otherwise the
        // default Zoom would pass as a value read.
        if (keys == 0) return fail(s.enum_map_not_single_key());
        out = got;
        return {};
    }
    return fail(s.enum_wrong_type());
}

}  // namespace zorva::json
