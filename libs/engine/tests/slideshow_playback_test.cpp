// The slideshow's playback: the order of a show (in sequence, shuffled from a seed, and each new
// lap), its clock with pauses, fades, title screens, waiting for a picture that is not ready,
// and the user's steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "python_ref.h"
#include "zorva/engine/slideshow/playback.h"

namespace zorva::engine::slideshow {
namespace {

using ::zorva::slideshow::playback::PlaybackSettings;

// Plays shows with a made-up clock: the tests pass every time in as a number and tell tick through
// a predicate which pictures are ready, so nothing waits or renders. A show is a plain value that
// can be copied and compared, which lets a test run a copy ahead and hold the original against it.
// Photo ids start at 101, so index i in a show's order is the photo 101 + i throughout. The
// position moves in three ways: advance goes one item on, tick moves when the current item's time
// is up, and step follows the user's count.
std::vector<PhotoId> ids(std::uint64_t n) {
    std::vector<PhotoId> out;
    for (std::uint64_t i = 1; i <= n; ++i) out.push_back(PhotoId{100 + i});
    return out;
}

// The defaults, 4 s per slide with a 1 s fade, are the numbers behind the times expected further
// down.
PlaybackSettings settings(bool random, bool repeat, double slide = 4, double fade = 1) {
    PlaybackSettings s;
    s.random_order = random;
    s.repeat = repeat;
    s.slide_duration = slide;
    s.fade_duration = fade;
    return s;
}

// Here `first` is an index, not an id: 3 becomes photo 104. The show's clock starts at 0, so the
// first item's time counts from there.
Playback show(std::uint64_t n, std::optional<std::uint64_t> first, const PlaybackSettings& s, std::uint64_t seed = 1) {
    auto p = Playback::create(ids(n), first ? std::optional(PhotoId{101 + *first}) : std::nullopt, s, seed, 0.0);
    EXPECT_TRUE(p.has_value());
    return *p;
}

// The photos of `laps` laps, advancing one by one.
std::vector<std::vector<std::size_t>> laps_of(Playback p, std::size_t laps) {
    std::vector<std::vector<std::size_t>> out(laps);
    // Takes the show by value, so the caller's copy stays at its start. The lap number rises when
    // advance passes the last photo; a show that does not repeat stops moving instead, which ends
    // the loop. Works only for shows without title screens, since each item is read as a photo.
    while (p.lap < laps) {
        out[p.lap].push_back(static_cast<std::size_t>(p.current_photo()->value - 101));
        if (!std::holds_alternative<event::Moved>(p.advance())) break;
    }
    return out;
}

// Readiness for tests that are not about waiting: every picture is there at once.
const auto always = [](const Item&) { return true; };

TEST(PlaybackOrder, SequenceModeStartsAtTheGivenPhotoAndWraps) {
    const auto p = show(10, 3, settings(false, true));
    // The photos before the chosen one are not dropped but come at the end of the lap.
    EXPECT_EQ(p.order, (std::vector<std::size_t>{3, 4, 5, 6, 7, 8, 9, 0, 1, 2}));
    // An absent or unknown first photo starts at the first.
    EXPECT_EQ(show(3, std::nullopt, settings(false, true)).order, (std::vector<std::size_t>{0, 1, 2}));
    auto unknown = Playback::create(ids(3), PhotoId{999}, settings(false, true), 1, 0.0);
    EXPECT_EQ(unknown->order, (std::vector<std::size_t>{0, 1, 2}));
    // A show needs at least one photo; an empty list gives no show at all.
    EXPECT_FALSE(Playback::create({}, std::nullopt, settings(false, true), 1, 0.0).has_value());
}

// Pins the exact orders for two seeds, so a change to the shuffle shows up even if it is still
// random. The chosen first photo opens the lap: index 0 in the first case, index 2 in the second.
TEST(PlaybackOrder, RandomOrderFollowsTheSeedAndEachLapIsShuffledAgain) {
    struct Case {
        std::size_t first;
        std::uint64_t seed;
        std::vector<std::size_t> lap1, lap2;
    };
    for (const Case& c : {Case{0, 42, {0, 3, 1, 4, 2}, {0, 4, 1, 2, 3}}, Case{2, 7, {2, 1, 3, 0, 4}, {2, 0, 3, 1, 4}}}) {
        const auto p = show(5, c.first, settings(true, true), c.seed);
        const auto laps = laps_of(p, 2);
        EXPECT_EQ(laps[0], c.lap1) << c.seed;
        EXPECT_EQ(laps[1], c.lap2) << c.seed;
        // The same seed and list give the same show.
        EXPECT_EQ(show(5, c.first, settings(true, true), c.seed), p);
        // What is predicted is what comes.
        auto q = p;
        // Twelve steps over five photos cross two lap ends, at steps 5 and 10, so the prediction
        // must already know the order of a lap that has not begun.
        for (int k = 0; k < 12; ++k) {
            const auto next = q.upcoming(1);
            ASSERT_EQ(next.size(), 1u);
            q.advance();
            EXPECT_EQ(q.current(), next.front());
        }
    }
}

// The worked orders come out of a script that knows nothing of this code.
TEST(PlaybackOrder, ShuffledLapsMatchAnIndependentScript) {
    struct Case {
        std::size_t n, first;
        std::uint64_t seed;
    };
    for (const Case& c : {Case{5, 0, 42}, Case{5, 2, 7}, Case{9, 4, 123456789}, Case{3, 1, 0}}) {
        std::string out;
        // The script gets the photo count, first index and seed as arguments and prints both laps
        // on one line, as in "0,3,1,4,2 | 0,4,1,2,3", which is compared as text, newline included.
        ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/py/show_order_ref.py",
                                           fmt::format("{} {} {}", c.n, c.first, c.seed), out));
        const auto laps = laps_of(show(c.n, c.first, settings(true, true), c.seed), 2);
        EXPECT_EQ(fmt::format("{} | {}\n", fmt::join(laps[0], ","), fmt::join(laps[1], ",")), out) << c.seed;
    }
}

