// The slideshow's life: starting a show, its commands, the per-frame tick with the readiness
// test, the events it follows, and ending it.

#include "zorva/ui/panels/slideshow/slideshow.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/render/bridge.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::slideshow {

namespace {

using engine::slideshow::Phase;
using engine::slideshow::Title;
using nlohmann::json;
using catalog::model::PhotoId;
using render::Slot;
namespace event = engine::slideshow::event;

constexpr std::uint64_t SEED_MIX = 0x5EED5EED;

using engine::cmd::whole_number;

// A screen's duration when the library's title settings put it in the show.
std::optional<double> screen_seconds(const engine::Session& session, Title screen, double slide_seconds) {
    // An empty result means the title is not in the show; an enabled title without a duration of
    // its own lasts as long as a slide.
    const auto timing = ::zorva::slideshow::title::screen_timing(session.library.prefs.slide_titles, screen);
    if (!timing.enabled) return std::nullopt;
    return timing.duration.value_or(slide_seconds);
}

// A title becomes a word and a photo its id, so a reader can tell them apart by type.
json item_json(const Item& item) {
    if (const auto* t = std::get_if<Title>(&item.value)) return *t == Title::Intro ? "intro" : "ending";
    return std::get<PhotoId>(item.value).value;
}

// The library follows the show; a photo gone from the catalog is passed over without asking
// for it (the selection would only fail).
void select(const ViewScope& scope, PhotoId photo) {
    if (scope.session.active() == photo || !scope.session.library.catalog.photo(photo)) return;
    scope.commands.run_for_user("library.select", json{{"ids", json::array({photo.value})}});
}

}  // namespace

// Turns the clock into a seed by whole milliseconds, so 12.5 seconds counts as 12500. The sign is
// dropped, as a negative number cannot be cast to an unsigned one.
std::uint64_t default_seed(double now) {
    const double ms = std::abs(now) * 1000.0;
    std::uint64_t whole = 0;
    // As a double this bound is 2 to the power of 64, the first value that no longer fits; casting
    // it or anything above would be undefined.
    if (ms >= 18446744073709551615.0) {
        whole = std::numeric_limits<std::uint64_t>::max();
    } else if (ms > 0) {  // NaN stays 0
        whole = static_cast<std::uint64_t>(ms);
    }
    return whole ^ SEED_MIX;
}

// Checks the parameters and builds the playback before it touches the state, so an error leaves a
// show already running as it was.
std::expected<json, std::string> start(const ViewScope& scope, const json& given, double now) {
    json params = given.is_object() ? given : json::object();
    // "interval" is the slide duration by another name, and wins.
    if (const auto it = params.find("interval"); it != params.end()) {
        // Taken out before the erase, which invalidates the iterator. The assignment then replaces
        // a slideDuration given alongside.
        json value = *it;
        params.erase(it);
        params["slideDuration"] = std::move(value);
    }
    // The seed is no setting, so it leaves the parameters before they are merged. An explicit null
    // is the same as none.
    json seed_value = nullptr;
    if (const auto it = params.find("seed"); it != params.end()) {
        seed_value = *it;
        params.erase(it);
    }
    std::uint64_t seed = 0;
    if (seed_value.is_null()) {
        seed = default_seed(now);
    } else if (const auto given_seed = whole_number(seed_value)) {
        seed = *given_seed;
    } else {
        return std::unexpected(fmt::format("view.slideshow: `seed` must be a whole number, not {}", zorva::json::dump_text(seed_value)));
    }
    auto& session = scope.session;
    const auto settings = session.library.prefs.slideshow_playback.merged(params);
    if (!settings) return std::unexpected("view.slideshow: " + settings.error().message);
    auto made = Playback::create(session.visible_cloned(), session.active(), *settings, seed, now);
    if (!made) return std::unexpected("no photos to show");
    Playback playback =
        std::move(*made).with_titles(screen_seconds(session, Title::Intro, settings->slide_duration),
                                     screen_seconds(session, Title::Ending, settings->slide_duration));
    // The intro has no current photo. The next item is then looked up, so the library already
    // stands on the first photo while the title shows.
    std::optional<PhotoId> first = playback.current_photo();
    if (!first && playback.phase == Phase::Intro) {
        const auto next = playback.upcoming(1);
        if (!next.empty())
            if (const auto* photo = std::get_if<PhotoId>(&next.front().value)) first = *photo;
    }
    if (first) select(scope, *first);
    // Built before the playback is moved into the state below. It names the seed in use, so a
    // caller can pass a chosen one back in.
    json answer = {{"slides", playback.photos.size()}, {"seed", seed}, {"settings", settings->to_json()}};
    scope.state.slideshow = Run{std::move(playback), {}, 0, std::nullopt};
    // Has to be set along with the show, because tick ends a show that is not in full screen.
    scope.state.fullscreen = true;
    scope.state.zoom = state::Zoom::fit();
    scope.state.tool.clear();
    (void)engine::DevelopEdits{session}.end_interaction();
    return answer;
}

