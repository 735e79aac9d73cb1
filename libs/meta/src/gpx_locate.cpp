/*
 * Finds the position on a track at a given time and words the GPX errors. Tracklog::locate looks
 * up the points around the time, interpolates between them when they share a segment and are close
 * enough, and otherwise falls back to the nearer one if it lies within max_gap. Times are in
 * seconds, as parse_time makes them, and the points must already be sorted by time.
 */
#include <algorithm>
#include <cmath>

#include "zorva/meta/datetime.h"
#include "zorva/meta/gpx.h"

namespace zorva::meta::gpx {

namespace {

// Into -180..180 after one step across the antimeridian.
double wrapped(double lon) {
    if (lon > 180) return lon - 360;
    if (lon < -180) return lon + 360;
    return lon;
}

TrackFix fix_of(const TrackPoint& p, bool nearest) { return TrackFix{p.ele, p.lat, p.lon, nearest}; }

}  // namespace

std::string GpxError::message() const {
    switch (kind_) {
        case Kind::Malformed: return "malformed GPX: " + text_;
        case Kind::NotGpx: return "not a GPX file (no <gpx> element)";
        case Kind::TooLarge: return "GPX file too large or too deeply nested";
    }
    return {};
}

std::optional<double> parse_time(std::string_view text) {
    // A date alone is refused, since it would place the point at no real time of day.
    if (text.find('T') == std::string_view::npos) return std::nullopt;
    const auto d = datetime::DateTime::parse_iso(text);
    if (!d) return std::nullopt;
    return static_cast<double>(d->unix_seconds()) + d->subsec_ms / 1000.0;
}

std::optional<TrackFix> Tracklog::locate(double t, double max_gap) const {
    if (points.empty() || !std::isfinite(t)) return std::nullopt;
    const std::size_t n = points.size();
    // The first point not before t; with duplicate times an exact match takes the first of them.
    const auto it = std::partition_point(points.begin(), points.end(), [&](const TrackPoint& p) { return p.time < t; });
    const std::size_t i = static_cast<std::size_t>(it - points.begin());
    if (i < n && points[i].time == t) return fix_of(points[i], false);

    const TrackPoint* candidate = nullptr;
    if (i == 0) {
        candidate = &points.front();
    } else if (i == n) {
        candidate = &points.back();
    } else {
        const TrackPoint& prev = points[i - 1];
        const TrackPoint& next = points[i];
        if (prev.segment == next.segment && next.time - prev.time <= max_gap) {
            // The exact match has returned already, so prev.time < t < next.time: the divisor is
            // above zero and f lies between 0 and 1.
            const double f = (t - prev.time) / (next.time - prev.time);
            TrackFix fix;
            fix.lat = prev.lat + f * (next.lat - prev.lat);
            // The inner wrap takes the short way round, the outer one brings the result back into
            // range. From 179 to -179 the difference -358 becomes 2, and f = 0.75 gives 180.5,
            // then -179.5.
            fix.lon = wrapped(prev.lon + f * wrapped(next.lon - prev.lon));
            if (prev.ele && next.ele) {
                fix.ele = *prev.ele + f * (*next.ele - *prev.ele);
            } else {
                fix.ele = prev.ele ? prev.ele : next.ele;
            }
            return fix;
        }
        // Reached across segments or over a long gap; a tie goes to the earlier point.
        candidate = t - prev.time <= next.time - t ? &prev : &next;
    }
    if (std::abs(candidate->time - t) <= max_gap) return fix_of(*candidate, true);
    return std::nullopt;
}

}  // namespace zorva::meta::gpx
