/*
 * Limits how many face jobs run at once and what share of time each may use. Turn::take blocks
 * until a slot is free, and the destructor sleeps out the rest before freeing it. All of them
 * share one locked Pace.
 */
#include "zorva/gpu/faces/pace.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

#include "hooks.h"

namespace zorva::gpu::faces {
namespace {

struct Shared {
    std::mutex lock;
    std::condition_variable freed;
    // Until set_pace is called there is no practical job limit and no rest.
    Pace pace{std::numeric_limits<std::uint64_t>::max(), 0, 1.0f};
};

Shared& shared() {
    static Shared s;
    return s;
}

}  // namespace

void set_pace(std::uint64_t jobs, float duty) {
    auto& s = shared();
    {
        std::lock_guard g(s.lock);
        // Zero jobs would block each take forever.
        s.pace.jobs = std::max<std::uint64_t>(jobs, 1);
        s.pace.duty = std::isfinite(duty) ? std::clamp(duty, 0.05f, 1.0f) : 1.0f;
    }
    // A higher limit may free several waiters at once.
    s.freed.notify_all();
}

Pace pace() {
    auto& s = shared();
    std::lock_guard g(s.lock);
    return s.pace;
}

std::chrono::nanoseconds rest_after(std::chrono::nanoseconds held, float duty) {
    // Written as a negation so that a NaN duty also gives no rest.
    if (!(duty < 1.0f) || held.count() <= 0) return std::chrono::nanoseconds(0);
    // 100 ms held at duty 0.25 rests 300 ms; the cap is 2 s.
    const double rest = static_cast<double>(held.count()) * (1.0 - duty) / duty;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(rest, 2e9)));
}

Turn Turn::take() {
    auto& s = shared();
    std::unique_lock g(s.lock);
    while (s.pace.running >= s.pace.jobs) s.freed.wait_for(g, std::chrono::milliseconds(200));
    ++s.pace.running;
    // The duty is fixed here, so a later set_pace doesn't change this turn.
    return Turn(hooks::faces_now(), s.pace.duty);
}

// The source no longer counts as held, so the slot is freed once.
Turn::Turn(Turn&& other) noexcept : start_(other.start_), duty_(other.duty_), held_(other.held_) { other.held_ = false; }

Turn::~Turn() {
    if (!held_) return;
    // The rest comes before the turn is given back: a resting job still counts as running.
    if (duty_ < 1.0f) {
        const auto rest = rest_after(hooks::faces_now() - start_, duty_);
        if (rest.count() > 0) hooks::faces_sleep(rest);
    }
    auto& s = shared();
    {
        std::lock_guard g(s.lock);
        if (s.pace.running > 0) --s.pace.running;
    }
    s.freed.notify_one();
}

}  // namespace zorva::gpu::faces