// What upcoming predicts is what advance then does, over random small shows.
TEST(PlaybackOrder, UpcomingMatchesTheAdvancesThatFollow) {
    // A fixed seed makes the 400 rounds the same on each run with a given build, so a failure can
    // be repeated; the trace prints the drawn settings.
    std::mt19937_64 rng(20261229);
    for (int round = 0; round < 400; ++round) {
        const std::uint64_t n = 1 + rng() % 7;
        const bool random = rng() % 2, repeat = rng() % 2, intro = rng() % 2, ending = rng() % 2;
        auto p = Playback::create(ids(n), PhotoId{101 + rng() % n}, settings(random, repeat), rng(), 0.0);
        ASSERT_TRUE(p);
        auto q = std::move(*p).with_titles(intro ? std::optional(2.0) : std::nullopt,
                                           ending ? std::optional(3.0) : std::nullopt);
        const std::size_t k = 1 + rng() % 9;
        SCOPED_TRACE(fmt::format("n {} random {} repeat {} intro {} ending {} k {}", n, random, repeat, intro, ending, k));
        for (int moves = 0; moves < 12 && !q.ended; ++moves) {
            const auto predicted = q.upcoming(k);
            // Runs ahead on a copy, so q still stands where the prediction was made and then moves
            // one item itself.
            auto r = q;
            std::vector<Item> came;
            while (came.size() < predicted.size()) {
                const auto step = r.advance();
                // Stopping early leaves the list shorter than the prediction, so an item predicted
                // past the end of a show fails the comparison. The prediction may hold fewer than
                // k items when the show ends sooner.
                if (!std::holds_alternative<event::Moved>(step)) break;
                came.push_back(std::get<event::Moved>(step).item);
            }
            EXPECT_EQ(came, predicted);
            q.advance();
        }
    }
}

