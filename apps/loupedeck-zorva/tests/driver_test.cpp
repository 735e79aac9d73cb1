// The console driver on a fake clock: what it sends for each run of console input, when,
// with which parameters (compared as JSON text), and what it logs.
#include <gtest/gtest.h>

#include "agent_fixtures.h"
#include "driver_fakes.h"

namespace {

using namespace agent_test;
using drv::UiSnapshot;

// The default 220 leaves the thumbnail size out of cases that don't turn it. The thumb size case
// passes 470, so that a turn of 3 runs into the upper limit: the driver sends 480, then 470 for
// one step back, then 90, the lower limit, for a turn of -100.
UiSnapshot in_view(std::string name, double thumb = 220) {
    UiSnapshot ui;
    ui.view = std::move(name);
    ui.thumb_size = thumb;
    return ui;
}

// Without a mask the snapshot says that a panel is open but no mask is selected. With "masking"
// that is the case where a turn is only logged: no ask, no burst and no mask.adjust go out.
UiSnapshot panel(std::string right, std::optional<std::uint64_t> mask = std::nullopt) {
    UiSnapshot ui;
    ui.right = std::move(right);
    ui.active_mask = mask;
    return ui;
}

// Gives the driver an active photo and nothing else. In the select case the button pressed at 10
// ms, before this snapshot, sends nothing; pressed again at 30 ms it sends library.select with
// exactly that id.
UiSnapshot with_active(std::uint64_t id) {
    UiSnapshot ui;
    ui.active = id;
    return ui;
}

// The parameters are written as JSON text, so numbers must be spelled as the driver's own
// arithmetic gives them: three steps of 0.1 are expected as 0.30000000000000004, not 0.3.
// Malformed text throws while the static case table is being built, before any test runs.
Call call(long ms, std::string what, const char* params = "{}") { return {ms, std::move(what), Json::parse(params)}; }

// One row of the table, filled in by position. A row that needs a late member has to give the ones
// before it too, which is why some rows carry runs of empty braces and a 0. Members left off the
// end take the defaults below.
struct DriverCase {
    const char* name;
    std::vector<Input> inputs;
    std::vector<Call> calls;
    std::vector<std::string> logs;
    // Command name to the JSON text its ask returns. An ask with no entry here is still recorded
    // among the calls but gives the driver nothing, as the case of the failing flag query relies
    // on.
    std::map<std::string, std::string> answers = {};
    // Index of a recorded call, counted from 0, to the fake time that call takes. The entry {2,
    // 350 ms} makes the third call, sent at 500 ms, return at 850 ms.
    std::map<std::size_t, std::chrono::milliseconds> stalls = {};
    int raised = 0;               // runs of the window-raising tool
    // The default outlasts the 600 ms after which a burst closes, so a burst left open by the last
    // input still shows its endInteraction. A value below 600 shows instead what happens when the
    // inbox ends in the middle of a burst.
    long close_after = 1000;      // ms after the last input
    // Left empty, the driver's final view of the UI isn't checked at all.
    std::optional<UiSnapshot> ui_after = std::nullopt;
};

// The upper edge is 0.005 from the top, less than one move. The move is cut to what is left and
// applied to both y values, so the height stays 0.495: y0 goes from 0.005 to 0 and y1 from 0.5 to
// 0.495.
const char* const CROP_AT_TOP_EDGE = R"({"crop":{"geometry":{"rect":{"x0":0.2,"y0":0.005,"x1":0.6,"y1":0.5}}}})";
// Already at the top, the move is cut to nothing. The driver still sends crop.set, with the
// rectangle it read.
const char* const CROP_AT_TOP = R"({"crop":{"geometry":{"rect":{"x0":0.2,"y0":0,"x1":0.6,"y1":0.5}}}})";
// Sides of 0.2 around the centre 0.5. A turn of -64 would shrink them past the limit, so they stop
// at 0.1 and the centre holds: 0.5 - 0.05 = 0.45 and 0.5 + 0.05 = 0.55.
const char* const CROP_CENTRED = R"({"crop":{"geometry":{"rect":{"x0":0.4,"y0":0.4,"x1":0.6,"y1":0.6}}}})";
// With mask 7 active, ids -7 and 7.5 must not match, and the first of the two entries with id 7
// counts. Exposure starts at 3.98: one step of 0.05 would give 4.03 and is held at 4.0, then two
// steps back give 3.9. The second nudge builds on the value just sent without asking again.
// Contrast belongs to a new burst, so it asks once more and goes from 10 to 11.
const char* const MASKS = R"({"masks":[{"id":3,"adjust":{"exposure":1}},{"id":-7},{"id":7.5,"adjust":{"exposure":2}},
                              {"id":7,"adjust":{"exposure":3.98,"contrast":10}},{"id":7,"adjust":{"exposure":-1}}]})";
