#pragma once
// A denoise network run on the processor for tiles of one side: the network is checked against
// the tile contract of every runner (a packed Bayer tile of 4 channels in, 3 channels at twice
// the side out) and every tensor is planned into a few reusable buffers once, so a tile
// allocates nothing but its result once a workspace exists. Each call runs its whole tile on
// the calling thread; parallelism comes only from running several tiles at once.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zorva/denoise/net.h"
#include "zorva/denoise_core/run/runner.h"

namespace zorva::denoise::cpu {

// Where a tensor lives: the first channels × side² floats of one buffer.
struct Tensor {
    std::size_t buffer = 0;
    std::size_t side = 0;
    std::size_t channels = 0;
    friend bool operator==(const Tensor&, const Tensor&) = default;
};

// Everything a tile needs, made once for the tile side.
struct Plan {
    net::Net net;
    std::vector<Tensor> tensors;              // one per net shape: the input, then each layer's output
    std::vector<std::size_t> buffers;         // the size of every activation buffer, in floats
    std::vector<std::vector<float>> up;       // per layer: a transposed convolution's weights as (4·out) × in, else empty
    std::size_t im2col = 0;                   // the largest column matrix, in floats
    std::size_t product = 0;                  // the largest product matrix, in floats
};

// Working memory, buffers and scratch together, may not pass this many floats (512 MiB).
inline constexpr std::size_t MAX_WORKING_FLOATS = std::size_t{1} << 27;
// Columns of one im2col chunk.
inline constexpr std::size_t CHUNK_PIXELS = 256;

struct WorkspacePool;

class NetRunner final : public denoise_core::run::TileRunner {
public:
    // The runner of `net` for tiles of side `tile`, or why the network can't run them.
    static std::expected<NetRunner, net::NetError> create(const net::Net& net, std::size_t tile);

    // 4·T² floats in, 12·T² out; safe to call from several threads at once.
    std::expected<std::vector<float>, denoise_core::run::Error> run(std::span<const float> tile) const override;

    const Plan& plan() const noexcept { return *plan_; }

private:
    friend struct NetRunnerSeam;
    NetRunner(std::shared_ptr<const Plan> plan, std::shared_ptr<WorkspacePool> pool)
        : plan_(std::move(plan)), pool_(std::move(pool)) {}

    std::shared_ptr<const Plan> plan_;
    std::shared_ptr<WorkspacePool> pool_;
};

// The floats of all buffers, the column matrix and the product matrix (the largest size on
// overflow); a runner's plan holds at most MAX_WORKING_FLOATS.
std::size_t working_floats(const Plan& plan);

// ---- the module's helpers, each failing with an invalid-network error ----

net::NetError bad(std::string text);
// channels × side², from 1 to MAX_WORKING_FLOATS, else "a tensor has no size or is too large".
std::expected<std::size_t, net::NetError> count(std::uint64_t channels, std::uint64_t side);
// n zero floats, or "not enough memory for a denoise tile" instead of an abort.
std::expected<std::vector<float>, net::NetError> zeros(std::size_t n);
// c = a × b over row-major a (m × k), b (k × n), c (m × n), c overwritten, on this thread.
std::expected<void, net::NetError> multiply(std::span<const float> a, std::span<const float> b, std::span<float> c,
                                            std::size_t m, std::size_t k, std::size_t n);

}  // namespace zorva::denoise::cpu