// With two photos a bad shuffle is easiest to see: if a lap began with the photo that closed the
// one before, the same picture would come twice in a row. Sixty steps cross 30 lap ends for each
// seed.
TEST(PlaybackOrder, TwoPhotosShuffledNeverRepeatAPhotoAcrossALap) {
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        auto p = show(2, 0, settings(true, true), seed);
        auto last = p.current();
        for (int k = 0; k < 60; ++k) {
            p.advance();
            EXPECT_NE(p.current(), last) << "seed " << seed << " step " << k;
            last = p.current();
        }
    }
}

TEST(PlaybackTitles, ParseAndScreenTiming) {
    // Case and surrounding white space are ignored, but the word must be complete: "end" is not
    // taken for the ending.
    EXPECT_EQ(parse_title(" Intro\n"), Title::Intro);
    EXPECT_EQ(parse_title("ENDING"), Title::Ending);
    EXPECT_EQ(parse_title("end"), std::nullopt);
    ::zorva::slideshow::title::TitleSettings titles;
    titles.intro.enabled = titles.ending.enabled = true;
    // Above the limit, so the timing comes back as 120. The ending is enabled without a duration
    // and reports none, leaving the choice to the show.
    titles.intro.duration = 200;
    EXPECT_EQ(::zorva::slideshow::title::screen_timing(titles, Title::Intro), (::zorva::slideshow::title::ScreenTiming{true, 120.0}));
    EXPECT_EQ(::zorva::slideshow::title::screen_timing(titles, Title::Ending), (::zorva::slideshow::title::ScreenTiming{true, std::nullopt}));
    EXPECT_EQ(::zorva::slideshow::title::screen_timing(::zorva::slideshow::title::TitleSettings{}, Title::Intro), ::zorva::slideshow::title::ScreenTiming{});
}

