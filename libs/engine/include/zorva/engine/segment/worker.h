#pragma once
// The AI-mask worker: one thread, "sam3", owns the SAM 3 model (or the connection to a
// segmentation server) and does all segmentation work. It takes jobs from a channel, keeps one
// encoded image for as long as jobs name its key, skips jobs that a newer one for the same
// target has made pointless, and answers every job on that job's own channel. The session
// holds the `Worker` handle and reads the shared counters; nothing else is shared.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zorva/base/shutdown_gate.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/develop/mask_shape.h"
#include "zorva/develop/segmask.h"
#include "zorva/engine/error.h"
#include "zorva/engine/render/job.h"
#include "zorva/geom/point.h"
#include "zorva/preview/channel.h"

namespace zorva::segment {
class Sam3;
class Error;
}  // namespace zorva::segment

namespace zorva::engine::segment {

using Point = geom::Point;

// One click on the photo's uncropped render, in 0 … 1 of its width and height.
struct Click {
    double x = 0.0, y = 0.0;
    bool include = true;  // false: something to keep out
    friend bool operator==(const Click&, const Click&) = default;
};

// What a detail pass asks for: clicks or a description.
using Prompt = std::variant<std::vector<Click>, std::string>;

// Where a job's result goes; it travels with the job and comes back in its outcome.
struct Tag {
    // Only the caller waiting for it.
    struct Reply {
        friend bool operator==(const Reply&, const Reply&) = default;
    };
    // Nowhere: only a failure is reported.
    struct Prepared {
        friend bool operator==(const Prepared&, const Prepared&) = default;
    };
    // An object component made from clicks.
    struct ObjectClicks {
        catalog::model::PhotoId photo;
        std::uint32_t mask = 0;
        std::size_t component = 0;
        std::vector<Point> include, exclude;
        friend bool operator==(const ObjectClicks&, const ObjectClicks&) = default;
    };
    // A subject or background component.
    struct SubjectComponent {
        catalog::model::PhotoId photo;
        std::uint32_t mask = 0;
        std::size_t component = 0;
        std::vector<Point> hints;
        friend bool operator==(const SubjectComponent&, const SubjectComponent&) = default;
    };
    // A new mask, or a new component of a mask, made by a mask command.
    struct Described {
        std::string op;    // the component operation
        std::string text;  // the prompt
        std::optional<std::string> name;
        catalog::model::PhotoId photo;
        bool as_component = false;
        std::uint32_t mask = 0;
        friend bool operator==(const Described&, const Described&) = default;
    };
    // The detail masks of a component; `shape` is the component as it was asked, without them.
    struct DetailComponent {
        develop::settings::MaskShape shape;
        catalog::model::PhotoId photo;
        std::uint32_t mask = 0;
        std::size_t component = 0;
        friend bool operator==(const DetailComponent&, const DetailComponent&) = default;
    };

    std::variant<Reply, Prepared, ObjectClicks, SubjectComponent, Described, DetailComponent> value;
    friend bool operator==(const Tag&, const Tag&) = default;
};

namespace worker {

inline constexpr std::string_view THREAD_NAME = "sam3";
inline constexpr std::chrono::seconds IDLE{600};
// The grid of a server's masks (an in-process model's own grid is read from the model).
inline constexpr std::uint32_t GRID_SIDE = 288;
inline constexpr std::string_view SUBJECT_TEXT = "person";
inline constexpr Point FALLBACK_SUBJECT{0.5, 0.5};

// What the worker computes.
struct Kind {
    // Encode the photo and keep the encoding.
    struct Prepare {};
    struct Clicks {
        std::vector<Click> clicks;
    };
    struct Text {
        std::string text;
    };
    // The main subject.
    struct Subject {};
    // A refinement on the region its render shows.
    struct DetailPass {
        Prompt prompt;
    };

