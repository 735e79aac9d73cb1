#pragma once
// What the "sam3" thread owns (the model, the one encoding it keeps, the subject hint of that
// encoding, the server connection) and the steps its jobs are made of.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/engine/segment/worker.h"
#include "zorva/segment/remote.h"
#include "zorva/segment/sam3.h"

namespace zorva::engine::segment::worker {

inline constexpr std::string_view WORKER_LOG = "zorva_engine::segment::worker";

struct State {
    std::optional<zorva::segment::Sam3> model;
    std::filesystem::path folder;
    struct Cached {
        zorva::segment::Encoded encoded;
        std::uint64_t key = 0;
    };
    std::optional<Cached> encoding;
    // The subject hint of the cached picture (none when it gave none), with its key.
    struct Hint {
        std::optional<Point> point;
        std::uint64_t key = 0;
    };
    std::optional<Hint> hint;
    std::optional<zorva::segment::remote::Client> client;

    bool holds() const noexcept { return model.has_value() || client.has_value(); }
};

// The thread's setup with its defaults filled in.
struct Context {
    Shared& shared;
    const Loader& load;
    const Clock& now;
    // Where the next load may put the model; the thread's own, kept while it runs.
    Place& place;
};

struct Picture {
    std::vector<std::uint8_t> rgb;  // packed, rows in order
    std::uint64_t width = 0, height = 0;
};

// Sets `analyzing` for its life.
class Analyzing {
public:
    explicit Analyzing(Shared& shared) : shared_(shared) { shared_.analyzing = true; }
    ~Analyzing() { shared_.analyzing = false; }
    Analyzing(const Analyzing&) = delete;
    Analyzing& operator=(const Analyzing&) = delete;

private:
    Shared& shared_;
};

inline EngineError failed(std::string text) { return EngineError(EngineError::Failed{std::move(text)}); }

// The model loaded from `folder`, loading it (and dropping the encoding) when another or none is
// held.
std::expected<zorva::segment::Sam3*, EngineError> model(State& state, const Context& context,
                                                        const std::filesystem::path& folder);
// The job's render, taken out of it, as packed RGB.
std::expected<Picture, EngineError> render(Job& job);
// The encoding of the job's key, encoding the job's picture when another or none is cached.
std::expected<std::pair<zorva::segment::Sam3*, zorva::segment::Encoded*>, EngineError> encoded(
    State& state, const Context& context, Job& job);

// A detail pass's region: the crop its render shows.
std::optional<geom::Rect> region_of(const Job& job);
// The clicks as the model takes them.
std::vector<zorva::segment::tracker::Click> model_clicks(std::span<const Click> clicks);
// The clicks that fall in `region`, in its own coordinates; none when no include click is left.
std::optional<std::vector<zorva::segment::tracker::Click>> clicks_in(const std::vector<Click>& clicks,
                                                                     const geom::Rect& region);
bool has_area(const geom::Rect& region);

// One job on the model in process, or on the configured server.
Result run_local(State& state, const Context& context, Job& job);
Result run_remote(State& state, const Context& context, Job& job, const std::string& address);

}  // namespace zorva::engine::segment::worker
