#pragma once
// Whether a path exists, answered at once. Asking the file system about a path on a
// volume that went away can block for a long time, so in background mode answers come
// from a cache of recent checks and one worker thread ("zorva-availability") does the
// slow probes; a caller gets yes, no or unknown without touching the disk.
//
// Without a notifier every call probes directly on the calling thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorva::engine {

// True when the path's metadata can be read, links followed.
bool fs_exists(std::string_view path);

class Availability {
public:
    enum class Answer : std::uint8_t { yes, no, unknown };
    using Probe = std::function<bool(std::string_view)>;
    using Notifier = std::function<void()>;

    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    // An answer checked less than this long ago is given without asking again.
    static constexpr std::chrono::seconds FRESH{15};

    Availability();  // probes with fs_exists
    // `now` other than the steady clock serves tests.
    explicit Availability(Probe probe, Now now = Clock::now);

    Answer exists(std::string_view path) const;
    // True only when the answer is no: unknown counts as reachable.
    bool is_offline(std::string_view path) const { return exists(path) == Answer::no; }
    // From now on answers come from the cache and the worker; the notifier runs (on the
    // worker, outside the lock) each time a stored answer is new or changed.
    void run_in_background(Notifier notifier);
    // How many answers the worker stored that were new or changed.
    std::uint64_t changes() const;
    // The same, read under one lock with whether answers come from the worker; none
    // while every call probes directly.
    std::optional<std::uint64_t> background_changes() const;

private:
    struct State;
    static void work(const std::shared_ptr<const Probe>& probe, const std::shared_ptr<State>& state,
                     const std::shared_ptr<const Notifier>& notifier, const std::shared_ptr<const Now>& now);

    std::shared_ptr<const Probe> probe_;
    std::shared_ptr<State> state_;
    std::shared_ptr<const Now> now_;
};

}  // namespace zorva::engine
