#include "zorva/ui/shell/window_place.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "zorva/json/read.h"
#include "zorva/ui/shell/json_codecs.h"

namespace zorva::ui::window_place {
namespace {

constexpr double SETTLE_SECONDS = 0.5;
constexpr double FULLSCREEN_HOLD = 1.0;
constexpr double LOOK_LATE = 0.05;  // the next frame comes just after the deadline
constexpr float SAME = 1.5f;        // sizes this close count as equal
constexpr float ZOOM_HEIGHT_SLACK = 240;  // a zoomed window may leave the menu bar and dock free

bool side_ok(float v) { return std::isfinite(v) && v >= 1 && v <= MAX_SIDE; }

std::optional<Size> usable(Size s) {
    if (side_ok(s[0]) && side_ok(s[1])) return s;
    return std::nullopt;
}

// The window fills the monitor as a zoom does.
bool zoom_bounds(Size inner, const std::optional<Size>& monitor) {
    return monitor && inner[0] >= (*monitor)[0] - SAME && inner[1] >= (*monitor)[1] - ZOOM_HEIGHT_SLACK;
}

Size raised(Size s) { return {std::max(s[0], MIN_SIZE[0]), std::max(s[1], MIN_SIZE[1])}; }

}  // namespace

std::optional<WindowPlace> WindowPlace::checked() const {
    if (!side_ok(size[0]) || !side_ok(size[1])) return std::nullopt;
    return WindowPlace{raised(size), zoomed};
}

std::optional<WindowPlace> WindowPlace::lenient(const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    auto place = zorva::json::from_value<WindowPlace>(value);
    if (!place) return std::nullopt;
    return place->checked();
}

Size shrunk_to(Size size, Size work_area) {
    for (int i = 0; i < 2; ++i)
        if (side_ok(work_area[i])) size[i] = std::min(size[i], work_area[i]);
    return size;
}

Size WindowPlace::fit_within(Size work_area) const { return shrunk_to(raised(size), work_area); }

Seen Seen::of(const ViewportInfo& info, Size content, float zoom) {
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
    const auto keep = [&] { return saved; };
    const auto zoomed_result = [&] {
        pending.reset();
        return std::optional(WindowPlace{saved ? saved->size : DEFAULT_SIZE, true});
    };
    const auto settle_zoom = [&] {
        if (phase == Phase::Zoomed) settled = true;
    };
    const auto rebase = [&](Size inner) {
        base_size = inner;
        base_time = now;
        if (seen.monitor) base_monitor = *seen.monitor;
        settled = false;
    };
    const auto record = [&](Size inner) -> std::optional<WindowPlace> {
        // A window as large as the whole monitor is not saved.
        if (seen.monitor && inner[0] >= (*seen.monitor)[0] - SAME && inner[1] >= (*seen.monitor)[1] - SAME) {
            pending.reset();
            return keep();
        }
        const Size candidate = raised(inner);
        if (saved && !saved->zoomed && saved->size == candidate) {
            pending.reset();
            return keep();
        }
        const auto unzoomed = saved ? std::optional(WindowPlace{saved->size, false}) : std::nullopt;
        if (pending == candidate) {
            if (now - pending_since >= SETTLE_SECONDS) {
                pending.reset();
                return WindowPlace{candidate, false};
            }
            return unzoomed;
        }
        pending = candidate;
        pending_since = now;
        return unzoomed;
    };

    if (seen.fullscreen) {
        after_fullscreen = true;
        hold_until.reset();
        pending.reset();
        settle_zoom();
        return keep();
    }
    if (after_fullscreen) {
        after_fullscreen = false;
        hold_until = now + FULLSCREEN_HOLD;
    }
    if (seen.minimized) {
        hold_until.reset();
        pending.reset();
        settle_zoom();
        return keep();
    }
    if (hold_until && now < *hold_until) {
        pending.reset();
        settle_zoom();
        return keep();
    }
    hold_until.reset();

    if (!seen.inner) {
        pending.reset();
        if (phase == Phase::Zoomed) {
            settled = true;
            return zoomed_result();
        }
        if (phase == Phase::Fresh && seen.maximized) return zoomed_result();
        return keep();
    }
    const Size inner = *seen.inner;

    if (phase == Phase::Fresh || seen.maximized != last_maximized) {
        phase = seen.maximized ? Phase::Zoomed : Phase::Normal;
        if (seen.maximized) monitor_known = seen.monitor.has_value();
        rebase(inner);
        last_maximized = seen.maximized;
        return phase == Phase::Zoomed ? zoomed_result() : record(inner);
    }

    if (phase == Phase::Normal) {
        const bool newly_zoomed = zoom_bounds(inner, seen.monitor) && !zoom_bounds(base_size, seen.monitor);
        if (newly_zoomed) {
            phase = Phase::Zoomed;
            monitor_known = true;
        }
        rebase(inner);
        return newly_zoomed ? zoomed_result() : record(inner);
    }

    // Zoomed.
    if (now - base_time >= SETTLE_SECONDS) settled = true;
    const bool monitor_changed =
        seen.monitor && (!monitor_known || (*seen.monitor)[0] != base_monitor[0] || (*seen.monitor)[1] != base_monitor[1]);
    const bool unchanged = std::abs(inner[0] - base_size[0]) <= SAME && std::abs(inner[1] - base_size[1]) <= SAME;
    if (unchanged && (!monitor_changed || zoom_bounds(inner, seen.monitor))) return zoomed_result();
    if (!monitor_changed && !settled && inner[0] >= base_size[0] - SAME && inner[1] >= base_size[1] - SAME) {
        // Still animating into the zoom.
        base_size = {std::max(inner[0], base_size[0]), std::max(inner[1], base_size[1])};
        base_time = now;
        settled = false;
        return zoomed_result();
    }
    if (monitor_changed && settled && zoom_bounds(inner, seen.monitor)) {
        // Moved to another monitor, zoomed there.
        monitor_known = true;
        rebase(inner);
        return zoomed_result();
    }
    phase = Phase::Normal;
    rebase(inner);
    return record(inner);
}

std::optional<double> WindowWatch::waits(double now) const {
    if (hold_until) return std::clamp(*hold_until - now, 0.0, FULLSCREEN_HOLD) + LOOK_LATE;
    if (pending) return std::clamp(pending_since + SETTLE_SECONDS - now, 0.0, SETTLE_SECONDS) + LOOK_LATE;
    if (phase == Phase::Zoomed && !settled)
        return std::clamp(base_time + SETTLE_SECONDS - now, 0.0, SETTLE_SECONDS) + LOOK_LATE;
    return std::nullopt;
}

std::optional<WindowPlace> WindowWatch::settle(double now, double settled_for) {
    const auto kept = std::exchange(pending, std::nullopt);
    if (kept && now - pending_since >= settled_for) return WindowPlace{*kept, false};
    return std::nullopt;
}

}  // namespace zorva::ui::window_place
