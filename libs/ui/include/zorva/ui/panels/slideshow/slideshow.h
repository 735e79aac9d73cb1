#pragma once
// The slideshow player: the visible photos full screen in the main window, with title
// screens, cross-fades or fades through a colour, and a bar of controls that shows when the
// pointer moves. The sequence and its clock are the engine's `Playback`; this module starts
// one, ticks it every frame with a readiness test over the render bridge's textures, asks for
// the slide renders the show needs next, draws the slides and the controls, and answers the
// slideshow commands. UI thread only.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/slideshow/playback.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/kit/color.h"
#include "zorva/ui/kit/geometry.h"
#include "zorva/ui/panels/slideshow/run.h"

namespace zorva::ui::kit {
class Context;
class Ui;
}  // namespace zorva::ui::kit
namespace zorva::ui::render {
struct Tex;
}

namespace zorva::ui::panels::slideshow {

using engine::slideshow::Item;
using engine::slideshow::Playback;
using engine::slideshow::PlaybackStep;
using kit::Rect;

inline constexpr double CONTROLS_SECONDS = 2.5;

// "view.slideshow": plays the visible photos from the active one. {"slides", "seed",
// "settings"}, or the error text.
std::expected<nlohmann::json, std::string> start(const ViewScope& scope, const nlohmann::json& params, double now);
// "slideshow.next", "slideshow.previous" and "slideshow.togglePause" answer the state JSON
// ({"ended": true} when the step ended the show); any other id ends the show (null).
std::expected<nlohmann::json, std::string> command(const ViewScope& scope, std::string_view id, double now);
// Once a frame (`now` the input time), with or without a show: advances it, follows its events, asks for the next
// repaint; without a show (or with full screen off) every slide is let go.
void tick(const ViewScope& scope, kit::Context& ctx, double now);
// The show in the full-screen area of `ui`.
void show(const ViewScope& scope, kit::Ui& ui);
// {"current", "title", "slide", "of", "paused", "fading", "progress", "waitingFor", "remaining"}.
nlohmann::json state(const Playback& playback, double now);
// The show may show the item: its slide is there, its photo is gone, its render failed or it
// cannot be rendered.
bool ready(const ViewScope& scope, const Item& item);
// What to draw for the item: its slide, else the loupe's picture or the thumbnail of its
// photo; a title screen only its slide.
const render::Tex* texture(const ViewScope& scope, const Item& item);
// Follows an event of a tick or step: the library's active photo follows the show, and the
// end of the show ends it.
void after(const ViewScope& scope, const PlaybackStep& event);
// Drops the show: full screen off, every slide let go.
void end(const ViewScope& scope);

// The seed of a show started at `now` without one: the whole part of |now| × 1000, saturated,
// XOR 0x5EED5EED.
std::uint64_t default_seed(double now);

// The slides a frame wants rendered, by priority: the current 100, the one fading out 99, the
// awaited one 98, and (preparing previews) the next two 97 and 96; each item once.
struct Wanted {
    Item item;
    std::uint32_t priority = 0;
    friend bool operator==(const Wanted&, const Wanted&) = default;
};
std::vector<Wanted> wanted(const Playback& playback, double now);
// Asks the render bridge for the wanted slides of a screen of `screen` points and lets every
// other slide go; an item that cannot be rendered joins the show's unrenderable list.
void request_slides(const ViewScope& scope, Rect screen, float ppp, double now);

// The slide size in pixels of a screen of `width` × `height` points: each at least 16, both
// scaled down to the largest texture side (16 … 8192).
std::pair<std::uint64_t, std::uint64_t> screen_pixels(float width, float height, float ppp,
                                                      std::optional<std::size_t> max_side);
// The long side a slide's source is read at, at most: 512 … the largest texture side, within
// the preview limit (0: 8192).
std::uint64_t source_cap(std::optional<std::size_t> max_side, std::uint32_t preview_limit);
// The render size of a plain slide: the photo of `output` pixels fitted into the screen of
// `width` × `height` points, its long side rounded up to a multiple of 64 within the cap.
std::pair<std::uint64_t, std::uint64_t> plain_size(std::uint64_t output_width, std::uint64_t output_height,
                                                   float width, float height, float ppp, std::uint64_t cap);

// One thing painted by `show`: a part of a slide picture (the current or the outgoing one) at
// an opacity, or the screen filled with a colour.
struct PaintImage {
    bool outgoing = false;
    Rect rect;
    Rect uv;
    float alpha = 1;
    friend bool operator==(const PaintImage&, const PaintImage&) = default;
};
struct PaintFill {
    Rect rect;
    kit::Color32 colour;
    friend bool operator==(const PaintFill&, const PaintFill&) = default;
};
using Paint = std::variant<PaintImage, PaintFill>;
// The paints of a frame over the black screen, for pictures of the given pixel sizes (none:
// no picture): a cut, a dip through `colour`, or a cross-fade in which the outgoing picture
// stays opaque where the incoming one covers it. `progress` is the fade's; `fading` whether
// one runs.
using PixelSize = std::pair<std::size_t, std::size_t>;
std::vector<Paint> paints(Rect screen, std::optional<PixelSize> current, std::optional<PixelSize> outgoing,
                          bool fading, std::optional<engine::slideshow::Rgb> colour, float progress);
// A picture of w × h pixels fitted into the screen, centred.
Rect fitted(Rect screen, std::size_t w, std::size_t h);

// The control bar: 300 × 44 points, centred, its centre 56 points above the screen's bottom.
Rect controls_rect(Rect screen);
// Wakes the controls for input of this frame at `now`: a press, a move of a known pointer, or
// the pointer over the bar (grown by 8) while it shows.
void wake_controls(Run& run, std::optional<std::array<float, 2>> pointer, bool pressed, Rect screen, double now);
// The bar's opacity: 1 until its last half second, then fading to 0.
float controls_opacity(const Run& run, double now);
// "Intro", "End", or "3 / 12".
std::string counter_text(const Playback& playback);

}  // namespace zorva::ui::panels::slideshow