TEST(PlaybackTitles, IntroPhotosEndingThenEnded) {
    // NaN stands for an unusable duration; the show falls back to its 4 s slide time. The fade is
    // 0, so no transition plays a part in the times.
    auto p = show(2, std::nullopt, settings(false, false, 4, 0)).with_titles(3.0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(p.title(), Title::Intro);
    EXPECT_EQ(p.ending, 4.0);  // not finite: the slide duration
    EXPECT_EQ(p.due(), 3.0);
    // Five are asked for and three come: the intro is current, not upcoming, and nothing follows
    // the ending.
    EXPECT_EQ(p.upcoming(5), (std::vector<Item>{Item::photo(PhotoId{101}), Item::photo(PhotoId{102}), Item::title(Title::Ending)}));
    std::vector<Item> seen{p.current()};
    double t = 0;
    for (int frame = 0; frame < 100 && !p.ended; ++frame) {
        // Half-second steps are exact in binary and land on each due time (3, 7, 11 and 15), so
        // the total can be compared without drift. The limit of 100 frames keeps a show that never
        // ends from hanging the test.
        t += 0.5;
        const auto step = p.tick(always, t);
        if (const auto* moved = std::get_if<event::Moved>(&step)) seen.push_back(moved->item);
    }
    EXPECT_EQ(seen, (std::vector<Item>{Item::title(Title::Intro), Item::photo(PhotoId{101}), Item::photo(PhotoId{102}),
                                       Item::title(Title::Ending)}));
    EXPECT_TRUE(p.ended);
    // The end is final: neither more time nor a step back brings the show to life again.
    EXPECT_TRUE(std::holds_alternative<event::Ended>(p.tick(always, t + 100)));
    EXPECT_TRUE(std::holds_alternative<event::Ended>(p.step(-1, t + 100)));
    // 3 s of intro, 4 s per photo, 4 s of ending.
    EXPECT_DOUBLE_EQ(t, 15.0);
}

TEST(PlaybackSteps, BackwardStepsByKindOfShow) {
    struct Case {
        std::string name;
        bool repeat;
        bool intro;
        std::int64_t back;
        Item expected;
    };
    const Item first = Item::photo(PhotoId{101}), last = Item::photo(PhotoId{103});
    // In the first lap nothing lies before the intro, so going back stops there however large the
    // count, even in a repeating show. Without an intro, a repeating show wraps to its last photo
    // and the other stays on the first.
    const std::vector<Case> cases = {
        {"intro_first_lap", false, true, -1, Item::title(Title::Intro)},
        {"intro_first_lap_many", true, true, -7, Item::title(Title::Intro)},
        {"no_repeat_stops_at_first", false, false, -5, first},
        {"repeat_wraps_to_last", true, false, -1, last},
    };
    for (const auto& c : cases) {
        auto p = show(3, std::nullopt, settings(false, c.repeat));
        if (c.intro) p = std::move(p).with_titles(4.0, std::nullopt);
        if (c.intro) p.advance();  // onto the first photo
        ASSERT_EQ(p.current(), first) << c.name;
        // A step that cannot go further back still reports Moved, with the same item, and restarts
        // its time: from photo 101, five back in a show without repeat gives 101 again, starting
        // at 9.
        EXPECT_EQ(p.step(c.back, 9), PlaybackStep(event::Moved{c.expected})) << c.name;
        EXPECT_EQ(p.start, 9) << c.name;
    }
    // From the ending the first step goes to the last photo.
    auto ending = show(3, std::nullopt, settings(false, false)).with_titles(std::nullopt, 4.0);
    // Three moves from photo 101: to 102, to 103, then to the ending.
    for (int k = 0; k < 3; ++k) ending.advance();
    ASSERT_EQ(ending.current(), Item::title(Title::Ending));
    EXPECT_EQ(ending.step(-1, 1), PlaybackStep(event::Moved{last}));
    // Forward past the end ends; a huge count is bounded.
    auto forward = show(3, std::nullopt, settings(false, false));
    EXPECT_TRUE(std::holds_alternative<event::Ended>(forward.step(std::numeric_limits<std::int64_t>::max(), 1)));
    auto wrapping = show(3, std::nullopt, settings(false, true));
    // The smallest 64-bit integer has no positive counterpart in its type, so a backward count
    // must be bounded before its sign is turned.
    EXPECT_TRUE(std::holds_alternative<event::Moved>(wrapping.step(std::numeric_limits<std::int64_t>::min(), 1)));
}

TEST(PlaybackClock, PausedShowsStandStillAndKeepTheirTimeLeft) {
    auto p = show(3, std::nullopt, settings(false, true, 4, 1));
    ASSERT_TRUE(std::holds_alternative<event::Idle>(p.tick(always, 1.0)));
    // One second is left of the 4 s slide that began at 0, and it stays one second however late
    // the show is asked.
    p.pause(3.0);
    for (const double t : {3.0, 5.0, 13.0}) {
        EXPECT_DOUBLE_EQ(p.remaining(t), 1.0) << t;
        EXPECT_TRUE(std::holds_alternative<event::Idle>(p.tick(always, t))) << t;
    }
    // The ten paused seconds move the item's start from 0 to 10, so its 4 s now end at 14: idle at
    // 13.9, moved at 14.
    p.resume(13.0);
    EXPECT_DOUBLE_EQ(p.remaining(13.0), 1.0);
    EXPECT_TRUE(std::holds_alternative<event::Idle>(p.tick(always, 13.9)));
    EXPECT_EQ(p.tick(always, 14.0), PlaybackStep(event::Moved{Item::photo(PhotoId{102})}));
    // A fade's progress stands still while paused.
    p.pause(14.25);
    EXPECT_FLOAT_EQ(p.frame(20).progress, 0.25f);
    EXPECT_EQ(p.frame(20).fading_from, Item::photo(PhotoId{101}));
    // A step while paused keeps the pause at the new item with its full time.
    p.step(1, 30);
    // The pause is moved to the time of the step, so no time has passed for the new item: at 40 it
    // still has all 4 s.
    EXPECT_EQ(p.paused, 30.0);
    EXPECT_DOUBLE_EQ(p.remaining(40), 4.0);
}

TEST(PlaybackClock, TimeCountsFromTheReadyPictureAndANextItemNotReadyIsWaitedFor) {
    auto p = show(3, std::nullopt, settings(false, true, 4, 0));
    bool current_ready = false, next_ready = false;
    // Reads the two flags by reference, so changing one below acts like a picture finishing its
    // render between ticks.
    const auto ready = [&](const Item& item) { return item == Item::photo(PhotoId{101}) ? current_ready : next_ready; };
    for (const double t : {1.0, 2.0, 6.0}) EXPECT_TRUE(std::holds_alternative<event::Idle>(p.tick(ready, t)));
    // Each tick without the current picture moves its start along, here up to 6, so time spent
    // loading is not taken from the viewing time. The slide is then due at 10.
    EXPECT_EQ(p.start, 6.0);
    current_ready = true;
    EXPECT_TRUE(std::holds_alternative<event::Idle>(p.tick(ready, 9.9)));
    for (const double t : {10.0, 15.0}) {
        // The time is up but the next picture is missing, so the old one stays on screen and the
        // show says what it waits for, on each tick until that picture is ready.
        EXPECT_EQ(p.tick(ready, t), PlaybackStep(event::Waiting{Item::photo(PhotoId{102})}));
        EXPECT_EQ(p.current(), Item::photo(PhotoId{101}));
        EXPECT_EQ(p.waiting_for, Item::photo(PhotoId{102}));
    }
    next_ready = true;
    EXPECT_EQ(p.tick(ready, 16), PlaybackStep(event::Moved{Item::photo(PhotoId{102})}));
    EXPECT_EQ(p.waiting_for, std::nullopt);
    EXPECT_EQ(p.fading_from, std::nullopt);  // no fade: cuts
}

// A lone photo has nothing to move on to, so a repeating show predicts nothing and simply stays,
// here through some 25 slide times. Without repeat it ends after its 4 s.
TEST(PlaybackClock, OnePhotoRepeatingNeverEnds) {
    auto p = show(1, std::nullopt, settings(false, true));
    EXPECT_TRUE(p.upcoming(3).empty());
    for (double t = 0; t < 100; t += 0.7) EXPECT_FALSE(std::holds_alternative<event::Ended>(p.tick(always, t)));
    auto once = show(1, std::nullopt, settings(false, false));
    EXPECT_TRUE(std::holds_alternative<event::Ended>(once.tick(always, 4)));
}

TEST(PlaybackClock, FramesOfAFade) {
    auto p = show(3, std::nullopt, settings(false, true, 4, 1));
    p.settings.fade_color = Rgb{10, 20, 30};
    // The move at 4 starts the fade, which runs until 5, so 4.5 is its middle.
    ASSERT_TRUE(std::holds_alternative<event::Moved>(p.tick(always, 4)));
    const auto mid = p.frame(4.5);
    EXPECT_EQ(mid.current, Item::photo(PhotoId{102}));
    EXPECT_EQ(mid.fading_from, Item::photo(PhotoId{101}));
    EXPECT_FLOAT_EQ(mid.progress, 0.5f);
    EXPECT_EQ(mid.fade_color, (Rgb{10, 20, 30}));
    const auto done = p.frame(5);
    // At exactly the fade's end the frame already shows the new photo alone; the tick at the same
    // time then clears the show's own field.
    EXPECT_EQ(done.fading_from, std::nullopt);
    EXPECT_EQ(done.progress, 1.0f);
    p.tick(always, 5);
    EXPECT_EQ(p.fading_from, std::nullopt);
    // Not finite clock times count as the item's start.
    EXPECT_DOUBLE_EQ(p.remaining(std::numeric_limits<double>::quiet_NaN()), 4.0);
}

}  // namespace
}  // namespace zorva::engine::slideshow
