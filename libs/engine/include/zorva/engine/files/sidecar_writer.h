#pragma once
// Sidecars written away from the session's thread: the session decides on its own thread
// what goes where (the target's name, the packet, the moves to finish first), and one thread
// of the writer's, "bn-sidecar-write", reads, merges and replaces the files, batch after batch
// in the order they were handed over, so that no frame waits for a disk. While it has writes
// to do it holds a token of the gate it was given, so that quit waits for them.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/base/shutdown_gate.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/engine/file_calls.h"
#include "zorva/engine/files/sidecar.h"

namespace zorva::engine::sidecar {

// One sidecar to write, all of it worked out on the session's thread.
struct Write {
    catalog::model::PhotoId photo;
    std::filesystem::path target;
    std::string packet;
    std::string time;  // the clock's text, which names a backup
    bool retry = false;  // of a photo already waiting: a failure is no news
};

// What became of one: the contents written, or the failure of the step that failed.
struct Written {
    catalog::model::PhotoId photo;
    std::filesystem::path target;
    std::expected<Contents, base::ErrorCause> outcome;
    std::uint64_t generation = 0;  // of the library the write was asked for
    bool retry = false;
};

// Reads what is at the target, merges the packet in and replaces the file atomically; the
// message names the target and the failure keeps the file system's kind.
std::expected<Contents, base::ErrorCause> write_one(const FileCalls& calls, const Write& write);

class Writer {
public:
    explicit Writer(base::ShutdownGate gate = {}) : gate_(std::move(gate)) {}
    // Finishes what it was handed before it goes.
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Queued behind every batch handed over before; the calls are those the writes go through.
    // Once the gate is closing (quitting) the batch is written here, after those queued.
    void add(std::uint64_t generation, FileCalls calls, std::vector<Write> batch);
    // The writes finished so far, without waiting.
    std::vector<Written> take();
    // Every write handed over so far, once they are all finished.
    std::vector<Written> wait();
    bool busy() const;

private:
    struct Batch {
        std::uint64_t generation = 0;
        FileCalls calls;
        std::vector<Write> writes;
    };
    void run(std::stop_token stop);
    static std::vector<Written> write_all(const Batch& batch);

    base::ShutdownGate gate_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Batch> queued_;
    bool writing_ = false;
    std::vector<Written> done_;
    // Held from the first batch queued until the queue is empty and the last batch is gone.
    std::optional<base::ShutdownGate::Token> token_;
    std::jthread thread_;
};

}  // namespace zorva::engine::sidecar
