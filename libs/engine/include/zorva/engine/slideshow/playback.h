#pragma once
// One running slideshow: which item shows (the intro screen, the photos in order or shuffled,
// the ending screen), a clock that stands still while the show is paused, how far a fade has
// come and which items follow, so their pictures can be rendered ahead. It draws and loads
// nothing: the player ticks it once a frame with a readiness test of its own and draws what
// `frame` answers. UI thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "zorva/engine/slideshow/slideshow.h"
#include "zorva/engine/slideshow/item.h"
#include "zorva/json/function_ref.h"

namespace zorva::engine::slideshow {

using catalog::model::PhotoId;
using Rgb = std::array<std::uint8_t, 3>;

// "intro" or "ending", blanks around it trimmed, letters in any case.
std::optional<Title> parse_title(std::string_view text);

enum class Phase : std::uint8_t { Intro, Photos, Ending };

// What to draw at one time.
struct PlaybackFrame {
    Item current;
    std::optional<Item> fading_from;  // while a fade runs
    std::optional<Rgb> fade_color;    // the settings' colour: a dip through it, else a cross-fade
    float progress = 1;               // of the fade, 0 … 1; 1 when none runs
    friend bool operator==(const PlaybackFrame&, const PlaybackFrame&) = default;
};

// What a tick or a step did.
namespace event {
struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
};
// The next item is due but not ready.
struct Waiting {
    Item item;
    friend bool operator==(const Waiting&, const Waiting&) = default;
};
// A new item is current.
struct Moved {
    Item item;
    friend bool operator==(const Moved&, const Moved&) = default;
};
struct Ended {
    friend bool operator==(const Ended&, const Ended&) = default;
};
}  // namespace event
using PlaybackStep = std::variant<event::Idle, event::Waiting, event::Moved, event::Ended>;

// Where in the sequence a show is.
struct Place {
    Phase phase = Phase::Photos;
    std::size_t position = 0;  // into the order
    std::uint64_t lap = 0;     // times the order wrapped round
    friend bool operator==(const Place&, const Place&) = default;
};

struct Playback {
    using Ready = json::FunctionRef<bool(const Item&)>;

    // None for an empty list. The show starts at `first` (the first photo when it is absent or
    // not in the list) and wraps round to the photos before it; in random order the rest
    // follow shuffled from `seed`. Times are seconds on the caller's clock.
    static std::optional<Playback> create(std::vector<PhotoId> photos, std::optional<PhotoId> first,
                                          const ::zorva::slideshow::playback::PlaybackSettings& settings, std::uint64_t seed,
                                          double now);
    // The intro and ending screens with their durations (clamped to 0.5 … 120 s; the slide
    // duration when not finite); once, right after `create`.
    Playback with_titles(std::optional<double> intro_seconds, std::optional<double> ending_seconds) &&;

    // Once a frame: ends a fade that is over, holds the slide's time until its item is ready,
    // and when it is due moves on once the next item is ready.
    PlaybackStep tick(Ready ready, double now);
    // The user's previous (negative) and next (positive) commands: a cut, the new item with
    // its full time (also while paused).
    PlaybackStep step(std::int64_t count, double now);
    // The following item, or the end of the show.
    PlaybackStep advance();
    // The clock stands still from `now` until `resume`, which moves the item's start so that
    // it keeps the time it had left. A time that is not finite counts as the item's start.
    void pause(double now);
    void resume(double now);

    PlaybackFrame frame(double now) const;
    // The show's clock: `now`, held at the moment of pausing while paused.
    double clock(double now) const;
    // When the current item is over.
    double due() const;
    double remaining(double now) const;

    Item current() const;
    std::optional<PhotoId> current_photo() const;
    std::optional<Title> title() const;
    // Up to `count` items that will follow the current one, as `advance` will take them.
    std::vector<Item> upcoming(std::size_t count) const;
    // The place after `from` on `order` (which a new lap may reshuffle); none at the end.
    std::optional<Place> following(Place from, std::vector<std::size_t>& order) const;

    double duration_of(const Item& item) const;
    double fade_length_of(const Item& item) const;
    Place place() const { return {phase, position, lap}; }

    std::optional<double> intro, ending;  // durations of the screens in the show
    std::optional<double> paused;         // clock time of the pause
    std::vector<PhotoId> photos;
    std::vector<std::size_t> order;  // indices into `photos`
    ::zorva::slideshow::playback::PlaybackSettings settings;  // durations sanitised
    std::optional<Item> fading_from;
    std::optional<Item> waiting_for;
    std::size_t position = 0;
    std::uint64_t lap = 0;
    std::uint64_t seed = 0;
    double start = 0;  // when the current item began
    bool ended = false;
    Phase phase = Phase::Photos;

    friend bool operator==(const Playback&, const Playback&) = default;

private:
    Item item_at(Place at, const std::vector<std::size_t>& on) const;
};

// Fisher–Yates from the last element down to the second, drawing from SplitMix64 started at
// `state`.
void shuffle(std::vector<std::size_t>& items, std::uint64_t state);

}  // namespace zorva::engine::slideshow
