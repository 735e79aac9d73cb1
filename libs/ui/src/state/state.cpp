/*
 * Reads, repairs, edits and writes the UI state as JSON. A stored value is read either whole by
 * read(), where one bad member fails everything, or member by member by salvage(), which keeps the
 * good ones and lists the refused. sanitized() then gives a copy with its numbers in range and its
 * passing parts, such as an open dialog, cleared. An edit through set() runs from to_value()
 * through a merge patch to replace_with() and adopt(), and the live state changes at the last step
 * alone, so a refused edit leaves it untouched.
 */
#include "zorva/ui/state/state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "state/salvage.h"
#include "zorva/json/nested.h"
#include "zorva/json/read.h"
#include "zorva/json/source.h"
#include "zorva/json/write.h"
#include "zorva/ui/state/json_codecs.h"
#include "zorva/ui/state/nesting.h"

namespace zorva::ui::state {
namespace {

// The preview limits the settings may hold; sanitized() turns another number, say 2000, into 0.
constexpr std::array<std::uint32_t, 5> PREVIEW_LIMITS{0, 1600, 2560, 3840, 5120};

// The 32-bit float members by key.
constexpr std::array<std::pair<std::string_view, float UiState::*>, 11> FLOATS{{
    {"leftWidth", &UiState::left_width},
    {"rightWidth", &UiState::right_width},
    {"thumbSize", &UiState::thumb_size},
    {"maskOverlayOpacity", &UiState::mask_overlay_opacity},
    {"brushSize", &UiState::brush_size},
    {"brushFeather", &UiState::brush_feather},
    {"brushFlow", &UiState::brush_flow},
    {"removeSize", &UiState::remove_size},
    {"removeFeather", &UiState::remove_feather},
    {"removeOpacity", &UiState::remove_opacity},
    {"spotsThreshold", &UiState::spots_threshold},
}};

// Erases each copy of the name; an unchanged size means there was none, so the name is appended
// instead.
void toggle(std::vector<std::string>& list, std::string_view name) {
    const auto before = list.size();
    std::erase(list, name);
    if (list.size() == before) list.emplace_back(name);
}

}  // namespace

// Keeps the strings of an array in order and skips the rest: ["a", 3, "b"] gives a and b. A value
// that is no array gives an empty list.
std::vector<std::string> lenient_ids(const nlohmann::json& value) {
    std::vector<std::string> out;
    if (!value.is_array()) return out;
    for (const auto& e : value)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

void LenientIdsCodec::write(zorva::json::Writer& w, const std::vector<std::string>& v) {
    zorva::json::Codec<std::vector<std::string>>::write(w, v);
}

zorva::json::Result<void> LenientIdsCodec::read(zorva::json::Source& s, std::vector<std::string>& out) {
    auto value = s.take_value();
    if (!value) return zorva::json::fail(value.error());
    out = lenient_ids(*value);
    return {};
}

void WindowCodec::write(zorva::json::Writer& w, const std::optional<window_place::WindowPlace>& v) {
    zorva::json::Codec<std::optional<window_place::WindowPlace>>::write(w, v);
}

// Fails just when the source yields no value; what the value holds is left to
// WindowPlace::lenient.
zorva::json::Result<void> WindowCodec::read(zorva::json::Source& s, std::optional<window_place::WindowPlace>& out) {
    auto value = s.take_value();
    if (!value) return zorva::json::fail(value.error());
    out = window_place::WindowPlace::lenient(*value);
    return {};
}

std::expected<UiState, std::string> UiState::read(const nlohmann::json& value) {
    auto read = zorva::json::from_value_nested<UiState>(value, UI_JSON_MAX_DEPTH);
    if (!read) return std::unexpected(read.error().message());
    return std::move(*read);
}

// Starts from a default state, so a refused or absent member keeps its first-start value. A key
// that matches no described field is passed over without an entry in `refused`.
Salvaged UiState::salvage(const nlohmann::json& value) {
    Salvaged out;
    if (!value.is_object()) {
        // A value that is no object has no members to save, so the whole read supplies the
        // message, listed with an empty path.
        if (auto read = UiState::read(value)) {
            out.state = std::move(*read);
        } else {
            out.refused.push_back({"", read.error()});
        }
        return out;
    }
    for (const auto& [key, member] : value.items()) {
        // Settings are opened one level further, so one bad setting does not cost the others. A
        // "settings" value that is no object goes to the other branch and is judged as a single
        // member.
        if (key == "settings" && member.is_object()) {
            for (const auto& [name, setting] : member.items())
                detail::salvage_member(name, setting, out.state.settings, "settings.", out.refused);
        } else {
            detail::salvage_member(key, member, out.state, "", out.refused);
        }
    }
    return out;
}

// Gives the JSON key of the first infinite or NaN number, for adopt() to name in its message. An
// image's opacity and matte are both reported as "layoutImage".
std::optional<std::string> UiState::non_finite() const {
    for (const auto& [key, member] : FLOATS)
        if (!std::isfinite(this->*member)) return std::string(key);
    if (!std::isfinite(pan[0]) || !std::isfinite(pan[1])) return "pan";
    // The percentage counts in the Percent kind alone; in another kind a stale number there is
    // ignored.
    if (zoom.kind == Zoom::Kind::Percent && !std::isfinite(zoom.percent)) return "zoom";
    if (!std::isfinite(layout_image.opacity) || !std::isfinite(layout_image.matte)) return "layoutImage";
    return std::nullopt;
}

UiState UiState::sanitized() const {
    UiState out = *this;
    // A number beyond the 32-bit range reads as infinite and would be written as null, which
    // the next start could not read: it takes its first-start value.
    const UiState first;
    // This must come before the clamps: std::clamp returns NaN unchanged, and would turn an
    // infinite width into the upper bound instead of the first-start value.
    for (const auto& [key, member] : FLOATS)
        if (!std::isfinite(out.*member)) out.*member = first.*member;
    for (std::size_t k = 0; k < out.pan.size(); ++k)
        if (!std::isfinite(out.pan[k])) out.pan[k] = first.pan[k];
    if (out.zoom.kind == Zoom::Kind::Percent && !std::isfinite(out.zoom.percent)) out.zoom = first.zoom;
    if (!std::isfinite(out.layout_image.opacity)) out.layout_image.opacity = first.layout_image.opacity;
    if (!std::isfinite(out.layout_image.matte)) out.layout_image.matte = first.layout_image.matte;

    out.thumb_size = std::clamp(out.thumb_size, 90.0f, 480.0f);
    out.left_width = std::clamp(out.left_width, 200.0f, 480.0f);
    out.right_width = std::clamp(out.right_width, 250.0f, 520.0f);
    out.brush_size = std::clamp(out.brush_size, 0.002f, 0.5f);
    // The exchange empties the copy's own list while handing it over, so the written state no
    // longer carries it and a second pass hands over nothing.
    out.sidebar.adopt_collapsed(std::exchange(out.collapsed_sidebar, {}));
    out.dialog.reset();
    out.fullscreen = false;
    out.slideshow.reset();
    auto& limit = out.settings.preview_limit;
    if (std::find(PREVIEW_LIMITS.begin(), PREVIEW_LIMITS.end(), limit) == PREVIEW_LIMITS.end()) limit = 0;
    // A fixed startup view overrides the stored one; Last keeps the view as it was saved.
    switch (out.settings.startup_view) {
        case StartupView::Grid: out.view = ViewMode::PhotoGrid; break;
        case StartupView::Detail: out.view = ViewMode::Detail; break;
        case StartupView::Last: break;
    }
    return out;
}

std::string UiState::to_pretty_json() const { return zorva::json::to_pretty_text(*this); }

// The value of the written text, read with ui.json's nesting cap (a deep dock layout stays).
nlohmann::json UiState::to_value() const {
    // Text that cannot be parsed back gives a JSON null, not an error.
    auto value = zorva::json::parse_value_nested(zorva::json::to_text(*this), UI_JSON_MAX_DEPTH);
    return value ? std::move(*value) : nlohmann::json();
}

// By the merge patch rules a null in `params` removes its key, objects merge key by key, and an
// array replaces the old one whole.
std::expected<void, std::string> UiState::set(const nlohmann::json& params) {
    auto value = to_value();
    value.merge_patch(params);
    return replace_with(value);
}

std::expected<void, std::string> UiState::replace_with(const nlohmann::json& merged) {
    auto read = UiState::read(merged);
    if (!read) return std::unexpected(read.error());
    return adopt(std::move(*read));
}

// Takes over a state that was read from JSON, keeping from the live one what an edit must not
// disturb: dialogs, lights-out, runtime data and the slideshow. Ranges are not clamped here.
std::expected<void, std::string> UiState::adopt(UiState next) {
    // Checked before the first move below, since after it a refusal would leave the live state
    // stripped of its dialog.
    if (auto key = next.non_finite()) return std::unexpected("`" + *key + "` must be a finite number");
    next.dialog = std::move(dialog);
    next.queued_dialog = std::move(queued_dialog);
    next.lights_out = lights_out;
    next.runtime = std::move(runtime);
    next.slideshow = std::move(slideshow);
    *this = std::move(next);
    return {};
}

bool UiState::flyout_open(std::string_view name) const {
    return std::find(open_flyouts.begin(), open_flyouts.end(), name) != open_flyouts.end();
}

void UiState::toggle_flyout(std::string_view name) { toggle(open_flyouts, name); }

void UiState::toggle_folded(std::string_view name) { toggle(folded_sections, name); }

void UiState::toggle_section(std::string_view name) {
    const bool open = std::find(open_sections.begin(), open_sections.end(), name) != open_sections.end();
    // In single-panel mode opening a section closes the others: with a and b open, toggling c
    // leaves just c. Closing goes through toggle() in either mode, so toggling a leaves b open.
    if (!open && single_panel) {
        solo_section(name);
    } else {
        toggle(open_sections, name);
    }
}

void UiState::solo_section(std::string_view name) { open_sections.assign(1, std::string(name)); }

}  // namespace zorva::ui::state
