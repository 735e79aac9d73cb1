// The slideshow on screen: the slides over black, fading as the playback says, and the bar
// of controls that input wakes and that fades out 2.5 seconds after the last of it.

#include "panels/frame_scale.h"
#include "zorva/ui/panels/slideshow/slideshow.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/render/bridge.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::slideshow {

namespace {

using engine::slideshow::Phase;
using kit::Color32;

// BAR_LIFT runs from the bottom of the screen to the bar's centre, not its edge: on a screen 1080
// high the bar covers 1002 to 1046.
constexpr float BAR_WIDTH = 300, BAR_HEIGHT = 44, BAR_LIFT = 56, BAR_HOVER_MARGIN = 8;
// Four buttons, the counter and four gaps of 4 take 278 of the 280 inside the bar, so a wider
// counter or another button needs a wider bar.
constexpr float BUTTON = 36, COUNTER_WIDTH = 118;
// The play button's hover texts, playing and paused.
// translated
constexpr std::array<std::string_view, 2> PLAY_PAUSE_HOVER = {"Pause (Space)", "Play (Space)"};

NamedRect named(const char* name, Rect r) { return {name, r.min.x, r.min.y, r.width(), r.height()}; }

// White at an opacity, premultiplied.
Color32 tint(float alpha) {
    // Half opacity gives 127.5, rounded to 128. The clamp comes before the cast, which has to stay
    // within a byte.
    const auto a = static_cast<std::uint8_t>(std::min(std::round(std::clamp(alpha, 0.0f, 1.0f) * 255.0f), 255.0f));
    return {a, a, a, a};
}

// The vertices drawn into `list` since `first` at `opacity`: the colours are straight alpha.
void fade_vertices(ImDrawList& list, int first, float opacity) {
    // Starting at `first` leaves alone what was drawn into the same list before the controls.
    for (int i = first; i < list.VtxBuffer.Size; ++i) {
        ImU32& col = list.VtxBuffer[i].col;
        // Only the alpha is scaled, 200 at 0.5 becoming 100; with straight alpha the other
        // channels stay as they are.
        const auto a = static_cast<ImU32>(std::lround(float(col >> IM_COL32_A_SHIFT & 0xff) * opacity));
        col = (col & ~IM_COL32_A_MASK) | (std::min<ImU32>(a, 255) << IM_COL32_A_SHIFT);
    }
}

// The bar; the command a click asked for.
std::optional<std::string> controls(kit::Ui& ui, const Run& run, Rect screen, double now) {
    // Draws the bar and reports a click as a command id instead of acting on it; `run` is read
    // only, and show passes the id on.
    const float o = controls_opacity(run, now);
    const Rect bar = controls_rect(screen);
    kit::Painter& painter = ui.painter();
    // The background carries the opacity itself. It is drawn before `first` is taken, so
    // fade_vertices does not fade it a second time.
    painter.rect_filled(bar, 10, Color32{0, 0, 0, 200}.multiply(o));
    ImDrawList* list = painter.draw_list();
    // Everything drawn into the list from here on is faded in one go at the end, which is why the
    // counter below uses an opaque colour.
    const int first = list ? list->VtxBuffer.Size : 0;
    std::optional<std::string> clicked;
    const bool paused = run.playback.paused.has_value();
    const Rect row{{bar.min.x + 10, bar.min.y + 4}, {bar.max.x - 10, bar.max.y - 4}};
    ui.child_at(row, kit::Direction::LeftToRight, [&](kit::Ui& r) {
        r.set_spacing({4, 4});
        if (widgets::icon_button(r, "slideshowPrevious", icons::Icon::ChevronLeft, false, true, "Previous slide (←)",
                                 BUTTON, BUTTON)
                .clicked())
            clicked = "slideshow.previous";
        // Icon and hover text name what a click will do: while paused both say play, at index 1 of
        // the texts.
        if (widgets::icon_button(r, "slideshowPlayPause", paused ? icons::Icon::Play : icons::Icon::Pause, false, true,
                                 PLAY_PAUSE_HOVER[paused ? 1 : 0], BUTTON, BUTTON)
                .clicked())
            clicked = "slideshow.togglePause";
        if (widgets::icon_button(r, "slideshowNext", icons::Icon::ChevronRight, false, true, "Next slide (→)", BUTTON,
                                 BUTTON)
                .clicked())
            clicked = "slideshow.next";
        // A cell of fixed width keeps the buttons after it in place when the text grows from "9 /
        // 12" to "10 / 12".
        const Rect cell = r.allocate_space({COUNTER_WIDTH, BUTTON});
        const std::string text = counter_text(run.playback);
        kit::note_drawn(text);
        const kit::Galley g = kit::Galley::layout(text, {.size = 13});
        r.painter().galley(cell.center() - g.size() * 0.5f, g, Color32{230, 230, 230, 255});
        if (widgets::icon_button(r, "slideshowEnd", icons::Icon::Close, false, true, "End slideshow (Esc)", BUTTON,
                                 BUTTON)
                .clicked())
            clicked = "slideshow.end";
    });
    if (list) fade_vertices(*list, first, o);
    return clicked;
}

}  // namespace

