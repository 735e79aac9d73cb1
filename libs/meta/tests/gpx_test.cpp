/*
 * Feeds GPX documents written as strings to the parser and checks what the tracklog holds: points
 * in time order, segment numbers, the number of tracks and of points without a usable time.
 * Further tests pin the kinds of error, the depth and point limits, and that entities stay
 * unexpanded. The last part leaves XML aside and asks hand-built logs for a position at a given
 * time, which is either interpolated inside a segment or taken from the nearest point.
 */
#include "zorva/meta/gpx.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace zorva::meta::gpx {
namespace {

using testing::bytes_of;

std::expected<Tracklog, GpxError> parse(const std::string& text, const Limits& limits = {}) {
    return parse_gpx(bytes_of(text), limits);
}

// to_string writes six decimals, so 48.1 becomes "48.100000" and reads back as the same double;
// the tests can therefore compare points exactly. Values with more decimals would be rounded.
// `extra` goes in after the time as raw XML, unescaped.
std::string pt(double lat, double lon, const std::string& time, const std::string& extra = "") {
    return "<trkpt lat=\"" + std::to_string(lat) + "\" lon=\"" + std::to_string(lon) + "\"><time>" + time +
           "</time>" + extra + "</trkpt>";
}

// 2023-07-14T09:30:00Z
constexpr double T0 = 1689327000;

// One document with the structures a reader has to tell apart. Elements with the g: prefix and the
// plain ones from pt() are mixed, so names must match without their prefix. The waypoint and the
// route point carry valid times but must not turn up among the points.
TEST(Gpx, TracksAndSegments) {
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- logged -->
<g:gpx xmlns:g="http://www.topografix.com/GPX/1/1" version="1.1">
  <g:wpt lat="1" lon="1"><g:time>2023-07-14T09:00:00Z</g:time></g:wpt>
  <g:rte><g:rtept lat="2" lon="2"><g:time>2023-07-14T09:00:00Z</g:time></g:rtept></g:rte>
  <g:trk><g:name>Morning</g:name>
    <g:trkseg>)" + pt(48.1, 11.5, "2023-07-14T09:30:10Z", "<g:ele>520.5</g:ele>") +
                             pt(48.0, 11.4, "2023-07-14T09:30:00Z") + R"(</g:trkseg>
    <g:trkseg>)" + pt(48.2, 11.6, "2023-07-14T09:31:00Z") + R"(</g:trkseg>
  </g:trk>
  <g:trk>
    <g:trkseg></g:trkseg>
    <g:trkseg><g:trkpt lat=" 48.3 " lon="11.7"><g:time> 2023-07-14T09:32:00Z </g:time><![CDATA[]]></g:trkpt>
      <g:trkpt lat="48.4" lon="11.8"><g:time>2023-07-14T09:32:00Z</g:time></g:trkpt></g:trkseg>
    <g:trkseg>)" + pt(48.5, 11.9, "2023-07-14T09:33:00Z") + R"(</g:trkseg>
  </g:trk>
  <g:extensions><g:trk><g:trkseg>)" + pt(9, 9, "2023-07-14T09:40:00Z") + R"(</g:trkseg></g:trk></g:extensions>
</g:gpx>)";
    auto log = parse(text);
    ASSERT_TRUE(log) << log.error().message();
    // The track inside the extensions isn't counted, although its point is stored below.
    EXPECT_EQ(log->tracks, 2u);
    EXPECT_EQ(log->untimed, 0u);
    // Segment 0 lists 09:30:10 before 09:30:00 in the file, and its points come out in time order.
    // Segment numbers run on across tracks, and the empty segment of the second track takes none.
    // Two points share T0 + 120 and both stay, in file order; the first also shows that spaces
    // around numbers and times are ignored.
    const std::vector<TrackPoint> want = {
        {T0, 48.0, 11.4, std::nullopt, 0},     {T0 + 10, 48.1, 11.5, 520.5, 0}, {T0 + 60, 48.2, 11.6, std::nullopt, 1},
        {T0 + 120, 48.3, 11.7, std::nullopt, 2}, {T0 + 120, 48.4, 11.8, std::nullopt, 2},
        {T0 + 180, 48.5, 11.9, std::nullopt, 3},
        // A track inside another element is no track of the file, but its points count.
        {T0 + 600, 9, 9, std::nullopt, 4},
    };
    EXPECT_EQ(log->points, want);
}

