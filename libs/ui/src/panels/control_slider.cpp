// The develop controls on the toolkit's slider: their texts and knob curve through the control
// table's own, and the colours of their tracks.

#include "zorva/ui/panels/control_slider.h"

#include <array>
#include <initializer_list>

#include <fmt/format.h>

namespace zorva::ui::widgets {
namespace {

using develop::controls::TrackKind;
using kit::Color32;

// The control whose text and nudge differ from the rest; it is matched by id.
constexpr std::string_view TEMP_KEY = "wb.temp";

// Adapts a ControlSpec to the scale interface the toolkit's slider calls back into.
class ControlScale final : public SliderScale {
public:
    explicit ControlScale(const ControlSpec& spec) : spec_(spec) {}

    std::string text(double value) const override {
        // Temperature is shown as a whole number: 5512.4 reads "5512".
        return spec_.id == TEMP_KEY ? fmt::format("{:.0f}", value) : spec_.format(value);
    }
    double position(double value) const override { return spec_.position(value); }
    double value_at(double position) const override { return spec_.value_at(position); }

private:
    // A reference, not a copy, so the spec must outlive the scale.
    const ControlSpec& spec_;
};

// Valid while `scale` is.
SliderSpec plain_spec(const ControlSpec& spec, const ControlScale& scale) {
    // The result points at `scale`, which is why each function below keeps its ControlScale in a
    // local variable until the toolkit call has returned.
    return SliderSpec{.id = spec.id,
                      .label = spec.label,
                      .min = spec.min,
                      .max = spec.max,
                      .default_value = spec.default_value,
                      .step = spec.step,
                      .nudge = spec.id == TEMP_KEY ? 50.0 : 0.0,
                      .track = track_stops(spec.track),
                      .scale = &scale};
}

constexpr std::array<std::string_view, 8> BANDS{"#aa0000", "#bb6600", "#aaaa00", "#009900",
                                                "#00aaaa", "#0044cc", "#7722aa", "#aa0077"};

constexpr Color32 BLACK = Color32::from_rgb(0, 0, 0);
constexpr Color32 WHITE = Color32::from_rgb(255, 255, 255);

}  // namespace

// Hands over to the toolkit's overload of the same name. plain_spec() returns a SliderSpec, so
// overload resolution picks that one and this does not call itself; the four functions below work
// the same way.
SliderOut slider(kit::Ui& ui, const ControlSpec& spec, bool enabled, std::optional<std::string_view> label, double value) {
    const ControlScale scale(spec);
    return slider(ui, plain_spec(spec, scale), enabled, label, value);
}

std::string shown_value(const ControlSpec& spec, double value) {
    const ControlScale scale(spec);
    return shown_value(plain_spec(spec, scale), value);
}

std::optional<double> typed_value(const ControlSpec& spec, std::string_view text) {
    const ControlScale scale(spec);
    return typed_value(plain_spec(spec, scale), text);
}

double nudged(const ControlSpec& spec, double value, double steps) {
    const ControlScale scale(spec);
    return nudged(plain_spec(spec, scale), value, steps);
}

double snapped(const ControlSpec& spec, double value) {
    const ControlScale scale(spec);
    return snapped(plain_spec(spec, scale), value);
}

// Turns a track's kind into its list of colour stops, in order from the low end. Plain and
// Centered tracks get none.
TrackStops track_stops(const develop::controls::Track& track) {
    TrackStops out;
    // Appends without a bounds check, so the array in TrackStops must hold the longest list here,
    // the seven stops of Rainbow.
    const auto add = [&out](Color32 c) { out.colours[out.count++] = c; };
    const auto all = [&](std::initializer_list<std::string_view> texts) {
        for (auto t : texts) add(hex(t));
    };
    // Wraps in both directions, since callers pass b - 1 and b + 1. C++ keeps the sign of the
    // remainder, so 8 is added first: -1 gives 7, the last band, and 8 gives 0, the first.
    const auto band = [](int n) { return hex(BANDS[static_cast<std::size_t>(((n % 8) + 8) % 8)]); };
    const int b = track.band;
    switch (track.kind) {
        case TrackKind::Temp: all({"#193961", "#47566a", "#60666d", "#70705b", "#737339", "#75742a"}); break;
        case TrackKind::Tint: all({"#246123", "#2c552c", "#394739", "#4a3d4c", "#6b336b", "#872c87"}); break;
        case TrackKind::Gradient:
            add(hex(track.from));
            add(hex(track.to));
            break;
        case TrackKind::Hue:
            // Runs from the previous band through this one to the next, with a half-way mix
            // between each pair: five stops, with band b in the middle.
            for (Color32 c : {band(b - 1), mixed(band(b - 1), band(b), 0.5), band(b), mixed(band(b), band(b + 1), 0.5), band(b + 1)})
                add(mixed(BLACK, c, 0.7));
            break;
        case TrackKind::Sat:
            add(hex("#454343"));
            add(mixed(hex("#454343"), band(b), 0.6));
            add(band(b));
            break;
        case TrackKind::Lum:
            add(mixed(BLACK, band(b), 0.2));
            add(mixed(BLACK, band(b), 0.55));
            add(mixed(band(b), WHITE, 0.35));
            add(mixed(band(b), WHITE, 0.6));
            break;
        // The first and last stops are the same red, so the two ends match.
        case TrackKind::Rainbow: all({"#aa0000", "#aaaa00", "#009900", "#00aaaa", "#0044cc", "#aa0077", "#aa0000"}); break;
        case TrackKind::Plain:
        case TrackKind::Centered: break;
    }
    return out;
}

// Builds the whole list of stops on each call; to sample many points of one track, call
// track_stops() once and use its at().
Color32 track_colour(const develop::controls::Track& track, double t) { return track_stops(track).at(t); }

}  // namespace zorva::ui::widgets