// Used for drawing and for the hover test in wake_controls, so the two cannot drift apart.
Rect controls_rect(Rect screen) {
    const kit::Pos2 centre{screen.center().x, screen.max.y - BAR_LIFT};
    return Rect::from_center_size(centre, {BAR_WIDTH, BAR_HEIGHT});
}

// A press wakes the bar, and so does a pointer that moved since it was last seen. The first
// sighting only records the position, so a pointer already lying on the screen when the show
// starts does not bring the bar up.
void wake_controls(Run& run, std::optional<std::array<float, 2>> pointer, bool pressed, Rect screen, double now) {
    bool wake = pressed;
    if (pointer && run.last_pointer && *pointer != *run.last_pointer) wake = true;
    // A pointer resting on the bar keeps it up, but only while it is still showing; once the bar
    // is gone, it takes movement or a press.
    if (pointer && run.controls_until > now &&
        controls_rect(screen).expand(BAR_HOVER_MARGIN).contains({(*pointer)[0], (*pointer)[1]}))
        wake = true;
    if (wake) run.controls_until = now + CONTROLS_SECONDS;
    // With no pointer the last position stays, and one that returns elsewhere counts as moved.
    if (pointer) run.last_pointer = pointer;
}

float controls_opacity(const Run& run, double now) {
    // Full until half a second is left, then falling evenly: 0.25 seconds left gives 0.5.
    return static_cast<float>(std::clamp(2 * (run.controls_until - now), 0.0, 1.0));
}

std::string counter_text(const Playback& playback) {
    switch (playback.phase) {
        case Phase::Intro: return std::string(i18n::tr("Intro"));
        case Phase::Ending: return std::string(i18n::tr("End"));
        case Phase::Photos: break;
    }
    // Positions count from zero, so the first of 12 reads "1 / 12". The min keeps the number from
    // passing the total.
    return std::to_string(std::min(playback.position + 1, playback.photos.size())) + " / " +
           std::to_string(playback.photos.size());
}

// One frame of the show: ask for the slides, paint the current frame, then handle the controls.
// Advancing the playback is left to tick.
void show(const ViewScope& scope, kit::Ui& ui) {
    if (!scope.state.slideshow) return;
    kit::Context& ctx = ui.ctx();
    const Rect screen = ui.max_rect();
    scope.bridge.geometry().canvas_rect = named("canvas", screen);
    scope.bridge.geometry().image_rect = named("image", screen);
    const double now = ctx.input().time();
    request_slides(scope, screen, pixels_per_point(), now);

    Run& run = *scope.state.slideshow;
    const auto frame = run.playback.frame(now);
    kit::Painter& painter = ui.painter();
    // The black shows wherever a picture does not fill the screen or is still partly transparent.
    painter.rect_filled(screen, 0, kit::BLACK);
    const render::Tex* current = texture(scope, frame.current);
    const render::Tex* outgoing = frame.fading_from ? texture(scope, *frame.fading_from) : nullptr;
    // A missing texture and one without area both count as no size, and paints then leaves that
    // picture out.
    const auto size_of = [](const render::Tex* t) -> std::optional<PixelSize> {
        if (!t || t->width == 0 || t->height == 0) return std::nullopt;
        return PixelSize{t->width, t->height};
    };
    // Whether a fade is running is passed by itself, since the outgoing picture may have no
    // texture while its fade goes on.
    for (const Paint& p : paints(screen, size_of(current), size_of(outgoing), frame.fading_from.has_value(),
                                 frame.fade_color, frame.progress)) {
        if (const auto* image = std::get_if<PaintImage>(&p)) {
            const render::Tex* tex = image->outgoing ? outgoing : current;
            if (tex && tex->texture) painter.image(tex->texture.id(), image->rect, image->uv, tint(image->alpha));
        } else {
            const auto& fill = std::get<PaintFill>(p);
            painter.rect_filled(fill.rect, 0, fill.colour);
        }
    }
    widgets::register_widget(ctx, "slideshow:canvas", screen);

    // The controls.
    const auto& input = ctx.input();
    bool pressed = false;
    for (const auto& e : input.pointer_events()) pressed = pressed || e.pressed;
    std::optional<std::array<float, 2>> pointer;
    if (const auto at = input.pointer()) pointer = std::array<float, 2>{at->x, at->y};
    // Runs before the test below, so the bar appears in the same frame as the input that woke it.
    wake_controls(run, pointer, pressed, screen, now);
    // Past this time the opacity is 0. Returning also means that no invisible button is there to
    // be clicked.
    if (!(run.controls_until > now)) return;
    // A command such as slideshow.end resets the slideshow that `run` refers to, so nothing may
    // read `run` after this.
    if (const auto clicked = controls(ui, run, screen, now)) scope.commands.run_for_user(*clicked, nlohmann::json::object());
}

}  // namespace zorva::ui::panels::slideshow