// Favourites come first, then the user's own, then the built-in ones, each group in list order:
// f1, f2, u1, u2, b1, b2. f2 is both favourite and built-in and counts once, as a favourite;
// entries without a text id are skipped. Slot 1 is thus f1, slot 5 is b1 and slot 8 is empty. The
// fetched list serves for 30000 ms inclusive: the press at 30000 reuses it, the one at 30001 asks
// again.
const char* const PRESETS = R"([{"id":"b1","builtin":true},{"id":"u1"},{"id":"f1","favorite":true},
                                {"id":"b2","builtin":true,"favorite":false},{"id":"u2","favorite":false,"builtin":false},
                                {"id":7,"favorite":true},{"name":"no id"},{"id":"f2","favorite":true,"builtin":true}])";
// One step of control 33. Steps are multiplied rather than sent one by one, so a turn of 2 goes
// out as a single delta of 0.1.
const char* const EXPOSURE_33 = R"({"control":"light.exposure","delta":0.05})";
// A held arrow sends at once, again after 400 ms, then each 100 ms. Released at 650 ms, it has
// sent at 0, 400, 500 and 600, and the release line counts the three repeats without the first
// press.
const char* const RIGHT = R"({"key":"right"})";
// Logged once, when repeating starts, so a tap of 120 ms leaves no line. In the stall case the
// call at 500 ms returns at 850 ms, with the repeats of 600, 700 and 800 overdue. Only two go out
// at 850, and the rhythm continues from there at 950 and 1050 instead of replaying all that was
// missed.
const char* const HELD_RIGHT = "giữ → 400 ms chưa nhả → lặp";

