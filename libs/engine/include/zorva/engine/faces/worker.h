#pragma once
// The face-scan worker: long-lived threads "zorva-faces-N" that take one photo's face job at a
// time from an unbounded channel, search it and embed its faces, and send the result back over
// a second channel. A shared gate (`Limit`) caps how many jobs run at once and carries the
// pace, which picks the data-parallel pool (scan_pool.h) the heavy work of a job runs in.
// Jobs touch no session state: everything they read is owned or shared read-only.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/shutdown_gate.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/engine/render/job.h"
#include "zorva/geom/point.h"

namespace zorva::faces::runtime {
class Embedder;
}

namespace zorva::engine::files {
struct PreviewLoader;
}

namespace zorva::engine::cmd::face_detect {
class Detector;
}

namespace zorva::engine::faces_worker {

using Recogniser = std::shared_ptr<const ::zorva::faces::runtime::Embedder>;

inline constexpr std::size_t MOST_WORKERS = 24;
inline constexpr std::size_t MOST_POOL_THREADS = 32;
// Memory one worker may need at a time.
inline constexpr std::uint64_t WORKER_BYTES = 377'487'360;
// The side a file's own preview is asked at, and the least long side that spares a render.
inline constexpr std::uint64_t PREVIEW_ASK = 2048;
inline constexpr std::size_t PREVIEW_LEAST = 1000;

// The file's own preview, tried before the render job.
struct PreviewSource {
    std::string path;
    std::shared_ptr<const files::PreviewLoader> loader;
};

// One photo's job, built on the UI thread.
struct Prepared {
    RenderJob job;  // fits 2048 × 2048, default develop settings
    std::string model;  // the recogniser key it was prepared for
    std::string photo_key;  // the photo's file content when prepared
    std::vector<geom::Rect> known;  // face regions still without an embedding, fractions
    std::optional<PreviewSource> preview;
    std::uint64_t generation = 0;
    catalog::model::PhotoId photo;
    std::shared_ptr<const cmd::face_detect::Detector> detector;
    bool search = false;  // also look for new faces
};

struct FaceResult {
    geom::Rect box;
    std::optional<std::vector<float>> embedding;
    geom::Rect view;  // where the face is shown from
    friend bool operator==(const FaceResult&, const FaceResult&) = default;
};

// One job's result.
struct Done {
    std::string model;
    std::string photo_key;
    std::uint64_t generation = 0;
    catalog::model::PhotoId photo;
    bool search = false;
    std::vector<FaceResult> faces;  // the known boxes in order, then the new ones
    // New faces; present only when the job searched and detection succeeded.
    std::optional<std::vector<geom::Rect>> found;
};

// The gate around each job, shared by the worker threads and the pump.
class Limit {
public:
    // Jobs that may run at once; 0 holds every job. Stored by the pump without the lock.
    std::atomic<std::uint32_t> allowed{0};
    // 0 pause, 1 light, 2 normal, 3 full.
    std::atomic<std::uint8_t> pace{2};

    // Waits until fewer than `allowed` jobs run (seeing a raised `allowed` within 100 ms even
    // without a wake-up), then counts this one; false once the gate is closed.
    bool enter();
    void leave();
    // Wakes every thread waiting at the gate.
    void wake_all();
    // Refuses every later `enter` and lets the waiting threads go.
    void close();

    std::uint32_t running() const;
    std::uint32_t waiting() const;

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::uint32_t running_ = 0;
    std::uint32_t waiting_ = 0;
    bool closed_ = false;
};

// ZORVA_FACE_THREADS read as a cap: blanks trimmed, a decimal unsigned number with an optional
// "+"; none for a missing, empty, signed or overflowing value, or other characters.
std::optional<std::uint64_t> cap_from(std::optional<std::string_view> value);
std::optional<std::uint64_t> cap_from_env();

// Worker threads for `cores` processors and a memory budget of `budget` bytes, within 1 … 24.
std::size_t max_workers(std::size_t cores, std::uint64_t budget, std::optional<std::uint64_t> cap);
// The same for this process: its processors, the memory budget, the environment's cap.
std::size_t max_workers();

// The pool class of a pace: 1 light (paces 0 and 1), 2 normal (2 and any above 3), 3 full.
unsigned pool_class(std::uint8_t pace);
// Threads of a pool class: 2, half the processors or four fifths of them (within 2 … 32),
// then no more than the cap (0 counting as 1).
std::size_t pool_threads(unsigned pool_class, std::size_t cores, std::optional<std::uint64_t> cap);

class Worker {
public:
    // Up to max(count, 1) threads, each holding a token of `gate` while it runs; none when
    // not one could be started.
    static std::unique_ptr<Worker> start(std::size_t count, const base::ShutdownGate& gate);

    // Never waits for a job in hand: its thread ends after it.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void send(Recogniser recogniser, Prepared job);
    // A finished job, without waiting; none when none is ready.
    std::optional<Done> take();

    const std::shared_ptr<Limit>& limit() const { return limit_; }
    std::size_t threads() const { return threads_; }

    struct Channels;

private:
    Worker(std::shared_ptr<Channels> channels, std::shared_ptr<Limit> limit, std::size_t threads);

    std::shared_ptr<Channels> channels_;
    std::shared_ptr<Limit> limit_;
    std::size_t threads_;
};

// The work of one job, on the calling thread.
Done process(const Prepared& job, const Recogniser& recogniser);
// `process` inside the pool of the pace; on the calling thread when that pool cannot be built.
Done process_in_background(const Prepared& job, const Recogniser& recogniser, std::uint8_t pace);

}  // namespace zorva::engine::faces_worker
