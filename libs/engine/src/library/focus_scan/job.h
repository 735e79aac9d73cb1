#pragma once
// A running focus-point reader as the UI thread holds it: the channel's receiving end, the
// paths handed out, the activity row, the shared cancel flag and pace cell, the counters.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "zorva/engine/session/activity.h"
#include "zorva/engine/library/focus_scan.h"
#include "zorva/meta/focus.h"

namespace zorva::engine::focus_scan {

struct Outcome {
    enum class Kind : std::uint8_t { Found, None, Unavailable };
    catalog::model::PhotoId id;
    Kind kind = Kind::Unavailable;
    std::optional<meta::focus::FocusPoint> point;
    std::uint64_t bytes = 0;  // not counted for unavailable
};

// What the reader sends, and whether either end has gone.
struct Channel {
    std::mutex lock;
    std::deque<std::pair<Outcome, std::string>> items;
    bool closed = false;         // the sender ended
    bool receiver_gone = false;  // the job was dropped
};

struct Job {
    std::shared_ptr<Channel> channel;
    std::map<catalog::model::PhotoId, std::string> paths;
    std::optional<TaskGuard> activity;
    CancelFlag cancel;
    std::shared_ptr<std::atomic<std::uint8_t>> pace;
    std::uint64_t total = 0, done = 0, found = 0, none = 0, unavailable = 0, bytes_read = 0;
    std::vector<Outcome> waiting;
    std::chrono::steady_clock::time_point last_commit, started;
    std::shared_ptr<const LibraryToken> library;

    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    // Raises the cancel flag, so that the thread stops at its next check.
    ~Job();
};

}  // namespace zorva::engine::focus_scan
