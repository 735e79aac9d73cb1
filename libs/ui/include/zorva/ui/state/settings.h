#pragma once
// The user's application-wide preferences, stored inside ui.json under "settings". Read
// strictly: one bad member refuses the record ("keywordChips" alone is read leniently);
// unknown members are skipped, missing ones take their defaults.

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/describe.h"
#include "zorva/json/error.h"
#include "zorva/ui/state/enums.h"
#include "zorva/ui/state/records.h"

namespace zorva::json {
class Source;
class Writer;
}  // namespace zorva::json

namespace zorva::ui::state {

struct AppSettings {
    std::string library_path;                   // "libraryPath"; blank: none remembered
    std::vector<std::string> recent_libraries;  // most recent first
    StartupView startup_view = StartupView::Last;
    bool ask_before_delete = true;
    bool ask_before_move = true;
    bool gpu = true;
    std::uint32_t preview_limit = 0;  // long edge cap in pixels; 0: automatic
    std::string external_editor;
    EditFile external_file{EditFormat::Tiff, EditSpace::AdobeRgb, 16};
    std::string ostrel_path;
    EditFile ostrel_file{EditFormat::Psd, EditSpace::AdobeRgb, 16};
    std::uint32_t memory_mb = 0;  // 0: automatic
    bool film_names = true;
    bool film_badges = true;
    GridBadges grid_badges = GridBadges::Auto;
    std::map<std::string, std::string> keymap;  // command id → shortcut text, "" removes it
    AppearanceMode appearance_mode = AppearanceMode::Dark;
    DarkTheme dark_theme = DarkTheme::Charcoal;
    LightTheme light_theme = LightTheme::Silver;
    std::vector<std::string> favorite_themes;  // theme texts, each once, in the user's order
    std::string display_profile;               // blank: the screen's own profile, else sRGB
    KeywordChips keyword_chips = KeywordChips::Paths;
    bool focus_point = false;
    bool zoom_to_focus = true;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// Reads "favoriteThemes": an array of strings, each one of the four theme texts and none
// repeated ("unknown or duplicate favorite theme").
zorva::json::Result<void> deserialize_favorite_themes(zorva::json::Source& s, std::vector<std::string>& out);

struct FavoriteThemesCodec {
    static void write(zorva::json::Writer& w, const std::vector<std::string>& v);
    static zorva::json::Result<void> read(zorva::json::Source& s, std::vector<std::string>& out) {
        return deserialize_favorite_themes(s, out);
    }
};

// A member read as any JSON value that gives the type's default when it does not read.
template <class T>
struct LenientCodec {
    static void write(zorva::json::Writer& w, const T& v);
    static zorva::json::Result<void> read(zorva::json::Source& s, T& out);
};

// The lenient reader: `T` read from `value`, or `T`'s default when it does not read. Compiled
// for the types that use it (src/state/settings.cpp).
template <class T>
T lenient(const nlohmann::json& value);

constexpr auto json_record(std::type_identity<AppSettings>) {
    using zorva::json::field;
    using S = AppSettings;
    return zorva::json::record(
        "AppSettings", field("libraryPath", &S::library_path), field("recentLibraries", &S::recent_libraries),
        field("startupView", &S::startup_view), field("askBeforeDelete", &S::ask_before_delete),
        field("askBeforeMove", &S::ask_before_move), field("gpu", &S::gpu), field("previewLimit", &S::preview_limit),
        field("externalEditor", &S::external_editor), field("externalFile", &S::external_file),
        field("ostrelPath", &S::ostrel_path), field("ostrelFile", &S::ostrel_file), field("memoryMb", &S::memory_mb),
        field("filmNames", &S::film_names), field("filmBadges", &S::film_badges), field("gridBadges", &S::grid_badges),
        field("keymap", &S::keymap), field("appearanceMode", &S::appearance_mode),
        field("darkTheme", &S::dark_theme), field("lightTheme", &S::light_theme),
        field("favoriteThemes", &S::favorite_themes).via<FavoriteThemesCodec>(),
        field("displayProfile", &S::display_profile),
        field("keywordChips", &S::keyword_chips).via<LenientCodec<KeywordChips>>(),
        field("focusPoint", &S::focus_point), field("zoomToFocus", &S::zoom_to_focus));
}

}  // namespace zorva::ui::state
