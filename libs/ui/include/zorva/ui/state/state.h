#pragma once
// The persisted UI state: the whole of ui.json is one UiState, written as one JSON object
// with a key per field in declaration order. Read strictly: a value of the wrong type or an
// unknown text refuses the whole state ("window", "sidebar", "foldedSections",
// "cropDefaultAspect" and the settings' "keywordChips" accept anything); `salvage` reads each
// entry on its own for start-up. Plain data, owned and changed on the UI thread.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/boxed.h"
#include "zorva/json/describe.h"
#include "zorva/pipeline/output_json.h"
#include "zorva/ui/docking/docking.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/slideshow/run.h"
#include "zorva/ui/panels/left/sidebar.h"
#include "zorva/ui/state/dialog_slot.h"
#include "zorva/ui/state/enums.h"
#include "zorva/ui/state/records.h"
#include "zorva/ui/state/runtime.h"
#include "zorva/ui/state/settings.h"
#include "zorva/ui/shell/window_place.h"

namespace zorva::ui::state {

// The renaming component being edited: its number, an index and its text.
using RenamingComponent = std::tuple<std::uint32_t, std::uint64_t, std::string>;

// An entry that `salvage` could not read: where ("settings.favoriteThemes") and why.
struct Refused {
    std::string path;
    std::string message;
    friend bool operator==(const Refused&, const Refused&) = default;
};

struct Salvaged;

struct UiState {
    std::optional<window_place::WindowPlace> window;
    std::optional<docking::Workspace> docking;
    i18n::Locale language = i18n::default_language();
    ViewMode view = ViewMode::Detail;
    bool left_panel = false;
    RightPanel right = RightPanel::Edit;
    float left_width = 268.0f;
    float right_width = 270.0f;
    bool presets = false;
    bool preset_thumbs = false;
    bool filmstrip = true;
    Zoom zoom = Zoom::fit();
    std::array<float, 2> pan{0.5f, 0.5f};
    std::uint32_t click_zoom = 100;
    BeforeAfter before_after = BeforeAfter::Off;
    float thumb_size = 220.0f;
    std::vector<std::string> open_sections{"light"};
    std::vector<std::string> open_flyouts;
    bool single_panel = false;
    bool show_clipping = false;
    bool histogram = true;
    bool soft_proof = false;
    pipeline::output::Proof proof;
    bool proof_paper_ink = false;
    bool mask_overlay = true;
    std::string mask_overlay_mode = "color";
    std::array<std::uint8_t, 3> mask_overlay_color{230, 30, 40};
    float mask_overlay_opacity = 50.0f;
    bool mask_pins = true;
    ToolOverlay tool_overlay = ToolOverlay::Auto;
    bool mask_overlay_all = false;
    std::uint8_t crop_overlay_orient = 0;
    CropOverlay crop_overlay = CropOverlay::Thirds;
    std::optional<zorva::json::Boxed> crop_default_aspect;  // any value, stored as read
    bool show_filenames = true;
    std::string grid_info = "filename";
    bool show_counts = true;
    bool face_boxes = true;
    sidebar::SidebarLayout sidebar;
    std::vector<std::string> collapsed_sidebar;  // the older form, read only
    std::vector<std::string> hidden_locations;
    std::string search;
    std::optional<RenamingComponent> renaming_component;
    std::string curve_channel = "parametric";
    std::string mixer_mode = "hue";
    std::string grading_mode = "3way";
    std::string tool;
    float brush_size = 0.04f;
    float brush_feather = 50.0f;
    float brush_flow = 60.0f;
    bool brush_erase = false;
    bool brush_auto_mask = false;
    bool brush_pressure = true;
    float remove_size = 0.02f;
    float remove_feather = 50.0f;
    float remove_opacity = 100.0f;
    std::uint64_t point_color = 0;
    bool point_color_visualize = false;
    bool hdr_visualize = false;
    std::uint64_t eye = 0;
    bool eye_pet = false;
    bool visualize_spots = false;
    float spots_threshold = 50.0f;
    bool filter_bar = false;
    std::vector<std::string> local_roots;
    bool auto_advance = false;
    bool fullscreen = false;
    bool second_window = false;
    KeywordingView keywording_view = KeywordingView::Keywords;
    std::vector<std::string> folded_sections;
    std::vector<std::string> keyword_list_open;
    InfoOverlay info_overlay = InfoOverlay::Off;
    LayoutImage layout_image;
    bool navigator = true;
    AppSettings settings;

    // Never stored, never read: a read state has them at their defaults.
    DialogSlot dialog;         // the open modal dialog
    DialogSlot queued_dialog;  // a confirmation asked while another dialog was open
    LightsOut lights_out = LightsOut::On;
    Runtime runtime;
    // The slideshow: a show plays exactly while it is set, and "fullscreen" is then on.
    std::optional<panels::slideshow::Run> slideshow;

    // The strict reader: an object (or the positional array of the values in table order),
    // refused as a whole with the reader's error at the first bad value.
    static std::expected<UiState, std::string> read(const nlohmann::json& value);
    // The start-up reader: every known key, and every member of "settings", read on its own;
    // a refused value keeps its first-start value and is listed.
    static Salvaged salvage(const nlohmann::json& value);

    // The load-time clean-up: non-finite numbers back to their first-start values, widths
    // and sizes clamped, the older collapsed list folded into the sidebar, the open dialog
    // closed, full screen off, the preview limit checked and the start-up view applied.
    UiState sanitized() const;

    // ui.json's bytes: pretty-printed, keys in table order, no final newline.
    std::string to_pretty_json() const;
    // The same members as a JSON value (keys sorted).
    nlohmann::json to_value() const;