// Numbers go to segments that hold points. The two empty ones, self-closed and open-closed, are
// passed over, so the last point is in segment 2 and not 4.
TEST(Gpx, AnEmptySegmentUsesNoNumber) {
    const std::string text = "<gpx><trk><trkseg>" + pt(1, 1, "2023-07-14T09:30:00Z") + "</trkseg><trkseg>" +
                             pt(2, 2, "2023-07-14T09:30:01Z") + "</trkseg><trkseg/><trkseg></trkseg><trkseg>" +
                             pt(3, 3, "2023-07-14T09:30:02Z") + "</trkseg></trk></gpx>";
    auto log = parse(text);
    ASSERT_TRUE(log);
    ASSERT_EQ(log->points.size(), 3u);
    EXPECT_EQ(log->points[0].segment, 0u);
    EXPECT_EQ(log->points[1].segment, 1u);
    EXPECT_EQ(log->points[2].segment, 2u);
}

// Separates two ways of losing a point. One with missing or impossible coordinates disappears
// without being counted; one with good coordinates but no usable time isn't stored either, yet
// adds to `untimed`.
TEST(Gpx, PointsThatAreDroppedOrUntimed) {
    struct Case {
        const char* name;
        std::string point;
        std::size_t stored;
        std::uint64_t untimed;
    };
    // The limits themselves are valid, so latitude -90 and longitude 180 are stored. A time counts
    // when it is a direct child of the point, not when it sits deeper, and a date without a time
    // of day isn't enough.
    const std::vector<Case> cases = {
        {"latitude 91", R"(<trkpt lat="91" lon="0"><time>2023-07-14T09:30:00Z</time></trkpt>)", 0, 0},
        {"longitude -180.5", R"(<trkpt lat="0" lon="-180.5"><time>2023-07-14T09:30:00Z</time></trkpt>)", 0, 0},
        {"latitude NaN", R"(<trkpt lat="nan" lon="0"><time>2023-07-14T09:30:00Z</time></trkpt>)", 0, 0},
        {"latitude not a number", R"(<trkpt lat="north" lon="0"><time>2023-07-14T09:30:00Z</time></trkpt>)", 0, 0},
        {"no longitude", R"(<trkpt lat="1"><time>2023-07-14T09:30:00Z</time></trkpt>)", 0, 0},
        {"no time", R"(<trkpt lat="1" lon="2"/>)", 0, 1},
        {"no time, open and closed", R"(<trkpt lat="1" lon="2"><ele>5</ele></trkpt>)", 0, 1},
        {"date alone", R"(<trkpt lat="1" lon="2"><time>2023-07-14</time></trkpt>)", 0, 1},
        {"time not at the point", R"(<trkpt lat="1" lon="2"><extensions><time>2023-07-14T09:30:00Z</time></extensions></trkpt>)", 0, 1},
        {"time through an entity is not expanded", R"(<trkpt lat="1" lon="2"><time>&t;</time></trkpt>)", 0, 1},
        {"later prefixed attribute overrides", R"(<trkpt lat="1" a:lat="5" lon="2"><time>2023-07-14T09:30:00Z</time></trkpt>)", 1, 0},
        {"faulty attribute skipped", R"(<trkpt lat="1" bad lon="2"><time>2023-07-14T09:30:00Z</time></trkpt>)", 1, 0},
        {"plus sign and spaces", R"(<trkpt lat=" +1.5 " lon="2"><time>2023-07-14T09:30:00Z</time></trkpt>)", 1, 0},
        {"poles and antimeridian", R"(<trkpt lat="-90" lon="180"><time>2023-07-14T09:30:00Z</time></trkpt>)", 1, 0},
    };
    for (const auto& c : cases) {
        // Every row runs in a document that declares the entity t as a perfectly valid time. If
        // entities were expanded, the `&t;` row would store a point instead of counting it as
        // untimed.
        auto log = parse(R"(<!DOCTYPE gpx [<!ENTITY t "2023-07-14T09:30:00Z">]><gpx><trk><trkseg>)" + c.point +
                         "</trkseg></trk></gpx>");
        ASSERT_TRUE(log) << c.name << ": " << log.error().message();
        EXPECT_EQ(log->points.size(), c.stored) << c.name;
        EXPECT_EQ(log->untimed, c.untimed) << c.name;
    }
    // The table checks just the number of points, so this one looks at the values. Attributes
    // match without their prefix and the last one wins, giving latitude 5 and not 1. An unreadable
    // elevation costs the elevation, not the point.
    auto log = parse(R"(<gpx><trk><trkseg><trkpt lat="1" a:lat="5" lon="2"><time>2023-07-14T09:30:00Z</time><ele>x</ele></trkpt></trkseg></trk></gpx>)");
    ASSERT_TRUE(log);
    ASSERT_EQ(log->points.size(), 1u);
    EXPECT_EQ(log->points[0].lat, 5);
    EXPECT_FALSE(log->points[0].ele);
}

