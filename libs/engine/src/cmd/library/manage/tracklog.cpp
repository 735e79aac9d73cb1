// "photo.autoTagTracklog": photos given the position of a GPX track log at their capture
// time, in one undo step, or only reported in a dry run.

#include <cmath>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/catalog/dates/dates.h"
#include "zorva/engine/cmd/library/manage.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/fsx/read.h"
#include "zorva/meta/datetime.h"
#include "zorva/meta/gpx.h"

namespace zorva::engine::cmd::manage {
namespace {

using Json = nlohmann::json;
using catalog::model::Photo;
using meta::datetime::DateTime;
namespace ops = catalog::ops;

// Places photos on a GPX track by time. The track, the clock offset, the gap limit and the targets
// are read and checked first; then each photo's capture time becomes an instant in UTC seconds,
// for which the log is asked for a position. A photo that gets one is counted and listed, and
// becomes an operation only if its stored position would change. A dry run follows the same path
// up to the commit, so it reports the same counts as a real run on the same catalog.
constexpr std::string_view TRACKLOG = "photo.autoTagTracklog";
// In seconds; used when `maxGap` is missing or isn't a number.
constexpr double DEFAULT_MAX_GAP = 600;

std::unexpected<EngineError> refused(std::string message) { return std::unexpected(bad(TRACKLOG, std::move(message))); }

// The GPX text: "gpx", else the file at "path", read only when it is a regular file of at most
// GPX_FILE_LIMIT bytes, so that a wrong pick (a device, a FIFO, a video) neither blocks nor
// fills memory.
std::expected<std::string, EngineError> track_text(const Json& params) {
    if (const auto gpx = str_param(params, "gpx")) return std::string(*gpx);
    const auto path = str_param(params, "path");
    if (!path) return refused("missing `path` (a .gpx file) or `gpx` (its text)");
    auto bytes = fsx::read_regular(std::filesystem::path(std::string(*path)), GPX_FILE_LIMIT);
    if (bytes) return std::move(*bytes);
    // The error kind alone doesn't settle it: a path that isn't a regular file is told apart by
    // its message. This test therefore depends on the exact wording used by fsx.
    const bool too_large =
        bytes.error().reason() == fsx::IoKind::InvalidInput && bytes.error().message() != "not a regular file";
    if (too_large) return std::unexpected(bad(TRACKLOG, base::ErrorCause::of(meta::gpx::GpxError::too_large())));
    return std::unexpected(
        bad(TRACKLOG, base::ErrorCause{bytes.error().kind(), fmt::format("can't read {}: {}", *path,
                                                                         bytes.error().message())}));
}

// The camera clock's offset east of UTC in minutes; none when not given.
std::expected<std::optional<std::int64_t>, EngineError> clock_offset(const Json& params) {
    const Json* offset = param(params, "offset");
    if (!offset || offset->is_null()) return std::nullopt;
    if (offset->is_number()) {
        const double hours = offset->get<double>();
        // 18 passes and 18.5 is refused; the negation refuses NaN as well. In the conversion below
        // 5.5 hours become 330 minutes and -3.5 become -210, and any fraction of a minute is cut
        // off.
        if (!(std::abs(hours) <= 18)) return refused("offset is at most \u00b118 hours");
        return static_cast<std::int64_t>(hours * 60);
    }
    if (offset->is_string()) {
        const auto& text = offset->get_ref<const std::string&>();
        const std::string_view trimmed = base::trim_white(text);
        // Blank text counts as not given, so times without a zone are then taken as UTC and
        // counted as assumed.
        if (trimmed.empty()) return std::nullopt;
        const auto minutes = DateTime::parse_offset(trimmed);
        if (!minutes) return refused(fmt::format("can't read offset `{}` (e.g. +02:00 or -5)", text));
        return std::int64_t{*minutes};
    }
    return refused("offset is `+HH:MM` or a number of hours");
}

// 47.123456789 becomes 47.1234568; one unit of the seventh place is about a centimetre of
// latitude.
double seven_places(double degrees) { return std::round(degrees * 10'000'000.0) / 10'000'000.0; }

std::string utc_text(double seconds) {
    return catalog::dates::civil(static_cast<std::int64_t>(std::floor(seconds))) + "Z";
}

// A photo found in the catalog adds to exactly one of the first five counts. `assumed_utc`
// overlaps them: it is raised before the position is looked up, so it can include photos counted
// as `outside`.
struct Tally {
    std::size_t interpolated = 0, nearest = 0, no_time = 0, outside = 0, has_gps = 0, assumed_utc = 0;
};

}  // namespace

Outcome auto_tag_tracklog(Session& s, const Json& params) {
    const auto text = track_text(params);
    if (!text) return std::unexpected(text.error());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text->data());
    const auto log = meta::gpx::parse_gpx(std::span<const std::uint8_t>(bytes, text->size()));
    if (!log) return std::unexpected(bad(TRACKLOG, base::ErrorCause::of(log.error())));
    // The answer reads the first and last point for `start` and `end`, which needs at least one.
    if (log->points.empty()) return refused("the track log has no timed track points");
    const auto offset = clock_offset(params);
    if (!offset) return std::unexpected(offset.error());
    double max_gap = DEFAULT_MAX_GAP;
    if (const Json* gap = param(params, "maxGap"); gap && gap->is_number()) {
        max_gap = gap->get<double>();
        if (max_gap < 0) return refused("maxGap must be \u2265 0 seconds");
    }
    const auto flag = [&](std::string_view key) {
        const Json* value = param(params, key);
        return value && value->is_boolean() && value->get<bool>();
    };
    const bool replace = flag("replace");
    const bool dry_run = flag("dryRun");
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));

    Tally tally;
    auto tagged = Json::array();
    std::vector<catalog::Op> changes;
    for (const PhotoId id : *targets) {
        const Photo* photo = s.library.catalog.find_photo(id);
        if (!photo) continue;
        // Tested before the time, so a photo with a position and no readable time counts only
        // under `hasGps`.
        if (photo->meta.gps && !replace) {
            ++tally.has_gps;
            continue;
        }
        // Only `captured` is used; the import time doesn't stand in for it as it does in
        // photo.setCaptureTime.
        const auto taken = photo->captured ? DateTime::parse_iso(*photo->captured) : std::nullopt;
        if (!taken) {
            ++tally.no_time;
            continue;
        }
        double instant = static_cast<double>(taken->unix_seconds());
        if (!taken->offset_minutes) {
            // A clock ahead of UTC shows a later time, so its offset is subtracted: 14:05:00 at
            // +02:00 is 120 * 60 = 7200 seconds less, 12:05:00 UTC. A time with its own zone is
            // left alone.
            instant -= static_cast<double>(offset->value_or(0) * 60);
            // `offset` is an expected that holds an optional, so this asks whether an offset was
            // given; an explicit 0 is not counted as assumed.
            if (!*offset) ++tally.assumed_utc;
        }
        instant += taken->subsec_ms / 1000.0;
        const auto fix = log->locate(instant, max_gap);
        if (!fix) {
            ++tally.outside;
            continue;
        }
        ++(fix->nearest ? tally.nearest : tally.interpolated);
        const double lat = seven_places(fix->lat);
        const double lon = seven_places(fix->lon);
        tagged.push_back({{"gps", {lat, lon}}, {"id", id.value}, {"match", fix->nearest ? "nearest" : "interpolated"}});
        auto pair = catalog::model::finite_pair(lat, lon, "gps");
        // The photo is already in the result, so `tagged` can exceed the number of operations, for
        // example when `replace` finds the position it already has.
        if (!pair || photo->meta.gps == *pair) continue;
        // SetMeta carries the whole metadata, so the change is made on a full copy to keep the
        // other fields.
        auto meta = photo->meta;
        meta.gps = *pair;
        changes.push_back(ops::SetMeta{id, std::move(meta)});
    }
    if (!dry_run && !changes.empty()) {
        if (auto done = s.commit("Auto-Tag from Tracklog", catalog::Op(ops::Batch{std::move(changes)})); !done)
            return std::unexpected(std::move(done.error()));
    }
    return Json{
        {"tagged", tally.interpolated + tally.nearest},
        {"interpolated", tally.interpolated},
        {"nearest", tally.nearest},
        {"skipped", {{"noTime", tally.no_time}, {"outside", tally.outside}, {"hasGps", tally.has_gps}}},
        {"assumedUtc", tally.assumed_utc},
        {"points", log->points.size()},
        {"start", utc_text(log->points.front().time)},
        {"end", utc_text(log->points.back().time)},
        {"photos", std::move(tagged)},
    };
}

}  // namespace zorva::engine::cmd::manage
