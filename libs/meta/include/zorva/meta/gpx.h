#pragma once
// GPS track logs in the GPX format: the time-stamped points of every track segment, and
// where the device was at a given moment (interpolated within a segment, else the nearest
// point). Only the track structure is read; routes and waypoints are not. The XML is read
// strictly, with no document type or entity ever expanded.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/error.h"

namespace zorva::meta::gpx {

struct TrackPoint {
    double time = 0;  // seconds since 1970-01-01T00:00:00 UTC, milliseconds as a fraction
    double lat = 0;   // degrees
    double lon = 0;   // degrees
    std::optional<double> ele;  // as written (metres)
    std::uint32_t segment = 0;
    friend bool operator==(const TrackPoint&, const TrackPoint&) = default;
};

struct TrackFix {
    std::optional<double> ele;
    double lat = 0;
    double lon = 0;
    bool nearest = false;  // one recorded point, chosen as the nearest in time
    friend bool operator==(const TrackFix&, const TrackFix&) = default;
};

struct Tracklog {
    std::vector<TrackPoint> points;  // sorted by time
    std::uint64_t tracks = 0;        // "trk" elements directly inside the root
    std::uint64_t untimed = 0;       // valid positions without a usable time, not stored

    // t and max_gap in seconds; a negative or NaN max_gap answers exact matches only.
    std::optional<TrackFix> locate(double t, double max_gap) const;
};

class GpxError {
public:
    enum class Kind : std::uint8_t { Malformed, NotGpx, TooLarge };

    static GpxError malformed(std::string text) { return GpxError(Kind::Malformed, std::move(text)); }
    static GpxError not_gpx() { return GpxError(Kind::NotGpx, {}); }
    static GpxError too_large() { return GpxError(Kind::TooLarge, {}); }

    Kind reason() const { return kind_; }
    base::ErrorKind kind() const noexcept {
        return kind_ == Kind::TooLarge ? base::ErrorKind::TooLarge
               : kind_ == Kind::NotGpx ? base::ErrorKind::Unsupported
                                       : base::ErrorKind::Malformed;
    }
    // "malformed GPX: …", "not a GPX file (no <gpx> element)", "GPX file too large or too deeply nested"
    std::string message() const;
    friend bool operator==(const GpxError&, const GpxError&) = default;

private:
    GpxError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

static_assert(base::LibraryError<GpxError>);

struct Limits {
    std::size_t max_open = 64;            // elements open at once
    std::size_t max_points = 5'000'000;   // stored points
};

// The point being read: each part set once its attribute or element has been read.
struct OpenPoint {
    std::optional<double> lat;
    std::optional<double> lon;
    std::optional<double> ele;
    std::optional<double> time;
};

std::expected<Tracklog, GpxError> parse_gpx(std::span<const std::uint8_t> bytes, const Limits& limits = {});

// Closes the open point: stored, counted as untimed, or dropped for a bad position.
std::expected<void, GpxError> finish_point(std::optional<OpenPoint>& point, std::uint32_t segment, Tracklog& log,
                                           const Limits& limits = {});

// An ISO 8601 date and time ("2023-07-14T09:30:05.250+02:00") as seconds since the epoch;
// without a zone it counts as UTC. A date alone is refused.
std::optional<double> parse_time(std::string_view text);

}  // namespace zorva::meta::gpx