TEST(Gpx, Errors) {
    struct Case {
        const char* name;
        std::string text;
        GpxError::Kind kind;
        // Compared as a prefix, because the text after "malformed GPX: " describes the particular
        // fault and the rows mostly leave it open.
        std::string message_start;
    };
    const std::string point = pt(1, 2, "2023-07-14T09:30:00Z");
    // A file that breaks off fails as a whole, even though a complete point was read before the
    // end. In the UTF-8 row, 0xC3 opens a two-byte sequence that 0x28 can't continue. Empty input
    // counts as not GPX, not as malformed.
    const std::vector<Case> cases = {
        {"root not gpx", "<kml><trk><trkseg>" + point + "</trkseg></trk></kml>", GpxError::Kind::NotGpx,
         "not a GPX file (no <gpx> element)"},
        {"gpx not at the root", "<kml><gpx></gpx></kml>", GpxError::Kind::NotGpx, "not a GPX file"},
        {"empty", "", GpxError::Kind::NotGpx, "not a GPX file"},
        {"ends inside a segment", "<gpx><trk><trkseg>" + point, GpxError::Kind::Malformed,
         "malformed GPX: unclosed GPX elements"},
        {"end tag does not match", "<gpx><trk></trkseg></gpx>", GpxError::Kind::Malformed, "malformed GPX: "},
        {"unclosed tag", "<gpx><trk", GpxError::Kind::Malformed, "malformed GPX: "},
        {"bad UTF-8 in text", "<gpx><trk><name>\xC3\x28</name></trk></gpx>", GpxError::Kind::Malformed,
         "malformed GPX: "},
    };
    for (const auto& c : cases) {
        auto log = parse(c.text);
        ASSERT_FALSE(log) << c.name;
        EXPECT_EQ(log.error().reason(), c.kind) << c.name;
        EXPECT_TRUE(log.error().message().starts_with(c.message_start)) << c.name << ": " << log.error().message();
    }
    EXPECT_EQ(GpxError::malformed("unclosed GPX elements").message(), "malformed GPX: unclosed GPX elements");
    EXPECT_EQ(GpxError::too_large().message(), "GPX file too large or too deeply nested");
}

// Builds `depth` open elements, the root included, so the loop starts at 1: nested(3) is gpx with
// two e elements inside each other.
std::string nested(int depth) {
    std::string open = "<gpx>", close = "</gpx>";
    for (int i = 1; i < depth; ++i) open += "<e>", close = "</e>" + close;
    return open + close;
}

