// "photo.autoTagTracklog": positions from a GPX track log by capture time: the matching cases,
// its refusals in their order, the bounded read of the file, and agreement with exiftool's
// own geotagging.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "library_commands.h"
#include "peak_memory.h"
#include "shared_tools.h"
#include "zorva/catalog/model/finite.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

namespace tracklog {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using zorva::engine::Session;
namespace zm = zorva::catalog::model;

constexpr const char* COMMAND = "photo.autoTagTracklog";

// One track point. The date is fixed by `gpx_of`, so only the time of day is given.
struct Point {
    std::string time;  // HH:MM:SS of 2024-05-01, UTC
    double lat, lon;
};
using Segment = std::vector<Point>;

// Writes one track with a `trkseg` for each segment, which is what separates points that may be
// interpolated from points that may not. The numbers are printed in the shortest form that reads
// back as the same double, so tests can compare positions exactly. Nothing is escaped: times must
// be plain text.
std::string gpx_of(const std::vector<Segment>& segments) {
    std::string out = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                      "\n<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk>";
    for (const auto& segment : segments) {
        out += "<trkseg>";
        for (const auto& p : segment)
            out += fmt::format("<trkpt lat=\"{}\" lon=\"{}\"><ele>500</ele><time>2024-05-01T{}Z</time></trkpt>", p.lat,
                               p.lon, p.time);
        out += "</trkseg>";
    }
    return out + "</trk></gpx>";
}

// What a case says about a photo: without `captured` it has no capture time, and without `gps` it
// starts untagged.
struct PhotoIn {
    std::optional<std::string> captured;
    std::optional<std::pair<double, double>> gps;
};

// Gives the photos the ids 1 to n in the order listed and selects them all, so a command without
// `ids` works on every one. The cases name photos by these ids. Nothing here may leave an undo
// step, because the tests compare the size of the undo stack with exact counts.
Session with_photos(const std::vector<PhotoIn>& photos) {
    Session s;
    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        auto p = samples::photo(i + 1);
        p.captured = photos[i].captured;
        // The result is used unchecked, so a case must give finite numbers.
        if (photos[i].gps) p.meta.gps = *zm::finite_pair(photos[i].gps->first, photos[i].gps->second, "gps");
        samples::add(s, std::move(p));
        ids.push_back(i + 1);
    }
    library_cmds::select_ids(s, ids, 1);
    return s;
}

// Empty for a photo without a position; an id that isn't in the catalog throws from `at`.
std::optional<std::pair<double, double>> gps_of(const Session& s, std::uint64_t id) {
    const auto& gps = s.library.catalog.photos().at(zm::PhotoId{id})->meta.gps;
    if (!gps) return std::nullopt;
    return std::pair{gps->first.get(), gps->second.get()};
}

// The two points are 60 s, 0.1 degrees of latitude and 0.2 of longitude apart, which keeps the
// expected values easy to work out: 30 s in is half way, at 48.05, 11.1, and 30.6 s in is 0.51 of
// the way, at 48.051, 11.102.
const Segment ONE = {{"10:00:00", 48.0, 11.0}, {"10:01:00", 48.1, 11.2}};
// The same points with a break between them, so a time in the gap takes one of the two: 10:00:40
// is 40 s after the first and 20 s before the second and gets the second. It copies from `ONE`, so
// it must stay below it: these objects are initialised in the order they are defined.
const std::vector<Segment> TWO_SEGMENTS = {{ONE[0]}, {ONE[1]}};

