/*
 * Decides which window size and zoomed state are worth saving. Seen::of turns what the viewport
 * reports into checked sizes, and WindowWatch::note compares them with the saved place, holding a
 * new size in `pending` until it has stayed the same for a while. waits() tells when to look again
 * and settle() ends the wait early. Saved places are read leniently and checked before use.
 */
#include "zorva/ui/window_place.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace zorva::ui::window_place {
namespace {

constexpr float MAX_SIDE = 16384;
constexpr double SETTLE_SECONDS = 0.5;
constexpr double LOOK_LATE = 0.05;  // the next frame comes just after the deadline

// NaN and infinity fail as well as sides outside 1 to MAX_SIDE.
bool side_ok(float v) { return std::isfinite(v) && v >= 1 && v <= MAX_SIDE; }

std::optional<Size> usable(Size s) {
    if (side_ok(s[0]) && side_ok(s[1])) return s;
    return std::nullopt;
}

}  // namespace

// Sides out of range reject the place; merely small ones are raised to MIN_SIZE.
std::optional<WindowPlace> WindowPlace::checked() const {
    if (!side_ok(size[0]) || !side_ok(size[1])) return std::nullopt;
    return WindowPlace{{std::max(size[0], MIN_SIZE[0]), std::max(size[1], MIN_SIZE[1])}, zoomed};
}

std::optional<WindowPlace> WindowPlace::lenient(const nlohmann::json& value) {
    const nlohmann::json* size = nullptr;
    const nlohmann::json* zoomed = nullptr;
    if (value.is_object()) {
        if (auto it = value.find("size"); it != value.end()) size = &*it;
        if (auto it = value.find("zoomed"); it != value.end()) zoomed = &*it;
    } else if (value.is_array() && (value.size() == 1 || value.size() == 2)) {
        size = &value[0];
        if (value.size() == 2) zoomed = &value[1];
    }
    if (!size || !size->is_array() || size->size() != 2 || !(*size)[0].is_number() || !(*size)[1].is_number())
        return std::nullopt;
    // A missing `zoomed` means false, but a present value of another type, null included, rejects
    // the whole place.
    if (zoomed && !zoomed->is_boolean()) return std::nullopt;
    WindowPlace place{{(*size)[0].get<float>(), (*size)[1].get<float>()}, zoomed && zoomed->get<bool>()};
    return place.checked();
}

nlohmann::json WindowPlace::to_json() const {
    nlohmann::ordered_json out;
    out["size"] = {static_cast<double>(size[0]), static_cast<double>(size[1])};
    out["zoomed"] = zoomed;
    return nlohmann::json::parse(out.dump());
}

Seen Seen::of(const ViewportInfo& info, Size content, float zoom) {
    // An unusable zoom counts as 1. Content of 800 x 600 at zoom 1.5 becomes 1200 x 900.
    const float scale = std::isfinite(zoom) && zoom > 0 ? zoom : 1.0f;
    Seen seen;
    seen.inner = usable({content[0] * scale, content[1] * scale});
    if (info.monitor) seen.monitor = usable({(*info.monitor)[0] * scale, (*info.monitor)[1] * scale});
    seen.maximized = info.maximized;
    seen.fullscreen = info.fullscreen;
    seen.minimized = info.minimized;
    return seen;
}

std::optional<WindowPlace> WindowWatch::note(const std::optional<WindowPlace>& saved, const Seen& seen, double now) {
    if (seen.fullscreen || seen.minimized || !seen.inner) {
        pending.reset();
        return saved;
    }
    if (seen.maximized) {
        pending.reset();
        // Keeps the last unzoomed size, so the window has one to return to.
        return WindowPlace{saved ? saved->size : DEFAULT_SIZE, true};
    }
    const Size inner = *seen.inner;
    // A window as large as its whole monitor is not saved.
    if (seen.monitor && inner[0] >= (*seen.monitor)[0] - 1.5f && inner[1] >= (*seen.monitor)[1] - 1.5f) {
        pending.reset();
        return saved;
    }
    const Size candidate{std::max(inner[0], MIN_SIZE[0]), std::max(inner[1], MIN_SIZE[1])};
    if (saved && !saved->zoomed && saved->size == candidate) {
        pending.reset();
        return saved;
    }
    // During the wait the zoomed flag is dropped at once while the old size stays.
    const auto unzoomed = saved ? std::optional(WindowPlace{saved->size, false}) : std::nullopt;
    if (pending == candidate) {
        if (now - pending_since >= SETTLE_SECONDS) {
            pending.reset();
            return WindowPlace{candidate, false};
        }
        return unzoomed;
    }
    // A different size restarts the clock, so a window being dragged does not settle.
    pending = candidate;
    pending_since = now;
    return unzoomed;
}

std::optional<double> WindowWatch::waits(double now) const {
    if (!pending) return std::nullopt;
    // Pending since 10.0 and asked at 10.2: 0.3 remain, plus LOOK_LATE gives 0.35.
    return std::clamp(pending_since + SETTLE_SECONDS - now, 0.0, SETTLE_SECONDS) + LOOK_LATE;
}

std::optional<WindowPlace> WindowWatch::settle(double now, double settled) {
    // The candidate is given up even when it is too young to be returned.
    const auto kept = std::exchange(pending, std::nullopt);
    if (kept && now - pending_since >= settled) return WindowPlace{*kept, false};
    return std::nullopt;
}

}  // namespace zorva::ui::window_place