TEST(Gpx, Limits) {
    // The default limit admits 64 levels with the root as the first; the 65th is too many.
    EXPECT_TRUE(parse(nested(64)));
    auto deep = parse(nested(65));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().reason(), GpxError::Kind::TooLarge);
    // Empty elements do not open anything.
    std::string full = nested(64);
    // The first closing tag belongs to the innermost element, so the additions sit at level 64. If
    // a self-closed element counted as a level, they would be the 65th and the parse would fail.
    full.insert(full.find("</e>"), "<e/><e/>");
    EXPECT_TRUE(parse(full));

    const std::string points = "<gpx><trk><trkseg>" + pt(1, 1, "2023-07-14T09:30:00Z") +
                               pt(2, 2, "2023-07-14T09:30:01Z") + R"(<trkpt lat="3" lon="3"/>)" +
                               "</trkseg></trk></gpx>";
    EXPECT_TRUE(parse(points, Limits{64, 2}));  // an untimed point is not stored
    // With room for one point, the second timed one fails the whole parse; the log isn't cut short
    // at the limit.
    auto many = parse(points + "", Limits{64, 1});
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error().reason(), GpxError::Kind::TooLarge);
}

TEST(Gpx, EntitiesAreNeverExpanded) {
    // A billion laughs: read as text, nothing expands.
    std::string text = R"(<?xml version="1.0"?><!DOCTYPE gpx [<!ENTITY a "aaaaaaaaaa">)";
    // Each entity from b to j stands for ten of the one before, and a is ten letters. Expanding j
    // would take nine steps of ten, 10 * 10^9 = 10^10 letters, from a text of well under a
    // kilobyte.
    for (char c = 'b'; c <= 'j'; ++c) {
        std::string tenfold;
        // c - 1 is computed as int, so without the cast back to char the name of the entity would
        // not be appended as a letter.
        for (int i = 0; i < 10; ++i) tenfold += std::string("&") + static_cast<char>(c - 1) + ";";
        text += std::string("<!ENTITY ") + c + " \"" + tenfold + "\">";
    }
    text += "]><gpx><trk><name>&j;</name></trk></gpx>";
    auto log = parse(text);
    ASSERT_TRUE(log) << log.error().message();
    EXPECT_EQ(log->tracks, 1u);
}

// A time without a zone is taken as UTC, and an offset is subtracted: 11:30:05+02:00 is 09:30:05Z.
// A quarter second is exact in binary, so the fraction can be compared with EXPECT_EQ. The
// separator must be a capital T, and having one doesn't make a time of arbitrary text.
TEST(Gpx, ParseTime) {
    const double t = 1689327005;  // 2023-07-14T09:30:05Z
    EXPECT_EQ(parse_time("2023-07-14T09:30:05Z"), t);
    EXPECT_EQ(parse_time("2023-07-14T09:30:05"), t);
    EXPECT_EQ(parse_time("2023-07-14T11:30:05+02:00"), t);
    EXPECT_EQ(parse_time("2023-07-14T09:30:05.250Z"), t + 0.25);
    EXPECT_EQ(parse_time("2023-07-14"), std::nullopt);
    EXPECT_EQ(parse_time("2023-07-14t09:30:05Z"), std::nullopt);
    EXPECT_EQ(parse_time("yesterday T"), std::nullopt);
}

// Four points 60 s apart, in time order: two in segment 0, two in segment 1. Segment 0 runs from
// longitude 179.5 to -179.5, one degree across the antimeridian, and its second point has no
// elevation.
Tracklog two_segments() {
    Tracklog log;
    log.points = {{T0, 10, 179.5, 100, 0}, {T0 + 60, 20, -179.5, std::nullopt, 0}, {T0 + 120, 30, 0, 300, 1},
                  {T0 + 180, 40, 1, 400, 1}};
    return log;
}

