/*
 * Plays a slideshow as a state machine driven by the times its callers pass in. A place, made of
 * phase, position and lap, moves through an order of photo indices with optional title screens
 * around it. One function works out the following place; advancing applies it to the real order,
 * while looking ahead runs it on a copy. Ticks move on when the slide's time is up and the next
 * item is ready, steps move at once, and frames report what to draw. Due times and fades are both
 * measured from the current slide's start.
 */
#include "zorva/engine/slideshow/playback.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "zorva/base/unicode.h"

namespace zorva::engine::slideshow {

namespace {

using ::zorva::slideshow::playback::PlaybackSettings;

constexpr std::uint64_t GOLDEN_GAMMA = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t LAP_MULTIPLIER = 0xA0761D6478BD642Full;

// The same state gives the same numbers, so a seed reproduces its order. The arithmetic relies on
// unsigned wraparound.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t state) : state_(state) {}
    std::uint64_t next() {
        state_ += GOLDEN_GAMMA;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

// A finite length is clamped to the slide limits; infinity or NaN falls back to the slide
// duration.
double title_seconds(double d, double slide) {
    return std::isfinite(d) ? std::max(PlaybackSettings::MIN_SLIDE, std::min(PlaybackSettings::MAX_SLIDE, d)) : slide;
}

// Folds only ASCII letters; other bytes must match exactly.
bool same_text_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

std::optional<Title> parse_title(std::string_view text) {
    const std::string_view t = base::trim_white(text);
    if (same_text_nocase(t, "intro")) return Title::Intro;
    if (same_text_nocase(t, "ending")) return Title::Ending;
    return std::nullopt;
}

void shuffle(std::vector<std::size_t>& items, std::uint64_t state) {
    // Besides saving work, this keeps size minus one from wrapping around on an empty list.
    if (items.size() < 2) return;
    SplitMix64 random(state);
    for (std::size_t i = items.size() - 1; i >= 1; --i) {
        // Picks from the part not yet settled, the current place included, so an item may stay
        // where it is.
        const std::size_t j = static_cast<std::size_t>(random.next() % (i + 1));
        std::swap(items[i], items[j]);
    }
}

std::optional<Playback> Playback::create(std::vector<PhotoId> photos, std::optional<PhotoId> first,
                                         const PlaybackSettings& settings, std::uint64_t seed, double now) {
    if (photos.empty()) return std::nullopt;
    Playback p;
    p.settings = settings.sanitized();
    std::size_t s = 0;
    if (first) {
        const auto at = std::find(photos.begin(), photos.end(), *first);
        // A first photo that isn't in the list leaves the start at index 0.
        if (at != photos.end()) s = static_cast<std::size_t>(at - photos.begin());
    }
    const std::size_t n = photos.size();
    if (p.settings.random_order) {
        std::vector<std::size_t> rest;
        rest.reserve(n - 1);
        for (std::size_t i = 0; i < n; ++i)
            if (i != s) rest.push_back(i);
        // Only the other photos are shuffled; the chosen one stays in front.
        shuffle(rest, seed);
        p.order.push_back(s);
        p.order.insert(p.order.end(), rest.begin(), rest.end());
    } else {
        // Wraps around so that no photo is lost: five photos starting at index 3 play as 3, 4, 0,
        // 1, 2.
        for (std::size_t k = 0; k < n; ++k) p.order.push_back((s + k) % n);
    }
    p.photos = std::move(photos);
    p.seed = seed;
    p.start = std::isfinite(now) ? now : 0.0;
    return p;
}

Playback Playback::with_titles(std::optional<double> intro_seconds, std::optional<double> ending_seconds) && {
    if (intro_seconds) intro = title_seconds(*intro_seconds, settings.slide_duration);
    if (ending_seconds) ending = title_seconds(*ending_seconds, settings.slide_duration);
    // The intro is entered only from the very first place; a show that has moved on stays where it
    // is.
    if (intro && phase == Phase::Photos && position == 0 && lap == 0) phase = Phase::Intro;
    return std::move(*this);
}

Item Playback::item_at(Place at, const std::vector<std::size_t>& on) const {
    switch (at.phase) {
        case Phase::Intro: return Item::title(Title::Intro);
        case Phase::Ending: return Item::title(Title::Ending);
        case Phase::Photos: break;
    }
    // Bad places still yield an item: id 0 without photos, otherwise the first photo.
    if (photos.empty()) return Item::photo(PhotoId{0});
    if (at.position < on.size() && on[at.position] < photos.size()) return Item::photo(photos[on[at.position]]);
    return Item::photo(photos.front());
}

Item Playback::current() const { return item_at(place(), order); }

std::optional<PhotoId> Playback::current_photo() const {
    if (phase != Phase::Photos) return std::nullopt;
    return std::get<PhotoId>(current().value);
}

std::optional<Title> Playback::title() const {
    switch (phase) {
        case Phase::Intro: return Title::Intro;
        case Phase::Ending: return Title::Ending;
        case Phase::Photos: return std::nullopt;
    }
    return std::nullopt;
}

double Playback::duration_of(const Item& item) const {
    if (const auto* t = std::get_if<Title>(&item.value)) {
        const auto& screen = *t == Title::Intro ? intro : ending;
        return screen.value_or(settings.slide_duration);
    }
    return settings.slide_duration;
}

// A fade can't outlast its slide: 3 seconds of fade on a 2 second slide becomes 2.
double Playback::fade_length_of(const Item& item) const { return std::min(settings.fade_duration, duration_of(item)); }

// Time stands still at the pause moment while paused, and a time that isn't finite reads as the
// slide's start.
double Playback::clock(double now) const {
    const double t = std::isfinite(now) ? now : start;
    return paused ? std::min(*paused, t) : t;
}

double Playback::due() const { return start + duration_of(current()); }

double Playback::remaining(double now) const { return std::max(due() - clock(now), 0.0); }

// May rewrite the order it is given when a shuffled lap begins, so pass the real order to move and
// a copy to peek.
std::optional<Place> Playback::following(Place from, std::vector<std::size_t>& on) const {
    switch (from.phase) {
        case Phase::Intro: return Place{Phase::Photos, 0, from.lap};
        case Phase::Ending: return std::nullopt;
        case Phase::Photos: break;
    }
    if (from.position + 1 < on.size()) return Place{Phase::Photos, from.position + 1, from.lap};
    if (settings.repeat) {
        if (settings.random_order && photos.size() > 1 && !on.empty()) {
            const std::size_t last = on.back();
            on.resize(photos.size());
            std::iota(on.begin(), on.end(), std::size_t{0});
            // The shuffle starts from the plain order and depends only on seed and lap, so a look
            // ahead sees the same order the real move will produce.
            shuffle(on, ((from.lap + 1) * LAP_MULTIPLIER) ^ seed);
            // A new lap never begins with the photo that ended the last one.
            if (on.front() == last) std::swap(on[0], on[1]);
        }
        return Place{Phase::Photos, 0, from.lap + 1};
    }
    // Reached only without repeat; a repeating show goes to its next lap and never gets here.
    if (ending) return Place{Phase::Ending, from.position, from.lap};
    return std::nullopt;
}

PlaybackStep Playback::advance() {
    const auto next = following(place(), order);
    if (!next) {
        ended = true;
        return event::Ended{};
    }
    phase = next->phase;
    position = next->position;
    lap = next->lap;
    return event::Moved{current()};
}

std::vector<Item> Playback::upcoming(std::size_t count) const {
    std::vector<Item> out;
    std::vector<std::size_t> scratch = order;
    Place at = place();
    const Item now_showing = current();
    while (out.size() < count) {
        const auto next = following(at, scratch);
        if (!next) break;
        if (next->phase == Phase::Photos &&
            (next->position >= scratch.size() || scratch[next->position] >= photos.size()))
            break;
        const Item item = item_at(*next, scratch);
        // Stops at the first item already showing or listed, so the result can be shorter than
        // asked: three photos repeating in order give two, even for a count of five.
        if (item == now_showing || std::find(out.begin(), out.end(), item) != out.end()) break;
        out.push_back(item);
        at = *next;
    }
    return out;
}

PlaybackStep Playback::tick(Ready ready, double now) {
    if (ended) return event::Ended{};
    const double c = clock(now);
    if (fading_from && c >= start + fade_length_of(current())) fading_from.reset();
    if (paused) return event::Idle{};
    // Until the current item is ready its start keeps moving, so its display time begins once it
    // can be seen. A running fade skips this check.
    if (!fading_from && !ready(current())) {
        start = c;
        return event::Idle{};
    }
    if (c < due()) return event::Idle{};
    const auto next = upcoming(1);
    if (next.empty()) {
        // With repeat on, a single photo has no distinct successor; its time starts over instead
        // of ending the show.
        if (settings.repeat) {
            start = c;
            return event::Idle{};
        }
        ended = true;
        return event::Ended{};
    }
    if (!ready(next.front())) {
        // The start is left alone, so the slide stays overdue and the next tick tries again.
        waiting_for = next.front();
        return event::Waiting{next.front()};
    }
    waiting_for.reset();
    // Must be read before advancing, which changes the current item.
    const Item previous = current();
    if (std::holds_alternative<event::Ended>(advance())) return event::Ended{};
    start = c;
    if (fade_length_of(current()) > 0) {
        fading_from = previous;
    } else {
        fading_from.reset();
    }
    return event::Moved{current()};
}

PlaybackStep Playback::step(std::int64_t count, double now) {
    if (ended) return event::Ended{};
    // Adding one before negating avoids overflow at the lowest 64-bit value, whose magnitude has
    // no signed form.
    const std::uint64_t magnitude =
        count < 0 ? static_cast<std::uint64_t>(-(count + 1)) + 1 : static_cast<std::uint64_t>(count);
    // Bounds the loop for huge counts: with four photos, a count of 100 makes six moves.
    const std::uint64_t k = std::min<std::uint64_t>(magnitude, order.size() + 2);
    if (count > 0) {
        for (std::uint64_t i = 0; i < k; ++i)
            if (std::holds_alternative<event::Ended>(advance())) return event::Ended{};
    } else if (count < 0) {
        const std::size_t last = order.empty() ? 0 : order.size() - 1;
        for (std::uint64_t i = 0; i < k; ++i) {
            if (phase == Phase::Ending) {
                phase = Phase::Photos;
                position = last;
            } else if (phase == Phase::Photos) {
                if (position > 0) {
                    --position;
                } else if (lap == 0 && intro) {
                    phase = Phase::Intro;
                } else if (settings.repeat) {
                    // Wraps to the end of the current order without changing the lap; without
                    // repeat, the first photo stays.
                    position = last;
                }
            }
            // At the intro screen a step back does nothing.
        }
    }
    fading_from.reset();
    waiting_for.reset();
    if (std::isfinite(now)) start = now;
    // A paused show stays paused, with the pause moved to the new slide's start so no time has
    // passed on it.
    if (paused) paused = start;
    return event::Moved{current()};
}

void Playback::pause(double now) { paused = std::isfinite(now) ? now : start; }

void Playback::resume(double now) {
    if (!paused) return;
    const double t = std::isfinite(now) ? now : start;
    // Shifts the start by the length of the pause. Started at 10, paused at 12 and resumed at 20,
    // the slide starts at 18 and keeps its 2 seconds shown.
    start += std::max(t - *paused, 0.0);
    paused.reset();
}

PlaybackFrame Playback::frame(double now) const {
    PlaybackFrame f;
    f.current = current();
    f.fade_color = settings.fade_color;
    const double c = clock(now);
    const double length = fade_length_of(f.current);
    if (fading_from && length > 0 && c < start + length) {
        f.fading_from = fading_from;
        // Runs from 0 to 1 over the fade: half a second into a 2 second fade gives 0.25.
        f.progress = static_cast<float>(std::min(std::max((c - start) / length, 0.0), 1.0));
    }
    return f;
}

}  // namespace zorva::engine::slideshow
