#pragma once
// The small closed choices of the UI state and the application settings. Each value has one
// text, the same in ui.json, on the control channel and in the UI commands' "mode"
// parameters; the order of the values is the order the cycling commands step through.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zorva/json/describe.h"
#include "zorva/json/error.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::state {

using zorva::json::name;

enum class ViewMode : std::uint8_t { PhotoGrid, SquareGrid, Detail, Compare, Survey, Reference, People };
constexpr auto json_enum(std::type_identity<ViewMode>) {
    return std::array{name(ViewMode::PhotoGrid, "photoGrid"), name(ViewMode::SquareGrid, "squareGrid"),
                      name(ViewMode::Detail, "detail"),       name(ViewMode::Compare, "compare"),
                      name(ViewMode::Survey, "survey"),       name(ViewMode::Reference, "reference"),
                      name(ViewMode::People, "people")};
}

enum class RightPanel : std::uint8_t {
    None, Edit, Crop, Remove, Masking, RedEye, Versions, Activity, Keywords, Info, Profiles
};
constexpr auto json_enum(std::type_identity<RightPanel>) {
    return std::array{name(RightPanel::None, "none"),         name(RightPanel::Edit, "edit"),
                      name(RightPanel::Crop, "crop"),         name(RightPanel::Remove, "remove"),
                      name(RightPanel::Masking, "masking"),   name(RightPanel::RedEye, "redEye"),
                      name(RightPanel::Versions, "versions"), name(RightPanel::Activity, "activity"),
                      name(RightPanel::Keywords, "keywords"), name(RightPanel::Info, "info"),
                      name(RightPanel::Profiles, "profiles")};
}

enum class BeforeAfter : std::uint8_t { Off, Original, SideBySide, Split, TopBottom, SplitTopBottom };
constexpr auto json_enum(std::type_identity<BeforeAfter>) {
    return std::array{name(BeforeAfter::Off, "off"),           name(BeforeAfter::Original, "original"),
                      name(BeforeAfter::SideBySide, "sideBySide"), name(BeforeAfter::Split, "split"),
                      name(BeforeAfter::TopBottom, "topBottom"), name(BeforeAfter::SplitTopBottom, "splitTopBottom")};
}

enum class CropOverlay : std::uint8_t { Thirds, Grid, Golden, Diagonal, Triangle, Spiral, None };
constexpr auto json_enum(std::type_identity<CropOverlay>) {
    return std::array{name(CropOverlay::Thirds, "thirds"),     name(CropOverlay::Grid, "grid"),
                      name(CropOverlay::Golden, "golden"),     name(CropOverlay::Diagonal, "diagonal"),
                      name(CropOverlay::Triangle, "triangle"), name(CropOverlay::Spiral, "spiral"),
                      name(CropOverlay::None, "none")};
}

// When the tool pins show on the photo. A class so that its tolerant parser sits with it;
// stored by the same texts as the plain enumerations.
class ToolOverlay {
public:
    enum Value : std::uint8_t { Auto, Always, Selected, Never };

    constexpr ToolOverlay(Value v = Auto) : value_(v) {}  // NOLINT: a ToolOverlay is its value
    constexpr operator Value() const { return value_; }  // NOLINT

    // Trims Unicode white space from both ends, then matches the four texts ignoring the case
    // of ASCII letters only; none for anything else.
    static std::optional<ToolOverlay> parse(std::string_view text);

private:
    Value value_;
};
constexpr auto json_enum(std::type_identity<ToolOverlay::Value>) {
    return std::array{name(ToolOverlay::Auto, "auto"), name(ToolOverlay::Always, "always"),
                      name(ToolOverlay::Selected, "selected"), name(ToolOverlay::Never, "never")};
}

enum class InfoOverlay : std::uint8_t { Off, Basic, Exposure };
constexpr auto json_enum(std::type_identity<InfoOverlay>) {
    return std::array{name(InfoOverlay::Off, "off"), name(InfoOverlay::Basic, "basic"),
                      name(InfoOverlay::Exposure, "exposure")};
}

enum class KeywordingView : std::uint8_t { Keywords, Containing, WillExport };
constexpr auto json_enum(std::type_identity<KeywordingView>) {
    return std::array{name(KeywordingView::Keywords, "keywords"), name(KeywordingView::Containing, "containing"),
                      name(KeywordingView::WillExport, "willExport")};
}

// Never stored: every start has the lights on.
enum class LightsOut : std::uint8_t { On, Dim, Off };
constexpr auto json_enum(std::type_identity<LightsOut>) {
    return std::array{name(LightsOut::On, "on"), name(LightsOut::Dim, "dim"), name(LightsOut::Off, "off")};
}

enum class StartupView : std::uint8_t { Last, Grid, Detail };
constexpr auto json_enum(std::type_identity<StartupView>) {
    return std::array{name(StartupView::Last, "last"), name(StartupView::Grid, "grid"),
                      name(StartupView::Detail, "detail")};
}

enum class GridBadges : std::uint8_t { Auto, Always, Never };
constexpr auto json_enum(std::type_identity<GridBadges>) {
    return std::array{name(GridBadges::Auto, "auto"), name(GridBadges::Always, "always"),
                      name(GridBadges::Never, "never")};
}