    std::variant<Prepare, Clicks, Text, Subject, DetailPass> value;
    bool detail() const noexcept { return std::holds_alternative<DetailPass>(value); }
};

// Nothing found is an empty mask; a failure is a text for the user (Failed).
using Result = std::expected<std::optional<develop::segmask::SegMask>, EngineError>;

struct Outcome {
    // The click a subject job fell back to.
    std::optional<Point> point;
    Result result;
    Tag tag;
    // Not run: a newer job for the same target replaced it.
    bool skipped = false;
};

struct Job {
    // Taken out when the worker renders.
    std::optional<RenderJob> render;
    preview::channel::Sender<Outcome> reply;
    Kind kind;
    Tag tag;
    // Empty when built; set to the click a subject job used.
    std::optional<Point> point;
    // Empty when a segmentation server does the work.
    std::filesystem::path model_dir;
    // The photo's file, when it is one whose metadata cannot be read.
    std::optional<std::string> missing_path;
    // Of the encoded image; 0 for detail passes.
    std::uint64_t key = 0;
};

// One per thread: written by the thread, read by the session.
struct Shared {
    // Jobs handed over and not yet finished, detail passes apart.
    std::atomic<std::uint64_t> busy{0};
    std::atomic<std::uint64_t> detail{0};
    // A model or a server connection is held.
    std::atomic<bool> loaded{false};
    // Loading the model, encoding a picture or waiting for the server.
    std::atomic<bool> analyzing{false};

    // The counter a job of this kind counts in.
    std::atomic<std::uint64_t>& counter(const Kind& kind) noexcept { return kind.detail() ? detail : busy; }
    // Never below 0.
    static void decrement(std::atomic<std::uint64_t>& counter) noexcept;
};

using Loaded = std::expected<zorva::segment::Sam3, zorva::segment::Error>;
// Where a load may put the model: on the GPU when one can be had (else the CPU), or on the
// CPU only, once the GPU ran out of memory under it.
enum class Place : std::uint8_t { GpuFirst, CpuOnly };
using Loader = std::function<Loaded(const std::filesystem::path&, Place)>;

// The thread's wait for its next job when it has none queued.
struct Waited {
    std::optional<Job> job;
    bool closed = false;  // no job: the channel closed rather than the time ran out
};
using IdleWait = std::function<Waited(preview::channel::Receiver<Job>&, std::chrono::seconds)>;
using Clock = std::function<std::chrono::steady_clock::time_point()>;

// What a thread is started with besides its jobs; tests replace the model, the waiting and
// the clock.
struct Setup {
    Loader load;  // empty: Sam3::load (or on the CPU only) with the model's sizes
    std::chrono::seconds idle = IDLE;
    IdleWait wait;  // empty: the channel's own wait of at most `idle`
    Clock now;      // empty: the steady clock; for the times logged
    // The thread holds a token of it while it runs.
    base::ShutdownGate gate;
};

class Worker {
public:
    Worker();
    explicit Worker(Setup setup);
    ~Worker();
    Worker(Worker&&) noexcept;
    Worker& operator=(Worker&&) noexcept;

    // Counts the job and hands it to the thread, starting one when none runs; "could not
    // start the AI mask worker: …" or "the AI mask worker stopped" otherwise.
    std::expected<void, EngineError> submit(Job job);

    // Each false while no thread runs.
    bool busy() const;
    bool analyzing() const;
    bool detail_running() const;
    // A thread was started and has ended.
    bool finished() const;
    const std::shared_ptr<Shared>& shared() const noexcept { return shared_; }

private:
    bool running() const;

    std::optional<preview::channel::Sender<Job>> jobs_;
    std::shared_ptr<Shared> shared_;
    // The running thread's share of `shared_`; expired once the thread has ended.
    std::optional<std::weak_ptr<Shared>> thread_;
    Setup setup_;
};

// The thread's body: returns once the channel is closed.
void run(preview::channel::Receiver<Job> jobs, std::shared_ptr<Shared> shared, Setup setup);

}  // namespace worker
}  // namespace zorva::engine::segment
