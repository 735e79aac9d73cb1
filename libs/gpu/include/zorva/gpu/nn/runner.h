#pragma once
// A denoise network run on a GPU device of its own ("zorva-denoise"), one square tile at a
// time, as a tile runner. The device is made once per process on first use; a device failure
// breaks this module (not the render's device) for the rest of the run. Every refusal and
// failure is an error value, and the caller runs the tile on the CPU instead. At most two
// tiles of a runner are on the GPU at once; other callers wait.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/denoise/net.h"
#include "zorva/denoise_core/run/runner.h"

namespace zorva::gpu::nn {

struct Shared;

class NetRunner final : public denoise_core::run::TileRunner {
public:
    // C planes of T × T values in, three planes of 2T × 2T out, as the kernels wrote them
    // (unchecked). Safe from several threads at once.
    std::expected<std::vector<float>, denoise_core::run::Error> run(std::span<const float> tile) const override;
    // "<adapter> (<backend>)"
    std::string adapter() const;

private:
    friend std::expected<NetRunner, base::ErrorCause> runner(const denoise::net::Net& net, std::uint64_t tile);
    explicit NetRunner(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
};

// A runner of `net` for tiles of side `tile`, or why not (the device's error, a refusal of the
// network or a failure to set the kernels up).
std::expected<NetRunner, base::ErrorCause> runner(const denoise::net::Net& net, std::uint64_t tile);

// The first reason the module was broken for, or none.
std::optional<std::string> broken_reason();
void mark_broken(std::string_view text);

}  // namespace zorva::gpu::nn