// Runs each case in a session of its own and checks three things: the answer as text, the number
// of undo steps, and the catalog, which must hold the reported positions and return to its old
// state after one undo.
TEST(Tracklog, CasesOfMatching) {
    struct Case {
        const char* name;
        std::vector<Segment> track;
        std::vector<PhotoIn> photos;
        json params;
        // {"tagged", "interpolated", "nearest", "skipped", "assumedUtc", "photos"} as JSON text
        std::string answer;
        // 1 when the command changed a photo, 0 when it tagged nothing, changed nothing or was a
        // dry run.
        std::size_t undo_steps;
    };
    const std::string day = "2024-05-01T";
    // Far from the track, so a photo that was wrongly retagged, or wrongly kept, shows at once.
    const std::pair<double, double> there{1.0, 2.0};
    // Builds the expected answer. `nearest` isn't a parameter but the rest of the tagged ones: 1
    // tagged and 0 interpolated gives 1 nearest. The keys stand in alphabetical order because the
    // answer is compared as text and the JSON library keeps object keys sorted. Doubled braces are
    // literal ones to fmt.
    const auto counts = [](int tagged, int interpolated, int no_time, int outside, int has_gps, int assumed,
                           const std::string& photos) {
        return fmt::format(R"({{"assumedUtc":{},"interpolated":{},"nearest":{},"photos":{},"skipped":{{"hasGps":{},)"
                           R"("noTime":{},"outside":{}}},"tagged":{}}})",
                           assumed, interpolated, tagged - interpolated, photos, has_gps, no_time, outside, tagged);
    };
    // The last point is at 10:01:00, so 10:12:40 lies 700 s beyond it: outside the usual 600 and
    // inside 800. The limit also holds between points: with 0, 10:00:30 is outside while the exact
    // 10:00:00 still counts as interpolated. An offset is subtracted from a time without a zone,
    // so 15:30:30 with 5.5 hours becomes 10:00:30; a time with its own zone ignores it.
    // `assumedUtc` counts times that had neither. Positions are rounded to seven places, so
    // 48.123456789 becomes 48.1234568.
    const Case cases[] = {
        {"midpoint_of_one_segment", {ONE}, {{day + "10:00:30+00:00"}}, json::object(),
         counts(1, 1, 0, 0, 0, 0, R"([{"gps":[48.05,11.1],"id":1,"match":"interpolated"}])"), 1},
        {"two_segments_give_the_nearer_point", TWO_SEGMENTS, {{day + "10:00:40Z"}}, json::object(),
         counts(1, 0, 0, 0, 0, 0, R"([{"gps":[48.1,11.2],"id":1,"match":"nearest"}])"), 1},
        {"half_way_between_segments_takes_the_earlier", TWO_SEGMENTS, {{day + "10:00:30Z"}}, json::object(),
         counts(1, 0, 0, 0, 0, 0, R"([{"gps":[48.0,11.0],"id":1,"match":"nearest"}])"), 1},
        {"seven_hundred_seconds_after_is_outside", {ONE}, {{day + "10:12:40Z"}}, json::object(),
         counts(0, 0, 0, 1, 0, 0, "[]"), 0},
        {"max_gap_800_reaches_the_last_point", {ONE}, {{day + "10:12:40Z"}}, {{"maxGap", 800}},
         counts(1, 0, 0, 0, 0, 0, R"([{"gps":[48.1,11.2],"id":1,"match":"nearest"}])"), 1},
        {"max_gap_not_a_number_is_600", {ONE}, {{day + "10:12:40Z"}}, {{"maxGap", "800"}},
         counts(0, 0, 0, 1, 0, 0, "[]"), 0},
        {"max_gap_zero_only_exact_times", {ONE}, {{day + "10:00:00Z"}, {day + "10:00:30Z"}}, {{"maxGap", 0}},
         counts(1, 1, 0, 1, 0, 0, R"([{"gps":[48.0,11.0],"id":1,"match":"interpolated"}])"), 1},
        {"no_zone_read_as_utc", {ONE}, {{day + "10:00:30"}}, json::object(),
         counts(1, 1, 0, 0, 0, 1, R"([{"gps":[48.05,11.1],"id":1,"match":"interpolated"}])"), 1},
        {"offset_text_two_hours", {ONE}, {{day + "12:00:30"}}, {{"offset", "+02:00"}},
         counts(1, 1, 0, 0, 0, 0, R"([{"gps":[48.05,11.1],"id":1,"match":"interpolated"}])"), 1},
        {"offset_five_and_a_half_hours", {ONE}, {{day + "15:30:30"}}, {{"offset", 5.5}},
         counts(1, 1, 0, 0, 0, 0, R"([{"gps":[48.05,11.1],"id":1,"match":"interpolated"}])"), 1},
        {"offset_minus_five_text", {ONE}, {{day + "05:00:30"}}, {{"offset", " -5 "}},
         counts(1, 1, 0, 0, 0, 0, R"([{"gps":[48.05,11.1],"id":1,"match":"interpolated"}])"), 1},
        {"offset_not_applied_to_a_zone", {ONE}, {{day + "12:00:30+02:00"}}, {{"offset", 3}},
         counts(1, 1, 0, 0, 0, 0, R"([{"gps":[48.05,11.1],"id":1,"match":"interpolated"}])"), 1},
        {"blank_offset_is_none", {ONE}, {{day + "10:00:30"}}, {{"offset", "  "}},
         counts(1, 1, 0, 0, 0, 1, R"([{"gps":[48.05,11.1],"id":1,"match":"interpolated"}])"), 1},
        {"milliseconds_count", {ONE}, {{day + "10:00:30.600Z"}}, json::object(),
         counts(1, 1, 0, 0, 0, 0, R"([{"gps":[48.051,11.102],"id":1,"match":"interpolated"}])"), 1},
        {"a_position_is_kept", {ONE}, {{day + "10:00:30Z", there}, {day + "10:00:00Z"}}, json::object(),
         counts(1, 1, 0, 0, 1, 0, R"([{"gps":[48.0,11.0],"id":2,"match":"interpolated"}])"), 1},
        {"replace_retags_it", {ONE}, {{day + "10:00:30Z", there}}, {{"replace", true}},
         counts(1, 1, 0, 0, 0, 0, R"([{"gps":[48.05,11.1],"id":1,"match":"interpolated"}])"), 1},
        {"same_position_commits_nothing", {ONE}, {{day + "10:00:00Z", std::pair{48.0, 11.0}}}, {{"replace", true}},
         counts(1, 1, 0, 0, 0, 0, R"([{"gps":[48.0,11.0],"id":1,"match":"interpolated"}])"), 0},
        {"imported_time_alone_is_no_time", {ONE}, {{std::nullopt}, {"sometime"}}, json::object(),
         counts(0, 0, 2, 0, 0, 0, "[]"), 0},
        {"dry_run_reports_and_commits_nothing", {ONE}, {{day + "10:00:30Z"}}, {{"dryRun", true}},
         counts(1, 1, 0, 0, 0, 0, R"([{"gps":[48.05,11.1],"id":1,"match":"interpolated"}])"), 0},
        {"seven_decimal_places", {{{"10:00:00", 48.123456789, -11.98765432149}}}, {{day + "10:00:00Z"}},
         json::object(), counts(1, 1, 0, 0, 0, 0, R"([{"gps":[48.1234568,-11.9876543],"id":1,"match":"interpolated"}])"),
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for every case, so ids start at 1 again and undo steps don't add up.
        Session s = with_photos(c.photos);
        json params = c.params;
        params["gpx"] = gpx_of(c.track);
        // Taken after the photos are in, so it is the state that both a run without changes and an
        // undo must match.
        const auto before = s.library.catalog.to_snapshot();
        const auto r = s.execute(COMMAND, params);
        ASSERT_TRUE(r) << r.error().message();
        json got = *r;
        // These depend on the track alone and have a test of their own, so they are dropped before
        // the text is compared.
        for (const char* key : {"points", "start", "end"}) got.erase(key);
        EXPECT_EQ(zorva::json::dump_text(got), c.answer);
        ASSERT_EQ(s.library.stacks.undo.size(), c.undo_steps);
        // With nothing committed there is nothing to undo, so the unchanged catalog is the whole
        // check.
        if (c.undo_steps == 0) {
            EXPECT_EQ(s.library.catalog.to_snapshot(), before);
            continue;
        }
        EXPECT_EQ(s.library.stacks.undo.back().label, "Auto-Tag from Tracklog");
        for (const auto& tagged : (*r)["photos"]) {
            const auto id = tagged["id"].get<std::uint64_t>();
            // Compared exactly: the catalog must hold the rounded position that the answer
            // reports, not a finer one.
            EXPECT_EQ(gps_of(s, id), (std::pair{tagged["gps"][0].get<double>(), tagged["gps"][1].get<double>()}));
        }
        // One undo must bring everything back, so all photos of a run belong to a single step.
        ASSERT_TRUE(s.execute("edit.undo", json::object()));
        EXPECT_EQ(s.library.catalog.to_snapshot(), before);
    }
}

// Checks the answer's facts about the track, and that `ids` decides which photos are handled and
// in what order.
TEST(Tracklog, TrackFactsInTheAnswer) {
    Session s = with_photos({{"2024-05-01T10:00:30Z"}, {"2024-05-01T10:00:31Z"}, {"2024-05-01T10:00:32Z"}});
    const Segment uneven = {{"09:59:59", 1, 1}, {"10:00:00", 1, 1}, {"10:07:00", 2, 2}};
    std::string gpx = gpx_of({uneven});
    // A fraction of a second on the last point is cut toward the start.
    const std::string last = "2024-05-01T10:07:00Z";
    // Only the last point has this time, so the replacement touches that point alone.
    gpx.replace(gpx.find(last), last.size(), "2024-05-01T10:07:00.900Z");
    // All three photos are selected and have times within the track, but photo 3 isn't in `ids`
    // and so isn't tagged. The unknown 9 is passed over without an error.
    const auto r = s.execute(COMMAND, {{"gpx", gpx}, {"ids", {2, 1, 9}}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)["points"], 3);
    EXPECT_EQ((*r)["start"], "2024-05-01T09:59:59Z");
    EXPECT_EQ((*r)["end"], "2024-05-01T10:07:00Z");
    ASSERT_EQ((*r)["photos"].size(), 2u);  // target order; 9 is not in the catalog
    EXPECT_EQ((*r)["photos"][0]["id"], 2);
    EXPECT_EQ((*r)["photos"][1]["id"], 1);
    EXPECT_EQ((*r)["tagged"], 2);
}

// Several cases have two faults at once, and the message shows which check comes first: the track
// is read, then searched for timed points, then `offset` is checked, then `maxGap`. Reordering
// these checks in the command changes what the user is told.
TEST(Tracklog, RefusalsInTheirOrder) {
    struct Case {
        const char* name;
        json params;
        std::string message;
    };
    const std::string track = gpx_of({ONE});
    // A valid track whose single point has no `time` element, so parsing succeeds and the next
    // check has to refuse it.
    const std::string untimed =
        R"(<gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg><trkpt lat="1" lon="2"/>)"
        "</trkseg></trk></gpx>";
    // Values of the wrong type are treated differently: a `path` that is a number and a null `gpx`
    // count as missing, while an `offset` of `true` is refused. The unreadable offset is quoted
    // with its blanks, just as it was given.
    const Case cases[] = {
        {"neither_path_nor_gpx", {{"path", 5}, {"gpx", nullptr}}, "missing `path` (a .gpx file) or `gpx` (its text)"},
        {"missing_file", {{"path", "/nonexistent/track.gpx"}},
         "can't read /nonexistent/track.gpx: No such file or directory (os error 2)"},
        {"folder", {{"path", "/"}}, "can't read /: not a regular file"},
        {"not_gpx", {{"gpx", "<kml/>"}}, "not a GPX file (no <gpx> element)"},
        {"no_timed_points_before_a_bad_offset", {{"gpx", untimed}, {"offset", 40}},
         "the track log has no timed track points"},
        {"offset_19_hours", {{"gpx", track}, {"offset", 19}}, "offset is at most \u00b118 hours"},
        {"offset_true", {{"gpx", track}, {"offset", true}}, "offset is `+HH:MM` or a number of hours"},
        {"offset_unreadable", {{"gpx", track}, {"offset", " noon "}}, "can't read offset ` noon ` (e.g. +02:00 or -5)"},
        {"offset_before_max_gap", {{"gpx", track}, {"offset", "x"}, {"maxGap", -1}},
         "can't read offset `x` (e.g. +02:00 or -5)"},
        {"negative_max_gap", {{"gpx", track}, {"maxGap", -0.5}}, "maxGap must be \u2265 0 seconds"},
        {"gpx_wins_over_path", {{"gpx", "<kml/>"}, {"path", "/nonexistent"}}, "not a GPX file (no <gpx> element)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = with_photos({{"2024-05-01T10:00:30Z"}});
        const auto r = s.execute(COMMAND, c.params);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "invalid parameters for `photo.autoTagTracklog`: " + c.message);
        // A refusal must come before anything is committed.
        EXPECT_TRUE(s.library.stacks.undo.empty());
    }
    // Photo 1 exists and is named in `ids`, but nothing is selected. The command's availability
    // depends on the selection and is checked before its parameters, so the message has a
    // different beginning.
    Session none;
    samples::add(none, samples::photo(1));
    EXPECT_EQ(none.execute(COMMAND, {{"gpx", track}, {"ids", {1}}}).error().message(),
              "command `photo.autoTagTracklog` is not available right now: no photos selected");
}

// What must never be read whole: each answers at once, with the memory it had.
TEST(Tracklog, FileReadIsBoundedAndNeverWaits) {
    zorva_test::TempDir dir;
    const auto sparse = dir / "big.gpx";
    {
        std::ofstream out(sparse, std::ios::binary);
        // Writing only the last byte gives the file a size of 600 MiB without writing the rest,
        // which reads as zeros.
        out.seekp((std::int64_t{600} << 20) - 1);
        out.put('\0');
    }
    const auto fifo = dir / "pipe.gpx";
    // An ordinary open for reading waits until a writer comes, and here none does. The command has
    // to find out what kind of file this is without such a wait.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        fs::path path;
        std::string message;
    };
    const Case cases[] = {
        {"device", "/dev/zero", "can't read /dev/zero: not a regular file"},
        {"sparse_600_mib", sparse, "GPX file too large or too deeply nested"},
        {"fifo_without_writer", fifo, "can't read " + fifo.string() + ": not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = with_photos({{"2024-05-01T10:00:30Z"}});
        zorva::engine::cmd::Outcome r;
        const auto growth = zorva_test::peak_growth([&] {
            // `std::launch::async` is needed: a deferred task would run only at `get`, and the
            // timed wait would have nothing to measure.
            auto answer = std::async(std::launch::async, [&] { return s.execute(COMMAND, {{"path", c.path.string()}}); });
            // A read that waited would never come back; no reading takes this long.
            ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
            // Handed out through `r` because `peak_growth` returns the memory growth, not the
            // lambda's result.
            r = answer.get();
        });
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "invalid parameters for `photo.autoTagTracklog`: " + c.message);
        // 64 MiB leaves room for ordinary allocations but is far below the 600 MiB that reading
        // the sparse file whole would take.
        EXPECT_LT(growth, std::uint64_t{64} << 20);
    }
}