json state(const Playback& playback, double now) {
    const auto frame = playback.frame(now);
    const std::size_t of = playback.photos.size();
    std::size_t slide = 0;
    switch (playback.phase) {
        case Phase::Intro: slide = 0; break;
        // Counts from one, so position 4 of 12 is slide 5; the intro reports 0 and the ending the
        // total.
        case Phase::Photos: slide = std::min(playback.position, of == 0 ? 0 : of - 1) + 1; break;
        case Phase::Ending: slide = of; break;
    }
    const auto title = playback.title();
    return {{"current", playback.current_photo() ? json(playback.current_photo()->value) : json(nullptr)},
            {"title", title ? json(*title == Title::Intro ? "intro" : "ending") : json(nullptr)},
            {"slide", slide},
            {"of", of},
            {"paused", playback.paused.has_value()},
            {"fading", frame.fading_from.has_value()},
            {"progress", frame.progress},
            {"waitingFor", playback.waiting_for ? item_json(*playback.waiting_for) : json(nullptr)},
            {"remaining", playback.remaining(now)}};
}

// Ready means that waiting longer gains nothing, not that a picture exists. A photo gone from the
// catalog, a failed render and an unrenderable item all count, since otherwise the show would
// stand still on them.
bool ready(const ViewScope& scope, const Item& item) {
    const auto& r = scope.bridge.renderer();
    const Slot slot = Slot::slide(item);
    const auto* photo = std::get_if<PhotoId>(&item.value);
    // For a photo the texture has to be of that very photo; for a title any texture in its slot
    // will do.
    if (const render::Tex* tex = r.current(slot); tex && (!photo || tex->photo == *photo)) return true;
    if (photo && !scope.session.library.catalog.photo(*photo)) return true;
    if (r.failure(slot)) return true;
    const auto& run = scope.state.slideshow;
    return run && std::find(run->unrenderable.begin(), run->unrenderable.end(), item) != run->unrenderable.end();
}

// The best picture at hand: the slide itself, then the main view if it holds this photo, then the
// thumbnail. A title has no substitute and gives null until its slide is there.
const render::Tex* texture(const ViewScope& scope, const Item& item) {
    const auto& r = scope.bridge.renderer();
    const auto* photo = std::get_if<PhotoId>(&item.value);
    const auto shown = [&](const Slot& slot) -> const render::Tex* {
        const render::Tex* tex = r.current(slot);
        return tex && (!photo || tex->photo == *photo) ? tex : nullptr;
    };
    if (const auto* tex = shown(Slot::slide(item))) return tex;
    if (!photo) return nullptr;
    if (const auto* tex = shown(Slot::main())) return tex;
    return r.thumb(*photo);
}

// Drops the run, leaves full screen and releases the slides. Any reference into the run is dead
// afterwards.
void end(const ViewScope& scope) {
    scope.state.slideshow.reset();
    scope.state.fullscreen = false;
    scope.bridge.renderer().release_slides({});
}

// Acts on what a step of the playback brought about: a move takes the library's selection along,
// and the end closes the show. Callers must check the slideshow again afterwards.
void after(const ViewScope& scope, const PlaybackStep& step) {
    if (const auto* moved = std::get_if<event::Moved>(&step)) {
        if (const auto* photo = std::get_if<PhotoId>(&moved->item.value)) select(scope, *photo);
    } else if (std::holds_alternative<event::Ended>(step)) {
        end(scope);
    }
}

std::expected<json, std::string> command(const ViewScope& scope, std::string_view id, double now) {
    if (!scope.state.slideshow) return std::unexpected("no slideshow is playing");
    Playback& playback = scope.state.slideshow->playback;
    if (id == "slideshow.next" || id == "slideshow.previous") {
        const auto step = playback.step(id == "slideshow.next" ? 1 : -1, now);
        after(scope, step);
        // `after` may have ended the show, and `playback` would then refer to a destroyed object.
        // Hence the test, and the fresh access through the state below.
        if (!scope.state.slideshow) return json{{"ended", true}};
        return state(scope.state.slideshow->playback, now);
    }
    if (id == "slideshow.togglePause") {
        if (playback.paused) {
            playback.resume(now);
        } else {
            playback.pause(now);
        }
        return state(playback, now);
    }
    // Any id not handled above ends the show.
    end(scope);
    return json(nullptr);
}

// Goes ahead by one frame: end the show if full screen was left, let the playback move on, then
// ask for the next repaint.
void tick(const ViewScope& scope, kit::Context& ctx, double now) {
    auto& run = scope.state.slideshow;
    if (!run) {
        scope.bridge.renderer().release_slides({});
        return;
    }
    if (!scope.state.fullscreen) {
        end(scope);
        return;
    }
    // The playback learns through this callback whether an item may be shown, and so whether it
    // has to wait.
    const auto step = run->playback.tick([&](const Item& item) { return ready(scope, item); }, now);
    after(scope, step);
    // `run` refers to the optional itself, so this sees a reset made by `after`.
    if (!run) return;
    const auto frame = run->playback.frame(now);
    // A fade needs frame after frame. Otherwise one repaint when the slide is due is enough: with
    // 4.2 seconds remaining it comes after 4.2, and with none remaining after 0.016. A paused show
    // asks for nothing here.
    if (frame.fading_from) {
        ctx.request_repaint();
    } else if (!run->playback.paused) {
        ctx.request_repaint_after(std::clamp(run->playback.remaining(now), 0.016, 120.0));
    }
    // Asked for separately, so that the bar also goes away while the show is paused.
    if (run->controls_until > now) ctx.request_repaint_after(std::clamp(run->controls_until - now, 0.016, CONTROLS_SECONDS));
}

}  // namespace zorva::ui::panels::slideshow