TEST(Gpx, Locate) {
    const Tracklog log = two_segments();
    struct Case {
        const char* name;
        // max_gap, in seconds, limits two things: the time between the two points of an
        // interpolation, and the distance to a single point used instead.
        double t, max_gap;
        // The values of a fix are elevation, latitude, longitude and a flag that is true when the
        // position was borrowed from the nearest point, not matched or interpolated.
        std::optional<TrackFix> want;
    };
    // At T0 + 15 the fraction is 15 / 60 = 1/4, so latitude is 10 + 10 / 4 = 12.5 and longitude
    // 179.5 + 0.25 = 179.75; at 3/4 it passes 180 and wraps to -179.75. Different segments aren't
    // interpolated: T0 + 90 lies 30 s from either side and takes the earlier point, while T0 + 100
    // is 20 s from the later one. A distance equal to max_gap still counts, so T0 - 30 answers and
    // T0 - 31 doesn't.
    const std::vector<Case> cases = {
        {"exact", T0 + 120, 0, TrackFix{300, 30, 0, false}},
        {"across the antimeridian at 1/4", T0 + 15, 60, TrackFix{100, 12.5, 179.75, false}},
        {"across the antimeridian at 3/4", T0 + 45, 60, TrackFix{100, 17.5, -179.75, false}},
        {"gap above max_gap: the nearer point", T0 + 15, 59, TrackFix{100, 10, 179.5, true}},
        {"gap above max_gap, nearer point too far", T0 + 30, 20, std::nullopt},
        {"between segments, midway: the earlier point", T0 + 90, 1000, TrackFix{std::nullopt, 20, -179.5, true}},
        {"between segments, nearer the later", T0 + 100, 1000, TrackFix{300, 30, 0, true}},
        {"elevations of both ends", T0 + 150, 60, TrackFix{350, 35, 0.5, false}},
        {"before the first, within the gap", T0 - 30, 30, TrackFix{100, 10, 179.5, true}},
        {"before the first, beyond the gap", T0 - 31, 30, std::nullopt},
        {"after the last", T0 + 200, 30, TrackFix{400, 40, 1, true}},
        {"negative gap answers exact matches only", T0 + 15, -1, std::nullopt},
        {"negative gap, exact", T0 + 60, -1, TrackFix{std::nullopt, 20, -179.5, false}},
        {"NaN gap", T0 + 15, std::nan(""), std::nullopt},
        {"NaN time", std::nan(""), 60, std::nullopt},
        {"infinite time", INFINITY, INFINITY, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = log.locate(c.t, c.max_gap);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        // Both are empty here, as the assertion above has compared them, and there is nothing more
        // to check.
        if (!got) continue;
        EXPECT_NEAR(got->lat, c.want->lat, 1e-9) << c.name;
        EXPECT_NEAR(got->lon, c.want->lon, 1e-9) << c.name;
        EXPECT_EQ(got->ele.has_value(), c.want->ele.has_value()) << c.name;
        // EXPECT_EQ above doesn't stop the test, so both elevations are checked again before they
        // are read.
        if (got->ele && c.want->ele) EXPECT_NEAR(*got->ele, *c.want->ele, 1e-9) << c.name;
        EXPECT_EQ(got->nearest, c.want->nearest) << c.name;
    }
    // A log without points has no nearest one either, and answers nothing.
    EXPECT_FALSE(Tracklog{}.locate(T0, 60));
}

// When one end of the interval has an elevation, it is used as it stands, not scaled by the
// fraction. The table above has it at the earlier end, this log at the later one.
TEST(Gpx, LocateInterpolatesOneElevation) {
    Tracklog log;
    log.points = {{T0, 0, 0, std::nullopt, 0}, {T0 + 10, 0, 1, 50, 0}};
    auto fix = log.locate(T0 + 5, 10);
    ASSERT_TRUE(fix);
    EXPECT_EQ(fix->ele, 50);
    EXPECT_EQ(fix->lon, 0.5);
}

}  // namespace
}  // namespace zorva::meta::gpx