// exiftool geotags copies of a photo from the same track: its positions and ours agree, between
// points and up to 600 s beyond either end; farther out neither tags.
TEST(Tracklog, AgreesWithExiftool) {
    zorva_test::require_tool("exiftool");
    // The gaps are 37, 93, 1, 269 and 55 s, so both sides interpolate over short and long
    // stretches, all of them under the limit of 600 s.
    const Segment uneven = {{"10:00:00", 48.137154, 11.576124}, {"10:00:37", 48.1375, 11.5771},
                            {"10:02:10", 48.1391, 11.5802},     {"10:02:11", 48.13912, 11.58025},
                            {"10:06:40", 48.1450, 11.5712},     {"10:07:35", 48.1449, 11.5690}};
    // The track runs from 10:00:00 to 10:07:35. 09:50:10 is 590 s before it and 10:17:30 is 595 s
    // after it, so both are tagged; 09:49:50 and 10:17:40 are 610 and 605 s away and aren't.
    // 10:02:10 appears twice, so two photos share one exact point.
    const std::vector<std::string> times = {"09:49:50", "09:50:10", "09:59:00", "10:00:00", "10:00:12", "10:01:59", "10:02:10",
                                            "10:02:10", "10:04:59", "10:07:35", "10:12:00", "10:17:30", "10:17:40"};
    zorva_test::TempDir dir;
    const auto track = dir / "track.gpx";
    zorva_test::write_text(track, gpx_of({uneven}));
    const auto source = zorva_test::read_file(fs::path(ZORVA_SOURCE_DIR) / "tests/data/exif-samples/jpg/Canon_40D.jpg");
    std::string args;
    std::vector<PhotoIn> photos;
    for (std::size_t i = 0; i < times.size(); ++i) {
        // The two-digit number makes the shell's `p*.jpg` list the files in the order of `times`;
        // the results are matched by index further down.
        const auto file = dir / fmt::format("p{:02}.jpg", i);
        zorva_test::write_file(file, source);
        // An exiftool argument file has one argument to a line, and `-execute` ends each command,
        // so a single process dates all the copies.
        args += fmt::format("-overwrite_original\n-DateTimeOriginal=2024:05:01 {}\n{}\n-execute\n", times[i],
                            file.string());
        photos.push_back({"2024-05-01T" + times[i]});
    }
    zorva_test::write_text(dir / "args.txt", args);
    const auto dated = zorva_test::run("exiftool -@ " + zorva_test::shell_quote(dir / "args.txt"));
    ASSERT_EQ(dated.status, 0) << dated.output;
    // The time written above has no zone, so exiftool is told to read it as UTC, as the command
    // under test does without an offset. Both limits are set to the command's usual 600 s, one for
    // gaps between points and one beyond the ends; otherwise the two sides would tag different
    // photos.
    const auto tagged = zorva_test::run("cd " + zorva_test::shell_quote(dir.path()) +
                                        " && TZ=UTC exiftool -overwrite_original -geotag track.gpx -api GeoMaxIntSecs=600 "
                                        "-api GeoMaxExtSecs=600 p*.jpg");
    ASSERT_EQ(tagged.status, 0) << tagged.output;
    // `-n` gives plain signed numbers instead of degrees and minutes. Messages on stderr are
    // dropped, since mixed into the output they would break the JSON.
    const auto read = zorva_test::run("cd " + zorva_test::shell_quote(dir.path()) +
                                          " && exiftool -j -n -GPSLatitude -GPSLongitude p*.jpg",
                                      zorva_test::Stderr::dropped);
    ASSERT_EQ(read.status, 0) << read.output;
    const json theirs = zorva::json::parse_text(read.output);
    ASSERT_EQ(theirs.size(), times.size());

    Session s = with_photos(photos);
    const auto ours = s.execute(COMMAND, {{"path", track.string()}});
    ASSERT_TRUE(ours) << ours.error().message();
    // Counts the positions really compared, so the loop can't pass by finding none on either side:
    // 13 times less 2 leaves 11.
    std::size_t both = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        SCOPED_TRACE(times[i]);
        const json& their = theirs[i];
        const auto mine = gps_of(s, i + 1);
        // First both sides must agree on whether the photo is tagged at all; only then are there
        // two positions to compare.
        ASSERT_EQ(mine.has_value(), their.contains("GPSLatitude")) << zorva::json::dump_text(their);
        if (!mine) continue;
        ++both;
        // A tolerance is needed because the command rounds to seven places and exiftool's value
        // has been through the file's EXIF fractions. A millionth of a degree of latitude is about
        // 11 cm.
        EXPECT_NEAR(mine->first, their["GPSLatitude"].get<double>(), 1e-6);
        EXPECT_NEAR(mine->second, their["GPSLongitude"].get<double>(), 1e-6);
    }
    EXPECT_EQ(both, times.size() - 2);  // 09:49:50 and 10:17:40 are more than 600 s away
    EXPECT_EQ((*ours)["skipped"]["outside"], 2);
}

}  // namespace
}  // namespace tracklog