// In a snapshot the first time is its arrival and the second when it was sent. One sent no later
// than the driver's own last UI change is dropped: after the press at 100, the snapshot sent at
// 100 is ignored and the turn at 200 still means Dehaze, while the one sent at 250 is taken and
// the turn at 400 scales the crop. A burst closes at the driver's first wake at least 600 ms after
// its last nudge, hence 620 rather than 600 in the case with a snapshot at 320.
const DriverCase DRIVER_CASES[] = {
    // Lookup: context, layers and their fallbacks.
    {"library_turn_is_a_quick_adjust",
     {snapshot(0, 0, in_view("photoGrid")), turn(10, 33, 1)},
     {call(10, "run develop.quickAdjust", EXPOSURE_33)},
     {}},
    {"square_grid_is_the_library_too",
     {snapshot(0, 0, in_view("squareGrid")), turn(10, 33, 1)},
     {call(10, "run develop.quickAdjust", EXPOSURE_33)},
     {}},
    {"fn_turn_uses_the_fn_layer",
     {press(0, 110), turn(100, 33, 1), release(200, 110)},
     {call(100, "run develop.beginInteraction", R"({"label":"Exposure Clipping"})"),
      call(100, "run develop.adjust", EXPOSURE_33), call(700, "run develop.endInteraction")},
     {}},
    {"fn_in_crop_tries_the_loupe_fn_rows_before_crop_layer_0",
     {snapshot(0, 0, panel("crop")), press(10, 110), press(20, 114), release(30, 114), release(40, 110)},
     {call(20, "run panel.remove")},
     {}},
    {"custom_mode_layer_and_its_fallback",
     {press(0, 117), release(10, 117), turn(100, 37, 1), turn(200, 41, 1), press(300, 117)},
     {call(100, "run develop.beginInteraction", R"({"label":"Split Toning Shadow Hue"})"),
      call(100, "run develop.adjust", R"({"control":"grading.shadows.hue","delta":2.0})"),
      call(200, "run develop.endInteraction"), call(200, "run develop.beginInteraction", R"({"label":"Dehaze"})"),
      call(200, "run develop.adjust", R"({"control":"effects.dehaze","delta":1.0})"),
      call(800, "run develop.endInteraction")},
     {"Custom Mode BẬT (đường cong, split toning, sharpen, khử nhiễu)", "Custom Mode TẮT"}},
    {"library_never_falls_back_to_loupe_rows",
     {snapshot(0, 0, in_view("photoGrid")), turn(10, 1, 1), press(20, 110), press(30, 52), release(40, 52),
      release(50, 110)},
     {call(30, "run develop.wb", R"({"mode":"auto"})")},
     {"Núm P1 (Hue): chưa gán"}},
    {"unmapped_controls_are_logged",
     {turn(0, 43, 1), press(10, 120), press(20, 65), turn(30, 47, -1)},
     {},
     {"Núm CC 43: chưa gán", "Nút note 120: chưa gán", "Col: hàng sao ↔ nhãn màu (thiết bị tự đổi)",
      "Núm CC 47: chưa gán"}},

    // Bursts: one undo step per run of nudges of one value.
    {"a_run_of_turns_is_one_burst",
     {turn(0, 33, 1), turn(200, 33, 2)},
     {call(0, "run develop.beginInteraction", R"({"label":"Exposure"})"), call(0, "run develop.adjust", EXPOSURE_33),
      call(200, "run develop.adjust", R"({"control":"light.exposure","delta":0.1})"),
      call(800, "run develop.endInteraction")},
     {}},
    {"the_burst_ends_at_the_first_wake_after_600_ms",
     {turn(0, 33, 1), snapshot(320, 320, UiSnapshot{})},
     {call(0, "run develop.beginInteraction", R"({"label":"Exposure"})"), call(0, "run develop.adjust", EXPOSURE_33),
      call(620, "run develop.endInteraction")},
     {}},
    {"another_control_opens_a_second_burst",
     {turn(0, 41, 1), turn(300, 33, 1)},
     {call(0, "run develop.beginInteraction", R"({"label":"Dehaze"})"),
      call(0, "run develop.adjust", R"({"control":"effects.dehaze","delta":1.0})"),
      call(300, "run develop.endInteraction"), call(300, "run develop.beginInteraction", R"({"label":"Exposure"})"),
      call(300, "run develop.adjust", EXPOSURE_33), call(900, "run develop.endInteraction")},
     {}},
    {"a_command_ends_the_burst",
     {turn(0, 33, 1), press(100, 95)},
     {call(0, "run develop.beginInteraction", R"({"label":"Exposure"})"), call(0, "run develop.adjust", EXPOSURE_33),
      call(100, "run develop.endInteraction"), call(100, "run edit.undo")},
     {}},
    {"stopping_ends_the_burst",
     {turn(0, 33, 1)},
     {call(0, "run develop.beginInteraction", R"({"label":"Exposure"})"), call(0, "run develop.adjust", EXPOSURE_33),
      call(250, "run develop.endInteraction")},
     {},
     {},
     {},
     0,
     250},

    // Key repeat.
    {"a_held_arrow_repeats",
     {snapshot(0, 0, in_view("photoGrid")), press(0, 79), release(650, 79)},
     {call(0, "write ui.key", RIGHT), call(400, "write ui.key", RIGHT), call(500, "write ui.key", RIGHT),
      call(600, "write ui.key", RIGHT)},
     {HELD_RIGHT, "nhả → sau 650 ms (lặp 3 lần)"}},
    {"a_quick_tap_logs_nothing",
     {snapshot(0, 0, in_view("photoGrid")), press(0, 79), release(120, 79)},
     {call(0, "write ui.key", RIGHT)},
     {}},
    {"a_stall_gives_one_catch_up",
     {snapshot(0, 0, in_view("photoGrid")), press(0, 79), release(1100, 79)},
     {call(0, "write ui.key", RIGHT), call(400, "write ui.key", RIGHT), call(500, "write ui.key", RIGHT),
      call(850, "write ui.key", RIGHT), call(850, "write ui.key", RIGHT), call(950, "write ui.key", RIGHT),
      call(1050, "write ui.key", RIGHT)},
     {HELD_RIGHT, "nhả → sau 1100 ms (lặp 6 lần)"},
     {},
     {{2, std::chrono::milliseconds(350)}}},
    {"a_lost_release_restarts_the_repeat",
     {snapshot(0, 0, in_view("photoGrid")), press(0, 79), press(250, 79), release(700, 79)},
     {call(0, "write ui.key", RIGHT), call(250, "write ui.key", RIGHT), call(650, "write ui.key", RIGHT)},
     {"! → nhấn lại khi chưa nhận nhả (sau 250 ms) — thiết bị mất tín hiệu nhả", HELD_RIGHT,
      "nhả → sau 450 ms (lặp 1 lần)"}},
    {"a_non_repeating_press_clears_the_held_button",
     {snapshot(0, 0, in_view("photoGrid")), press(0, 79), press(100, 66), release(700, 79)},
     {call(0, "write ui.key", RIGHT), call(100, "run photo.rate", R"({"rating":1,"toggle":true})")},
     {}},
    {"next_photo_and_crop_moves_repeat_too",
     {press(0, 79), release(450, 79), snapshot(500, 500, panel("crop")), press(600, 79), release(1050, 79)},
     {call(0, "run library.next"), call(400, "run library.next"), call(600, "ask develop.get"),
      call(1000, "ask develop.get")},
     {HELD_RIGHT, "nhả → sau 450 ms (lặp 1 lần)",
      HELD_RIGHT, "nhả → sau 450 ms (lặp 1 lần)"}},

    // Fn as a button of its own.
    {"fn_alone_brings_zorva_to_front",
     {press(0, 110), release(50, 110)},
     {},
     {},
     {},
     {},
     1},

    // Snapshots against the driver's own UI changes.
    {"a_snapshot_sent_before_a_local_change_is_dropped",
     {press(100, 54), snapshot(150, 100, panel("crop")), turn(200, 41, 1), snapshot(300, 250, panel("crop")),
      turn(400, 41, 1)},
     {call(100, "write ui.set", R"({"view":"detail","right":"edit"})"),
      call(200, "run develop.beginInteraction", R"({"label":"Dehaze"})"),
      call(200, "run develop.adjust", R"({"control":"effects.dehaze","delta":1.0})"),
      call(400, "run develop.endInteraction"), call(400, "ask develop.get")},
     {}},
    {"a_later_snapshot_replaces_the_whole_belief",
     {snapshot(0, 0, in_view("photoGrid", 300)), snapshot(100, 50, panel("masking", 4))},
     {},
     {},
     {},
     {},
     0,
     1000,
     panel("masking", 4)},
    {"thumb_size_is_not_undone_by_a_stale_snapshot",
     {snapshot(0, 0, in_view("photoGrid", 470)), turn(100, 42, 3), snapshot(200, 50, in_view("photoGrid", 470)),
      turn(300, 42, -1), turn(400, 42, -100)},
     {call(100, "write ui.set", R"({"thumbSize":480.0})"), call(300, "write ui.set", R"({"thumbSize":470.0})"),
      call(400, "write ui.set", R"({"thumbSize":90.0})")},
     {}},

    // Actions.
    {"mask_adjust_without_a_mask_only_logs",
     {snapshot(0, 0, panel("masking")), turn(10, 33, 1)},
     {},
     {"Localized Exposure: chưa chọn mask nào"}},
    {"mask_adjust_clamps_and_asks_once_per_mask_and_burst",
     {snapshot(0, 0, panel("masking", 7)), turn(10, 33, 1), turn(100, 33, -2), turn(200, 46, 1)},
     {call(10, "run develop.beginInteraction", R"({"label":"Localized Exposure"})"), call(10, "ask develop.get"),
      call(10, "run mask.adjust", R"({"id":7,"values":{"exposure":4.0}})"),
      call(100, "run mask.adjust", R"({"id":7,"values":{"exposure":3.9}})"),
      call(200, "run develop.endInteraction"),
      call(200, "run develop.beginInteraction", R"({"label":"Localized Contrast"})"), call(200, "ask develop.get"),
      call(200, "run mask.adjust", R"({"id":7,"values":{"contrast":11.0}})"), call(800, "run develop.endInteraction")},
     {},
     {{"develop.get", MASKS}}},
    {"mask_reset_sets_the_active_mask_value_to_0",
     {snapshot(0, 0, panel("masking", 7)), press(10, 45)},
     {call(10, "run mask.adjust", R"({"values":{"clarity":0}})")},
     {}},
    {"move_crop_stops_at_the_edge",
     {snapshot(0, 0, panel("crop")), press(10, 76), release(20, 76)},
     {call(10, "ask develop.get"), call(10, "run crop.set", R"({"rect":[0.2,0.0,0.6,0.495]})")},
     {},
     {{"develop.get", CROP_AT_TOP_EDGE}}},
    {"move_crop_at_the_top_sends_the_same_rectangle",
     {snapshot(0, 0, panel("crop")), press(10, 76), release(20, 76)},
     {call(10, "ask develop.get"), call(10, "run crop.set", R"({"rect":[0.2,0.0,0.6,0.5]})")},
     {},
     {{"develop.get", CROP_AT_TOP}}},
    {"scale_crop_keeps_sides_of_a_tenth",
     {snapshot(0, 0, panel("crop")), turn(10, 41, -64)},
     {call(10, "ask develop.get"), call(10, "run crop.set", R"({"rect":[0.45,0.45,0.55,0.55]})")},
     {},
     {{"develop.get", CROP_CENTRED}}},
    {"scale_crop_without_a_rectangle_sends_nothing",
     {snapshot(0, 0, panel("crop")), turn(10, 41, 1)},
     {call(10, "ask develop.get")},
     {},
     {{"develop.get", R"({"crop":{"geometry":{"rect":{"x0":0.2,"y0":"0","x1":0.6,"y1":0.5}}}})"}}},
    {"step_runs_at_most_five_times",
     {snapshot(0, 0, in_view("photoGrid")), turn(10, 41, 9), turn(20, 41, 0), turn(30, 41, -2)},
     {call(10, "run library.next"), call(10, "run library.next"), call(10, "run library.next"),
      call(10, "run library.next"), call(10, "run library.next"), call(30, "run library.previous"),
      call(30, "run library.previous")},
     {}},
    {"toggle_flag_clears_the_photos_own_flag",
     {press(10, 49), press(20, 50)},
     {call(10, "ask photo.inspect"), call(10, "run photo.unflag"), call(20, "ask photo.inspect"),
      call(20, "run photo.reject")},
     {},
     {{"photo.inspect", R"({"flag":"pick"})"}}},
    {"toggle_flag_sets_the_flag_when_the_ask_fails",
     {press(10, 49)},
     {call(10, "ask photo.inspect"), call(10, "run photo.pick")},
     {}},
    {"toggle_filter_pairs",
     {press(0, 110), press(10, 68), press(20, 68), press(30, 68), press(40, 69), release(50, 110)},
     {call(10, "run library.filter", R"({"rating":3,"ratingOp":"atLeast"})"), call(20, "run library.clearFilter"),
      call(30, "run library.filter", R"({"rating":3,"ratingOp":"atLeast"})"),
      call(40, "run library.filter", R"({"rating":4,"ratingOp":"atLeast"})")},
     {}},
    {"preset_slots_in_favourite_user_builtin_order",
     {press(0, 80), press(30000, 84), press(30001, 81), press(30002, 87)},
     {call(0, "ask presets.list"), call(0, "run preset.apply", R"({"id":"f1"})"),
      call(30000, "run preset.apply", R"({"id":"b1"})"), call(30001, "ask presets.list"),
      call(30001, "run preset.apply", R"({"id":"f2"})")},
     {"Preset ô 8: Zorva chưa có đủ preset"},
     {{"presets.list", PRESETS}}},
    {"preset_slot_beyond_the_list_is_logged",
     {press(0, 84)},
     {call(0, "ask presets.list")},
     {"Preset ô 5: Zorva chưa có đủ preset"},
     {{"presets.list", R"([{"id":"a"},{"id":"b"},{"id":"c"}])"}}},
    {"reset_of_the_eight_hues_in_band_order",
     {press(0, 110), press(10, 98)},
     {call(10, "run develop.resetControl", R"({"control":"mixer.red.hue"})"),
      call(10, "run develop.resetControl", R"({"control":"mixer.orange.hue"})"),
      call(10, "run develop.resetControl", R"({"control":"mixer.yellow.hue"})"),
      call(10, "run develop.resetControl", R"({"control":"mixer.green.hue"})"),
      call(10, "run develop.resetControl", R"({"control":"mixer.aqua.hue"})"),
      call(10, "run develop.resetControl", R"({"control":"mixer.blue.hue"})"),
      call(10, "run develop.resetControl", R"({"control":"mixer.purple.hue"})"),
      call(10, "run develop.resetControl", R"({"control":"mixer.magenta.hue"})")},
     {}},
    {"rotate_crop_in_the_loupe_opens_the_crop_panel_first",
     {turn(0, 48, 3), snapshot(50, 0, UiSnapshot{}), turn(100, 41, 1)},
     {call(0, "run panel.crop"),
      call(0, "run develop.beginInteraction", R"({"label":"Activate Crop Tool By Rotation"})"),
      call(0, "run develop.adjust", R"({"control":"crop.angle","delta":0.30000000000000004})"),
      call(100, "run develop.endInteraction"), call(100, "ask develop.get")},
     {}},
    {"rotate_crop_in_the_crop_panel",
     {snapshot(0, 0, panel("crop")), turn(10, 48, 3)},
     {call(10, "run develop.beginInteraction", R"({"label":"Rotate Crop Area"})"),
      call(10, "run develop.adjust", R"({"control":"crop.angle","delta":0.30000000000000004})"),
      call(610, "run develop.endInteraction")},
     {}},
    {"select_active_only_and_unsupported",
     {press(0, 110), press(10, 77), snapshot(20, 20, with_active(21)), press(30, 77), press(40, 54)},
     {call(30, "run library.select", R"({"ids":[21]})")},
     {"Toggle Show Quick Collection: Zorva chưa hỗ trợ — Zorva chưa có nguồn Quick Collection riêng"}},
};