enum class AppearanceMode : std::uint8_t { Auto, Dark, Light };
constexpr auto json_enum(std::type_identity<AppearanceMode>) {
    return std::array{name(AppearanceMode::Auto, "auto"), name(AppearanceMode::Dark, "dark"),
                      name(AppearanceMode::Light, "light")};
}

enum class DarkTheme : std::uint8_t { Charcoal, Midnight };
constexpr auto json_enum(std::type_identity<DarkTheme>) {
    return std::array{name(DarkTheme::Charcoal, "charcoal"), name(DarkTheme::Midnight, "midnight")};
}

enum class LightTheme : std::uint8_t { Silver, Paper };
constexpr auto json_enum(std::type_identity<LightTheme>) {
    return std::array{name(LightTheme::Silver, "silver"), name(LightTheme::Paper, "paper")};
}

enum class KeywordChips : std::uint8_t { Paths, Grouped };
constexpr auto json_enum(std::type_identity<KeywordChips>) {
    return std::array{name(KeywordChips::Paths, "paths"), name(KeywordChips::Grouped, "grouped")};
}

enum class EditFormat : std::uint8_t { Tiff, Psd };
constexpr auto json_enum(std::type_identity<EditFormat>) {
    return std::array{name(EditFormat::Tiff, "tiff"), name(EditFormat::Psd, "psd")};
}

enum class EditSpace : std::uint8_t { AdobeRgb, ProPhoto, DisplayP3, Srgb };
constexpr auto json_enum(std::type_identity<EditSpace>) {
    return std::array{name(EditSpace::AdobeRgb, "adobeRgb"), name(EditSpace::ProPhoto, "proPhoto"),
                      name(EditSpace::DisplayP3, "displayP3"), name(EditSpace::Srgb, "srgb")};
}

// The loupe's magnification: a fit, a fill, or a percent ("Zoom 100%" sets 100). Stored as
// "fit", "fill" or {"percent": 150.0}; a percent that is not finite is written as
// {"percent": null}, which does not read back.
struct Zoom {
    enum class Kind : std::uint8_t { Fit, Fill, Percent };
    Kind kind = Kind::Fit;
    float percent = 0;  // meaningful for Percent only

    static constexpr Zoom fit() { return {Kind::Fit, 0}; }
    static constexpr Zoom fill() { return {Kind::Fill, 0}; }
    static constexpr Zoom with_percent(float p) { return {Kind::Percent, p}; }

    friend bool operator==(const Zoom& a, const Zoom& b) {
        return a.kind == b.kind && (a.kind != Kind::Percent || a.percent == b.percent);
    }
};

// The text of a value ("photoGrid", "thirds").
template <zorva::json::DescribedEnum E>
constexpr std::string_view text_of(E v) {
    for (const auto& n : json_enum(std::type_identity<E>{}))
        if (n.value == v) return n.name;
    return {};
}
constexpr std::string_view text_of(ToolOverlay v) { return text_of(static_cast<ToolOverlay::Value>(v)); }

// The next value in declaration order, the last wrapping to the first: the cycling commands'
// order (crop overlay: thirds, grid, … spiral, none, thirds).
template <zorva::json::DescribedEnum E>
constexpr E next(E v) {
    constexpr auto names = json_enum(std::type_identity<E>{});
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].value == v) return names[(i + 1) % names.size()].value;
    return names[0].value;
}
constexpr ToolOverlay next(ToolOverlay v) { return next(static_cast<ToolOverlay::Value>(v)); }

// The theme kind a dark or light theme choice names.
constexpr theme::ThemeKind kind_of(DarkTheme t) {
    return t == DarkTheme::Midnight ? theme::ThemeKind::Midnight : theme::ThemeKind::Charcoal;
}
constexpr theme::ThemeKind kind_of(LightTheme t) {
    return t == LightTheme::Paper ? theme::ThemeKind::Paper : theme::ThemeKind::Silver;
}
// The theme an appearance asks for: "auto" follows the system, dark unless it reports light.
constexpr theme::ThemeKind theme_kind_for(AppearanceMode mode, DarkTheme dark, LightTheme light, bool system_light) {
    const bool is_light = mode == AppearanceMode::Light || (mode == AppearanceMode::Auto && system_light);
    return is_light ? kind_of(light) : kind_of(dark);
}

// The stored text of a theme ("charcoal"), as the favourite themes list holds it.
std::string_view theme_text(theme::ThemeKind kind);

// The accessible label of a theme card's favourite toggle, in the thread's language:
// "Add to favorites: Charcoal" or "Remove from favorites: Charcoal".
std::string favorite_toggle_label(theme::ThemeKind kind, const std::vector<std::string>& favorites);

}  // namespace zorva::ui::state

namespace zorva::json {

template <>
struct Codec<ui::state::ToolOverlay> {
    static void write(Writer& w, ui::state::ToolOverlay v);
    static Result<void> read(Source& s, ui::state::ToolOverlay& out);
};

template <>
struct Codec<ui::state::Zoom> {
    static void write(Writer& w, const ui::state::Zoom& v);
    static Result<void> read(Source& s, ui::state::Zoom& out);
};

}  // namespace zorva::json
