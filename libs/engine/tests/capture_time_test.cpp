// "photo.setCaptureTime": the cases of setting and shifting, its refusals, and random times,
// shifts and modes against Python's datetime.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "library_commands.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"

namespace capture_time {
namespace {

using nlohmann::json;
using zorva::engine::Session;
namespace zm = zorva::catalog::model;

constexpr const char* COMMAND = "photo.setCaptureTime";

// One photo per text; "" leaves "captured" absent, so the imported time counts.
Session with_times(const std::vector<std::string>& captured, const std::string& imported = "2026-09-28T09:30:00") {
    Session s;
    for (std::size_t i = 0; i < captured.size(); ++i) {
        // Ids and file names count from 1, so entry i of the list becomes photo i + 1. Checks
        // further down rely on this when they pair a position with an id.
        auto p = zm::Photo::create(zm::PhotoId{i + 1}, zm::Source::file("/p/" + std::to_string(i + 1) + ".jpg"),
                                   std::to_string(i + 1) + ".jpg", "JPG", 60, 40, imported);
        if (!captured[i].empty()) p.captured = captured[i];
        samples::add(s, std::move(p));
    }
    return s;
}

// "-" marks a photo with no captured time. The list follows the order of the catalog's photos, and
// the tests count on that being the order of the ids.
std::vector<std::string> times_of(const Session& s) {
    std::vector<std::string> out;
    for (const auto& [id, photo] : s.library.catalog.photos()) out.push_back(photo->captured.value_or("-"));
    return out;
}

// Every case starts from a fresh session with all its photos selected, and checks the answer, the
// stored times and the undo stack together.
TEST(CaptureTime, CasesOfSettingAndShifting) {
    struct Case {
        const char* name;
        std::vector<std::string> captured;
        std::uint64_t active;
        json params;
        std::string answer;  // the result's JSON text or the error
        std::vector<std::string> after;
    };
    const std::string day = "2024-05-01T";
    // The active photo is the reference for `time`, and the others move by the same difference.
    // With photo 2 active, 10:05 to 12:00 is a shift of 1:55, which takes photo 1 from 10:00 to
    // 11:55.
    const std::vector<std::string> two = {day + "10:00:00", day + "10:05:00"};
    // Halves round away from zero, so 0.5 gives one second on and -0.5 one second back. There are
    // two limits. 10,000 years of 8766 hours are 87,660,000 hours, so 87,660,001 is refused as a
    // shift, and so are 4e11 seconds, past 3.15576e11. A shift of 9000 x 8766 hours is under that
    // limit and fails only because the photo's year would leave 0000 to 9999. One such photo
    // refuses the whole command, and the message counts them all.
    const Case cases[] = {
        {"time_moves_the_others_by_as_much", two, 1, {{"time", day + "12:00:00"}},
         R"({"captured":["2024-05-01T12:00:00","2024-05-01T12:05:00"],"changed":2})",
         {day + "12:00:00", day + "12:05:00"}},
        {"reference_is_the_active_photo", two, 2, {{"time", day + "12:00:00"}},
         R"({"captured":["2024-05-01T11:55:00","2024-05-01T12:00:00"],"changed":2})",
         {day + "11:55:00", day + "12:00:00"}},
        {"each_gives_every_photo_the_time", two, 1, {{"time", day + "12:00:00"}, {"each", true}},
         R"({"captured":["2024-05-01T12:00:00","2024-05-01T12:00:00"],"changed":2})",
         {day + "12:00:00", day + "12:00:00"}},
        {"each_plus_shift", two, 1, {{"time", day + "12:00:00"}, {"each", true}, {"shift", 30}},
         R"({"captured":["2024-05-01T12:00:30","2024-05-01T12:00:30"],"changed":2})",
         {day + "12:00:30", day + "12:00:30"}},
        {"each_not_true_is_false", two, 1, {{"time", day + "12:00:00"}, {"each", "yes"}},
         R"({"captured":["2024-05-01T12:00:00","2024-05-01T12:05:00"],"changed":2})",
         {day + "12:00:00", day + "12:05:00"}},
        {"hours_back_one_and_a_half", two, 1, {{"hours", -1.5}},
         R"({"captured":["2024-05-01T08:30:00","2024-05-01T08:35:00"],"changed":2})",
         {day + "08:30:00", day + "08:35:00"}},
        {"half_second_rounds_up", {day + "10:00:00"}, 1, {{"shift", 0.5}},
         R"({"captured":["2024-05-01T10:00:01"],"changed":1})", {day + "10:00:01"}},
        {"minus_half_second_rounds_down", {day + "10:00:00"}, 1, {{"shift", -0.5}},
         R"({"captured":["2024-05-01T09:59:59"],"changed":1})", {day + "09:59:59"}},
        {"shift_not_a_number_is_zero", {day + "10:00:00"}, 1, {{"shift", "60"}, {"hours", nullptr}},
         R"({"captured":["2024-05-01T10:00:00"],"changed":0})", {day + "10:00:00"}},
        {"zone_suffix_kept", {day + "10:00:00+02:00"}, 1, {{"shift", 60}},
         R"({"captured":["2024-05-01T10:01:00+02:00"],"changed":1})", {day + "10:01:00+02:00"}},
        {"fraction_kept", {day + "10:00:00.250"}, 1, {{"shift", -1}},
         R"({"captured":["2024-05-01T09:59:59.250"],"changed":1})", {day + "09:59:59.250"}},
        {"imported_time_shifted_and_always_changed", {""}, 1, {{"shift", 0}},
         R"({"captured":["2026-09-28T09:30:00"],"changed":1})", {"2026-09-28T09:30:00"}},
        {"date_alone_is_midnight", {day + "10:00:00"}, 1, {{"time", "2024-06-02"}},
         R"({"captured":["2024-06-02T00:00:00"],"changed":1})", {"2024-06-02T00:00:00"}},
        {"same_time_changes_nothing", {day + "10:00:00"}, 1, {{"time", day + "10:00:00"}},
         R"({"captured":["2024-05-01T10:00:00"],"changed":0})", {day + "10:00:00"}},
        {"unreadable_photo_passed_over", {"someday", day + "10:00:00"}, 2, {{"shift", 60}},
         R"({"captured":["2024-05-01T10:01:00"],"changed":1})", {"someday", day + "10:01:00"}},
        {"nine_thousand_years_out_for_one", {day + "10:00:00"}, 1, {{"hours", 9000 * 8766}},
         "invalid parameters for `photo.setCaptureTime`: the shift would take 1 photo(s) outside the years "
         "0000\u20139999; nothing was changed",
         {day + "10:00:00"}},
        {"out_of_range_counts_three", {"9999-12-31T23:00:00", "9999-12-31T22:00:00", "9999-12-31T23:59:00", day +
         "10:00:00"}, 1, {{"hours", 2}},
         "invalid parameters for `photo.setCaptureTime`: the shift would take 3 photo(s) outside the years "
         "0000\u20139999; nothing was changed",
         {"9999-12-31T23:00:00", "9999-12-31T22:00:00", "9999-12-31T23:59:00", day + "10:00:00"}},
        {"shift_more_than_ten_thousand_years", {day + "10:00:00"}, 1, {{"shift", 4e11}},
         "invalid parameters for `photo.setCaptureTime`: the shift is more than 10,000 years", {day + "10:00:00"}},
        {"hours_more_than_ten_thousand_years", {day + "10:00:00"}, 1, {{"hours", 87'660'001}},
         "invalid parameters for `photo.setCaptureTime`: the shift is more than 10,000 years", {day + "10:00:00"}},
        {"not_a_date", {day + "10:00:00"}, 1, {{"time", "2024-02-30T10:00:00"}},
         "invalid parameters for `photo.setCaptureTime`: `2024-02-30T10:00:00` is not a date (YYYY-MM-DDTHH:MM:SS)",
         {day + "10:00:00"}},
        {"reference_date_does_not_parse", {"someday"}, 1, {{"time", day + "12:00:00"}},
         "invalid parameters for `photo.setCaptureTime`: the photo's date doesn't parse", {"someday"}},
        {"ids_not_in_the_catalog", {day + "10:00:00"}, 1, {{"ids", {7}}},
         "invalid parameters for `photo.setCaptureTime`: no photos", {day + "10:00:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = with_times(c.captured);
        std::vector<std::uint64_t> all;
        for (std::uint64_t id = 1; id <= c.captured.size(); ++id) all.push_back(id);
        library_cmds::select_ids(s, all, c.active);
        // Kept for the cases that change nothing: there the entire catalog has to equal this copy,
        // not just the times.
        const auto before = s.library.catalog.to_snapshot();
        const auto r = s.execute(COMMAND, c.params);
        // One field serves both outcomes, since a success is compared by its JSON text and a
        // refusal by its message.
        EXPECT_EQ(r ? zorva::json::dump_text(*r) : r.error().message(), c.answer);
        std::vector<std::string> after;
        for (const auto& t : c.after) after.push_back(t);
        auto got = times_of(s);
        // A photo still without a captured time counts with its imported one, looked up by id.
        for (std::size_t i = 0; i < got.size(); ++i)
            if (got[i] == "-") got[i] = s.library.catalog.photos().at(zm::PhotoId{i + 1})->imported;
        EXPECT_EQ(got, after);
        // False for a refusal too, as the result is only read when there is one. A command that
        // changes nothing must not leave an undo step.
        const bool changed = r && r->at("changed").get<std::size_t>() > 0;
        EXPECT_EQ(s.library.stacks.undo.size(), changed ? 1u : 0u);
        if (changed) EXPECT_EQ(s.library.stacks.undo.back().label, "Edit Capture Time");
        if (!changed) EXPECT_EQ(s.library.catalog.to_snapshot(), before);
    }
}

// The reference moves one day, and so do the others. The second photo has no captured time, so its
// imported 2026-09-28T09:30:00 is what moves, and the result is stored as captured. Undo has to
// take that value away again, which the snapshot comparison covers.
TEST(CaptureTime, UndoPutsEveryTimeBack) {
    Session s = with_times({"2024-05-01T10:00:00", "", "2024-05-01T10:05:00+01:00"});
    library_cmds::select_ids(s, {1, 2, 3}, 1);
    const auto before = s.library.catalog.to_snapshot();
    ASSERT_TRUE(s.execute(COMMAND, {{"time", "2024-05-02T10:00:00"}}));
    EXPECT_EQ(times_of(s), (std::vector<std::string>{"2024-05-02T10:00:00", "2026-09-29T09:30:00",
                                                      "2024-05-02T10:05:00+01:00"}));
    ASSERT_TRUE(s.execute("edit.undo", json::object()));
    EXPECT_EQ(s.library.catalog.to_snapshot(), before);
}

// The ids in the parameters name a photo that exists, yet they don't stand in for a selection: the
// command is refused as unavailable, not for its parameters.
TEST(CaptureTime, NothingSelectedIsRefused) {
    Session s = with_times({"2024-05-01T10:00:00"});
    const auto r = s.execute(COMMAND, {{"ids", {1}}, {"shift", 5}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "command `photo.setCaptureTime` is not available right now: no photos selected");
}

// Random times of the years 0001 to 9999 with a zone or fraction now and then, random shifts
// and hours (halves among them), in the three modes.
TEST(CaptureTime, RandomCasesAgreeWithPythonDatetime) {
    // The seed is fixed so that a failure can be run again. Standard library distributions may
    // differ between implementations, so another toolchain can draw other cases.
    std::mt19937_64 rng(20260930);
    const auto pick = [&](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
    };
    const auto random_time = [&] {
        const auto year = pick(1, 9999);
        const auto month = pick(1, 12);
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        // The day is drawn within the month's real length, February by leap year, so every text is
        // a date that exists.
        const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const auto day = pick(1, days[month - 1]);
        return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, month, day, pick(0, 23), pick(0, 59),
                           pick(0, 59));
    };
    // Three empty entries of seven leave a good share of the times plain; the last entry joins a
    // fraction and a zone.
    const char* suffixes[] = {"", "", "", "+02:00", "Z", ".250", ".5-05:30"};
    // All of these stay far below the 10,000-year limit (3000 years is the longest), so the year
    // range is the only refusal the loop below has to expect.
    const auto random_shift = [&]() -> double {
        switch (pick(0, 4)) {
            case 0: return 0;
            case 1: return static_cast<double>(pick(-100'000, 100'000)) + 0.5;  // a half
            case 2: return std::uniform_real_distribution<double>(-1e9, 1e9)(rng);
            case 3: return static_cast<double>(pick(-3000, 3000)) * 3.15576e7;  // up to 3,000 years
            default: return static_cast<double>(pick(-86'400, 86'400));
        }
    };
    const auto random_hours = [&]() -> double {
        switch (pick(0, 3)) {
            case 0: return 0;
            case 1: return static_cast<double>(pick(-96, 96)) / 4.0;
            case 2: return std::uniform_real_distribution<double>(-50, 50)(rng);
            // 0.5 / 3600 of an hour is half a second, which puts the shift on or next to a
            // rounding boundary. A double can't hold that fraction exactly, so this tests that the
            // command and the Python reference round alike even there.
            default: return static_cast<double>(pick(-1000, 1000)) + 0.5 / 3600.0;
        }
    };

    // What the engine is given for one case. It runs parallel to the entry of the same index in
    // `cases`, which goes to Python.
    struct Run {
        json params;
        std::vector<std::optional<std::string>> captured;
        std::vector<std::string> imported;
        std::uint64_t active = 1;
    };
    std::vector<Run> runs;
    json cases = json::array();
    for (int n = 0; n < 400; ++n) {
        Run run;
        const auto count = pick(1, 4);
        json photos = json::array();
        for (std::int64_t i = 0; i < count; ++i) {
            const std::string text = random_time() + suffixes[pick(0, std::size(suffixes) - 1)];
            const bool has_captured = pick(0, 5) != 0;
            // The text with the suffix goes into whichever field counts. When the photo has a
            // captured time, the imported one is an unrelated random time that must not influence
            // the answer.
            run.captured.push_back(has_captured ? std::optional(text) : std::nullopt);
            run.imported.push_back(has_captured ? random_time() : text);
            photos.push_back({{"captured", has_captured ? json(text) : json(nullptr)}, {"imported", run.imported.back()}});
        }
        run.active = static_cast<std::uint64_t>(pick(1, count));
        const auto mode = pick(0, 2);  // shift only, reference, each
        run.params = {{"shift", random_shift()}, {"hours", random_hours()}};
        json time = nullptr;
        if (mode > 0) {
            std::string t = random_time();
            // One time in five only the first ten characters, the date, are sent, which means
            // midnight.
            if (pick(0, 4) == 0) t = t.substr(0, 10);
            time = t;
            run.params["time"] = t;
            if (mode == 2) run.params["each"] = true;
        }
        // Built before `run` is moved away below. Python gets the reference as an index from 0, so
        // active photo 1 becomes `ref` 0.
        cases.push_back({{"photos", photos},
                         {"time", time},
                         {"each", mode == 2},
                         {"ref", run.active - 1},
                         {"shift", run.params["shift"]},
                         {"hours", run.params["hours"]}});
        runs.push_back(std::move(run));
    }
    zorva_test::TempDir dir;
    zorva_test::write_text(dir / "cases.json", zorva::json::dump_text(cases));
    std::string out;
    // The script's output holds one line of JSON per case in the order given; the loop reads them
    // in step and stops at a missing line.
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/capture_time_ref.py",
                                       zorva_test::shell_quote(dir / "cases.json"), out));
    std::istringstream lines(out);
    std::size_t out_of_range = 0;
    for (std::size_t n = 0; n < runs.size(); ++n) {
        SCOPED_TRACE(zorva::json::dump_text(cases[n]));
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        const json want = zorva::json::parse_text(line);
        Session s;
        for (std::size_t i = 0; i < runs[n].captured.size(); ++i) {
            auto p = zm::Photo::create(zm::PhotoId{i + 1}, zm::Source::file("/p/" + std::to_string(i) + ".jpg"),
                                       std::to_string(i) + ".jpg", "JPG", 60, 40, runs[n].imported[i]);
            p.captured = runs[n].captured[i];
            samples::add(s, std::move(p));
        }
        std::vector<std::uint64_t> all;
        for (std::uint64_t id = 1; id <= runs[n].captured.size(); ++id) all.push_back(id);
        library_cmds::select_ids(s, all, runs[n].active);
        const auto r = s.execute(COMMAND, runs[n].params);
        // An "out" key holds the number of photos that would leave the year range. The message has
        // to give the same number and the undo stack has to stay empty.
        if (want.contains("out")) {
            ++out_of_range;
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(),
                      fmt::format("invalid parameters for `photo.setCaptureTime`: the shift would take {} photo(s) "
                                  "outside the years 0000\u20139999; nothing was changed",
                                  want["out"].get<int>()));
            EXPECT_TRUE(s.library.stacks.undo.empty());
            continue;
        }
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ((*r)["captured"], want["captured"]);
        EXPECT_EQ((*r)["changed"], want["changed"]);
        std::vector<std::string> stored;
        // A photo without a captured time would show as "" and fail here, so this also checks that
        // imported times end up stored as captured, even when the shift is zero.
        for (const auto& [id, photo] : s.library.catalog.photos()) stored.push_back(photo->captured.value_or(""));
        EXPECT_EQ(json(stored), want["captured"]);
    }
    // Both kinds of answer were met.
    EXPECT_GT(out_of_range, 0u);
    EXPECT_LT(out_of_range, runs.size());
}

}  // namespace
}  // namespace capture_time