// GoogleTest finds this by the argument's namespace when it prints a parameter. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const DriverCase& c, std::ostream* out) { *out << c.name; }

class DriverTable : public testing::TestWithParam<DriverCase> {};

// Plays one row from start to end on the fake clock and then compares everything the driver did.
// Clock, recorder, inbox and driver are built anew for each row, so no belief, burst or preset
// list carries over from one case to the next.
TEST_P(DriverTable, SendsAndLogs) {
    const auto& c = GetParam();
    LogCapture log;
    TempDir dir;
    const auto raised = dir / "raised";
    loupedeck_zorva::platform::Tools tools;
    // The script stands in for the real window tool and appends its arguments as one line per run,
    // which lets the test count the runs without a desktop.
    tools.wmctrl = write_script(dir / "wmctrl", "echo \"$@\" >> '" + raised.string() + "'");

    auto clock = std::make_shared<FakeClock>();
    auto recorder = std::make_shared<Recorder>(*clock);
    for (const auto& [name, text] : c.answers) recorder->answers[name] = Json::parse(text);
    recorder->stalls = c.stalls;
    // The last input is taken to be the latest, so a row has to list its inputs in order of time.
    const long last = c.inputs.empty() ? 0 : c.inputs.back().ms;
    // The inbox reports its end at this moment. For a single turn at 0 with 250 ms to go, the
    // driver must close the burst at 250, before its 600 ms are over.
    ScriptedInbox inbox(*clock, c.inputs, last + c.close_after);

    // These are the real bindings, not a test table, so changing what a button or dial does also
    // changes the rows above.
    drv::Driver driver(recorder, clock, loupedeck_zorva::actions::BINDINGS, tools);
    // Returns once the inbox has ended, so the checks below see the complete record.
    driver.run(inbox);

    // Whole lists are compared, so an extra call, a missing one, a swapped pair or a wrong
    // millisecond each fails the case.
    EXPECT_EQ(recorder->calls, c.calls);
    EXPECT_EQ(log.lines(), c.logs);
    std::string expected_raises;
    for (int i = 0; i < c.raised; ++i) expected_raises += "-a Kelvara Zorva\n";
    // A missing file reads as empty text, so a row that expects no raise fails if one happens.
    EXPECT_EQ(fs::exists(raised) ? read_file(raised) : "", expected_raises);
    if (c.ui_after) EXPECT_EQ(driver.ui(), *c.ui_after);
}

// The row names become test names. GoogleTest requires them to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Console, DriverTable, testing::ValuesIn(DRIVER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