    // "ui.set": the state written as a JSON value with `params` merged into it (an object's
    // members replace or merge into those of the same name; anything else replaces the
    // whole), read back strictly; the transient members are carried over. Refused, and this
    // state left as it was, when the result does not read or holds a number that is not
    // finite.
    std::expected<void, std::string> set(const nlohmann::json& params);
    // The same once the parameters are merged into this state's JSON value by the caller.
    std::expected<void, std::string> replace_with(const nlohmann::json& merged);
    // The last step of both: `next` becomes this state with the transient members carried
    // over, unless it holds a number that is not finite.
    std::expected<void, std::string> adopt(UiState next);
    // The first member holding a number that is not finite ("brushSize", "zoom"), if any.
    std::optional<std::string> non_finite() const;

    // The lists of open flyouts, folded sections and open develop sections. Names compare
    // exactly; toggling off removes every equal entry, toggling on appends.
    bool flyout_open(std::string_view name) const;
    void toggle_flyout(std::string_view name);
    void toggle_folded(std::string_view name);
    // With "singlePanel" on, opening a section closes the others.
    void toggle_section(std::string_view name);
    void solo_section(std::string_view name);

    friend bool operator==(const UiState&, const UiState&) = default;
};

struct Salvaged {
    UiState state;
    std::vector<Refused> refused;  // in the order met
};

// The lenient reader of a list of names: the string elements of an array, in order; anything
// else gives the empty list.
std::vector<std::string> lenient_ids(const nlohmann::json& value);

struct LenientIdsCodec {
    static void write(zorva::json::Writer& w, const std::vector<std::string>& v);
    static zorva::json::Result<void> read(zorva::json::Source& s, std::vector<std::string>& out);
};

// "window": WindowPlace::lenient, never failing.
struct WindowCodec {
    static void write(zorva::json::Writer& w, const std::optional<window_place::WindowPlace>& v);
    static zorva::json::Result<void> read(zorva::json::Source& s, std::optional<window_place::WindowPlace>& out);
};

struct NeverWritten {
    template <class M>
    constexpr bool operator()(const M&) const {
        return true;
    }
};

constexpr auto json_record(std::type_identity<UiState>) {
    using zorva::json::field;
    using S = UiState;
    return zorva::json::record(
        "UiState", field("window", &S::window).omit_if_none().via<WindowCodec>(), field("docking", &S::docking),
        field("language", &S::language), field("view", &S::view), field("leftPanel", &S::left_panel),
        field("right", &S::right), field("leftWidth", &S::left_width), field("rightWidth", &S::right_width),
        field("presets", &S::presets), field("presetThumbs", &S::preset_thumbs), field("filmstrip", &S::filmstrip),
        field("zoom", &S::zoom), field("pan", &S::pan), field("clickZoom", &S::click_zoom),
        field("beforeAfter", &S::before_after), field("thumbSize", &S::thumb_size),
        field("openSections", &S::open_sections), field("openFlyouts", &S::open_flyouts),
        field("singlePanel", &S::single_panel), field("showClipping", &S::show_clipping),
        field("histogram", &S::histogram), field("softProof", &S::soft_proof), field("proof", &S::proof),
        field("proofPaperInk", &S::proof_paper_ink), field("maskOverlay", &S::mask_overlay),
        field("maskOverlayMode", &S::mask_overlay_mode), field("maskOverlayColor", &S::mask_overlay_color),
        field("maskOverlayOpacity", &S::mask_overlay_opacity), field("maskPins", &S::mask_pins),
        field("toolOverlay", &S::tool_overlay), field("maskOverlayAll", &S::mask_overlay_all),
        field("cropOverlayOrient", &S::crop_overlay_orient), field("cropOverlay", &S::crop_overlay),
        field("cropDefaultAspect", &S::crop_default_aspect), field("showFilenames", &S::show_filenames),
        field("gridInfo", &S::grid_info), field("showCounts", &S::show_counts), field("faceBoxes", &S::face_boxes),
        field("sidebar", &S::sidebar), field("collapsedSidebar", &S::collapsed_sidebar).omit_when(NeverWritten{}),
        field("hiddenLocations", &S::hidden_locations), field("search", &S::search),
        field("renamingComponent", &S::renaming_component), field("curveChannel", &S::curve_channel),
        field("mixerMode", &S::mixer_mode), field("gradingMode", &S::grading_mode), field("tool", &S::tool),
        field("brushSize", &S::brush_size), field("brushFeather", &S::brush_feather),
        field("brushFlow", &S::brush_flow), field("brushErase", &S::brush_erase),
        field("brushAutoMask", &S::brush_auto_mask), field("brushPressure", &S::brush_pressure),
        field("removeSize", &S::remove_size), field("removeFeather", &S::remove_feather),
        field("removeOpacity", &S::remove_opacity), field("pointColor", &S::point_color),
        field("pointColorVisualize", &S::point_color_visualize), field("hdrVisualize", &S::hdr_visualize),
        field("eye", &S::eye), field("eyePet", &S::eye_pet), field("visualizeSpots", &S::visualize_spots),
        field("spotsThreshold", &S::spots_threshold), field("filterBar", &S::filter_bar),
        field("localRoots", &S::local_roots), field("autoAdvance", &S::auto_advance),
        field("fullscreen", &S::fullscreen), field("secondWindow", &S::second_window),
        field("keywordingView", &S::keywording_view),
        field("foldedSections", &S::folded_sections).via<LenientIdsCodec>(),
        field("keywordListOpen", &S::keyword_list_open), field("infoOverlay", &S::info_overlay),
        field("layoutImage", &S::layout_image), field("navigator", &S::navigator), field("settings", &S::settings));
}

}  // namespace zorva::ui::state
